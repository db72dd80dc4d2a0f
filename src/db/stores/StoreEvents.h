#pragma once
// What the stores announce: saved, deleted and housekeeping events. cZezeDB
// passes each on as its own signal of the same name; a store built on its own
// (a test) is watched here directly.
#include <QObject>
#include <QString>
#include <memory>

#include "model/ZezeTypes.h"

namespace zeze {

class cZezeAudio;
class cZezeBulletin;
class cZezeStory;

class StoreEvents : public QObject {
    Q_OBJECT
signals:
    void AudioSaved(qint32 Reference, std::shared_ptr<zeze::cZezeAudio> ZezeAudio, bool Edited);
    void BulletinSaved(qint32 Reference, std::shared_ptr<zeze::cZezeBulletin> clsBulletin, bool Edited);
    void StorySaved(qint32 Reference, std::shared_ptr<zeze::cZezeStory> ZezeStory, bool Edited);
    void StorySavedAsNew(qint32 OldReference, qint32 NewReference, std::shared_ptr<zeze::cZezeStory> ZezeStory);
    void ItemDeleted(zeze::enZezeItemType ZezeItemType, qint32 Reference);
    void HouseKeepingStarted();
    void HouseKeepingCategory(zeze::enZezeItemType ZezeItemType, qint16 Category, const QString& Action);
    void HouseKeepingFinished();
};

} // namespace zeze
