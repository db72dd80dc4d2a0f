#pragma once
// Twitter and RSS capture subscriptions (TwitterRSSFeeds) and the capture look-ups.
#include <QDateTime>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class LogTrace;

class FeedStore {
public:
    explicit FeedStore(DbContext& ctx) : m_ctx(ctx) {}

    std::shared_ptr<cTwitterRSSFeed> GetFeedSettings(qint32 Reference);
    bool SaveFeedSettings(const std::shared_ptr<cTwitterRSSFeed>& clsFeed);
    bool DeleteTwitterRSSFeedSettings(qint32 Reference);
    qint16 GetTwitterUserCategoryFromScreenName(const QString& ScreenName);
    qint16 GetRSSFeedCategoryFromURL(const QString& URL);
    qint16 GetStoryPriorityFromTwitterUser(const QString& ScreenName);
    qint16 GetStoryPriorityFromRSSFeed(const QString& URL);
    qint32 GetTwitterSourceReference();
    bool UpdateTwitterRSSFeedLastRetrieved(const QString& source, const QString& lastID, const QDateTime& lastDate,
                                           enCaptureFeedType FeedType);
    bool TwitterUsernameSubscribedTo(qint32 Reference, const QString& Username);
    bool RSSFeedSubscribedTo(qint32 Reference, const QString& URL);

private:
    // "[Source]" compared with one bound value, without regard to case.
    QString sourceEquals() const;
    qint16 categoryFor(enCaptureFeedType type, const QString& value);
    qint16 priorityFor(enCaptureFeedType type, const QString& value);
    // The feed's number in `column` (0 when there is no such feed); false, with
    // the database's reason in error ("" when not connected), when it could not be read.
    bool feedNumber(const QString& column, enCaptureFeedType type, const QString& value, LogTrace& trace,
                    qint16& number, QString& error);
    bool subscribedTo(enCaptureFeedType type, qint32 Reference, const QString& value);

    DbContext& m_ctx;
};

} // namespace zeze
