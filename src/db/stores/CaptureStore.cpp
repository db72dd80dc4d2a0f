/*
 * Keeps the feed capture's bookkeeping in two tables through the context's connection.
 * CapturedFeedItems rows tie a feed's item key to the story filed for it, and FeedFetchState holds
 * one row per feed with its last validators, attempt and error. The lookups only read
 * CapturedFeedItems. The two filing methods write claims and stories inside one Transaction, in
 * opposite orders: FileCapturedStory inserts the claim and then calls the stored StorySaver, while
 * FileCapturedStories calls the passed StoriesSaver and then inserts all claims with the
 * references it returned. Every method returns its failure value when the context has no
 * connection.
 */
#include "db/stores/CaptureStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"
#include "db/stores/StoreSql.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "model/cZezeStory.h"

namespace zeze {

namespace {

// Texts longer than their column are left out rather than refused: a
// validator that is not kept only costs one full fetch.
QString fitting(const QString& text, qsizetype size)
{
    // Example: a 300-character ETag with size 254 gives an empty string, while one of exactly 254
    // characters is kept whole.
    return text.size() <= size ? text : QString();
}

} // namespace

bool CaptureStore::IsCaptured(qint32 feedReference, const QString& itemKey)
{
    if (!m_ctx.HasConnection())
        return false;
    // COUNT(*) gives one row whenever the query runs, and it ignores StoryReference, so a claim
    // still holding reference 0 also counts as captured.
    Recordset rs;
    // A claim whose story housekeeping has since removed still counts.
    return rs.Open(QStringLiteral("SELECT COUNT(*) FROM [CapturedFeedItems] WHERE [FeedReference]=? AND [ItemKey]=?"),
                   *m_ctx.connection, Recordset::adLockReadOnly, {feedReference, itemKey}) &&
           !rs.IsEOF() && rs.Fields(0).Value().toLongLong() > 0;
}

bool CaptureStore::CapturedKeys(qint32 feedReference, const QStringList& itemKeys, QSet<QString>* captured)
{
    // Cleared first, so a missing connection or an empty key list leaves an empty set; with no
    // keys the loop never runs and the result is true.
    captured->clear();
    if (!m_ctx.HasConnection())
        return false;
    // Keys go in chunks so each IN list has at most 100 placeholders, bound after the feed
    // reference. For example, 250 keys make three statements of 100, 100 and 50.
    constexpr qsizetype kKeysPerStatement = 100;
    for (qsizetype from = 0; from < itemKeys.size(); from += kKeysPerStatement) {
        const QVariantList keys = Slice(itemKeys, from, kKeysPerStatement);
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT [ItemKey] FROM [CapturedFeedItems] WHERE [FeedReference]=? AND [ItemKey] "
                                    "IN ") +
                         Placeholders(keys.size()),
                     *m_ctx.connection, Recordset::adLockReadOnly, QVariantList{feedReference} + keys))
            return false;
        // Keys found by earlier chunks stay in *captured when a later chunk fails to open, which
        // gives the partial result the header describes.
        for (; !rs.IsEOF(); rs.MoveNext())
            captured->insert(rs.Fields(0).Text());
    }
    return true;
}

