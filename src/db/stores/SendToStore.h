#pragma once
// The send-to locations (SendTo table), replaced as a whole set when saved.
#include <QList>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class SendToStore {
public:
    explicit SendToStore(DbContext& ctx) : m_ctx(ctx) {}

    QList<std::shared_ptr<cSendTo>> GetSendToLocations(enZezeItemType ItemType);
    std::shared_ptr<cSendTo> GetSendToLocationByDescription(const QString& SendToDescription);
    std::shared_ptr<cSendTo> GetSendToLocation(qint32 Reference);
    bool SaveSendToLocations(const QList<std::shared_ptr<cSendTo>>& Locations);

private:
    DbContext& m_ctx;
};

} // namespace zeze
