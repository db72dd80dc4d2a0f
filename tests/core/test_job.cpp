// The job object: one result, progress completed on success, cancel before and
// during the work, worker-thread reports arriving on the job's thread, slices
// that return to the event loop, and questions from a worker answered on the
// GUI thread.
#include "core/Job.h"
#include "core/UiServices.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace zeze;

namespace {

// A Job whose work is the lambda passed in. DoStart runs that lambda, and the using declarations
// make the protected reporting and scheduling calls reachable from it.
class ScriptJob : public Job {
public:
    std::function<void(ScriptJob&)> run;
    explicit ScriptJob(std::function<void(ScriptJob&)> body) : Job(QStringLiteral("Test")), run(std::move(body)) {}

    using Job::EmitResult;
    using Job::RunInSlices;
    using Job::RunOnWorker;
    using Job::SetCurrentTask;
    using Job::SetPercent;

protected:
    // Runs when the job starts. Each body in this file ends the job through EmitResult, either
    // directly or from a completion callback.
    void DoStart() override { run(*this); }
};

} // namespace

TEST(Job, FinishesOnceAndCompletesItsProgressOnSuccess)
{
    ScriptJob job([](ScriptJob& j) {
        j.SetPercent(40);
        j.SetPercent(40); // unchanged: not raised again
        j.EmitResult(true);
        // The second result is ignored: Finished fires once and keeps the first, successful
        // outcome.
        j.EmitResult(false, QStringLiteral("too late"));
    });
    QList<int> percents;
    int finishes = 0;
    QObject::connect(&job, &Job::PercentChanged, [&](int p) { percents << p; });
    QObject::connect(&job, &Job::Finished, [&](bool ok, const QString& error) {
        ++finishes;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(error.isEmpty());
    });
    EXPECT_TRUE(job.Exec());
    EXPECT_EQ(finishes, 1);
    // Success completes the progress. The signal carries 40 once, then 100 when the successful
    // result arrives.
    EXPECT_EQ(percents, (QList<int>{40, 100}));
    EXPECT_TRUE(job.IsFinished());
    EXPECT_FALSE(job.IsRunning());

    ScriptJob failing([](ScriptJob& j) {
        j.SetPercent(30);
        j.EmitResult(false, QStringLiteral("The destination file could not be created"));
    });
    // A failed result makes Exec return false and keeps the last percent and the error text given.
    EXPECT_FALSE(failing.Exec());
    EXPECT_EQ(failing.Percent(), 30) << "a failure is not completed to 100";
    EXPECT_EQ(failing.ErrorText(), QStringLiteral("The destination file could not be created"));
}

TEST(Job, CancelBeforeTheStartRunsNothing)
{
    bool ran = false;
    ScriptJob job([&](ScriptJob& j) {
        ran = true;
        j.EmitResult(true);
    });
    // Cancelling before Exec means the body never runs, and the job fails with the shared
    // cancellation text.
    job.Cancel();
    EXPECT_FALSE(job.Exec());
    EXPECT_FALSE(ran);
    EXPECT_EQ(job.ErrorText(), Job::CancelledText);
}

TEST(Job, WorkerReportsArriveOnTheJobsThreadAndQuestionsAreAnsweredThere)
{
    ScriptedUi ui;
    ScopedUi scope(&ui);
    // This single queued No answers the question asked from the worker thread.
    ui.queuedAnswers = {MsgResult::No};
    const QThread* gui = QThread::currentThread();
    QThread* workerThread = nullptr;
    MsgResult answer = MsgResult::OK;
    ScriptJob job([&](ScriptJob& j) {
        // The first lambda runs on a separate thread, and its return value is passed to the second
        // lambda, which this test uses to emit the result.
        j.RunOnWorker(
            [&] {
                workerThread = QThread::currentThread();
                // The worker sends 50 quick updates. Every PercentChanged handler call must run on
                // the GUI thread, and the last task text seen must be the final one.
                for (int i = 1; i <= 50; ++i) {
                    j.SetPercent(i);
                    j.SetCurrentTask(QStringLiteral("step %1").arg(i));
                }
                // A message box asked for from the worker is recorded once by the scripted UI, and
                // its queued answer comes back to the worker.
                answer = ShowMessage(QStringLiteral("Replace the file?"), MsgButtons::YesNo, MsgIcon::Question);
                return true;
            },
            [&](bool ok) { j.EmitResult(ok); });
    });
    bool reportsOnGui = true;
    QString lastTask;
    QObject::connect(&job, &Job::PercentChanged,
                     [&](int) { reportsOnGui = reportsOnGui && QThread::currentThread() == gui; });
    QObject::connect(&job, &Job::CurrentTaskChanged, [&](const QString& t) { lastTask = t; });
    EXPECT_TRUE(job.Exec());
    EXPECT_NE(workerThread, gui);
    EXPECT_TRUE(reportsOnGui);
    EXPECT_EQ(lastTask, QStringLiteral("step 50"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text, QStringLiteral("Replace the file?"));
    EXPECT_EQ(answer, MsgResult::No);
}

TEST(Job, SlicesReturnToTheEventLoopAndStopOnCancel)
{
    int slices = 0;
    int timerTicks = 0;
    ScriptJob job([&](ScriptJob& j) {
        // Returning true asks for another slice. Cancelling on slice 20 stops the run there even
        // though that slice still returns true, and the completion then sees IsCancelled set.
        j.RunInSlices(
            [&] {
                ++slices;
                if (slices == 20)
                    j.Cancel();
                return slices < 1000;
            },
            [&] { j.EmitResult(!j.IsCancelled()); });
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerTicks; });
    // A zero-interval timer only ticks when control reaches the event loop, so a positive count
    // shows the slices did not run back to back.
    timer.start(0);
    EXPECT_FALSE(job.Exec());
    EXPECT_EQ(slices, 20);
    EXPECT_GT(timerTicks, 0) << "other events ran between the slices";
    EXPECT_EQ(job.ErrorText(), Job::CancelledText);
}

TEST(Job, TheDelegateShowsTheJobAndTheCancelFlagStopsIt)
{
    ScriptedUi ui;
    ScopedUi scope(&ui);
    // The scripted UI answers Cancel after two progress calls. The delegate attached to the job
    // below turns that into the job's cancel flag, so far fewer than 100000 slices run.
    ui.cancelAfterProgressCalls = 2;
    int slices = 0;
    ScriptJob job([&](ScriptJob& j) {
        j.RunInSlices(
            [&] {
                j.SetPercent(++slices % 100);
                QThread::msleep(1);
                return slices < 100000;
            },
            [&] { j.EmitResult(!j.IsCancelled()); });
    });
    new JobUiDelegate(&job);
    EXPECT_FALSE(job.Exec());
    EXPECT_LT(slices, 100000);
    ASSERT_GE(ui.progressLog.size(), 2);
    // The progress display is shown first with the job's name and hidden last.
    EXPECT_EQ(ui.progressLog.first(), QStringLiteral("show:Test"));
    EXPECT_EQ(ui.progressLog.last(), QStringLiteral("hide"));
}