qint32 CaptureStore::CapturedStoryReference(qint32 feedReference, const QString& itemKey)
{
    if (!m_ctx.HasConnection())
        return 0;
    Recordset rs;
    // A failed read and a missing row both give 0, the same value as a claim whose story reference
    // was never set.
    if (!rs.Open(QStringLiteral("SELECT [StoryReference] FROM [CapturedFeedItems] WHERE [FeedReference]=? AND "
                                "[ItemKey]=?"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {feedReference, itemKey}) ||
        rs.IsEOF())
        return 0;
    return rs.Fields(0).Int();
}

CaptureStore::FileResult CaptureStore::FileCapturedStory(qint32 feedReference, const QString& itemKey,
                                                         const std::shared_ptr<cZezeStory>& story, QString* error)
{
    LogTrace trace(QStringLiteral("cZezeDB:FileCapturedStory"), 10);
    // With scratch in place, every failure path can write *error without checking for a null
    // pointer.
    QString scratch;
    if (!error)
        error = &scratch;
    if (!m_ctx.HasConnection() || !m_ctx.databaseInfo) {
        *error = QStringLiteral("no news database is open");
        return FileResult::Failed;
    }
    if (!story || itemKey.isEmpty()) {
        *error = QStringLiteral("no story to file");
        return FileResult::Failed;
    }
    Connection& conn = *m_ctx.connection;
    Transaction tx(conn);
    if (!tx.IsActive()) {
        *error = conn.LastErrorDescription();
        return FileResult::Failed;
    }
    // The claim first: a second process waits here for the first to finish,
    // then finds the item taken.
    RowValues claim(QStringLiteral("CapturedFeedItems"));
    claim.set("FeedReference", feedReference)
        .set("ItemKey", itemKey)
        .set("StoryReference", 0)
        .set("Captured", Clock::Now());
    // Execute returns the affected row count, or a negative value on error. ON CONFLICT DO NOTHING
    // turns a conflicting claim into 0 rather than an error, and that is how AlreadyCaptured is
    // told apart from Failed.
    const qint64 claimed = conn.Execute(claim.insertSql() + QStringLiteral(" ON CONFLICT DO NOTHING"), claim.values());
    if (claimed < 0) {
        *error = conn.LastErrorDescription();
        return FileResult::Failed;
    }
    if (claimed == 0) {
        tx.Rollback();
        trace.Exit(QStringLiteral("Already captured"));
        return FileResult::AlreadyCaptured;
    }
    // Reference 0 marks the story as new; the UPDATE below reads whatever reference the saver
    // leaves on it.
    story->setReference(0);
    // Cleared so that the problem text read after a failed save comes from this save, not from an
    // earlier one.
    ClearLastProblem();
    if (!m_saveStory || !m_saveStory(story)) {
        *error = LastProblem().Text();
        if (error->isEmpty())
            *error = QStringLiteral("the story could not be saved");
        tx.Rollback();
        // The rollback also drops the claim, so the reference is reset because the row it named is
        // gone.
        story->setReference(0);
        return FileResult::Failed;
    }
    // The claim was inserted with StoryReference 0 before the story existed. It is rewritten here
    // with the saved story's reference, and only then is the transaction committed.
    if (conn.Execute(QStringLiteral("UPDATE [CapturedFeedItems] SET [StoryReference]=? WHERE [FeedReference]=? AND "
                                    "[ItemKey]=?"),
                     {story->Reference(), feedReference, itemKey}) < 0 ||
        !tx.Commit()) {
        *error = conn.LastErrorDescription();
        tx.Rollback();
        story->setReference(0);
        return FileResult::Failed;
    }
    trace.Line(QStringLiteral("Filed as Story ") + QString::number(story->Reference()));
    return FileResult::Filed;
}

bool CaptureStore::FileCapturedStories(qint32 feedReference, const QStringList& itemKeys, NewStoriesBatch* batch,
                                       const StoriesSaver& saveStories, QString* error)
{
    LogTrace trace(QStringLiteral("cZezeDB:FileCapturedStories"), 10);
    QString scratch;
    if (!error)
        error = &scratch;
    if (!m_ctx.HasConnection() || !m_ctx.databaseInfo) {
        *error = QStringLiteral("no news database is open");
        return false;
    }
    // Stories and keys pair up by position, with story i filed under itemKeys[i], so their counts
    // must match.
    if (!batch || qsizetype(batch->stories.size()) != itemKeys.size() || !saveStories) {
        *error = QStringLiteral("no stories to file");
        return false;
    }
    Connection& conn = *m_ctx.connection;
    Transaction tx(conn);
    if (!tx.IsActive()) {
        *error = conn.LastErrorDescription();
        return false;
    }
    // The stories first, so that each claim is written once with its story. A
    // claim another process holds is met by the claims' INSERT (which waits
    // for that process to finish), and the whole lot goes back.
    if (!saveStories(*batch) || qsizetype(batch->references.size()) != itemKeys.size()) {
        *error = conn.LastErrorDescription();
        if (error->isEmpty())
            *error = QStringLiteral("the stories could not be saved");
        // The references are cleared on each failure, so the caller gets none from a batch that
        // was not filed.
        batch->references.clear();
        return false;
    }
    // One timestamp serves the whole batch, so every claim of one call carries the same Captured
    // value.
    const QDateTime now = Clock::Now();
    std::vector<RowValues> claims;
    claims.reserve(std::size_t(itemKeys.size()));
    for (qsizetype i = 0; i < itemKeys.size(); ++i) {
        RowValues& claim = claims.emplace_back(QStringLiteral("CapturedFeedItems"));
        claim.set("FeedReference", feedReference)
            .set("ItemKey", itemKeys[i])
            .set("StoryReference", batch->references[std::size_t(i)])
            .set("Captured", now);
    }
    // RETURNING [ItemKey] yields a row for each claim actually inserted and none for one skipped
    // by ON CONFLICT, so counting the callback calls counts the claims written.
    qsizetype claimed = 0;
    if (!InsertRows(conn, claims, QStringLiteral(" ON CONFLICT DO NOTHING RETURNING [ItemKey]"),
                    [&](const QVariantList&) {
                        ++claimed;
                        return true;
                    })) {
        *error = conn.LastErrorDescription();
        batch->references.clear();
        return false;
    }
    // Example: 5 keys with only 4 rows returned means one item was already claimed, and the whole
    // batch fails instead of committing the other four.
    if (claimed != itemKeys.size()) {
        *error = QStringLiteral("an item was captured meanwhile");
        batch->references.clear();
        return false;
    }
    if (!tx.Commit()) {
        *error = conn.LastErrorDescription();
        batch->references.clear();
        return false;
    }
    trace.Line(QStringLiteral("Filed %1 stories").arg(itemKeys.size()));
    return true;
}

bool CaptureStore::ReadFetchState(qint32 feedReference, FeedFetchState& state)
{
    // Reset first, so a feed with no row returns true with every field empty.
    state = FeedFetchState();
    if (!m_ctx.HasConnection())
        return false;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [ETag],[HTTPLastModified],[LastAttempt],[LastError] FROM [FeedFetchState] "
                                "WHERE [FeedReference]=?"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {feedReference}))
        return false;
    if (!rs.IsEOF()) {
        state.etag = rs.Fields(0).Text();
        state.lastModified = rs.Fields(1).Text();
        state.lastAttempt = rs.Fields(2).Date();
        state.lastError = rs.Fields(3).Text();
    }
    return true;
}

