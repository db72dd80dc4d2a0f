/*
 * Turns a TableDefinition into the column and index specs of the connection's SqlDialect, then
 * either creates the table or adds only what an existing one lacks. CreateOrUpgradeTable runs four
 * passes in order: it checks every field type, creates the table if it is absent, adds missing
 * columns, adds missing indexes, and finally runs the extra statements. A SchemaGuard brackets all
 * of these passes. Each failing step goes through failWith, which reports the error and returns
 * its number. NewTableStatements builds the same create statements without a connection.
 */
#include "db/schema/TableBuilder.h"

#include "core/Log.h"
#include "db/ado/AdoErrors.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/SqlDialect.h"

namespace zeze {

namespace {

// Only field 0 can be auto-numbered, and only when FirstFieldAutoNumber is set. Auto-numbered and
// adBoolean columns are never nullable, whatever FieldNullable says. For example, field 0 with
// FirstFieldAutoNumber and FieldNullable set gives autoNumber true and nullable false.
ColumnSpec columnOf(const TableDefinition& t, int i)
{
    ColumnSpec c;
    c.name = t.FieldNames[size_t(i)];
    c.adoType = t.FieldTypes[size_t(i)];
    c.size = t.FieldSizes[size_t(i)];
    c.autoNumber = i == 0 && t.FirstFieldAutoNumber;
    c.nullable = !c.autoNumber && c.adoType != adBoolean && t.FieldNullable[size_t(i)];
    return c;
}

// Only the first index can be primary. An index is unique when it is the first index with
// FirstIndexUnique set, when its own Unique flag is set, or when it is primary. For example, index
// 0 with FirstIndexPrimary set and Unique false comes out primary and unique.
IndexSpec indexOf(const TableDefinition& t, int i)
{
    const TableIndexDefinition& d = t.Indexes[size_t(i)];
    IndexSpec s;
    s.name = d.IndexName;
    // Only the first ColumnCount entries of the fixed array are used; later slots are ignored even
    // if they hold text.
    for (int k = 0; k < d.ColumnCount; ++k)
        s.columns << d.Columns[size_t(k)];
    s.primary = i == 0 && t.FirstIndexPrimary;
    s.unique = (i == 0 && t.FirstIndexUnique) || d.Unique || s.primary;
    return s;
}

QList<ColumnSpec> columnsOf(const TableDefinition& t)
{
    QList<ColumnSpec> list;
    for (int i = 0; i < t.FieldCount; ++i)
        list << columnOf(t, i);
    return list;
}

QList<IndexSpec> indexesOf(const TableDefinition& t)
{
    QList<IndexSpec> list;
    for (int i = 0; i < t.IndexCount; ++i)
        list << indexOf(t, i);
    return list;
}

// Runs statements; on failure the connection holds the error.
bool runAll(Connection& c, const QStringList& statements)
{
    // Stops at the first statement that returns a negative count. Later statements are not run.
    for (const QString& s : statements)
        if (c.Execute(s) < 0)
            return false;
    return true;
}

// Ends the schema change on every return path, failWith returns included, so one process's bracket
// never stays open after an early exit.
struct SchemaGuard {
    Connection& c;
    explicit SchemaGuard(Connection& connection) : c(connection) { c.BeginSchemaChange(); }
    ~SchemaGuard() { c.EndSchemaChange(); }
};

qint32 failWith(Connection& c, const QString& what, bool silent, LogTrace& trace)
{
    // A failure that left no error number on the connection still returns adErrCommandFailed, so
    // the caller gets a non-zero result.
    const qint32 number = c.LastErrorNumber() != 0 ? c.LastErrorNumber() : adErrCommandFailed;
    ReportError(what, number, silent, c.LastErrorDescription());
    trace.Exit(what);
    return number;
}

} // namespace

QStringList NewTableStatements(const SqlDialect& dialect, const TableDefinition& table, bool IsJet)
{
    // The dialect's create-table statements come first. The definition's non-empty extra
    // statements follow in their order, each passed through Translate.
    QStringList statements = dialect.CreateTable(table.TableName, columnsOf(table), indexesOf(table));
    Q_UNUSED(IsJet);
    for (int i = 0; i < table.StatementCount; ++i)
        if (!table.Statements[size_t(i)].isEmpty())
            statements << dialect.Translate(table.Statements[size_t(i)]).sql;
    return statements;
}

qint32 CreateOrUpgradeTable(Connection* connection, const TableDefinition& table, bool IsJet, bool silent)
{
    LogTrace trace(QStringLiteral("ADO_DatabaseFunctions:CreateOrUpgradeTable ") + table.TableName);
    Q_UNUSED(IsJet);
    // Both early returns happen before the SchemaGuard exists, so no schema change is begun for
    // them.
    if (!connection || !connection->IsOpen()) {
        trace.Exit(QStringLiteral("No Connection"));
        return -1;
    }
    if (table.TableName.isEmpty() || table.FieldCount <= 0) {
        trace.Exit(QStringLiteral("No Table Name or Fields"));
        return -2;
    }
    Connection& c = *connection;
    const SqlDialect& d = c.Dialect();
    const QString name = table.TableName;
    SchemaGuard guard(c);
    // Clears any earlier error so the LastErrorNumber test after TableExists sees only that call's
    // error.
    c.ClearError();

    // Every type is checked before anything is changed. An unsupported type therefore fails
    // without a half-built table.
    for (int i = 0; i < table.FieldCount; ++i) {
        if (d.ColumnType(table.FieldTypes[size_t(i)], table.FieldSizes[size_t(i)]).isEmpty()) {
            c.setError(adErrCommandFailed, QStringLiteral("Type %1 is not supported").arg(table.FieldTypes[size_t(i)]));
            return failWith(
                c, QStringLiteral("adding the ") + table.FieldNames[size_t(i)] + QStringLiteral(" field to ") + name,
                silent, trace);
        }
    }

    if (!Catalog::TableExists(c, name)) {
        // TableExists returning false may mean the query failed. A recorded error number tells
        // that case apart from a table that is really absent.
        if (c.LastErrorNumber() != 0)
            return failWith(c, QStringLiteral("creating the ") + name + QStringLiteral(" Table"), silent, trace);
        trace.Line(QStringLiteral("Creating table ") + name);
        const QList<IndexSpec> indexes = indexesOf(table);
        // CreateTable returns the table statement first and then its index statements. Only the
        // first is run here. The index pass below adds each index by name, which also covers a
        // table that another host made meanwhile.
        QStringList statements = d.CreateTable(name, columnsOf(table), indexes);
        // The first statement makes the table, each other one an index.
        if (!runAll(c, {statements.takeFirst()}))
            return failWith(c, QStringLiteral("adding the table ") + name + QStringLiteral(" to the Database"), silent,
                            trace);
        // The table may have been made elsewhere meanwhile: fall through to the
        // additive pass, which adds what that one lacks.
    }

    // The column list is read once. It is read again only after an ADD fails, to see whether
    // another process added the column in between.
    const QList<CatalogColumn> columns = Catalog::Columns(c, name);
    for (int i = 0; i < table.FieldCount; ++i) {
        const ColumnSpec spec = columnOf(table, i);
        if (Catalog::FindColumn(columns, spec.name))
            continue; // existing columns are left exactly as they are
        trace.Line(QStringLiteral("Adding field ") + spec.name);
        // A failed ADD is accepted when the column exists afterwards. Only a column that is still
        // missing ends the call.
        if (c.Execute(d.AddColumn(name, spec)) < 0 && !Catalog::FindColumn(Catalog::Columns(c, name), spec.name))
            return failWith(c, QStringLiteral("adding the ") + spec.name + QStringLiteral(" field to ") + name, silent,
                            trace);
    }

    const QList<CatalogIndex> indexes = Catalog::Indexes(c, name);
    for (int i = 0; i < table.IndexCount; ++i) {
        const IndexSpec spec = indexOf(table, i);
        // Indexes are matched by the name the dialect's catalog reports (CatalogName), not by the
        // definition's name.
        if (Catalog::FindIndex(indexes, d.CatalogName(spec.name)))
            continue;
        // A primary key that exists under another name is not added twice.
        if (spec.primary) {
            // True when any existing index is primary. The new primary key is skipped only when
            // this dialect also reports the PrimaryKeyConstraint feature.
            bool hasPrimary = false;
            for (const CatalogIndex& existing : indexes)
                hasPrimary = hasPrimary || existing.primary;
            if (hasPrimary && d.hasFeature(SqlDialect::PrimaryKeyConstraint))
                continue;
        }
        trace.Line(QStringLiteral("Adding index ") + spec.name);
        // As with columns, a failure is tolerated when a fresh catalog read shows the index now
        // exists.
        if (!runAll(c, d.CreateIndex(name, spec)) &&
            !Catalog::FindIndex(Catalog::Indexes(c, name), d.CatalogName(spec.name)))
            return failWith(c,
                            QStringLiteral("adding the index ") + spec.name + QStringLiteral(" to the ") + name +
                                QStringLiteral(" table"),
                            silent, trace);
    }

    // The extra statements run on every call, including when the table already existed. Their
    // failures are only logged.
    for (int i = 0; i < table.StatementCount; ++i) {
        const QString& s = table.Statements[size_t(i)];
        if (s.isEmpty())
            continue;
        if (c.Execute(s) < 0)
            trace.Line(QStringLiteral("Statement ignored (") + c.LastErrorDescription() + QStringLiteral("): ") + s);
    }
    // Clears the errors of ignored statements so the connection reports none after a 0 result.
    c.ClearError();
    return 0;
}

} // namespace zeze
