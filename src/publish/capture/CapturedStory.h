#pragma once
// A feed item as the newsroom files it: a new story in the subscription's
// category and priority, marked as captured, with the body's HTML made safe and
// the item's identity kept for duplicate detection.
#include "core/Export.h"
#include "db/cZezeDB.h"
#include "publish/capture/FeedParser.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>

namespace zeze {

class cZezeStory;
class cTwitterRSSFeed;

// The key under which a subscription remembers an item: its GUID, else its link,
// else its title and date; hashed (SHA-256, 64 hex digits) to fit its column.
ZEZE_EXPORT QString CapturedItemKey(const FeedItem& item);

// What LastStatusID keeps for an item (its GUID or link when it fits in 50
// characters, else the start of its key).
ZEZE_EXPORT QString CapturedItemStatusID(const FeedItem& item);

// A new, unsaved story for the item. feedUrl resolves relative links; feedTitle
// stands in for a missing author; now is the capture time (the date of an item
// without a usable date, and the latest date an item may carry).
// With knownBody, the body's cleaning made on the way is handed on for the save
// (NewStoriesBatch::knownBodies).
ZEZE_EXPORT std::shared_ptr<cZezeStory> MakeCapturedStory(cZezeDB& db, const cTwitterRSSFeed& feed,
                                                          const FeedItem& item, const QUrl& feedUrl,
                                                          const QString& feedTitle, const QDateTime& now,
                                                          NewStoriesBatch::KnownBody* knownBody = nullptr);

// Text for a one-line field: line breaks and tabs become spaces, other control
// characters go, runs of blanks close up, and the result is cut to maxLength.
ZEZE_EXPORT QString CapturedLine(const QString& text, int maxLength);

} // namespace zeze
