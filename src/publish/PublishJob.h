#pragma once
// Publishing the prepared files as a job: the copies and transfers run on a
// worker thread while the publisher's events (PublishBegin, PublishStatus,
// PublishProgress with its cancel flag, PublishFinish) are still raised on the
// GUI thread, through the web publisher too. Cancelling the job answers the next
// PublishProgress with cancel, so the run stops as a host's cancel stops it.
#include "core/Export.h"
#include "core/Job.h"

namespace zeze {

class cFilePublisher;
class cZezeTSW;

class ZEZE_EXPORT PublishJob : public Job {
    Q_OBJECT
public:
    // Publishes through the web publisher (its settings applied first).
    explicit PublishJob(cZezeTSW& tsw, QObject* parent = nullptr);
    explicit PublishJob(cFilePublisher& publisher, QObject* parent = nullptr);

protected:
    void DoStart() override;

private:
    cZezeTSW* m_tsw = nullptr;
    cFilePublisher& m_publisher;
    bool m_secondPass = false;
};

} // namespace zeze
