#pragma once
// One capture round as a job: every subscription in turn. An RSS feed is
// fetched and parsed on a worker thread, then its new items are filed a batch
// per event-loop turn: as many as about 40 ms of work allows in one
// transaction, their rows written together; when the database refuses
// something the batch's items are filed one by one, each under its own
// savepoint, so a failing item takes only itself back. A cancel, a failure or a
// crash never leaves an item half-written (items of a batch not committed are
// filed next round), and the stories' StorySaved events follow the commit. A feed
// that fails is reported and left for the next round; the others go on. Twitter subscriptions are reported and skipped.
// Each feed's outcome goes to the database's activity log and out as
// FeedFinished. Validators for the next conditional fetch and the last
// retrieval are stored only once every item of the feed is filed.
#include "core/Export.h"
#include "core/Job.h"
#include "model/ZezeTypes.h"
#include "publish/capture/FeedFetcher.h"
#include "publish/capture/FeedParser.h"

#include <QList>
#include <QMetaType>
#include <QString>

class QElapsedTimer;

#include <atomic>
#include <memory>
#include <utility>

namespace zeze {

class cZezeDB;
class cTwitterRSSFeed;
struct NewStoriesBatch;

struct ZEZE_EXPORT FeedCaptureReport {
    enum Outcome { Captured, NotModified, Skipped, Failed };
    qint32 reference = 0;
    enCaptureFeedType type = enRSS;
    QString source; // as it may be shown (no password)
    Outcome outcome = Failed;
    int filed = 0;           // new stories
    int alreadyCaptured = 0; // items filed before (by this or another host)
    QString message;         // one line: the feed and what became of it
};

class ZEZE_EXPORT FeedCaptureJob : public Job {
    Q_OBJECT
public:
    explicit FeedCaptureJob(cZezeDB& db, const FeedFetchOptions& options = FeedFetchOptions(),
                            QObject* parent = nullptr);
    ~FeedCaptureJob() override;

    // Outcomes so far, in subscription order.
    QList<FeedCaptureReport> Reports() const { return m_reports; }
    int FeedsFailed() const;
    int StoriesFiled() const;

    static const QString TwitterSkippedText;

signals:
    void FeedFinished(const zeze::FeedCaptureReport& report);

protected:
    void DoStart() override;
    void DoCancel() override;

private:
    void nextFeed();
    void afterFetch();
    // One batch of items; false when the feed's items are done.
    bool fileStep();
    // Inside the batch's transaction: the next items together (true), else
    // (when something was refused) one by one.
    bool fileBatch(NewStoriesBatch* together, int* oneByOne, const QElapsedTimer& clock);
    // One item, as SaveStory saves a story; true when it was filed (counted
    // by the caller), else counted here as captured before or failed.
    bool fileItem();
    void feedDone();
    void finishFeed(FeedCaptureReport::Outcome outcome, const QString& message);
    void updatePercent(double withinFeed);

    // Items in a feed's first batch.
    static constexpr int kItemsPerBatch = 30;

    cZezeDB& m_db;
    FeedFetchOptions m_options;
    std::atomic<bool> m_stop{false};
    QList<std::shared_ptr<cTwitterRSSFeed>> m_feeds;
    int m_index = -1;
    QList<FeedCaptureReport> m_reports;

    // The feed in hand.
    FeedCaptureReport m_report;
    QString m_url;
    QString m_etag;
    QString m_lastModified;
    FeedFetchResult m_fetch;
    FeedDocument m_document;
    bool m_parsed = false;
    QString m_parseError;
    QList<FeedItem> m_toFile; // oldest first
    QList<QString> m_keys;
    int m_next = 0;
    int m_itemsPerBatch = kItemsPerBatch;
    int m_itemFailures = 0;
    QString m_firstItemError;
};

} // namespace zeze

Q_DECLARE_METATYPE(zeze::FeedCaptureReport)
