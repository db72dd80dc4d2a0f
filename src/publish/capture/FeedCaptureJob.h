#pragma once
// One capture round as a job: every subscription in turn. An RSS feed is
// fetched and parsed on a worker thread, then its new items are filed a batch
// per event-loop turn: a few dozen (at most about 40 ms of work) in one
// transaction, each item under its own savepoint, so a failing item takes only
// itself back, and a cancel, a failure or a crash never leaves an item
// half-written (items of a batch not committed are filed next round). A feed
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

#include <atomic>
#include <memory>
#include <utility>

namespace zeze {

class cZezeDB;
class cTwitterRSSFeed;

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
    // One item. Within a batch's transaction, an item filed is added to
    // *batchFiled (its claim's story reference is written with the batch's).
    void fileItem(QList<std::pair<QString, qint32>>* batchFiled);
    void feedDone();
    void finishFeed(FeedCaptureReport::Outcome outcome, const QString& message);
    void updatePercent(double withinFeed);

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
    int m_itemFailures = 0;
    QString m_firstItemError;
};

} // namespace zeze

Q_DECLARE_METATYPE(zeze::FeedCaptureReport)
