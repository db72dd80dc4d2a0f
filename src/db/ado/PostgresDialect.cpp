/*
 * Generates the PostgreSQL text behind the shared SqlDialect interface: quoting, comparison and
 * list expressions, column types, table and index DDL, and identity sequence handling. Every
 * identifier is lowercased and double-quoted by QuoteIdentifier, and the DDL builders quote
 * through it, so the names they emit agree with one another. CreateTable and AddColumn both build
 * their column text through ColumnDefinition and ColumnType. Auto-number columns are GENERATED
 * ALWAYS identities, which is why inserting kept keys needs an override and copied tables need
 * their sequence moved past the copied keys.
 */
#include "db/ado/PostgresDialect.h"

#include "db/ado/DialectCommon.h"
#include "db/ado/LikePattern.h"

namespace zeze {

using namespace dialect;

// Answers from a fixed list; a Feature value not named in the switch falls through to false.
bool PostgresDialect::hasFeature(Feature feature) const
{
    switch (feature) {
    case ReturningClause:
    case TransactionalDdl:
    case PartialTransactionFailure:
    case TrigramSearch:
    case PrimaryKeyConstraint:
        return true;
    case EmbeddedDatabase:
        return false;
    }
    return false;
}

// Lowercasing makes "CustomerID" and "customerid" the same column, as PostgreSQL does for unquoted
// names; an embedded quote is doubled, so a"b becomes "a""b".
QString PostgresDialect::QuoteIdentifier(const QString& name) const
{
    QString n = name.toLower();
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

void PostgresDialect::translateIdentifier(const QString& name, QString& out) const
{
    out = QuoteIdentifier(name);
}

// A scalar subquery that joins valueColumn, cast to text, with the separator in orderBy order.
// fromWhere follows the aggregate directly, so it must bring its own FROM and any WHERE.
QString PostgresDialect::OrderedList(const QString& valueColumn, const QString& fromWhere, const QString& orderBy,
                                     const QString& separator) const
{
    return QStringLiteral("(SELECT string_agg(CAST(") + valueColumn + QStringLiteral(" AS text), ") +
           TextLiteral(separator) + QStringLiteral(" ORDER BY ") + orderBy + QStringLiteral(") ") + fromWhere +
           QLatin1Char(')');
}

QString PostgresDialect::EqualsIgnoringCase(const QString& left, const QString& right) const
{
    // Both sides are folded with lower() so the comparison ignores case.
    return QStringLiteral("lower(") + left + QStringLiteral(") = lower(") + right + QLatin1Char(')');
}

QString PostgresDialect::NullSafeEquals(const QString& left, const QString& right) const
{
    // Unlike "=", this is true when both sides are NULL, which lets a row read with NULLs still
    // match.
    return left + QStringLiteral(" IS NOT DISTINCT FROM ") + right;
}

QString PostgresDialect::LikePatternParameter(const QString& pattern) const
{
    // Returns the anchored regex from LikePattern::ToRegex rather than LIKE text, so "_", "%" and
    // sets such as "[a-f]" keep their SQL Server meaning.
    return LikePattern(pattern).ToRegex();
}

QString PostgresDialect::ColumnType(qint32 adoType, qint32 size) const
{
    // Booleans are stored as smallint and dates as second-precision timestamps without zone. A
    // character size of 0 or less becomes varchar(255); any unlisted type gives an empty string.
    switch (adoType) {
    case adSmallInt:
    case adBoolean:
        return QStringLiteral("smallint");
    case adInteger:
        return QStringLiteral("integer");
    case adBigInt:
        return QStringLiteral("bigint");
    case adSingle:
        return QStringLiteral("real");
    case adDouble:
        return QStringLiteral("double precision");
    case adDate:
    case adDBTimeStamp:
        return QStringLiteral("timestamp(0) without time zone");
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
        return QStringLiteral("varchar(%1)").arg(size > 0 ? size : 255);
    case adLongVarChar:
    case adLongVarWChar:
        return QStringLiteral("text");
    default:
        return QString();
    }
}

QString PostgresDialect::ColumnDefinition(const ColumnSpec& c, bool forNewTable) const
{
    QString def = QuoteIdentifier(c.name) + QLatin1Char(' ') + ColumnType(c.adoType, c.size);
    // The identity case returns before the nullability test, so an auto-number column is NOT NULL
    // and never gets a DEFAULT.
    if (c.autoNumber)
        return def + QStringLiteral(" GENERATED ALWAYS AS IDENTITY NOT NULL");
    if (!c.nullable) {
        def += QStringLiteral(" NOT NULL");
        if (!forNewTable) // existing rows need a value
            def += QStringLiteral(" DEFAULT ") + ZeroDefault(c.adoType);
    }
    return def;
}

QStringList PostgresDialect::CreateTable(const QString& table, const QList<ColumnSpec>& columns,
                                         const QList<IndexSpec>& indexes) const
{
    // Primary-key indexes become named constraints inside CREATE TABLE; the others follow as
    // separate CreateIndex statements. For columns Id, Name, a primary PK_T and one plain index,
    // that is two statements.
    QStringList defs;
    for (const ColumnSpec& c : columns)
        defs << QStringLiteral("  ") + ColumnDefinition(c, true);
    QStringList statements;
    QList<IndexSpec> others;
    for (const IndexSpec& i : indexes) {
        if (i.primary)
            defs << QStringLiteral("  CONSTRAINT ") + QuoteIdentifier(i.name) + QStringLiteral(" PRIMARY KEY (") +
                        QuotedList(*this, i.columns) + QLatin1Char(')');
        else
            others << i;
    }
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + QuoteIdentifier(table) + QStringLiteral(" (\n") +
                      defs.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    for (const IndexSpec& i : others)
        statements << CreateIndex(table, i);
    return statements;
}

QString PostgresDialect::AddColumn(const QString& table, const ColumnSpec& column) const
{
    return QStringLiteral("ALTER TABLE ") + QuoteIdentifier(table) + QStringLiteral(" ADD COLUMN IF NOT EXISTS ") +
           ColumnDefinition(column, false);
}

QStringList PostgresDialect::CreateIndex(const QString& table, const IndexSpec& index) const
{
    // A primary key on an existing table can only be added as a constraint, so it goes through
    // ALTER TABLE; each case returns a one-statement list.
    if (index.primary)
        return {QStringLiteral("ALTER TABLE ") + QuoteIdentifier(table) + QStringLiteral(" ADD CONSTRAINT ") +
                QuoteIdentifier(index.name) + QStringLiteral(" PRIMARY KEY (") + QuotedList(*this, index.columns) +
                QLatin1Char(')')};
    return {QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
            QStringLiteral("INDEX IF NOT EXISTS ") + QuoteIdentifier(index.name) + QStringLiteral(" ON ") +
            QuoteIdentifier(table) + QStringLiteral(" (") + QuotedList(*this, index.columns) + QLatin1Char(')')};
}

QString PostgresDialect::CoveringIndex(const QString& name, const QString& table, const QStringList& keyColumns,
                                       const QStringList& includeColumns) const
{
    QString s = QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QuoteIdentifier(name) + QStringLiteral(" ON ") +
                QuoteIdentifier(table) + QStringLiteral(" (") + QuotedList(*this, keyColumns) + QLatin1Char(')');
    // The INCLUDE clause is added only when there are columns to carry in the index.
    if (!includeColumns.isEmpty())
        s += QStringLiteral(" INCLUDE (") + QuotedList(*this, includeColumns) + QLatin1Char(')');
    return s;
}

QStringList PostgresDialect::TrigramIndexes(const QString& table, const QStringList& columns) const
{
    QStringList statements;
    // One GIN index per column, named table$column_trgm; table Orders with column Note gives
    // "orders$note_trgm". gin_trgm_ops is the pg_trgm operator class.
    for (const QString& c : columns)
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS ") +
                          QuoteIdentifier(table + QLatin1Char('$') + c + QStringLiteral("_trgm")) +
                          QStringLiteral(" ON ") + QuoteIdentifier(table) + QStringLiteral(" USING gin (") +
                          QuoteIdentifier(c) + QStringLiteral(" gin_trgm_ops)");
    return statements;
}

QString PostgresDialect::InsertKeepingKeys(const QString& table, const QStringList& columns) const
{
    // Identity keys are GENERATED ALWAYS: a given value needs the override.
    QString sql = SqlDialect::InsertKeepingKeys(table, columns);
    // The override clause must sit between the column list and VALUES, so it is spliced in at the
    // ") VALUES (" join of the base statement.
    return sql.replace(QStringLiteral(") VALUES ("), QStringLiteral(") OVERRIDING SYSTEM VALUE VALUES ("));
}

QString PostgresDialect::LastAutoNumberQuery(const QString& table, const QString& column) const
{
    // pg_get_serial_sequence takes the table as text, so the quoted name is passed as a string
    // literal; pg_sequence_last_value reads the sequence without advancing it.
    return QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence(%1, %2))")
        .arg(TextLiteral(QuoteIdentifier(table)), TextLiteral(CatalogName(column)));
}

QStringList PostgresDialect::ContinueAutoNumber(const QString& table, const QString& column, qint64 lastUsed) const
{
    // The identity's sequence would start again at 1 and collide with the copied keys.
    return {QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), GREATEST(COALESCE(MAX(%3), 0), %4) + 1, "
                           "false) FROM %5")
                .arg(TextLiteral(QuoteIdentifier(table)), TextLiteral(CatalogName(column)), QuoteIdentifier(column))
                .arg(qMax<qint64>(0, lastUsed))
                .arg(QuoteIdentifier(table))};
}

} // namespace zeze
