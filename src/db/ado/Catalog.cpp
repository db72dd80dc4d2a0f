/*
 * Reads the live structure of a SQLite or PostgreSQL connection through each backend's catalogue
 * queries and maps the declared column types to the nearest ADO type code and size. Tables,
 * Columns and Indexes each branch on the connection's backend. TableExists, FindColumn and
 * FindIndex search what those return, without regard to case. A query that cannot be opened ends
 * the list early: the result is then empty or partial rather than an error value.
 */
#include "db/ado/Catalog.h"

#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"

#include <QRegularExpression>

namespace zeze {

namespace {

// Tests substrings of the upper-cased declared type in a fixed order, so the order decides the
// type. DATE/TIME come before CHAR, and SMALLINT and BIGINT before INT. Examples: "VARCHAR(50)"
// gives adVarWChar with size 50. "CHAR" with no length gives 255. "DATETIME" gives adDBTimeStamp
// with size 8. "TINYINT" gives adInteger with size 4. A type matching none of these, such as BLOB
// or NUMERIC, returns 0 with size 0.
qint32 sqliteAdoType(const QString& declared, qint32& size)
{
    const QString d = declared.toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    size = 0;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) {
        size = 8;
        return adDBTimeStamp;
    }
    if (d.contains(QLatin1String("CHAR"))) {
        const auto m = sized.match(d);
        size = m.hasMatch() ? m.captured(1).toInt() : 255;
        return adVarWChar;
    }
    if (d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB"))) {
        size = kLongTextDefinedSize;
        return adLongVarWChar;
    }
    if (d.contains(QLatin1String("SMALLINT"))) {
        size = 2;
        return adSmallInt;
    }
    if (d.contains(QLatin1String("BIGINT"))) {
        size = 8;
        return adBigInt;
    }
    if (d.contains(QLatin1String("INT"))) {
        size = 4;
        return adInteger;
    }
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA"))) {
        size = 4;
        return adSingle;
    }
    if (d.contains(QLatin1String("DOUB"))) {
        size = 8;
        return adDouble;
    }
    return 0;
}

// Compares the whole lower-cased information_schema data_type. The "timestamp" prefix covers the
// types with and without a time zone. A character type whose maxLength is zero or less gets 255.
// boolean maps to adBoolean with size 2. Anything else, such as numeric or bytea, returns 0 with
// size 0.
qint32 postgresAdoType(const QString& dataType, qint32 maxLength, qint32& size)
{
    const QString t = dataType.toLower();
    if (t == QLatin1String("smallint")) { size = 2; return adSmallInt; }
    if (t == QLatin1String("integer")) { size = 4; return adInteger; }
    if (t == QLatin1String("bigint")) { size = 8; return adBigInt; }
    if (t == QLatin1String("real")) { size = 4; return adSingle; }
    if (t == QLatin1String("double precision")) { size = 8; return adDouble; }
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date")) { size = 8; return adDBTimeStamp; }
    if (t == QLatin1String("character varying") || t == QLatin1String("character")) {
        size = maxLength > 0 ? maxLength : 255;
        return adVarWChar;
    }
    if (t == QLatin1String("text")) { size = kLongTextDefinedSize; return adLongVarWChar; }
    if (t == QLatin1String("boolean")) { size = 2; return adBoolean; }
    size = 0;
    return 0;
}

} // namespace

QStringList Catalog::Tables(Connection& c)
{
    QStringList names;
    Recordset rs;
    // SQLite drops its internal tables (names beginning "sqlite_"). PostgreSQL lists only base
    // tables of the current schema, which leaves views out. Both lists are sorted by name.
    const QString sql = c.backend() == Backend::SQLite
                            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                             "substr(name, 1, 7) <> 'sqlite_' ORDER BY name")
                            : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                             "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name");
    if (!rs.Open(sql, c))
        return names;
    while (!rs.IsEOF()) {
        names << rs.Fields(0).Text();
        rs.MoveNext();
    }
    return names;
}

