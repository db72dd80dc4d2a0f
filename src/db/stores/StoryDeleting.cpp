// Deleting stories: one, or many with a few statements for them all
// (housekeeping deletes its expired stories this way).
#include "db/stores/StoryStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/AudioStore.h"
#include "db/stores/CartRules.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoreSql.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace zeze {

namespace {

// References per IN list; the history insert binds six values per reference,
// which stays far below either backend's parameter limit.
constexpr std::size_t kChunk = 100;

} // namespace

bool StoryStore::DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks)
{
    // The audio clean-up runs whatever these say.
    Q_UNUSED(CheckAudio);
    Q_UNUSED(TriggerAudioCallbacks);
    LogTrace trace(QStringLiteral("cZezeDB:DeleteStory"), 5);
    if (!CanChangeDatabase(m_ctx, trace))
        return false;
    if (Reference <= 0) {
        trace.Exit(QStringLiteral("No Reference"));
        return false;
    }
    return deleteStories({Reference}, trace);
}

bool StoryStore::DeleteStories(const std::vector<qint32>& References)
{
    LogTrace trace(QStringLiteral("cZezeDB:DeleteStories"), 5);
    if (!CanChangeDatabase(m_ctx, trace))
        return false;
    std::vector<qint32> references;
    QSet<qint32> seen;
    for (const qint32 reference : References)
        if (reference > 0 && !seen.contains(reference)) {
            seen.insert(reference);
            references.push_back(reference);
        }
    if (references.empty()) {
        trace.Exit(QStringLiteral("No Reference"));
        return false;
    }
    return deleteStories(references, trace);
}

