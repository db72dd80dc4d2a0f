#pragma once
// Story expiry by category, the health check with re-opening, and the database size query.
#include <QString>
#include <functional>
#include <utility>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class HistoryStore;
class StoreEvents;
class StoryStore;

class HousekeepingStore {
public:
    // Opens a database again (cZezeDB::OpenZezeDatabase): 0 when opened.
    using Reopen = std::function<qint32(const QString& location, const QString& connect, const QString& name,
                                        enZezeAppType application)>;

    HousekeepingStore(DbContext& ctx, StoryStore& stories, HistoryStore& history, StoreEvents& events, Reopen reopen)
        : m_ctx(ctx), m_stories(stories), m_history(history), m_events(events), m_reopen(std::move(reopen))
    {
    }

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
    HistoryStore& m_history;
    StoreEvents& m_events;
    Reopen m_reopen; // the health check's way back to a lost database
};

} // namespace zeze
