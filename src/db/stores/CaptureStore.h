#pragma once
// The feed capture's bookkeeping: which items each subscription has filed
// (CapturedFeedItems) and what its last fetch left (FeedFetchState). Filing an
// item claims it and stores its story in one transaction (a savepoint inside
// the caller's, when one is open), so of two capture hosts only one files it,
// and a failed save leaves the item to the next round.
#include "core/Export.h"
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace zeze {

struct DbContext;
struct NewStoriesBatch;
class cZezeStory;

struct ZEZE_EXPORT FeedFetchState {
    QString etag; // validators of the last complete fetch
    QString lastModified;
    QDateTime lastAttempt;
    QString lastError; // empty when the last round succeeded
};

class ZEZE_EXPORT CaptureStore {
public:
    // Saves a filed story (cZezeDB::SaveStory in the hosts).
    using StorySaver = std::function<bool(const std::shared_ptr<cZezeStory>&)>;
    // Without a saver, FileCapturedStory fails; the rest is bookkeeping only.
    explicit CaptureStore(DbContext& ctx, StorySaver saveStory = {}) : m_ctx(ctx), m_saveStory(std::move(saveStory)) {}

    enum class FileResult { Filed, AlreadyCaptured, Failed };

    // Whether the subscription has filed the item (false also when unknown).
    bool IsCaptured(qint32 feedReference, const QString& itemKey);
    // Which of the items the subscription has filed, a few statements for them
    // all; false (and *captured as far as read) when they could not be read.
    bool CapturedKeys(qint32 feedReference, const QStringList& itemKeys, QSet<QString>* captured);
    // Claims the item and saves the story (a new one) with it; AlreadyCaptured
    // when this or another process filed it first. The reason in *error on Failed.
    FileResult FileCapturedStory(qint32 feedReference, const QString& itemKey, const std::shared_ptr<cZezeStory>& story,
                                 QString* error = nullptr);
    // Saves new stories together (cZezeDB::SaveNewStories in the hosts).
    using StoriesSaver = std::function<bool(NewStoriesBatch&)>;
    // Files items together, inside the caller's transaction: their stories
    // (saved by saveStories into *batch) and their claims, with the story
    // references, in a few statements under one savepoint. False, with nothing
    // of them kept and the reason in *error, when the database refused any or
    // another process had claimed one: the caller may file them one by one.
    // The caller runs cZezeDB::NewStoriesCommitted(*batch) after its commit.
    bool FileCapturedStories(qint32 feedReference, const QStringList& itemKeys, NewStoriesBatch* batch,
                             const StoriesSaver& saveStories, QString* error = nullptr);
    // The story filed for the item (0 when none).
    qint32 CapturedStoryReference(qint32 feedReference, const QString& itemKey);

    bool ReadFetchState(qint32 feedReference, FeedFetchState& state);
    bool SaveFetchState(qint32 feedReference, const FeedFetchState& state);
    // Drops a subscription's bookkeeping (the subscription is being deleted).
    bool ForgetFeed(qint32 feedReference);

private:
    DbContext& m_ctx;
    StorySaver m_saveStory;
};

} // namespace zeze
