#pragma once
// Small pieces the stores share: rows bound by column name, reading display
// recordsets, IN lists of references, the guard before a change, reporting a
// failed change.
#include "model/ZezeTypes.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSqlQuery;

namespace zeze {

class Connection;
struct DbContext;
class LogTrace;
class Recordset;

// A row's values, each given beside its column's name, so that two values
// cannot change places unnoticed; the statements are made from the names.
//   RowValues row(QStringLiteral("Audio"));
//   row.set("Title", title).set("Category", category);
//   conn.Execute(row.insertSql(), row.values());
class RowValues {
public:
    // columns: room for that many (a wide row grows only once).
    explicit RowValues(QString table, qsizetype columns = 16);

    RowValues& set(const char* column, const QVariant& value);
    RowValues& set(const QString& column, const QVariant& value);

    const QStringList& columns() const { return m_columns; }
    const QVariantList& values() const { return m_values; }

    // "INSERT INTO [T] ([a],[b]) VALUES " and "(?,?)": a multi-row INSERT is
    // the head once and the marks once per row.
    QString insertHead() const;
    QString marks() const;
    // "INSERT INTO [T] ([a],[b]) VALUES (?,?)".
    QString insertSql() const { return insertHead() + marks(); }
    // The INSERT, on a clash of `keys` rewriting the other columns from the new row.
    QString upsertSql(const QStringList& keys) const { return insertSql() + upsertClause(keys); }
    // " ON CONFLICT ([k]) DO UPDATE SET [a]=excluded.[a],..." (DO NOTHING when
    // every column is a key).
    QString upsertClause(const QStringList& keys) const;
    // "UPDATE [T] SET [a]=?,[b]=? WHERE " + where; the where clause's values
    // follow values().
    QString updateSql(const QString& where) const;

private:
    QString m_table;
    QStringList m_columns;
    QVariantList m_values;
};

// Rows of one table with the same columns in a few statements: "INSERT ...
// VALUES (...),(...)" + `tail` (an ON CONFLICT clause), each of up to
// kExactRows rows or of a power of two rows, at most kRowsPerInsert and about
// kValuesPerInsert values. Rows go in in their order, so with DO NOTHING the
// first of two clashing rows is the one kept. Under DO UPDATE no two rows may share a key (PostgreSQL refuses it).
// False at the first statement refused (the connection describes it).
constexpr std::size_t kRowsPerInsert = 64;
constexpr std::size_t kExactRows = 8;
constexpr std::size_t kValuesPerInsert = 1000;
bool InsertRows(Connection& conn, const std::vector<RowValues>& rows, const QString& tail = QString());
// The same with a RETURNING clause at the end of `tail`: each returned row's
// values go to `read`, which returns false to stop (as a refusal).
bool InsertRows(Connection& conn, const std::vector<RowValues>& rows, const QString& tail,
                const std::function<bool(const QVariantList&)>& read);

// `sql` with the host's filter and order appended; either may be empty. They
// are SQL by contract and pass through as they are.
QString WithWhereOrder(QString sql, const QString& SQLWhere, const QString& SQLOrder);

// A display statement's date columns: "[Created],[LastModified]", or as texts
// named CreatedText and LastModifiedText. The PostgreSQL driver makes a date
// from the server's text for each value asked for, which costs a list that reads
// many rows and shows few more than the rest of the row; the names differ so
// that an ORDER BY [LastModified] still means the column (and its index).
QString DisplayDateColumns(bool asText);

// Opens a read-only recordset of a display list on the open connection. On
// failure reports `reading` (e.g. "reading the Stories for Display from the
// database") with the backend's description, exits `trace` and returns nullptr.
std::shared_ptr<Recordset> OpenDisplayRS(const DbContext& ctx, LogTrace& trace, const QString& sql,
                                         const QString& reading, const QVariantList& parameters = {});
// The same statement run (forward-only on SQLite) and handed to `read` as executed, its
// values as the driver gives them; failures are reported as OpenDisplayRS does.
// `read` may take the query where the result is whole (PostgreSQL).
bool ReadDisplayRows(const DbContext& ctx, LogTrace& trace, const QString& sql, const QString& reading,
                     const std::function<void(std::unique_ptr<QSqlQuery>&)>& read);

// Lists of references. An IN list is bound value by value ("IN " +
// Placeholders(n) with Slice(...) as its values), so statements of one size
// repeat and the connection's statement cache can reuse them.

// "(?,?,...)" with n placeholders.
QString Placeholders(qsizetype n);

// Up to `count` values of `values` from `from` on, as bound values.
template <typename List> QVariantList Slice(const List& values, qsizetype from, qsizetype count)
{
    QVariantList slice;
    const qsizetype to = std::min(qsizetype(values.size()), from + count);
    for (qsizetype i = from; i < to; ++i)
        slice << QVariant::fromValue(values[i]);
    return slice;
}

// The numbers as texts, for SQL that takes no bound values and for messages.
template <typename List> QStringList NumberTexts(const List& values, qsizetype from = 0, qsizetype count = -1)
{
    QStringList texts;
    const qsizetype size = qsizetype(values.size());
    const qsizetype to = count < 0 ? size : std::min(size, from + count);
    for (qsizetype i = from; i < to; ++i)
        texts << QString::number(values[i]);
    return texts;
}

// "[Stories]", "[Audio]" or "[Bulletins]"; empty for any other item type.
QString ItemTable(enZezeItemType type);

// False, after exiting `trace` with the reason, while there is no open
// connection or no database information or name (the delete paths' guard).
bool CanChangeDatabase(const DbContext& ctx, LogTrace& trace);

// Reports a failed change in the editor; other hosts only log it.
void ReportInEditor(const DbContext& ctx, const QString& what, const QString& description);

} // namespace zeze
