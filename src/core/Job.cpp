/*
 * Runs one operation asynchronously on the object's own thread. The work starts from the event
 * loop after Start, reports progress through SetPercent and SetCurrentTask, and ends with a single
 * Finished signal from EmitResult. These calls may come from any thread and are passed to the
 * job's thread through onThread. RunOnWorker and RunInSlices move work to a worker thread or into
 * event-loop slices. JobUiDelegate mirrors the signals into the progress display and polls its
 * Cancel button.
 */
#include "core/Job.h"

#include "core/Log.h"
#include "core/UiServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace zeze {

const QString Job::CancelledText = QStringLiteral("The user cancelled the operation");

Job::Job(const QString& title, QObject* parent) : QObject(parent), m_title(title) {}

Job::~Job()
{
    StopWorker();
}

void Job::StopWorker()
{
    // A job destroyed mid-run stops its worker before the work's captures go.
    if (m_worker) {
        // Cancelled is set before DoCancel so that work reading the flag sees the stop request
        // when DoCancel runs.
        m_cancelled = true;
        DoCancel();
        // The worker may be waiting for this thread (an event raised here, a
        // question asked here), so this thread keeps serving it meanwhile.
        while (!m_worker->wait(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        delete m_worker;
        m_worker = nullptr;
    }
}

void Job::onThread(std::function<void()> fn)
{
    // Queued calls run later on the job's thread, so every state change and signal happens there
    // whatever thread reported it.
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Job::Start()
{
    if (m_started)
        return;
    m_started = true;
    WriteDebugLog(QStringLiteral("Job started: ") + m_title, 10);
    emit Started();
    // From the event loop, so whoever called Start can connect to Finished first.
    QTimer::singleShot(0, this, [this] {
        // A Cancel that arrives before this deferred call finishes the job as cancelled without
        // ever calling DoStart.
        if (m_cancelled)
            EmitResult(false, CancelledText);
        else
            DoStart();
    });
}

bool Job::Exec()
{
    if (!m_finished) {
        QEventLoop loop;
        connect(this, &Job::Finished, &loop, &QEventLoop::quit);
        Start();
        // Checked again because a Started handler may already have finished the job, and a quit
        // before exec does not end the loop.
        if (!m_finished)
            loop.exec();
    }
    return Succeeded();
}

void Job::Cancel()
{
    // exchange lets only the first Cancel act, even when two threads cancel at once.
    if (m_cancelled.exchange(true))
        return;
    QPointer<Job> self(this);
    // QPointer skips DoCancel if the job was destroyed before the queued call ran.
    onThread([self] {
        if (self && self->IsRunning()) {
            WriteDebugLog(QStringLiteral("Job cancelled: ") + self->m_title, 10);
            self->DoCancel();
        }
    });
}

void Job::SetPercent(int percent)
{
    // Clamped before queuing, so 130 shows as 100 and -5 as 0.
    percent = qBound(0, percent, 100);
    onThread([this, percent] {
        if (m_finished || percent == m_percent)
            return;
        m_percent = percent;
        emit PercentChanged(percent);
    });
}

void Job::SetCurrentTask(const QString& text)
{
    onThread([this, text] {
        if (m_finished || text == m_currentTask)
            return;
        m_currentTask = text;
        emit CurrentTaskChanged(text);
    });
}

void Job::EmitResult(bool success, const QString& errorText)
{
    onThread([this, success, errorText] {
        if (m_finished)
            return;
        // A success always ends at 100 percent, so a bar that got 80 last is filled before
        // Finished.
        if (success && m_percent < 100) {
            m_percent = 100;
            emit PercentChanged(100);
        }
        m_finished = true;
        m_success = success;
        // A failure after Cancel with no text of its own reports CancelledText. A success clears
        // any earlier error text.
        m_errorText = success ? QString() : (errorText.isEmpty() && m_cancelled ? CancelledText : errorText);
        WriteDebugLog(QStringLiteral("Job finished: ") + m_title +
                          (success ? QStringLiteral(" - OK") : QStringLiteral(" - ") + m_errorText),
                      10);
        emit Finished(success, m_errorText);
    });
}

void Job::RunOnWorker(std::function<bool()> work, std::function<void(bool)> done)
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    // Written on the worker thread and read only after the thread finished, so the shared bool
    // needs no lock.
    auto result = std::make_shared<bool>(false);
    m_worker = QThread::create([work = std::move(work), result] { *result = work(); });
    connect(m_worker, &QThread::finished, this, [this, done = std::move(done), result] {
        m_worker->wait();
        m_worker->deleteLater();
        // Cleared before done, so done may start another RunOnWorker without finding this finished
        // thread.
        m_worker = nullptr;
        done(*result);
    });
    m_worker->start();
}

void Job::RunInSlices(std::function<bool()> step, std::function<void()> done)
{
    auto again = std::make_shared<std::function<void()>>();
    *again = [this, step = std::move(step), done = std::move(done), again] {
        if (!m_cancelled && step()) {
            QTimer::singleShot(0, this, *again);
            return;
        }
        done();
        // Breaks the cycle the closure keeps with itself.
        QTimer::singleShot(0, this, [again] { *again = nullptr; });
    };
    QTimer::singleShot(0, this, *again);
}

JobUiDelegate::JobUiDelegate(Job* job) : QObject(job), m_job(job)
{
    auto show = [this] {
        if (m_shown)
            return;
        m_shown = true;
        Ui().ProgressShow(m_job->Title());
        Ui().ProgressAllowCancel(m_job->CanCancel());
    };
    // A delegate created for a job that is already running shows the progress at once instead of
    // waiting for Started.
    if (job->IsRunning())
        show();
    connect(job, &Job::Started, this, show);
    connect(job, &Job::CurrentTaskChanged, this, [this, show](const QString& text) {
        show();
        Ui().ProgressTask(text);
        poll();
    });
    connect(job, &Job::PercentChanged, this, [this, show](int percent) {
        show();
        Ui().ProgressPercent(percent);
        poll();
    });
    connect(job, &Job::Finished, this, [this] {
        if (m_shown)
            Ui().ProgressHide();
        m_shown = false;
    });
    // The Cancel button is read even while the work sends nothing.
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &JobUiDelegate::poll);
    timer->start();
}

void JobUiDelegate::poll()
{
    // Cancels at most once, and only while the job runs and its progress is on screen.
    if (m_shown && m_job->IsRunning() && !m_job->IsCancelled() && Ui().ProgressCancelled())
        m_job->Cancel();
}

} // namespace zeze
