#pragma once
// Housekeeping as a job. The purge runs on the database connection's thread and
// returns to the event loop between batches (the store does that itself); the
// job turns the per-category events into a percentage and a task text. The
// database's own events (HouseKeepingStarted, HouseKeepingCategory,
// HouseKeepingFinished) are raised as always. Deleted stories stay deleted, so
// the pass is not cancellable part-way.
#include "core/Export.h"
#include "core/Job.h"

namespace zeze {

class cZezeDB;

class ZEZE_EXPORT HousekeepingJob : public Job {
    Q_OBJECT
public:
    explicit HousekeepingJob(cZezeDB& db, QObject* parent = nullptr);

protected:
    void DoStart() override;

private:
    cZezeDB& m_db;
    int m_total = 0;
    int m_done = 0;
};

} // namespace zeze
