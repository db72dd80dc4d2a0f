/*
 * Runs one capture round over every feed subscription. DoStart reads the subscriptions, and
 * nextFeed takes them one at a time. For an RSS feed, nextFeed fetches and parses on a worker,
 * sending the stored ETag and Last-Modified. afterFetch drops items whose keys are already
 * captured and queues the rest. fileStep, run in slices, files the queued items in short timed
 * transactions through fileBatch, falling back to fileItem for single items. finishFeed then saves
 * the fetch state, the newest item's ID, the report and the log line, and queues the next feed;
 * m_stop and IsCancelled are checked between these steps.
 */
#include "publish/capture/FeedCaptureJob.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"
#include "db/stores/CaptureStore.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeStory.h"
#include "publish/capture/CapturedStory.h"

#include <QElapsedTimer>
#include <QUrl>

#include <optional>

namespace zeze {

namespace {

// A batch holds about this much work: a feed's first kItemsPerBatch items, then
// as many as the pace so far allows (at most kMaxItemsPerBatch).
constexpr qint64 kBatchMs = 40;
// kBatchMs is the target length of one transaction in milliseconds; kMaxItemsPerBatch caps how
// many items the measured pace may ask for.
constexpr int kMaxItemsPerBatch = 200;

} // namespace

// The message given to every subscription whose type is not enRSS; nextFeed skips such feeds
// without fetching them.
const QString FeedCaptureJob::TwitterSkippedText =
    QStringLiteral("Twitter subscriptions are not captured: the service cannot be reached from here and has no open "
                   "API");

FeedCaptureJob::FeedCaptureJob(cZezeDB& db, const FeedFetchOptions& options, QObject* parent)
    : Job(QStringLiteral("Capturing feeds"), parent), m_db(db), m_options(options)
{
    // libxml2 is made ready here, on the thread that also parses HTML.
    PrepareFeedParser();
}

FeedCaptureJob::~FeedCaptureJob()
{
    // The flag is raised before the worker is stopped, because FetchFeed was handed a pointer to
    // it and can see the stop while it is still running.
    m_stop = true;
    StopWorker();
}

int FeedCaptureJob::FeedsFailed() const
{
    // Only Failed outcomes count; Skipped and NotModified feeds do not make the round fail.
    int n = 0;
    for (const FeedCaptureReport& r : m_reports)
        n += r.outcome == FeedCaptureReport::Failed ? 1 : 0;
    return n;
}

int FeedCaptureJob::StoriesFiled() const
{
    // Sums only finished feeds; the feed in progress is in m_report until finishFeed appends it to
    // m_reports.
    int n = 0;
    for (const FeedCaptureReport& r : m_reports)
        n += r.filed;
    return n;
}

void FeedCaptureJob::DoCancel()
{
    // Only raises the flag. The fetch, fileStep, fileBatch and the callbacks check it between
    // steps, so a cancel takes effect at the next check.
    m_stop = true;
}

void FeedCaptureJob::DoStart()
{
    std::shared_ptr<Connection> conn = m_db.ADOConnection();
    Recordset rs;
    // Without a connection the message has no detail, since there is no recordset error to add.
    if (!conn || !rs.Open(QStringLiteral("SELECT [reference] FROM [TwitterRSSFeeds] ORDER BY [reference]"), *conn)) {
        EmitResult(false, QStringLiteral("the feed subscriptions could not be read") +
                              (conn ? QStringLiteral(": ") + rs.LastErrorDescription() : QString()));
        return;
    }
    // All references are collected and the recordset is closed before any GetFeedSettings call. A
    // reference without settings is left out of the round, and feeds run in order of reference.
    QList<qint32> refs;
    for (; !rs.IsEOF(); rs.MoveNext())
        refs << rs.Fields(0).Int();
    rs.Close();
    for (qint32 r : refs)
        if (auto f = m_db.GetFeedSettings(r))
            m_feeds << f;
    m_db.AppendToLog(QStringLiteral("Capture round started: %1 subscription(s)").arg(m_feeds.size()));
    nextFeed();
}

// Example: with 4 feeds, m_index 1 and withinFeed 0.5, this gives (1 + 0.5) * 100 / 4 = 37.5,
// which truncates to 37. The early return avoids dividing by an empty list.
void FeedCaptureJob::updatePercent(double withinFeed)
{
    if (m_feeds.isEmpty())
        return;
    SetPercent(int((double(m_index) + qBound(0.0, withinFeed, 1.0)) * 100.0 / double(m_feeds.size())));
}

void FeedCaptureJob::nextFeed()
{
    if (IsCancelled() || m_stop) {
        m_db.AppendToLog(QStringLiteral("Capture round cancelled"));
        EmitResult(false, CancelledText);
        return;
    }
    // m_index is advanced before use, so each call moves to the next feed or ends the round.
    ++m_index;
    if (m_index >= m_feeds.size()) {
        const int failed = FeedsFailed();
        // "stor" plus "y" or "ies" gives "story" or "stories". The feed count in the failure
        // message below also includes skipped feeds.
        m_db.AppendToLog(QStringLiteral("Capture round finished: %1 new stor%2, %3 feed(s) failed")
                             .arg(StoriesFiled())
                             .arg(StoriesFiled() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                             .arg(failed));
        if (failed == 0) {
            EmitResult(true);
            return;
        }
        QStringList names;
        for (const FeedCaptureReport& r : m_reports)
            if (r.outcome == FeedCaptureReport::Failed)
                names << QLatin1Char('\'') + r.source + QLatin1Char('\'');
        EmitResult(false, QStringLiteral("%1 of %2 feeds failed (%3)")
                              .arg(failed)
                              .arg(m_feeds.size())
                              .arg(names.join(QStringLiteral(", "))));
        return;
    }
    updatePercent(0);
    const cTwitterRSSFeed& feed = *m_feeds.at(m_index);
    // All per-feed state is reset here, and the batch size restarts at kItemsPerBatch, because the
    // pace is measured anew for each feed.
    m_report = FeedCaptureReport();
    m_report.reference = feed.Reference;
    m_report.type = feed.FeedType;
    m_report.source = FeedSourceForDisplay(feed.source);
    m_document = FeedDocument();
    m_fetch = FeedFetchResult();
    m_parsed = false;
    m_parseError.clear();
    m_toFile.clear();
    m_keys.clear();
    m_next = 0;
    m_itemsPerBatch = kItemsPerBatch;
    m_itemFailures = 0;
    m_firstItemError.clear();

    // Skipped feeds are never fetched, and finishFeed records no fetch state for them.
    if (feed.FeedType != enRSS) {
        finishFeed(FeedCaptureReport::Skipped, TwitterSkippedText);
        return;
    }
    QString why;
    // An empty URL means the source could not be read as one, and why holds the reason.
    m_url = FeedUrlFromSource(feed.source, &why);
    if (m_url.isEmpty()) {
        finishFeed(FeedCaptureReport::Failed, why);
        return;
    }
    FeedFetchState state;
    CaptureStore(m_db.Context()).ReadFetchState(feed.Reference, state);
    // The stored validators are kept in members because the worker lambda reads them there.
    m_etag = state.etag;
    m_lastModified = state.lastModified;
    SetCurrentTask(QStringLiteral("Fetching ") + m_report.source);
    // The first lambda runs the fetch and parses only a successful response that was not "not
    // modified". It then drops the raw body, since only the parsed document is used afterwards;
    // its return value is not examined. afterFetch is the continuation.
    RunOnWorker(
        [this] {
            m_fetch = FetchFeed(m_url, m_etag, m_lastModified, m_options, &m_stop);
            if (m_fetch.ok && !m_fetch.notModified)
                m_parsed = ParseFeed(m_fetch.body, m_document, &m_parseError, m_fetch.charset);
            m_fetch.body.clear();
            return true;
        },
        [this](bool) { afterFetch(); });
}

void FeedCaptureJob::afterFetch()
{
    // A cancel goes straight to nextFeed, which reports the cancelled round; this feed gets no
    // report of its own.
    if (IsCancelled() || m_stop) {
        nextFeed();
        return;
    }
    // The checks run in this order: transport failure, unchanged feed, then parse failure; only a
    // parsed new document reaches filing.
    if (!m_fetch.ok) {
        finishFeed(FeedCaptureReport::Failed, m_fetch.error);
        return;
    }
    if (m_fetch.notModified) {
        finishFeed(FeedCaptureReport::NotModified, QString());
        return;
    }
    if (!m_parsed) {
        finishFeed(FeedCaptureReport::Failed, m_parseError);
        return;
    }
    SetCurrentTask(QStringLiteral("Filing ") + m_report.source);
    CaptureStore store(m_db.Context());
    const qint32 ref = m_report.reference;
    // Oldest first, so references follow the feed's own order of events.
    QStringList keys;
    // The keys are built in the same reversed order as the loop below, so keys.at(i) belongs to
    // the i-th item visited.
    for (auto it = m_document.items.crbegin(); it != m_document.items.crend(); ++it)
        keys << CapturedItemKey(*it);
    QSet<QString> captured;
    // Claims the lookup could not read are still refused when filing.
    store.CapturedKeys(ref, keys, &captured);
    qsizetype i = 0;
    for (auto it = m_document.items.crbegin(); it != m_document.items.crend(); ++it, ++i) {
        const QString& key = keys.at(i);
        if (captured.contains(key)) {
            ++m_report.alreadyCaptured;
            continue;
        }
        captured.insert(key); // an item the feed repeats counts once
        m_toFile << *it;
        m_keys << key;
    }
    m_next = 0;
    // fileStep is called again while it returns true, and feedDone follows once it returns false.
    RunInSlices([this] { return fileStep(); }, [this] { feedDone(); });
}

bool FeedCaptureJob::fileStep()
{
    // Returning false ends the slices, whether the feed was stopped or all items are done.
    if (m_stop || m_next >= m_toFile.size())
        return false;
    // Items go in batches of one transaction: one commit serves them all, a
    // cancel or a crash leaves whole items only (those not committed are new
    // again next round). The batch is kept short, since other workstations
    // wait for the write lock meanwhile; the feed's lock makes two capture
    // hosts take turns on a feed.
    const std::shared_ptr<Connection> conn = m_db.ADOConnection();
    // Without a connection no batch is made, and the next item is filed alone through fileItem.
    std::optional<Transaction> batch;
    if (conn) {
        batch.emplace(*conn);
        // The lock name carries the feed's reference, so only capture hosts working on the same
        // feed wait for each other.
        if (batch->IsActive())
            conn->LockUntilTransactionEnds(QStringLiteral("capture feed %1").arg(m_report.reference));
        else
            batch.reset(); // the item tries on its own, and says why it cannot
    }
    QElapsedTimer clock;
    clock.start();
    NewStoriesBatch together; // their references, read marks and events wait for the commit
    int oneByOne = 0;         // filed as SaveStory saves a story
    bool whole = false;       // the batch's items went in together
    if (batch)
        whole = fileBatch(&together, &oneByOne, clock);
    else
        oneByOne += fileItem() ? 1 : 0;
    // Items filed one by one count as well. If the commit below fails, the transaction discards
    // them too, so they are counted as failures along with the batch's items.
    const int filed = int(together.references.size()) + oneByOne;
    // With no transaction there is nothing to commit, and what fileItem saved counts as stored.
    const bool stored = !batch || batch->Commit();
    if (stored) {
        m_report.filed += filed;
        m_db.NewStoriesCommitted(together);
    } else if (filed > 0) {
        // Nothing of the batch was stored (it rolls back if the commit was not
        // reached): its items wait for the next round.
        m_itemFailures += filed;
        if (m_firstItemError.isEmpty())
            m_firstItemError =
                QStringLiteral("%1 items could not be stored: %2").arg(filed).arg(conn->LastErrorDescription());
    }
    // The next batch as long as this one's pace allows.
    if (stored && whole)
        m_itemsPerBatch = int(qBound(
            qint64(1), qint64(together.references.size()) * kBatchMs * 1000000 / qMax(qint64(1), clock.nsecsElapsed()),
            qint64(kMaxItemsPerBatch)));
    // qMax keeps the divisor at least 1 when nothing is queued.
    updatePercent(double(m_next) / double(qMax(1, int(m_toFile.size()))));
    return !m_stop && m_next < m_toFile.size();
}

// Returns true only when every item of the batch was filed in one FileCapturedStories call. Filed
// items end up in together, and m_next moves past the items handled.
bool FeedCaptureJob::fileBatch(NewStoriesBatch* together, int* oneByOne, const QElapsedTimer& clock)
{
    const cTwitterRSSFeed& feed = *m_feeds.at(m_index);
    // Relative links resolve against the URL the fetch reported, or against the subscription's URL
    // when it reported none.
    const QUrl feedUrl(m_fetch.effectiveUrl.isEmpty() ? m_url : m_fetch.effectiveUrl);
    CaptureStore store(m_db.Context());
    const auto saveStories = [this](NewStoriesBatch& b) { return m_db.SaveNewStories(b); };
    // The story and its known body are appended together, so stories and knownBodies stay
    // index-aligned.
    auto makeStory = [&](int i, NewStoriesBatch& into) {
        NewStoriesBatch::KnownBody known;
        auto story = MakeCapturedStory(m_db, feed, m_toFile.at(i), feedUrl, m_document.title, Clock::Now(), &known);
        if (story) {
            into.stories.push_back(story);
            into.knownBodies.push_back(std::move(known));
        }
        return story;
    };
    // The stories together, in a few statements; slow items end the batch early.
    const int first = m_next;
    const int last = qMin(int(m_toFile.size()), first + m_itemsPerBatch);
    QStringList keys;
    // The first item always joins the batch. Later items join only while under kBatchMs / 2 (20
    // ms) has passed since fileStep started the clock. An item that yields no story ends the
    // batch.
    for (int i = first; i < last && (i == first || clock.elapsed() < kBatchMs / 2); ++i) {
        if (!makeStory(i, *together))
            break;
        keys << m_keys.at(i);
    }
    if (!keys.isEmpty() && store.FileCapturedStories(m_report.reference, keys, together, saveStories)) {
        m_next = first + int(keys.size());
        return true;
    }
    // Something was refused: each item alone, so that only the refused one
    // stays out, and one the database refuses so too as SaveStory saves it.
    *together = NewStoriesBatch();
    // qMax(1, ...) makes sure at least the first item is handled, even when it made no story, so
    // the fallback always moves forward.
    const int end = first + qMax(1, int(keys.size()));
    while (m_next < end && !m_stop && !IsCancelled()) {
        NewStoriesBatch alone;
        // An item filed alone moves its story, reference and edit mark into together, so the
        // commit in fileStep announces it. Otherwise fileItem retries it through SaveStory and
        // advances m_next itself.
        if (auto story = makeStory(m_next, alone)) {
            if (store.FileCapturedStories(m_report.reference, {m_keys.at(m_next)}, &alone, saveStories)) {
                ++m_next;
                together->stories.push_back(story);
                together->references.push_back(alone.references.front());
                together->wasEdited.push_back(alone.wasEdited.front());
                continue;
            }
        }
        *oneByOne += fileItem() ? 1 : 0;
    }
    // The result is false even when every item went in alone, so a fallback never sets the pace.
    return false;
}

bool FeedCaptureJob::fileItem()
{
    const FeedItem& item = m_toFile.at(m_next);
    const QString& key = m_keys.at(m_next);
    // m_next moves on before filing, so a refused item is not tried again in this round.
    ++m_next;
    const cTwitterRSSFeed& feed = *m_feeds.at(m_index);
    auto story =
        MakeCapturedStory(m_db, feed, item, QUrl(m_fetch.effectiveUrl.isEmpty() ? m_url : m_fetch.effectiveUrl),
                          m_document.title, Clock::Now());
    QString error;
    // A null story counts as Failed, and its message then reads "no story".
    const CaptureStore::FileResult result =
        story ? CaptureStore(m_db.Context(), [this](const std::shared_ptr<cZezeStory>& s) { return m_db.SaveStory(s); })
                    .FileCapturedStory(feed.Reference, key, story, &error)
              : CaptureStore::FileResult::Failed;
    switch (result) {
    case CaptureStore::FileResult::Filed:
        return true;
    case CaptureStore::FileResult::AlreadyCaptured:
        ++m_report.alreadyCaptured;
        break;
    case CaptureStore::FileResult::Failed:
        ++m_itemFailures;
        if (m_firstItemError.isEmpty())
            m_firstItemError =
                QStringLiteral("the item '%1' could not be filed: %2")
                    .arg(CapturedLine(item.title, 60), error.isEmpty() ? QStringLiteral("no story") : error);
        break;
    }
    return false;
}

void FeedCaptureJob::feedDone()
{
    if (IsCancelled() || m_stop) {
        // What was filed is complete; the rest waits for the next round.
        nextFeed();
        return;
    }
    if (m_itemFailures > 0) {
        // A single failure reports its own text; several report their count followed by the first
        // failure's text.
        finishFeed(FeedCaptureReport::Failed, m_itemFailures == 1
                                                  ? m_firstItemError
                                                  : QStringLiteral("%1 items could not be filed; the first: %2")
                                                        .arg(m_itemFailures)
                                                        .arg(m_firstItemError));
        return;
    }
    finishFeed(FeedCaptureReport::Captured, QString());
}

void FeedCaptureJob::finishFeed(FeedCaptureReport::Outcome outcome, const QString& message)
{
    const cTwitterRSSFeed& feed = *m_feeds.at(m_index);
    m_report.outcome = outcome;
    const QString name = feed.FeedType == enRSS ? QStringLiteral("Feed '%1'").arg(m_report.source)
                                                : QStringLiteral("Twitter '@%1'").arg(m_report.source);
    const QDateTime now = Clock::Now();
    // Fetch state is kept only for RSS feeds; it is read again here so that only the fields
    // changed below are replaced.
    if (feed.FeedType == enRSS) {
        CaptureStore store(m_db.Context());
        FeedFetchState state;
        store.ReadFetchState(feed.Reference, state);
        state.lastAttempt = now;
        if (outcome == FeedCaptureReport::Failed) {
            state.lastError = message;
            // A feed read but not wholly filed is fetched in full next time.
            if (m_fetch.ok)
                state.etag = state.lastModified = QString();
        } else {
            state.lastError.clear();
            // The validators are replaced after a capture, or when the server sent any. An
            // unchanged feed answered without validators keeps the stored ones.
            if (outcome == FeedCaptureReport::Captured || !m_fetch.etag.isEmpty() || !m_fetch.lastModified.isEmpty()) {
                state.etag = m_fetch.etag;
                state.lastModified = m_fetch.lastModified;
            }
            // The newest item read (by date, else the feed's first).
            QString lastID = feed.LastStatusID;
            // The scan starts from the first item. Any dated item replaces the current newest when
            // that one is undated or older, so an all-undated feed keeps its first item.
            const FeedItem* newest = m_document.items.isEmpty() ? nullptr : &m_document.items.first();
            for (const FeedItem& item : m_document.items)
                if (item.published.isValid() && (!newest->published.isValid() || item.published > newest->published))
                    newest = &item;
            if (newest)
                lastID = CapturedItemStatusID(*newest);
            // A failed update is only logged and does not change the feed's outcome.
            if (!m_db.UpdateTwitterRSSFeedLastRetrieved(feed.source, lastID, now, enRSS))
                WriteDebugLog(QStringLiteral("Couldn't record the last retrieval of ") + m_report.source, 5);
        }
        // The state is saved for every outcome of an RSS feed, failures included.
        store.SaveFetchState(feed.Reference, state);
    }
    switch (outcome) {
    case FeedCaptureReport::Captured:
        m_report.message = QStringLiteral("%1: %2 new stor%3, %4 already captured (%5)")
                               .arg(name)
                               .arg(m_report.filed)
                               .arg(m_report.filed == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                               .arg(m_report.alreadyCaptured)
                               .arg(FeedFormatName(m_document.format));
        break;
    case FeedCaptureReport::NotModified:
        m_report.message = name + QStringLiteral(": not changed since the last round");
        break;
    case FeedCaptureReport::Skipped:
        m_report.message = name + QStringLiteral(": skipped - ") + message;
        break;
    case FeedCaptureReport::Failed:
        m_report.message =
            name + QStringLiteral(": failed - ") + message +
            (m_report.filed > 0 ? QStringLiteral(" (%1 new stories filed)").arg(m_report.filed) : QString());
        break;
    }
    m_db.AppendToLog(m_report.message);
    WriteDebugLog(m_report.message, 5);
    m_reports << m_report;
    emit FeedFinished(m_report);
    updatePercent(1.0);
    // From the event loop, so a long list of subscriptions does not nest calls.
    QMetaObject::invokeMethod(
        this, [this] { nextFeed(); }, Qt::QueuedConnection);
}

} // namespace zeze
