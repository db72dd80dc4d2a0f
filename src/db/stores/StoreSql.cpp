#include "db/stores/StoreSql.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "core/Log.h"

namespace zeze {

namespace {

QString bracketed(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

RowValues& RowValues::set(const QString& column, const QVariant& value)
{
    m_columns << column;
    m_values << value;
    return *this;
}

QString RowValues::insertHead() const
{
    QStringList names;
    for (const QString& c : m_columns)
        names << bracketed(c);
    return QStringLiteral("INSERT INTO ") + bracketed(m_table) + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
           QStringLiteral(") VALUES ");
}

QString RowValues::marks() const
{
    return Placeholders(m_columns.size());
}

QString RowValues::upsertSql(const QStringList& keys) const
{
    QStringList keyNames, sets;
    for (const QString& k : keys)
        keyNames << bracketed(k);
    for (const QString& c : m_columns)
        if (!keys.contains(c))
            sets << bracketed(c) + QStringLiteral("=excluded.") + bracketed(c);
    return insertSql() + QStringLiteral(" ON CONFLICT (") + keyNames.join(QLatin1Char(',')) +
           (sets.isEmpty() ? QStringLiteral(") DO NOTHING")
                           : QStringLiteral(") DO UPDATE SET ") + sets.join(QLatin1Char(',')));
}

QString RowValues::updateSql(const QString& where) const
{
    QStringList sets;
    for (const QString& c : m_columns)
        sets << bracketed(c) + QStringLiteral("=?");
    return QStringLiteral("UPDATE ") + bracketed(m_table) + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
           QStringLiteral(" WHERE ") + where;
}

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

QString ItemTable(enZezeItemType type)
{
    switch (type) {
    case nitStory:
        return QStringLiteral("[Stories]");
    case nitAudio:
        return QStringLiteral("[Audio]");
    case nitBulletin:
        return QStringLiteral("[Bulletins]");
    default:
        return QString();
    }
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
