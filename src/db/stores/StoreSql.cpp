#include "db/stores/StoreSql.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "core/Log.h"

namespace zeze {

QString WithWhereOrder(QString sql, const QString& SQLWhere, const QString& SQLOrder)
{
    if (!SQLWhere.isEmpty())
        sql += QStringLiteral(" WHERE ") + SQLWhere;
    if (!SQLOrder.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + SQLOrder;
    return sql;
}

std::shared_ptr<Recordset> OpenDisplayRS(const DbContext& ctx, LogTrace& trace, const QString& sql,
                                         const QString& reading, const QVariantList& parameters)
{
    auto rs = std::make_shared<Recordset>();
    if (!rs->Open(sql, *ctx.connection, Recordset::adLockReadOnly, parameters)) {
        ReportProblem(reading, rs->LastErrorDescription(), ctx.silentMode);
        trace.Exit(QStringLiteral("failed to get Recordset"));
        return nullptr;
    }
    return rs;
}

QString Placeholders(qsizetype n)
{
    QString text(QLatin1Char('('));
    for (qsizetype i = 0; i < n; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return text + QLatin1Char(')');
}

bool CanChangeDatabase(const DbContext& ctx, LogTrace& trace)
{
    if (!ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    if (!ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No DBInfo"));
        return false;
    }
    if (ctx.DBName().isEmpty()) {
        trace.Exit(QStringLiteral("No DBInfo.DBName"));
        return false;
    }
    return true;
}

void ReportInEditor(const DbContext& ctx, const QString& what, const QString& description)
{
    if (ctx.applicationType == natEdit)
        ReportProblem(what, description, ctx.silentMode);
    else
        NoteProblem(what, description);
}

} // namespace zeze
