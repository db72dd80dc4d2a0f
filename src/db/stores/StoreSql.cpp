#include "db/stores/StoreSql.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "core/Log.h"

#include <QHash>
#include <QSqlQuery>

namespace zeze {

namespace {

// Statements are made for every row written: appended in place rather than
// from a list of bracketed copies.
void appendName(QString& sql, const QString& name)
{
    sql += QLatin1Char('[');
    sql += name;
    sql += QLatin1Char(']');
}

// "[a],[b]", or with `suffix` after each name ("[a]=?,[b]=?").
void appendNames(QString& sql, const QStringList& names, QLatin1String suffix = {})
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        appendName(sql, names[i]);
        sql += suffix;
    }
}

qsizetype namesLength(const QStringList& names)
{
    qsizetype n = 0;
    for (const QString& name : names)
        n += name.size() + 3;
    return n;
}

// A column named by a literal, made into a QString once per thread rather
// than for every row (a save names some fifty). Keyed by address, checked by
// content, so a name from a passing buffer is never mistaken.
const QString& columnName(const char* column)
{
    thread_local QHash<const char*, QString> names;
    const auto found = names.constFind(column);
    if (found != names.cend() && *found == QLatin1String(column))
        return *found;
    if (names.size() >= 1024)
        names.clear();
    return *names.insert(column, QString::fromLatin1(column));
}

} // namespace

RowValues::RowValues(QString table, qsizetype columns) : m_table(std::move(table))
{
    m_columns.reserve(columns);
    m_values.reserve(columns);
}

RowValues& RowValues::set(const char* column, const QVariant& value)
{
    return set(columnName(column), value);
}

RowValues& RowValues::set(const QString& column, const QVariant& value)
{
    m_columns << column;
    m_values << value;
    return *this;
}

QString RowValues::insertHead() const
{
    QString sql;
    sql.reserve(24 + m_table.size() + namesLength(m_columns));
    sql += QLatin1String("INSERT INTO ");
    appendName(sql, m_table);
    sql += QLatin1String(" (");
    appendNames(sql, m_columns);
    sql += QLatin1String(") VALUES ");
    return sql;
}

QString RowValues::marks() const
{
    return Placeholders(m_columns.size());
}

QString RowValues::upsertClause(const QStringList& keys) const
{
    QString sql;
    sql.reserve(40 + namesLength(keys) + 3 * namesLength(m_columns));
    sql += QLatin1String(" ON CONFLICT (");
    appendNames(sql, keys);
    bool first = true;
    for (const QString& c : m_columns) {
        if (keys.contains(c))
            continue;
        sql += first ? QLatin1String(") DO UPDATE SET ") : QLatin1String(",");
        first = false;
        appendName(sql, c);
        sql += QLatin1String("=excluded.");
        appendName(sql, c);
    }
    if (first)
        sql += QLatin1String(") DO NOTHING");
    return sql;
}

bool InsertRows(Connection& conn, const std::vector<RowValues>& rows, const QString& tail)
{
    return InsertRows(conn, rows, tail, {});
}

bool InsertRows(Connection& conn, const std::vector<RowValues>& rows, const QString& tail,
                const std::function<bool(const QVariantList&)>& read)
{
    if (rows.empty())
        return true;
    const QString head = rows.front().insertHead();
    const QString marks = rows.front().marks();
    // Statements of a few sizes (up to kExactRows rows, then powers of two), so
    // that their texts repeat and stay prepared in the connection's cache:
    // SQLite takes a time that grows with the square of a statement's
    // parameters to prepare it. A story's few carts go in one statement.
    const std::size_t most = std::clamp<std::size_t>(
        kValuesPerInsert / std::max<qsizetype>(1, rows.front().columns().size()), 1, kRowsPerInsert);
    for (std::size_t from = 0, size = 1; from < rows.size(); from += size) {
        const std::size_t left = std::min(most, rows.size() - from);
        for (size = 1; size * 2 <= left;)
            size *= 2;
        if (left <= kExactRows)
            size = left;
        const std::size_t to = from + size;
        QString sql = head;
        QVariantList values;
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                sql += QLatin1Char(',');
            sql += marks;
            values += rows[i].values();
        }
        // SQLite binds the many values through its own API (Qt names and
        // looks up a placeholder for each, and hands texts over as UTF-16).
        if (conn.backend() == Backend::SQLite) {
            if (!conn.ExecuteRows(
                    sql + tail, values, read ? read : [](const QVariantList&) { return true; }))
                return false;
            continue;
        }
        if (!read) {
            if (conn.Execute(sql + tail, values) < 0)
                return false;
            continue;
        }
        Recordset rs;
        if (!rs.Open(sql + tail, conn, Recordset::adLockReadOnly, values))
            return false;
        for (QVariantList row; !rs.IsEOF(); rs.MoveNext()) {
            row.clear();
            for (qint32 c = 0; c < rs.FieldCount(); ++c)
                row << rs.Fields(c).Value();
            if (!read(row))
                return false;
        }
    }
    return true;
}

QString RowValues::updateSql(const QString& where) const
{
    QString sql;
    sql.reserve(20 + m_table.size() + namesLength(m_columns) + 2 * m_columns.size() + where.size());
    sql += QLatin1String("UPDATE ");
    appendName(sql, m_table);
    sql += QLatin1String(" SET ");
    appendNames(sql, m_columns, QLatin1String("=?"));
    sql += QLatin1String(" WHERE ");
    sql += where;
    return sql;
}

QString WithWhereOrder(QString sql, const QString& SQLWhere, const QString& SQLOrder)
{
    if (!SQLWhere.isEmpty())
        sql += QStringLiteral(" WHERE ") + SQLWhere;
    if (!SQLOrder.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + SQLOrder;
    return sql;
}

QString DisplayDateColumns(bool asText)
{
    return asText ? QStringLiteral("CAST([Created] AS text) AS [CreatedText],CAST([LastModified] AS text) AS "
                                   "[LastModifiedText]")
                  : QStringLiteral("[Created],[LastModified]");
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

bool ReadDisplayRows(const DbContext& ctx, LogTrace& trace, const QString& sql, const QString& reading,
                     const std::function<void(std::unique_ptr<QSqlQuery>&)>& read)
{
    LentQuery statement;
    // PostgreSQL reads a forward-only result row by row from the server; the
    // whole result at once costs far less per row. SQLite steps either way.
    const bool forwardOnly = ctx.connection->backend() != Backend::PostgreSQL;
    if (!ctx.connection->run(statement, sql, {}, forwardOnly, false)) {
        ReportProblem(reading, ctx.connection->LastErrorDescription(), ctx.silentMode);
        trace.Exit(QStringLiteral("failed to get Recordset"));
        return false;
    }
    read(statement.query);
    ctx.connection->release(statement);
    return true;
}

QString Placeholders(qsizetype n)
{
    QString text;
    text.reserve(2 * n + 2);
    text += QLatin1Char('(');
    for (qsizetype i = 0; i < n; ++i)
        text += i == 0 ? QLatin1String("?") : QLatin1String(",?");
    text += QLatin1Char(')');
    return text;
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
