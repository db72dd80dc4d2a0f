#pragma once
// Story expiry by category, the health check with re-opening, and the database size query.
#include <QString>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class StoryStore;

class HousekeepingStore {
public:
    HousekeepingStore(DbContext& ctx, StoryStore& stories) : m_ctx(ctx), m_stories(stories) {}

    bool PerformHouseKeeping();
    bool HouseKeeping() const;
    bool CheckDatabaseHealthy();
    bool GetSQLServerDBSize(const QString& Name, qint16& DataMb, qint16& LogMb, qint16& DataGb, qint16& LogGb);

private:
    // Deletes the expired stories of one category; false when the database went
    // away while the host's events were processed.
    bool expireCategory(qint16 number, qint32 hours);

    DbContext& m_ctx;
    StoryStore& m_stories; // deletes the expired stories a batch at a time
};

} // namespace zeze
