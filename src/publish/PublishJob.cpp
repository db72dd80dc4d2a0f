/*
 * Runs a publisher's PublishFiles on a worker and turns its status and progress events into the
 * job's task text and percentage, and its outcome into the job's result. The publisher's signals
 * are connected in DoStart and disconnected when the run completes.
 */
#include "publish/PublishJob.h"

#include "publish/cFilePublisher.h"
#include "publish/cZezeTSW.h"

namespace zeze {

PublishJob::PublishJob(cZezeTSW& tsw, QObject* parent)
    : Job(QStringLiteral("Publishing"), parent), m_tsw(&tsw), m_publisher(tsw.FilePublisher())
{
}

PublishJob::PublishJob(cFilePublisher& publisher, QObject* parent)
    : Job(QStringLiteral("Publishing"), parent), m_publisher(publisher)
{
}

void PublishJob::DoStart()
{
    connect(&m_publisher, &cFilePublisher::PublishStatus, this, [this](const QString& current, const QString& overall) {
        m_secondPass = overall == QLatin1String("Publishing Files...");
        SetCurrentTask(current.isEmpty() ? overall : current);
    });
    // overall is taken as 0 to 100: the first pass fills 0 to 90 and the second 90 to 100, so 50
    // becomes 45 in the first pass and 95 in the second.
    connect(&m_publisher, &cFilePublisher::PublishProgress, this, [this](double, double overall, bool& cancel) {
        // Uploads (or copies) take most of the run; the renames of the second pass the rest.
        const int percent = m_secondPass ? 90 + static_cast<int>(overall / 10) : static_cast<int>(overall * 0.9);
        // The percentage only rises.
        if (percent > Percent())
            SetPercent(percent);
        if (IsCancelled())
            cancel = true;
    });
    cZezeTSW* tsw = m_tsw;
    cFilePublisher* publisher = &m_publisher;
    RunOnWorker([tsw, publisher] { return tsw ? tsw->PublishFiles() : publisher->PublishFiles(); },
                [this](bool ok) {
                    disconnect(&m_publisher, nullptr, this, nullptr);
                    if (ok)
                        EmitResult(true);
                    else if (IsCancelled())
                        EmitResult(false, CancelledText);
                    else
                        EmitResult(false, m_publisher.LastProblem());
                });
}

} // namespace zeze
