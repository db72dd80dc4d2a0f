#pragma once
// Story expiry by category, the health check with re-opening, and the database size query.
#include <QString>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class HousekeepingStore {
public:
    explicit HousekeepingStore(DbContext& ctx) : m_ctx(ctx) {}

    bool PerformHouseKeeping();
    bool HouseKeeping() const;
    bool CheckDatabaseHealthy();
    bool GetSQLServerDBSize(const QString& Name, qint16& DataMb, qint16& LogMb, qint16& DataGb, qint16& LogGb);

private:
    DbContext& m_ctx;
};

} // namespace zeze
