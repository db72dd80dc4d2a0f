#pragma once
// The definitions of every table of the news database, and the structure check
// that builds them in order.
#include "core/Export.h"
#include "db/schema/TableDefinition.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

namespace zeze {

class Connection;
class SqlDialect;

// Table names in the order the structure check builds them: the seventeen news
// tables, Description (the database information record), then the feed capture's
// two (added later, so they come last).
ZEZE_EXPORT QStringList NewsTableNames();

// One definition. isJet picks adDate for date fields and drops the extra index
// statements, as the definitions always did. Unknown names give an empty definition.
ZEZE_EXPORT TableDefinition NewsTableDefinition(const QString& table, const SqlDialect& dialect, bool isJet);

// Runs CreateOrUpgradeTable for every table in order, stopping at the first
// failure and returning its result (0 when all succeeded, -1 without connection).
ZEZE_EXPORT qint32 ValidateDatabaseStructure(Connection* connection, bool IsJet, bool silent = false);

// The tables added after the structure version was last raised (the feed
// capture's). An open makes them when they are missing, without the version
// change that would leave older workstations reading only.
ZEZE_EXPORT QStringList TablesAddedSinceVersion();
// Those of tables that the database lacks (compared without case).
ZEZE_EXPORT QStringList MissingTables(Connection& connection, const QStringList& tables);

} // namespace zeze
