// Not built yet: every operation reports failure.
#include "db/stores/BulletinStore.h"

#include "db/DbContext.h"

namespace zeze {

std::shared_ptr<cZezeBulletin> BulletinStore::GetNewBulletin() { return nullptr; }
std::shared_ptr<cZezeBulletin> BulletinStore::GetBulletin(qint32) { return nullptr; }
bool BulletinStore::SaveBulletin(const std::shared_ptr<cZezeBulletin>&) { return false; }
bool BulletinStore::DeleteBulletin(qint32) { return false; }
RecordsetPtr BulletinStore::GetBulletinsDisplayRS(const QString&, const QString&) { return nullptr; }
RecordsetPtr BulletinStore::GetBulletinDisplayRS(qint32) { return nullptr; }
bool BulletinStore::BulletinTitleExists(const QString&, qint32& ReturnedBulletinReference)
{
    ReturnedBulletinReference = 0;
    return false;
}
bool BulletinStore::BulletinTitleExistsInCategory(const QString&, float, qint32& ReturnedBulletinReference)
{
    ReturnedBulletinReference = 0;
    return false;
}
bool BulletinStore::SetBulletinLock(qint32, bool) { return false; }
bool BulletinStore::IsZezeItemLocked(enZezeItemType, qint32) { return false; }

} // namespace zeze