bool CaptureStore::SaveFetchState(qint32 feedReference, const FeedFetchState& state)
{
    if (!m_ctx.HasConnection())
        return false;
    // An invalid lastAttempt is written as a typed null QDateTime.
    const QVariant attempt =
        state.lastAttempt.isValid() ? QVariant(state.lastAttempt) : QVariant(QMetaType::fromType<QDateTime>());
    RowValues row(QStringLiteral("FeedFetchState"));
    // ETag and Last-Modified pass through fitting and are dropped whole when too long, while
    // LastError is cut to its first 254 characters.
    row.set("FeedReference", feedReference)
        .set("ETag", fitting(state.etag, 254))
        .set("HTTPLastModified", fitting(state.lastModified, 64))
        .set("LastAttempt", attempt)
        .set("LastError", state.lastError.left(254));
    // The upsert is keyed on FeedReference, so each feed keeps a single row that each save
    // rewrites.
    return m_ctx.connection->Execute(row.upsertSql({QStringLiteral("FeedReference")}), row.values()) >= 0;
}

bool CaptureStore::ForgetFeed(qint32 feedReference)
{
    if (!m_ctx.HasConnection())
        return false;
    Connection& conn = *m_ctx.connection;
    // The two deletes run without a transaction, and && stops at the first failure. When the
    // claims cannot be deleted, FeedFetchState is not touched.
    return conn.Execute(QStringLiteral("DELETE FROM [CapturedFeedItems] WHERE [FeedReference]=?"), {feedReference}) >=
               0 &&
           conn.Execute(QStringLiteral("DELETE FROM [FeedFetchState] WHERE [FeedReference]=?"), {feedReference}) >= 0;
}

} // namespace zeze
