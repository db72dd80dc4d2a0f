// Not built yet: every operation reports failure.
#include "db/stores/FeedStore.h"

#include "db/DbContext.h"

namespace zeze {

std::shared_ptr<cTwitterRSSFeed> FeedStore::GetFeedSettings(qint32) { return nullptr; }
bool FeedStore::SaveFeedSettings(const std::shared_ptr<cTwitterRSSFeed>&) { return false; }
bool FeedStore::DeleteTwitterRSSFeedSettings(qint32) { return false; }
qint16 FeedStore::GetTwitterUserCategoryFromScreenName(const QString&) { return 0; }
qint16 FeedStore::GetRSSFeedCategoryFromURL(const QString&) { return 0; }
qint16 FeedStore::GetStoryPriorityFromTwitterUser(const QString&) { return 0; }
qint16 FeedStore::GetStoryPriorityFromRSSFeed(const QString&) { return 0; }
qint32 FeedStore::GetTwitterSourceReference() { return 0; }
bool FeedStore::UpdateTwitterRSSFeedLastRetrieved(const QString&, const QString&, const QDateTime&, enCaptureFeedType)
{
    return false;
}
bool FeedStore::TwitterUsernameSubscribedTo(qint32, const QString&) { return false; }
bool FeedStore::RSSFeedSubscribedTo(qint32, const QString&) { return false; }

} // namespace zeze
