#pragma once
// Small pieces the stores share around reading recordsets.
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

} // namespace zeze
