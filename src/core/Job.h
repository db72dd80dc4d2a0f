#pragma once
// Long work (publishing, audio export, housekeeping, list fills) as an object:
// started, reporting a percentage and the task in hand, cancellable, finishing
// once with success or an error text. A job knows nothing of windows; a
// JobUiDelegate shows it through the installed user-interface services (the
// progress window in widget hosts, a progress line in zezetool).
//
// The job lives on the thread that made it (the GUI thread) and raises its
// signals there. Work that can leave that thread (file copies, transfers,
// conversion) runs through RunOnWorker; database work stays on the job's thread
// and returns to the event loop between slices (RunInSlices).
#include "core/Export.h"
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;

namespace zeze {

class ZEZE_EXPORT Job : public QObject {
    Q_OBJECT
public:
    explicit Job(const QString& title, QObject* parent = nullptr);
    ~Job() override;

    QString Title() const { return m_title; }
    // Begins the work and returns; the result arrives with Finished. A job runs once.
    void Start();
    // Starts the job and waits for it in a local event loop. Returns Succeeded().
    bool Exec();
    // Asks the work to stop; any thread. A cancelled job finishes unsuccessfully.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    bool IsRunning() const { return m_started && !m_finished; }
    bool IsFinished() const { return m_finished; }
    bool Succeeded() const { return m_finished && m_success; }
    QString ErrorText() const { return m_errorText; }
    int Percent() const { return m_percent; }
    QString CurrentTask() const { return m_currentTask; }
    // Whether Cancel can stop the work part-way (the delegate shows a Cancel button).
    bool CanCancel() const { return m_canCancel; }

    static const QString CancelledText; // the error text of a cancelled job

signals:
    void Started();
    void PercentChanged(int percent);
    void CurrentTaskChanged(const QString& text);
    void Finished(bool success, const QString& errorText);

protected:
    // Runs on the job's thread from the event loop; calls EmitResult, now or later.
    virtual void DoStart() = 0;
    // Called on the job's thread after Cancel; the work also polls IsCancelled().
    virtual void DoCancel() {}

    void setCanCancel(bool on) { m_canCancel = on; }
    // Any thread; reported on the job's thread. Percent is held to 0..100.
    void SetPercent(int percent);
    void SetCurrentTask(const QString& text);
    // Once; later calls are ignored. On success the percentage is completed to 100.
    void EmitResult(bool success, const QString& errorText = QString());

    // Runs work on a thread of its own, then done(work's result) on the job's thread.
    void RunOnWorker(std::function<bool()> work, std::function<void(bool)> done);
    // Cancels and waits for a worker still running; derived destructors call it
    // before the members the work uses go.
    void StopWorker();
    // Calls step on the job's thread, once per event-loop turn, while it returns
    // true and the job is not cancelled; then done().
    void RunInSlices(std::function<bool()> step, std::function<void()> done);

private:
    void onThread(std::function<void()> fn);

    QString m_title;
    bool m_started = false;
    bool m_finished = false;
    bool m_success = false;
    bool m_canCancel = true;
    std::atomic<bool> m_cancelled{false};
    int m_percent = 0;
    QString m_currentTask;
    QString m_errorText;
    QThread* m_worker = nullptr;
};

// Shows a job through Ui(): ProgressShow on start, the task and percentage as
// they change, ProgressHide at the end; the services' cancel flag (the progress
// window's Cancel button) cancels the job. Deletes itself with the job.
class ZEZE_EXPORT JobUiDelegate : public QObject {
    Q_OBJECT
public:
    explicit JobUiDelegate(Job* job);

private:
    void poll();

    Job* m_job;
    bool m_shown = false;
};

} // namespace zeze
