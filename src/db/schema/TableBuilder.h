#pragma once
// Creates a table from its definition, or adds the columns and indexes that an
// existing table lacks. Never changes or removes anything that exists.
#include "core/Export.h"
#include "db/schema/TableDefinition.h"

#include <QStringList>
#include <QtGlobal>

namespace zeze {

class Connection;
class SqlDialect;

// 0 = done; -1 = no (open) connection; -2 = the definition has no name or no
// fields; otherwise the error number of the failed step, which has been
// reported through ReportError ("creating the <table> Table", "adding the <field>
// field to <table>", "adding the index <index> to the <table> table", "adding
// the table <table> to the Database"). Errors of the extra statements are
// logged and ignored. Structure changes are serialised between processes, so
// two hosts checking one new database at once leave one schema.
ZEZE_EXPORT qint32 CreateOrUpgradeTable(Connection* connection, const TableDefinition& table, bool IsJet,
                                        bool silent = false);

// The statements that create the table as new on this backend (golden tests).
ZEZE_EXPORT QStringList NewTableStatements(const SqlDialect& dialect, const TableDefinition& table, bool IsJet);

} // namespace zeze
