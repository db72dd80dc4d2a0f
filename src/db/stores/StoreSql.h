#pragma once
// Small pieces the stores share: reading display recordsets, the guard before
// a change, reporting a failed change.
#include <QString>
#include <QVariantList>
#include <memory>

namespace zeze {

struct DbContext;
class LogTrace;
class Recordset;

// `sql` with the host's filter and order appended; either may be empty. They
// are SQL by contract and pass through as they are.
QString WithWhereOrder(QString sql, const QString& SQLWhere, const QString& SQLOrder);

// Opens a read-only recordset of a display list on the open connection. On
// failure reports `reading` (e.g. "reading the Stories for Display from the
// database") with the backend's description, exits `trace` and returns nullptr.
std::shared_ptr<Recordset> OpenDisplayRS(const DbContext& ctx, LogTrace& trace, const QString& sql,
                                         const QString& reading, const QVariantList& parameters = {});

// False, after exiting `trace` with the reason, while there is no open
// connection or no database information or name (the delete paths' guard).
bool CanChangeDatabase(const DbContext& ctx, LogTrace& trace);

// Reports a failed change in the editor; other hosts only log it.
void ReportInEditor(const DbContext& ctx, const QString& what, const QString& description);

} // namespace zeze