bool Catalog::TableExists(Connection& c, const QString& table)
{
    // Fetches the whole table list on every call.
    for (const QString& t : Tables(c))
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<CatalogColumn> Catalog::Columns(Connection& c, const QString& table)
{
    QList<CatalogColumn> columns;
    Recordset rs;
    if (c.backend() == Backend::SQLite) {
        QString createSql;
        {
            Recordset t;
            if (t.Open(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
                       c, Recordset::adLockReadOnly, {table}) &&
                !t.IsEOF())
                createSql = t.Fields(0).Text();
        }
        if (!rs.Open(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid"), c,
                     Recordset::adLockReadOnly, {table}))
            return columns;
        while (!rs.IsEOF()) {
            CatalogColumn col;
            col.name = rs.Fields(0).Text();
            col.typeName = rs.Fields(1).Text();
            col.adoType = sqliteAdoType(col.typeName, col.size);
            col.nullable = rs.Fields(2).Int() == 0;
            // INTEGER PRIMARY KEY AUTOINCREMENT is the only auto-numbered form we create.
            col.autoNumber = rs.Fields(3).Int() == 1 && col.typeName.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 &&
                             createSql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            // An auto-numbered column is reported as not nullable, whatever the notnull flag says.
            if (col.autoNumber)
                col.nullable = false;
            columns << col;
            rs.MoveNext();
        }
        return columns;
    }
    // The name is lowered because PostgreSQL stores unquoted names in lower case.
    // character_maximum_length feeds the varchar size.
    if (!rs.Open(QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_nullable, is_identity, "
                                "column_default FROM information_schema.columns WHERE table_schema = current_schema() "
                                "AND table_name = ? ORDER BY ordinal_position"),
                 c, Recordset::adLockReadOnly, {table.toLower()}))
        return columns;
    while (!rs.IsEOF()) {
        CatalogColumn col;
        col.name = rs.Fields(0).Text();
        col.typeName = rs.Fields(1).Text();
        col.adoType = postgresAdoType(col.typeName, rs.Fields(2).Int(), col.size);
        col.nullable = rs.Fields(3).Text() == QLatin1String("YES");
        // A column counts as auto-numbered if it is an identity column or if its default calls a
        // sequence (serial columns).
        col.autoNumber = rs.Fields(4).Text() == QLatin1String("YES") ||
                         rs.Fields(5).Text().startsWith(QLatin1String("nextval("));
        columns << col;
        rs.MoveNext();
    }
    return columns;
}

QList<CatalogIndex> Catalog::Indexes(Connection& c, const QString& table)
{
    QList<CatalogIndex> indexes;
    Recordset rs;
    if (c.backend() == Backend::SQLite) {
        // origin "pk" marks the index that backs a PRIMARY KEY. An INTEGER PRIMARY KEY is the
        // rowid, so it has no index of its own and is not listed.
        if (!rs.Open(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name"), c,
                     Recordset::adLockReadOnly, {table}))
            return indexes;
        while (!rs.IsEOF()) {
            CatalogIndex idx;
            idx.name = rs.Fields(0).Text();
            idx.unique = rs.Fields(1).Int() != 0;
            idx.primary = rs.Fields(2).Text() == QLatin1String("pk");
            indexes << idx;
            rs.MoveNext();
        }
        // The list's record set is closed before each index's columns are read through a second
        // query.
        rs.Close();
        for (CatalogIndex& idx : indexes) {
            Recordset cols;
            // Key columns come in seqno order. If this query cannot be opened, that index's column
            // list stays empty.
            if (cols.Open(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), c,
                          Recordset::adLockReadOnly, {idx.name})) {
                while (!cols.IsEOF()) {
                    idx.columns << cols.Fields(0).Text();
                    cols.MoveNext();
                }
            }
        }
        return indexes;
    }
    // Joins each index to its table and its index relation in the current schema. The subquery
    // unnests indkey with its positions and keeps only the first indnkeyatts of them, so INCLUDE
    // columns are dropped. Each kept position is then joined to its column name, and the names are
    // joined by commas in key order. An expression position has attnum 0, matches no pg_attribute
    // row, and is left out.
    if (!rs.Open(QStringLiteral(
                     "SELECT i.relname, ix.indisunique, ix.indisprimary, "
                     "array_to_string(array(SELECT a.attname FROM unnest(ix.indkey) WITH ORDINALITY AS k(attnum, ord) "
                     "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
                     "WHERE k.ord <= ix.indnkeyatts ORDER BY k.ord), ',') "
                     "FROM pg_index ix JOIN pg_class t ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = ix.indexrelid "
                     "JOIN pg_namespace n ON n.oid = t.relnamespace "
                     "WHERE n.nspname = current_schema() AND t.relname = ? ORDER BY i.relname"),
                 c, Recordset::adLockReadOnly, {table.toLower()}))
        return indexes;
    while (!rs.IsEOF()) {
        CatalogIndex idx;
        idx.name = rs.Fields(0).Text();
        // The boolean columns are read as text and accepted in any of the forms true, t or 1.
        const QString unique = rs.Fields(1).Text().toLower();
        const QString primary = rs.Fields(2).Text().toLower();
        idx.unique = unique == QLatin1String("true") || unique == QLatin1String("t") || unique == QLatin1String("1");
        idx.primary = primary == QLatin1String("true") || primary == QLatin1String("t") || primary == QLatin1String("1");
        // SkipEmptyParts turns an index with no named columns into an empty list rather than one
        // empty name.
        idx.columns = rs.Fields(3).Text().split(QLatin1Char(','), Qt::SkipEmptyParts);
        indexes << idx;
        rs.MoveNext();
    }
    return indexes;
}

// Returns a pointer into the given list, so it is valid only while that list lives unchanged. The
// first case-insensitive match wins.
const CatalogColumn* Catalog::FindColumn(const QList<CatalogColumn>& columns, const QString& name)
{
    for (const CatalogColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const CatalogIndex* Catalog::FindIndex(const QList<CatalogIndex>& indexes, const QString& name)
{
    for (const CatalogIndex& i : indexes)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

} // namespace zeze