bool StoryStore::deleteStories(const std::vector<qint32>& references, LogTrace& trace)
{
    Connection& conn = *m_ctx.connection;
    const QStringList numbers = NumberTexts(references);
    const QString what = references.size() == 1
                             ? QStringLiteral("deleting Story Reference ") + numbers.first()
                             : QStringLiteral("deleting Story References ") + numbers.join(QStringLiteral(", "));

    // The carts and attachment names first: the files and the audio clean-up
    // need them after the rows are gone. Without them the files would stay
    // behind unseen, so a failed read deletes nothing.
    std::vector<std::pair<qint32, QString>> carts;
    std::vector<std::pair<qint32, QString>> attachments;
    for (std::size_t from = 0; from < references.size(); from += kChunk) {
        const QVariantList chunk = Slice(references, qsizetype(from), kChunk);
        const QString in = Placeholders(chunk.size());
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT 0 AS [Kind],[StoryReference],[HDReference] AS [Name] FROM [StoriesAudio] "
                                    "WHERE [StoryReference] IN ") +
                         in +
                         QStringLiteral(" UNION ALL SELECT 1,[StoryReference],[ImageFilename] FROM "
                                        "[StoryAttachments] WHERE [StoryReference] IN ") +
                         in,
                     conn, Recordset::adLockReadOnly, chunk + chunk)) {
            const QString description = rs.LastErrorDescription();
            ReportInEditor(m_ctx, what, description);
            trace.Exit(QStringLiteral("Failed to read the carts and attachments - ") + description);
            return false;
        }
        for (; !rs.IsEOF(); rs.MoveNext())
            (rs.Fields(0).Int() == 0 ? carts : attachments).emplace_back(rs.Fields(1).Int(), rs.Fields(2).Text());
    }

    // The rows of all the stories, or none of them. Another workstation may be
    // deleting some of the same stories (two housekeeping runs): only the
    // stories this call really removed get their files, carts, history line and
    // event, so nothing is counted or recorded twice.
    QSet<qint32> deleted;
    {
        static const QString kDeletes[] = {
            QStringLiteral("DELETE FROM [StoryDestinations] WHERE [StoryReference] IN "),
            QStringLiteral("DELETE FROM [StoryAttachments] WHERE [StoryReference] IN "),
            QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference] IN "),
        };
        Transaction tx(conn);
        bool ok = tx.IsActive();
        for (std::size_t from = 0; ok && from < references.size(); from += kChunk) {
            const QVariantList chunk = Slice(references, qsizetype(from), kChunk);
            Recordset rs;
            ok = rs.Open(QStringLiteral("DELETE FROM [Stories] WHERE [Reference] IN ") + Placeholders(chunk.size()) +
                             QStringLiteral(" RETURNING [Reference]"),
                         conn, Recordset::adLockReadOnly, chunk);
            for (; ok && !rs.IsEOF(); rs.MoveNext())
                deleted.insert(rs.Fields(0).Int());
        }
        for (const QString& statement : kDeletes)
            for (std::size_t from = 0; ok && from < references.size(); from += kChunk) {
                const QVariantList chunk = Slice(references, qsizetype(from), kChunk);
                ok = conn.Execute(statement + Placeholders(chunk.size()), chunk) >= 0;
            }
        if (!ok || !tx.Commit()) {
            const QString description = conn.LastErrorDescription();
            if (references.size() > 1) {
                tx.Rollback();
                // One story the database refuses must not keep the others of
                // its batch from going: they are tried one at a time.
                trace.Line(QStringLiteral("Batch failed (") + description + QStringLiteral("), deleting one by one"));
                bool all = true;
                for (const qint32 reference : references)
                    all = deleteStories({reference}, trace) && all;
                return all;
            }
            ReportInEditor(m_ctx, what, description);
            trace.Exit(QStringLiteral("Failed - ") + description);
            return false;
        }
    }
    if (deleted.isEmpty()) {
        trace.Exit(QStringLiteral("No such story"));
        return false;
    }

    // Their files, by the recorded names only.
    for (const auto& [reference, name] : attachments) {
        if (!deleted.contains(reference))
            continue;
        // "" for a stored name with a folder part: it must not reach outside the folder.
        const QString file = attachmentFile(reference, name);
        if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
            trace.Line(QStringLiteral("Error deleting file ") + file);
    }

    // Their carts that no other story uses, when the newsroom may alter them.
    // The deleted stories' own rows are gone, so every row still naming a cart
    // is another story's: two deleted stories sharing a cart do not keep it.
    std::vector<QString> candidates;
    for (const auto& [reference, hd] : carts)
        if (deleted.contains(reference) && !hd.isEmpty() &&
            std::find(candidates.begin(), candidates.end(), hd) == candidates.end() && m_carts.CanAutoAlterAudio(hd))
            candidates.push_back(hd);
    QSet<QString> used;
    bool usersRead = true;
    for (std::size_t from = 0; usersRead && from < candidates.size(); from += kChunk) {
        const QVariantList chunk = Slice(candidates, qsizetype(from), kChunk);
        Recordset rs;
        usersRead =
            rs.Open(QStringLiteral("SELECT DISTINCT [HDReference] FROM [StoriesAudio] WHERE [HDReference] IN ") +
                        Placeholders(chunk.size()),
                    conn, Recordset::adLockReadOnly, chunk);
        for (; usersRead && !rs.IsEOF(); rs.MoveNext())
            used.insert(rs.Fields(0).Text());
    }
    if (!usersRead)
        trace.Line(QStringLiteral("Couldn't read which stories use the carts; they are kept - ") +
                   conn.LastErrorDescription());
    else
        for (const QString& hd : candidates) {
            if (used.contains(hd))
                continue;
            const qint32 audio = m_audio.GetAudioReferenceByHDRef(hd);
            if (audio > 0)
                m_audio.DeleteAudio(audio, false, true, false);
        }

    // One history line per story removed; a failure here is only logged, as the stories are gone.
    std::vector<qint32> removed;
    for (const qint32 reference : references)
        if (deleted.contains(reference))
            removed.push_back(reference);
    if (!m_history.AddToEditHistory(nitStory, removed, Clock::Now(), QStringLiteral("Story Deleted")))
        trace.Line(QStringLiteral("Adding to Edit History failed"));

    trace.Line(QStringLiteral("Raising Story Deleted Events"));
    for (const qint32 reference : removed)
        emit m_events.ItemDeleted(nitStory, reference);
    return true;
}

} // namespace zeze
