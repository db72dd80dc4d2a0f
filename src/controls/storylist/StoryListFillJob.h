#pragma once
// One fill of the story list as a job: the model's UpdateDisplay with its
// slices reported as percent and task text, cancelled through the job (the
// list's find/stop button, Escape, or a progress window's Cancel). The rows
// read before a cancel stay in the model.
//
//   auto* job = new StoryListFillJob(&model);   // deletes itself when finished
//   connect(job, &Job::Finished, ...);
//   job->Start();
#include "core/Export.h"
#include "core/Job.h"

#include <QPointer>

namespace zeze {

class StoryListModel;

class ZEZE_EXPORT StoryListFillJob : public Job {
    Q_OBJECT
public:
    explicit StoryListFillJob(StoryListModel* model, QObject* parent = nullptr);

    // Rows listed so far.
    qint32 Rows() const { return m_rows; }

    static const QString BusyText;   // another fill of the model is running
    static const QString FailedText; // the display query failed

protected:
    void DoStart() override;
    void DoCancel() override;

private:
    QPointer<StoryListModel> m_model;
    qint32 m_rows = 0;
};

} // namespace zeze
