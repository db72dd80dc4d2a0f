// Not built yet: every operation reports failure.
#include "db/stores/HousekeepingStore.h"

#include "db/DbContext.h"

namespace zeze {

bool HousekeepingStore::PerformHouseKeeping() { return false; }
bool HousekeepingStore::HouseKeeping() const { return m_ctx.houseKeeping; }
bool HousekeepingStore::CheckDatabaseHealthy() { return false; }
bool HousekeepingStore::GetSQLServerDBSize(const QString&, qint16&, qint16&, qint16&, qint16&) { return false; }

} // namespace zeze
