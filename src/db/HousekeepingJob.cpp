/*
 * Runs PerformHouseKeeping as a job and counts story categories with positive KillHours as the
 * expected steps. Each category event becomes a task text and a percentage. The signal connection
 * lasts only for the synchronous call and is removed before the result is emitted.
 */
#include "db/HousekeepingJob.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "db/cZezeDB.h"

namespace zeze {

HousekeepingJob::HousekeepingJob(cZezeDB& db, QObject* parent) : Job(QStringLiteral("Housekeeping"), parent), m_db(db)
{
    setCanCancel(false);
}

void HousekeepingJob::DoStart()
{
    m_total = 0;
    if (clsCategories* categories = m_db.StoryCategories())
        for (const auto& node : categories->DepthFirst())
            if (node && node->KillHours() > 0)
                ++m_total;
    connect(&m_db, &cZezeDB::HouseKeepingCategory, this,
            [this](enZezeItemType, qint16 category, const QString& action) {
                // Only "Expiring Stories" events advance the count. With 3 counted categories the
                // percentage goes 24, 49, 74, because done*99/(total+1) leaves room for the last
                // step.
                if (action == QLatin1String("Expiring Stories"))
                    ++m_done;
                SetCurrentTask(QStringLiteral("Category ") + QString::number(category) + QStringLiteral(": ") + action);
                // The last step (noting the pass) is left for the result.
                if (m_total > 0)
                    SetPercent(m_done * 99 / (m_total + 1));
            });
    const bool ok = m_db.PerformHouseKeeping();
    disconnect(&m_db, nullptr, this, nullptr);
    EmitResult(ok,
               ok ? QString() : QStringLiteral("Housekeeping could not run (no database, or a pass already running)"));
}

} // namespace zeze
