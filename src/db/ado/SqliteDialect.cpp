/*
 * Implements the SQLite side of SqlDialect by building statement text from quoted identifiers and
 * literals, using the DialectCommon helpers (ZeroDefault, QuotedList) and the SQL functions that
 * RegisterSqliteFunctions installs on each connection (zeze_ordered_list, zeze_fold). For
 * structure, CreateTable builds each column through ColumnDefinition and ColumnType, then adds one
 * CreateIndex statement per index. AddColumn reuses ColumnDefinition with forNewTable false.
 * Auto-numbering rests on AUTOINCREMENT and its sqlite_sequence row, which LastAutoNumberQuery
 * reads and ContinueAutoNumber raises. No state is kept: each method is const and only returns
 * text.
 */
#include "db/ado/SqliteDialect.h"

#include "db/ado/DialectCommon.h"

namespace zeze {

using namespace dialect;

// Features reported false send callers down the other path: there are no per-statement savepoints,
// no trigram indexes, and a primary key added later becomes a unique index (see CreateIndex).
bool SqliteDialect::hasFeature(Feature feature) const
{
    switch (feature) {
    case ReturningClause:
    case TransactionalDdl:
    case EmbeddedDatabase:
        return true;
    case PartialTransactionFailure:
    case TrigramSearch:
    case PrimaryKeyConstraint:
        return false;
    }
    // Reached only for a value outside the enum, which counts as unsupported.
    return false;
}

// Keeps the name's case and doubles any embedded double quote, e.g. a"b becomes "a""b"; SQLite
// itself matches identifiers without regard to ASCII case.
QString SqliteDialect::QuoteIdentifier(const QString& name) const
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Identifiers met while translating are only quoted, never folded, which is why CatalogName can
// return a name unchanged.
void SqliteDialect::translateIdentifier(const QString& name, QString& out) const
{
    out = QuoteIdentifier(name);
}

// Example: valueColumn v, orderBy k, separator "," and fromWhere "FROM t WHERE x = 1" give (SELECT
// zeze_ordered_list(v, k, ',') FROM t WHERE x = 1). orderBy must be a single expression because it
// is passed as one argument.
QString SqliteDialect::OrderedList(const QString& valueColumn, const QString& fromWhere, const QString& orderBy,
                                   const QString& separator) const
{
    // zeze_ordered_list is registered on every connection: it sorts by its
    // second argument itself, so the order does not depend on the query plan.
    return QStringLiteral("(SELECT zeze_ordered_list(") + valueColumn + QStringLiteral(", ") + orderBy +
           QStringLiteral(", ") + TextLiteral(separator) + QStringLiteral(") ") + fromWhere + QLatin1Char(')');
}

// Both sides go through zeze_fold, a Unicode case fold, so letters beyond ASCII also compare
// without case, which SQLite's built-in NOCASE does not do. A NULL on either side gives NULL,
// which is not true.
QString SqliteDialect::EqualsIgnoringCase(const QString& left, const QString& right) const
{
    return QStringLiteral("zeze_fold(") + left + QStringLiteral(") = zeze_fold(") + right + QLatin1Char(')');
}

// SQLite's IS is true for two NULLs and false for a NULL against a value, so an unchanged NULL
// passes the optimistic check.
QString SqliteDialect::NullSafeEquals(const QString& left, const QString& right) const
{
    return left + QStringLiteral(" IS ") + right;
}

// An adoType not listed gives an empty type name, so the column is declared without a type.
QString SqliteDialect::ColumnType(qint32 adoType, qint32 size) const
{
    switch (adoType) {
    case adSmallInt:
    case adBoolean:
        return QStringLiteral("SMALLINT");
    case adInteger:
        return QStringLiteral("INTEGER");
    case adBigInt:
        return QStringLiteral("BIGINT");
    case adSingle:
        return QStringLiteral("REAL");
    case adDouble:
        return QStringLiteral("DOUBLE");
    case adDate:
    case adDBTimeStamp:
        return QStringLiteral("DATETEXT"); // TEXT affinity: compares as text with date literals
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
        // A size of zero or less becomes 255. SQLite does not enforce the length, so
        // ColumnDefinition adds a CHECK with the same limit.
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case adLongVarChar:
    case adLongVarWChar:
        return QStringLiteral("TEXT");
    default:
        return QString();
    }
}

QString SqliteDialect::ColumnDefinition(const ColumnSpec& c, bool forNewTable) const
{
    const QString name = QuoteIdentifier(c.name);
    // An auto-numbered column in a new table becomes the rowid alias with AUTOINCREMENT, whatever
    // its adoType and size. SQLite allows one such column per table.
    if (c.autoNumber && forNewTable)
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    QString def = name + QLatin1Char(' ') + ColumnType(c.adoType, c.size);
    // An auto-numbered column added to an existing table cannot become the rowid alias. It only
    // gets NOT NULL and a zero default, which fills the rows already there.
    if (!c.nullable || c.autoNumber) {
        def += QStringLiteral(" NOT NULL");
        if (!forNewTable) // SQLite adds no NOT NULL column without a default
            def += QStringLiteral(" DEFAULT ") + ZeroDefault(c.adoType);
    }
    // Example: a VARCHAR column Title of size 80 gets CHECK (length("Title") <= 80). length counts
    // characters for text values.
    if (c.adoType == adVarWChar || c.adoType == adVarChar || c.adoType == adWChar || c.adoType == adChar)
        def += QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(c.size > 0 ? c.size : 255);
    return def;
}

QStringList SqliteDialect::CreateTable(const QString& table, const QList<ColumnSpec>& columns,
                                       const QList<IndexSpec>& indexes) const
{
    QStringList defs;
    for (const ColumnSpec& c : columns)
        defs << QStringLiteral("  ") + ColumnDefinition(c, true);
    QStringList statements;
    // The CREATE TABLE comes first so that the index statements that follow find their table. IF
    // NOT EXISTS makes a repeated run harmless.
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QuoteIdentifier(table) + QStringLiteral(" (\n") +
                      defs.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    for (const IndexSpec& i : indexes)
        statements << CreateIndex(table, i);
    return statements;
}

QString SqliteDialect::AddColumn(const QString& table, const ColumnSpec& column) const
{
    // With forNewTable false, no rowid alias is declared, and NOT NULL columns get a zero default
    // so the new column can be added to a table that already has rows.
    return QStringLiteral("ALTER TABLE ") + QuoteIdentifier(table) + QStringLiteral(" ADD COLUMN ") +
           ColumnDefinition(column, false);
}

QStringList SqliteDialect::CreateIndex(const QString& table, const IndexSpec& index) const
{
    // A primary key cannot be added to an existing SQLite table: the primary
    // index is a named unique index over NOT NULL columns.
    const bool unique = index.unique || index.primary;
    // Returns a single statement. Because of IF NOT EXISTS, an index that already exists under
    // this name is left as it is, even if its columns differ.
    return {QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
            QStringLiteral("INDEX IF NOT EXISTS ") + QuoteIdentifier(index.name) + QStringLiteral(" ON ") +
            QuoteIdentifier(table) + QStringLiteral(" (") + QuotedList(*this, index.columns) + QLatin1Char(')')};
}

// Keys come first, so the index still serves the key ordering. The name alone decides whether IF
// NOT EXISTS skips it, which makes a repeated call harmless.
QString SqliteDialect::CoveringIndex(const QString& name, const QString& table, const QStringList& keyColumns,
                                     const QStringList& includeColumns) const
{
    // No INCLUDE in SQLite: the included columns trail the keys, which covers the
    // same queries.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QuoteIdentifier(name) + QStringLiteral(" ON ") +
           QuoteIdentifier(table) + QStringLiteral(" (") + QuotedList(*this, keyColumns + includeColumns) +
           QLatin1Char(')');
}

// AUTOINCREMENT keeps the last number in sqlite_sequence, also for given keys
// and deleted rows.
QString SqliteDialect::LastAutoNumberQuery(const QString& table, const QString&) const
{
    // The name is matched without case because sqlite_sequence holds it as spelled at creation.
    // The column is not used, since a table has at most one AUTOINCREMENT column. A table that has
    // not yet handed out a number has no row here.
    return QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(%1)").arg(TextLiteral(table));
}

QStringList SqliteDialect::ContinueAutoNumber(const QString& table, const QString&, qint64 lastUsed) const
{
    // Zero or less needs no statement, because AUTOINCREMENT already numbers past the largest key
    // present.
    if (lastUsed <= 0)
        return {};
    const QString name = TextLiteral(table);
    // Two statements are needed because the row may not exist yet. The UPDATE only raises seq, and
    // the INSERT adds the row only when it is missing. Example: lastUsed 500 with seq 120 sets seq
    // to 500, so the next row gets 501; with seq 800 nothing changes.
    return {QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE lower(name) = lower(%2) AND seq < %1")
                .arg(lastUsed)
                .arg(name),
            QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT %2, %1 WHERE NOT EXISTS (SELECT 1 FROM "
                           "sqlite_sequence WHERE lower(name) = lower(%2))")
                .arg(lastUsed)
                .arg(name)};
}

} // namespace zeze
