#pragma once
// A Twitter or RSS capture subscription: plain public fields, stored by cZezeDB.
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cTwitterRSSFeed {
public:
    qint32 Reference = 0; // 0 for a new subscription
    enCaptureFeedType FeedType = enTwitter;
    // Twitter account without "@", or the feed address without "http://".
    QString source;
    qint32 Category = 0;
    qint32 Priority = 0;
    QString LastStatusID;
    QDateTime LastRetrieval; // null = never read
};

} // namespace zeze
