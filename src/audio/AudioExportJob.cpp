/*
 * Runs an audio item's export as a job. The first constructor plans the export from the cart, the
 * send-to and the playout system at once, with the exporter silent, and keeps any planning error
 * to report when the job starts; the second takes a ready plan. DoStart forwards the exporter's
 * progress to the job and runs ExportPlan on a worker. On completion it clears that handler and
 * records the destination or the error. DoCancel asks the exporter to stop, and the destructor
 * stops the worker.
 */
#include "audio/AudioExportJob.h"

#include "core/Log.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"

namespace zeze {

AudioExportJob::AudioExportJob(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout,
                               QObject* parent)
    : Job(QStringLiteral("Exporting ") + audio.Title(), parent), m_export(std::make_shared<cAudioItemExport>())
{
    // Quietly here: the host may still make the job silent before it starts.
    m_title = audio.Title();
    m_export->setSilentMode(true);
    if (!m_export->PlanItem(audio, sendTo, playout, m_plan))
        m_planError = m_export->LastError();
    m_export->setSilentMode(false);
}

AudioExportJob::AudioExportJob(const AudioItemExportPlan& plan, QObject* parent)
    : Job(QStringLiteral("Exporting ") + plan.Item.Title, parent), m_export(std::make_shared<cAudioItemExport>()),
      m_plan(plan)
{
}

AudioExportJob::~AudioExportJob()
{
    StopWorker();
}

void AudioExportJob::DoStart()
{
    if (!m_planError.isEmpty()) {
        ReportProblem(QStringLiteral("exporting the Audio Item '") + m_title + QLatin1Char('\''), m_planError,
                      m_export->SilentMode());
        EmitResult(false, m_planError);
        return;
    }
    m_export->setProgressHandler([this](int percent, const QString& task) {
        SetPercent(percent);
        SetCurrentTask(task);
    });
    // These are copies, so the worker keeps the exporter alive and never reads the job's own
    // members.
    auto exporter = m_export;
    const AudioItemExportPlan plan = m_plan;
    RunOnWorker([exporter, plan] { return exporter->ExportPlan(plan); },
                [this](bool ok) {
                    m_export->setProgressHandler({});
                    if (ok) {
                        m_destination = m_export->LastDestination();
                        EmitResult(true);
                    } else {
                        EmitResult(false, IsCancelled() ? CancelledText : m_export->LastError());
                    }
                });
}

void AudioExportJob::DoCancel()
{
    m_export->Cancel();
}

} // namespace zeze
