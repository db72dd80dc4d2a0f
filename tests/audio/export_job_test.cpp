// Audio export as a job: the conversion runs on a worker thread, reports its
// progress to 100, and a cancel at any step leaves the previous export as it
// was, with no part-written file beside it.
#include "AudioTestUtil.h"
#include "audio/AudioExportJob.h"
#include "core/Job.h"
#include "core/UiServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace zeze;
using namespace zeze::test;

namespace {

// Each test gets a 60 s tone as its source. That is long enough for many progress steps and for a
// cancel to land midway. The plan exports the tone as 44100 Hz stereo MP3 into an empty out
// folder.
class ExportJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        m_plan.SourceFile = m_dir.filePath(QStringLiteral("long.wav"));
        ToneSpec tone;
        tone.seconds = 60;
        ASSERT_TRUE(WriteTone(m_plan.SourceFile, tone));
        m_plan.Item.Cart = QStringLiteral("1234");
        m_plan.Item.Title = QStringLiteral("Long \"report\"");
        m_plan.Folder = m_out;
        m_plan.FileName = QStringLiteral("report.mp3");
        m_plan.FormatString = QStringLiteral("type=4 rate=44100 channels=2 bitrate=128");
        m_plan.FileType = sftAudioFile;
        // The path a finished export must report and occupy.
        m_dest = QDir(m_out).filePath(m_plan.FileName);
    }
    // Hidden files are listed too, so a part-written temporary file would show up.
    QStringList OutFiles() const { return QDir(m_out).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    QString m_out;
    QString m_dest;
    AudioItemExportPlan m_plan;
    ScriptedUi m_ui;
    // m_ui is constructed before and destroyed after this member, which holds its address.
    ScopedUi m_scope{&m_ui};
};

} // namespace

TEST_F(ExportJob, Mp3ExportReachesOneHundredOnAWorkerThread)
{
    AudioExportJob job(m_plan);
    job.setSilentMode(true);
    QList<int> percents;
    QStringList tasks;
    bool onGuiThread = true;
    // With no context object the lambda runs on the emitting thread, so onGuiThread stays true
    // only if every emission came from the application thread.
    QObject::connect(&job, &Job::PercentChanged, [&](int p) {
        percents << p;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&job, &Job::CurrentTaskChanged, [&](const QString& t) { tasks << t; });
    // The GUI thread stays free while the conversion runs.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer counts ticks; a count above 0 after Exec() shows the event loop kept running
    // while Exec() waited.
    timer.start(5);
    EXPECT_TRUE(job.Exec()) << job.ErrorText().toStdString();
    EXPECT_EQ(job.Destination(), m_dest);
    EXPECT_EQ(job.Percent(), 100);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GT(percents.size(), 10);
    EXPECT_TRUE(onGuiThread);
    EXPECT_GT(ticks, 0);
    // The title's quotes appear unescaped in the task text.
    EXPECT_TRUE(tasks.contains(QStringLiteral("Converting Long \"report\"")));
    const Probe p = ProbeFile(m_dest);
    EXPECT_EQ(p.codec, QStringLiteral("mp3"));
    EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("report.mp3")});
}

TEST_F(ExportJob, CancelAtEveryStepKeepsThePreviousExport)
{
    // Reading the levels (below 30), then decoding and encoding (30 and above).
    for (const int cancelAt : {5, 45, 80}) {
        SCOPED_TRACE(cancelAt);
        QFile old(m_dest);
        // Truncates the file and writes the 15-byte "previous export" each round, so the size
        // check at the end proves the file was left untouched.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("previous export");
        old.close();

        AudioExportJob job(m_plan);
        job.setSilentMode(true);
        // Cancel() is called from the progress handler as soon as the threshold is reached, and
        // may be called again on later steps.
        QObject::connect(&job, &Job::PercentChanged, [&](int p) {
            if (p >= cancelAt)
                job.Cancel();
        });
        EXPECT_FALSE(job.Exec());
        EXPECT_EQ(job.ErrorText(), Job::CancelledText);
        EXPECT_LT(job.Percent(), 100);
        // A cancelled job reports no destination.
        EXPECT_TRUE(job.Destination().isEmpty());
        EXPECT_EQ(OutFiles(), QStringList{QStringLiteral("report.mp3")});
        EXPECT_EQ(QFileInfo(m_dest).size(), 15);
        EXPECT_TRUE(m_ui.messages.isEmpty()) << "a cancel is not a problem to report";
    }
}

TEST_F(ExportJob, AJobDroppedMidwayStopsItsWorker)
{
    // Held by pointer so it can be destroyed while its worker is still running.
    auto job = std::make_unique<AudioExportJob>(m_plan);
    job->setSilentMode(true);
    bool halfway = false;
    QObject::connect(job.get(), &Job::PercentChanged, [&](int p) { halfway = halfway || p >= 40; });
    job->Start();
    QElapsedTimer waited;
    waited.start();
    // Pumps events in waits of up to 50 ms until progress reaches 40, the job ends, or 60 s pass.
    while (!halfway && !job->IsFinished() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(halfway);
    // Destroying the job midway must stop the conversion and leave nothing in the folder, which
    // was empty at setup.
    job.reset();
    EXPECT_TRUE(OutFiles().isEmpty()) << OutFiles().join(QLatin1Char(' ')).toStdString();
}
