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
        m_lastStatus = current.isEmpty() ? overall : current;
        SetCurrentTask(m_lastStatus);
    });
    connect(&m_publisher, &cFilePublisher::PublishProgress, this, [this](double, double overall, bool& cancel) {
        SetPercent(static_cast<int>(overall));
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
