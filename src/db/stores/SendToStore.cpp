// Not built yet: every operation reports failure.
#include "db/stores/SendToStore.h"

#include "db/DbContext.h"

namespace zeze {

QList<std::shared_ptr<cSendTo>> SendToStore::GetSendToLocations(enZezeItemType) { return {}; }
std::shared_ptr<cSendTo> SendToStore::GetSendToLocationByDescription(const QString&) { return nullptr; }
std::shared_ptr<cSendTo> SendToStore::GetSendToLocation(qint32) { return nullptr; }
bool SendToStore::SaveSendToLocations(const QList<std::shared_ptr<cSendTo>>&) { return false; }

} // namespace zeze
