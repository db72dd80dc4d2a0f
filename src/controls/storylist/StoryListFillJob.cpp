/*
 * Runs one fill of a StoryListModel as a Job, turning the model's FillProgress and FillFinished
 * signals into job percent, task text and a single result.
 */
#include "controls/storylist/StoryListFillJob.h"

#include "controls/storylist/StoryListModel.h"

namespace zeze {

const QString StoryListFillJob::BusyText = QStringLiteral("The list is already being filled");
const QString StoryListFillJob::FailedText = QStringLiteral("The list could not be read from the database");

StoryListFillJob::StoryListFillJob(StoryListModel* model, QObject* parent)
    : Job(QStringLiteral("Listing items"), parent), m_model(model)
{
}

void StoryListFillJob::DoStart()
{
    if (!m_model) {
        EmitResult(false, FailedText);
        return;
    }
    if (m_model->IsUpdating()) {
        EmitResult(false, BusyText);
        return;
    }
    // Connected before UpdateDisplay, which runs the first slice at once and can emit progress or
    // finish before it returns.
    connect(m_model, &StoryListModel::FillProgress, this, [this](qint32 rows, qint32 percent) {
        m_rows = rows;
        SetPercent(percent);
        SetCurrentTask(QString::number(rows) + QStringLiteral(" items"));
    });
    connect(m_model, &StoryListModel::FillFinished, this, [this](bool completed) {
        // Later fills of the same model must not report to this finished job.
        disconnect(m_model, nullptr, this, nullptr);
        m_rows = m_model->NumberItems();
        if (completed)
            EmitResult(true);
        else
            EmitResult(false, IsCancelled() ? CancelledText : FailedText);
    });
    // False means no fill started, so no FillFinished will come.
    if (!m_model->UpdateDisplay()) {
        disconnect(m_model, nullptr, this, nullptr);
        EmitResult(false, FailedText);
    }
}

void StoryListFillJob::DoCancel()
{
    // This only sets a flag that the model checks between slices.
    if (m_model)
        m_model->Cancel();
}

} // namespace zeze
