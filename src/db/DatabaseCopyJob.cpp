/*
 * Runs the copy as a job in four stages. prepare() checks the source against the schema, makes the
 * target's tables, refuses a target that holds rows unless replacing, and opens a transaction on
 * each side before counting the source rows. step() is then called over and over, copying up to
 * kSliceRows rows per call through a recordset that openTable() opens for each table in turn, and
 * tableDone() moves the target's numbering past the source's last key. finish() compares the
 * counts, commits or rolls back the target and ends the source's transaction. fail() keeps the
 * first error, and every later stage checks it.
 */
#include "db/DatabaseCopyJob.h"

#include "core/Log.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "db/schema/NewsTables.h"

namespace zeze {

namespace {

// The count is 0 and *ok false when the query fails or returns no row, so a caller that passes no
// ok cannot tell an empty table from an unreadable one.
qint64 countRows(Connection& c, const QString& table, bool* ok = nullptr)
{
    Recordset rs;
    const bool read = rs.Open(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table), c) && !rs.IsEOF();
    if (ok)
        *ok = read;
    return read ? rs.Fields(0).Value().toLongLong() : 0;
}

// The last key the source's numbering gave (0 when unknown): a deleted item's
// number is not handed out again, so its history never passes to a new item.
qint64 lastAutoNumber(Connection& c, const QString& table, const QString& column)
{
    // The query text comes from the connection's dialect; a failed query or one with no row gives
    // 0.
    Recordset rs;
    if (!rs.Open(c.Dialect().LastAutoNumberQuery(table, column), c) || rs.IsEOF())
        return 0;
    return rs.Fields(0).Value().toLongLong();
}

// Names are compared without regard to case, so a catalog reporting "Stories" matches a schema
// table "stories".
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

DatabaseCopyJob::DatabaseCopyJob(Connection& source, Connection& target, bool replaceTarget, QObject* parent)
    : Job(QStringLiteral("Copying the news database"), parent), m_source(source), m_target(target),
      m_replace(replaceTarget)
{
}

// The source recordset is released before either transaction ends. A target transaction still open
// means the copy never reached finish(), so it is rolled back and the target keeps no copied row;
// the source only holds a lock, so it is committed.
DatabaseCopyJob::~DatabaseCopyJob()
{
    m_rows.reset();
    if (m_targetOpen)
        m_target.RollbackTrans();
    if (m_sourceLocked)
        m_source.CommitTrans();
}

// Only the first message is kept, so a later failure (such as the count check after a failed row)
// cannot hide the cause. It always returns false, so callers can write return fail(...).
bool DatabaseCopyJob::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

// A failed preparation still goes through finish(), which undoes whichever transactions prepare()
// had begun and reports the result. Otherwise step() runs in slices until it returns false, and
// finish() follows.
void DatabaseCopyJob::DoStart()
{
    LogTrace trace(QStringLiteral("DatabaseCopyJob:Start"), 5);
    if (!prepare()) {
        trace.Exit(m_error);
        finish();
        return;
    }
    RunInSlices([this] { return step(); }, [this] { finish(); });
}

bool DatabaseCopyJob::prepare()
{
    if (!m_source.IsOpen() || !m_target.IsOpen())
        return fail(QStringLiteral("Both databases must be open"));
    // The schema's order is the copy order; replacing deletes in the reverse of it.
    m_names = NewsTableNames();

    // Nothing the schema does not know may be left behind unnoticed.
    const QStringList sourceTables = Catalog::Tables(m_source);
    // Collects both whole source tables the schema lacks and, for tables both know, source columns
    // the schema lacks, written as "stories.Extra".
    QStringList unknown;
    for (const QString& t : sourceTables)
        if (!containsName(m_names, t))
            unknown << t;
    for (const QString& t : m_names) {
        if (!containsName(sourceTables, t))
            continue;
        const TableDefinition def = NewsTableDefinition(t, m_target.Dialect(), false);
        QStringList known;
        for (int i = 0; i < def.FieldCount; ++i)
            known << def.FieldNames[size_t(i)];
        for (const CatalogColumn& c : Catalog::Columns(m_source, t))
            if (!containsName(known, c.name))
                unknown << t + QLatin1Char('.') + c.name;
    }
    if (!unknown.isEmpty())
        return fail(QStringLiteral("The source database holds tables or columns that this version does not know "
                                   "(%1); it was made by a newer version")
                        .arg(unknown.join(QStringLiteral(", "))));

    SetCurrentTask(QStringLiteral("Making the tables"));
    // A non-zero result from the structure check is a failure; the target's tables must exist
    // before they can be counted below.
    if (ValidateDatabaseStructure(&m_target, false, true) != 0)
        return fail(QStringLiteral("The tables could not be made in the target database: ") +
                    m_target.LastErrorDescription());

    // Every schema table is counted in the target; any that holds rows adds an entry such as "12
    // stories", and together they block the copy unless replacing.
    QStringList held;
    for (const QString& t : m_names) {
        bool ok = false;
        const qint64 n = countRows(m_target, t, &ok);
        if (!ok)
            return fail(QStringLiteral("The target database could not be read: ") + m_target.LastErrorDescription());
        if (n > 0)
            held << QStringLiteral("%1 %2").arg(n).arg(t);
    }
    if (!held.isEmpty() && !m_replace) {
        m_targetNotEmpty = true;
        return fail(QStringLiteral("The target database is not empty (") + held.join(QStringLiteral(", ")) +
                    QLatin1Char(')'));
    }

    // Writers of the source wait from here on; the counts below are exact.
    if (m_source.BeginTrans() == 0)
        return fail(QStringLiteral("The source database could not be locked: ") + m_source.LastErrorDescription());
    m_sourceLocked = true;
    // A schema table missing from the source still gets an entry with sourceRows 0, so Tables()
    // lists every schema table and the final check expects 0 rows for it.
    for (const QString& t : m_names) {
        TableCount count;
        count.table = t;
        if (containsName(sourceTables, t)) {
            bool ok = false;
            count.sourceRows = countRows(m_source, t, &ok);
            if (!ok)
                return fail(QStringLiteral("The source table %1 could not be read: ").arg(t) +
                            m_source.LastErrorDescription());
        }
        m_total += count.sourceRows;
        m_tables << count;
    }

    if (m_target.BeginTrans() == 0)
        return fail(QStringLiteral("The target database could not be written: ") + m_target.LastErrorDescription());
    m_targetOpen = true;
    // The deletes run inside the target transaction, so a later failure brings the old rows back
    // with the rollback.
    if (m_replace) {
        for (auto it = m_names.crbegin(); it != m_names.crend(); ++it)
            if (m_target.Execute(QStringLiteral("DELETE FROM [%1]").arg(*it)) < 0)
                return fail(QStringLiteral("The rows of %1 in the target database could not be deleted: ").arg(*it) +
                            m_target.LastErrorDescription());
    }
    return true;
}

// Clears the previous table's columns, statement and recordset. A table with no source rows
// returns true with m_rows empty, which step() treats as finished at once.
bool DatabaseCopyJob::openTable()
{
    const QString table = m_names.at(m_table);
    m_columns.clear();
    m_insert.clear();
    m_rows.reset();
    if (m_tables.at(m_table).sourceRows == 0)
        return true;
    // The schema's columns that the source has (an older source lacks newer ones,
    // which then take their defaults).
    const TableDefinition def = NewsTableDefinition(table, m_target.Dialect(), false);
    const QList<CatalogColumn> present = Catalog::Columns(m_source, table);
    QStringList quoted;
    // Only columns that are both in the schema and in the source are selected. If the schema has
    // A, B and C and an older source lacks C, the select and the insert both use A and B, so the
    // inserted values line up with the selected columns.
    for (int i = 0; i < def.FieldCount; ++i) {
        const QString& name = def.FieldNames[size_t(i)];
        if (Catalog::FindColumn(present, name)) {
            m_columns << name;
            quoted << QLatin1Char('[') + name + QLatin1Char(']');
        }
    }
    m_insert = m_target.Dialect().InsertKeepingKeys(table, m_columns);
    m_rows = std::make_unique<Recordset>();
    // Keyed tables in key order, so the copy's physical order follows the keys.
    const QString order =
        def.FirstFieldAutoNumber ? QStringLiteral(" ORDER BY [%1]").arg(def.FieldNames[0]) : QString();
    if (!m_rows->Open(QStringLiteral("SELECT %1 FROM [%2]%3").arg(quoted.join(QLatin1Char(',')), table, order),
                      m_source))
        return fail(QStringLiteral("The source table %1 could not be read: ").arg(table) +
                    m_rows->LastErrorDescription());
    return true;
}

// Returns true while work remains and false to end the run, both after the last table and on
// failure; m_error tells the two apart. m_table starts at -1, so the first call opens table 0.
bool DatabaseCopyJob::step()
{
    if (!m_rows) {
        ++m_table;
        if (m_table >= m_names.size())
            return false;
        if (!openTable())
            return false;
        // An empty table goes straight to tableDone(), so its numbering is still set and
        // TableCopied reports 0 rows.
        if (!m_rows)
            return tableDone();
    }
    const QString table = m_names.at(m_table);
    const int fields = m_rows->FieldCount();
    for (int n = 0; n < kSliceRows && !m_rows->IsEOF(); ++n) {
        QVariantList values;
        values.reserve(fields);
        for (int i = 0; i < fields; ++i)
            values << m_rows->Fields(i).Value();
        if (m_target.Execute(m_insert, values) < 0) {
            // The failing row is named by its first column and value, which for keyed tables is
            // the key.
            const QString key = fields > 0 ? m_rows->Fields(0).Text() : QString();
            return fail(QStringLiteral("Copying a row of %1 (%2 %3) failed: ").arg(table, m_columns.value(0), key) +
                        m_target.LastErrorDescription());
        }
        ++m_copied;
        m_rows->MoveNext();
    }
    // Held below 100 while copying: 1200 of 1500 rows gives 80, and a copy with no rows at all
    // shows 99.
    SetPercent(m_total > 0 ? int(qMin<qint64>(99, m_copied * 100 / m_total)) : 99);
    SetCurrentTask(QStringLiteral("Copying %1 (%2 of %3 rows)").arg(table).arg(m_copied).arg(m_total));
    // Rows remain, so the recordset stays open and the next slice continues the same table.
    if (!m_rows->IsEOF())
        return true;
    m_rows.reset();
    return tableDone();
}

// For an auto-numbered table, the dialect's statements make the target's next number follow the
// source's last given number, not the largest copied key, so numbers of deleted items stay unused.
bool DatabaseCopyJob::tableDone()
{
    const QString table = m_names.at(m_table);
    const TableDefinition def = NewsTableDefinition(table, m_target.Dialect(), false);
    if (def.FirstFieldAutoNumber)
        for (const QString& s : m_target.Dialect().ContinueAutoNumber(table, def.FieldNames[0], lastNumber(table)))
            if (m_target.Execute(s) < 0)
                return fail(QStringLiteral("The numbering of %1 could not be set: ").arg(table) +
                            m_target.LastErrorDescription());
    emit TableCopied(table, m_tables.at(m_table).sourceRows);
    return true;
}

qint64 DatabaseCopyJob::lastNumber(const QString& table) const
{
    const TableDefinition def = NewsTableDefinition(table, m_source.Dialect(), false);
    return lastAutoNumber(m_source, table, def.FieldNames[0]);
}

// Reached after success, failure or cancellation; the counts are only checked when nothing failed
// and nothing was cancelled.
void DatabaseCopyJob::finish()
{
    m_rows.reset();
    if (m_error.isEmpty() && !IsCancelled()) {
        // Counted inside the transaction: a difference undoes the whole copy.
        SetCurrentTask(QStringLiteral("Checking the row counts"));
        QStringList differ;
        for (TableCount& t : m_tables) {
            bool ok = false;
            t.targetRows = countRows(m_target, t.table, &ok);
            // A failed count is recorded and the loop goes on; fail() keeps only the first
            // message.
            if (!ok)
                fail(QStringLiteral("The copy could not be counted: ") + m_target.LastErrorDescription());
            else if (t.targetRows != t.sourceRows)
                differ << QStringLiteral("%1: %2 rows copied, %3 in the source")
                              .arg(t.table)
                              .arg(t.targetRows)
                              .arg(t.sourceRows);
        }
        if (!differ.isEmpty())
            fail(QStringLiteral("The row counts differ after the copy (") + differ.join(QStringLiteral("; ")) +
                 QLatin1Char(')'));
    }
    bool success = m_error.isEmpty() && !IsCancelled();
    // The flag is cleared before the commit or rollback so that the destructor does not roll back
    // a second time.
    if (m_targetOpen) {
        m_targetOpen = false;
        // A failed commit becomes the error, and a rollback follows.
        if (success && !m_target.CommitTrans())
            success = fail(QStringLiteral("The copy could not be committed: ") + m_target.LastErrorDescription());
        if (!success)
            m_target.RollbackTrans();
    }
    if (m_sourceLocked) {
        m_sourceLocked = false;
        m_source.CommitTrans(); // nothing of ours; only the lock ends
    }
    // A cancellation without an error is logged with CancelledText.
    WriteDebugLog(QStringLiteral("Database copy: %1 rows").arg(m_copied) +
                      (success ? QString() : QStringLiteral(" - ") + (m_error.isEmpty() ? CancelledText : m_error)),
                  5);
    EmitResult(success, m_error);
}

} // namespace zeze
