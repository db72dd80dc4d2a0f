#pragma once
// Bulletin rows with their items, the bulletin display queries and the lock flag.
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class BulletinStore {
public:
    explicit BulletinStore(DbContext& ctx) : m_ctx(ctx) {}

    std::shared_ptr<cZezeBulletin> GetNewBulletin();
    std::shared_ptr<cZezeBulletin> GetBulletin(qint32 Reference);
    bool SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin);
    bool DeleteBulletin(qint32 Reference);
    RecordsetPtr GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder);
    RecordsetPtr GetBulletinDisplayRS(qint32 Reference);
    bool BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference);
    bool BulletinTitleExistsInCategory(const QString& Title, float Category, qint32& ReturnedBulletinReference);
    bool SetBulletinLock(qint32 BulletinReference, bool Locked);
    bool IsZezeItemLocked(enZezeItemType ZezeItemType, qint32 ItemReference);

private:
    DbContext& m_ctx;
};

} // namespace zeze
