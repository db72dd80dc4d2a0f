/*
 * Recomputes the SoundEx key columns of every story in slices. Each slice reads up to
 * kSliceStories rows after the last reference handled, computes their keys and writes them in one
 * transaction. DoStart reads the Stories column sizes and the row count once, then hands step and
 * a final handler to RunInSlices. step returns whether it processed a full slice and returns false
 * when finished or on error. m_error then tells the final handler whether to report failure,
 * cancellation or success.
 */
#include "db/SoundExRecomputeJob.h"

#include "core/Log.h"
#include "core/Text.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "db/stores/StoreSql.h"
#include "db/stores/StoryText.h"

#include <vector>

namespace zeze {

SoundExRecomputeJob::SoundExRecomputeJob(cZezeDB& db, QObject* parent)
    : Job(QStringLiteral("Updating the SoundEx codes"), parent), m_db(db)
{
}

qint32 SoundExRecomputeJob::columnSize(const QString& column) const
{
    // Sizes are keyed by lower-cased column name, so lookups ignore case; an unknown column, a
    // non-positive size or one at kLongTextDefinedSize or above all give 0.
    const qint32 size = m_sizes.value(column.toLower(), 0);
    // Long text reports no useful limit.
    return size <= 0 || size >= kLongTextDefinedSize ? 0 : size;
}

void SoundExRecomputeJob::DoStart()
{
    LogTrace trace(QStringLiteral("SoundExRecomputeJob:Start"), 10);
    const auto connection = m_db.ADOConnection();
    if (!connection || !connection->IsOpen()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        EmitResult(false, QStringLiteral("No database is open"));
        return;
    }
    for (const CatalogColumn& col : Catalog::Columns(*connection, QStringLiteral("Stories")))
        m_sizes.insert(col.name.toLower(), col.size);
    {
        Recordset rs;
        // If the count fails, m_total is left unchanged; when it is not positive, step reports 99%
        // after each slice instead of a fraction.
        if (rs.Open(QStringLiteral("SELECT COUNT(*) FROM [Stories]"), *connection) && !rs.IsEOF())
            m_total = rs.Fields(0).Value().toLongLong();
    }
    SetCurrentTask(QStringLiteral("Updating the SoundEx codes of %1 stories").arg(m_total));
    RunInSlices([this] { return step(); },
                [this] {
                    // An error takes precedence over cancellation, so a closed database or a
                    // failed update is reported even when the job was also cancelled.
                    if (!m_error.isEmpty())
                        EmitResult(false, m_error);
                    else if (IsCancelled())
                        EmitResult(false, CancelledText);
                    else
                        EmitResult(true);
                });
}

bool SoundExRecomputeJob::step()
{
    const auto connection = m_db.ADOConnection();
    // The connection is fetched again for each slice because the database may have been closed
    // between slices.
    if (!connection || !connection->IsOpen()) {
        m_error = QStringLiteral("The database was closed");
        return false;
    }
    Connection& c = *connection;
    const cZezeDBSettings* settings = m_db.Settings();
    // The slice is read in full before any update: no cursor stays open.
    struct Row {
        qint32 reference;
        StoryKeys keys;
    };
    std::vector<Row> rows;
    {
        Recordset rs;
        // Pages by Reference rather than by offset, so each slice starts after the previous one
        // ends and rewritten rows never shift the window.
        if (!rs.Open(QStringLiteral("SELECT TOP %1 [Reference],[Title],[Body],[WebTitle],[WebSubTitle],[WebBody],"
                                    "[WebBodyShort],[Notes] FROM [Stories] WHERE [Reference]>? ORDER BY [Reference]")
                         .arg(kSliceStories),
                     c, Recordset::adLockReadOnly, {m_lastReference})) {
            m_error = QStringLiteral("Reading the stories failed: ") + rs.LastErrorDescription();
            return false;
        }
        while (!rs.IsEOF()) {
            Row row;
            row.reference = rs.Fields(0).Int();
            // columnSize passes each column's catalog size to MakeStoryKeys; the last value,
            // false, is passed as it stands.
            row.keys =
                MakeStoryKeys(settings,
                              {rs.Fields(1).Text(), rs.Fields(2).Text(), rs.Fields(3).Text(), rs.Fields(4).Text(),
                               rs.Fields(5).Text(), rs.Fields(6).Text(), rs.Fields(7).Text(), false},
                              [this](const QString& column) { return columnSize(column); });
            rows.push_back(std::move(row));
            rs.MoveNext();
        }
    }
    // No rows after m_lastReference means every story has been handled.
    if (rows.empty())
        return false;

    // A slice's updates commit together; if any update fails, the whole slice is rolled back and
    // the position does not move.
    Transaction tx(c);
    for (const Row& row : rows) {
        RowValues keys(QStringLiteral("Stories"));
        keys.set("TitleSoundEx", row.keys.title)
            .set("BodySoundEx", row.keys.body)
            .set("WebTitleSoundEx", row.keys.webTitle)
            .set("WebSubTitleSoundEx", row.keys.webSubTitle)
            .set("WebBodySoundEx", row.keys.webBody)
            .set("WebBodyShortSoundEx", row.keys.webBodyShort)
            .set("NotesSoundEx", row.keys.notes);
        if (c.Execute(keys.updateSql(QStringLiteral("[Reference]=?")), keys.values() + QVariantList{row.reference}) <
            0) {
            m_error = QStringLiteral("Updating story %1 failed: ").arg(row.reference) + c.LastErrorDescription();
            tx.Rollback();
            return false;
        }
    }
    if (!tx.Commit()) {
        m_error = QStringLiteral("Saving the SoundEx codes failed: ") + c.LastErrorDescription();
        return false;
    }
    // The position advances only after the commit, so a slice that failed is not counted as done.
    m_lastReference = rows.back().reference;
    m_done += qint64(rows.size());
    // For example, 250 of 1000 stories gives 25; the value is capped at 99, so 100 comes only with
    // the result.
    SetPercent(m_total > 0 ? int(qMin<qint64>(99, m_done * 100 / m_total)) : 99);
    SetCurrentTask(QStringLiteral("Updated %1 of %2 stories").arg(m_done).arg(m_total));
    // A short slice means the table's end was reached; a last slice that is exactly full costs one
    // more read, which finds no rows.
    return rows.size() == size_t(kSliceStories);
}

} // namespace zeze
