// Publishing as a job: the files move on a worker thread while the publisher's
// events still reach the host on the GUI thread; a cancel midway leaves every
// live file whole (old or new), with no temporaries, locally and over FTP.
#include "core/Job.h"
#include "core/UiServices.h"
#include "publish/PublishJob.h"
#include "publish/cFilePublisher.h"
#include "publish/cWinINET.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zeze;
using namespace zeze::test;

namespace {

// Six files with distinct contents, so a file that lands under another file's name fails the
// whole-file check, and more than one progress event per file can be checked for.
constexpr int kFiles = 6;
// Each file is its prefix plus 2,097,152 fill bytes, large enough that progress arrives while a
// file is only part copied; the cancel tests wait for a current value strictly between 0 and 100.
constexpr int kSize = 2 * 1024 * 1024; // several copy blocks per file

// 'n' marks the new version and 'o' the old one; content(2, 'o') is "file 2 " followed by
// 2,097,152 'o' bytes, 2,097,159 bytes in all.
QByteArray content(int i, char fill)
{
    return QByteArray("file ") + QByteArray::number(i) + ' ' + QByteArray(kSize, fill);
}

class PublishJobTest : public ::testing::Test {
protected:
    // ASSERTs here only end SetUp, but gtest then skips the test body, so a missing temporary
    // directory or prepared file never reaches a test.
    void SetUp() override
    {
        ASSERT_TRUE(m_prep.isValid());
        ASSERT_TRUE(m_site.isValid());
        publisher.setPreparationPath(m_prep.path());
        publisher.setSilentMode(true);
        publisher.Internet().setTimeoutSeconds(10);
        for (int i = 0; i < kFiles; ++i) {
            // The source lies one level above the preparation directory, outside the prepared
            // tree, and is removed once added, so publishing reads only what AddFileToPrepared
            // kept.
            const QString source = m_prep.filePath(QStringLiteral("../src-%1.bin").arg(i));
            ASSERT_TRUE(writeFile(source, content(i, 'n')));
            ASSERT_TRUE(publisher.AddFileToPrepared(source, name(i)));
            QFile::remove(source);
        }
    }
    // Relative name used both in the preparation area and at the destination; name(3) is
    // "pages/3.htm".
    static QString name(int i) { return QStringLiteral("pages/%1.htm").arg(i); }

    // Every live file is the old or the new version, whole; nothing else is there.
    void expectWholeFiles(const QStringList& found, const std::function<QByteArray(const QString&)>& read)
    {
        // The comparison is ordered, so the caller must pass found sorted; any extra file, such as
        // a leftover temporary, or a missing one fails.
        QStringList expected;
        for (int i = 0; i < kFiles; ++i)
            expected << name(i);
        expected.sort();
        EXPECT_EQ(found, expected);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray got = read(name(i));
            // Both sizes are 2,097,159 bytes for a one-digit index, so a truncated or mixed file
            // fails here and its size is printed.
            EXPECT_TRUE(got == content(i, 'o') || got == content(i, 'n'))
                << name(i).toStdString() << " is neither version (" << got.size() << " bytes)";
        }
    }

    QTemporaryDir m_prep;
    QTemporaryDir m_site;
    cFilePublisher publisher;
    ScriptedUi ui;
    // Declared after ui, so it is built after ui and destroyed before it.
    ScopedUi scope{&ui};
};

} // namespace

TEST_F(PublishJobTest, FolderRunReachesOneHundredAndRaisesTheEventsOnTheGuiThread)
{
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(m_site.path());
    PublishJob job(publisher);
    QList<int> percents;
    // Every percent the job reports, in order, for the sorted check and the final 100.
    QObject::connect(&job, &Job::PercentChanged, [&](int p) { percents << p; });
    bool allOnGuiThread = true;
    int progressEvents = 0;
    QStringList seen;
    QObject::connect(&publisher, &cFilePublisher::PublishBegin, [&] { seen << QStringLiteral("Begin"); });
    // Counts progress events and notes whether every one ran on the application's main thread.
    QObject::connect(&publisher, &cFilePublisher::PublishProgress, [&](double, double, bool&) {
        ++progressEvents;
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&publisher, &cFilePublisher::PublishFinish,
                     [&](bool ok) { seen << (ok ? "Finish true" : "Finish false"); });

    EXPECT_TRUE(job.Exec()) << job.ErrorText().toStdString();
    EXPECT_TRUE(job.ErrorText().isEmpty());
    EXPECT_EQ(job.Percent(), 100);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_TRUE(allOnGuiThread);
    // More events than files shows that progress was reported within files, not just once per
    // file.
    EXPECT_GT(progressEvents, kFiles);
    // Exactly one Begin and one successful Finish, in that order.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Begin"), QStringLiteral("Finish true")}));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readFile(m_site.filePath(name(i))), content(i, 'n'));
}

TEST_F(PublishJobTest, FolderRunCancelledMidwayLeavesNothingHalfWritten)
{
    // The site starts with every page's old version, so the checks below can tell an untouched
    // page from a replaced one.
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(writeFile(m_site.filePath(name(i)), content(i, 'o')));
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(m_site.path());
    PublishJob job(publisher);
    // Cancelled from the GUI thread in the middle of the third file's copy.
    QObject::connect(&publisher, &cFilePublisher::PublishProgress, [&](double current, double overall, bool&) {
        // Fires only while some file is part-way through; later events meet the same condition
        // again and call Cancel again.
        if (overall > 40 && current > 0 && current < 100)
            job.Cancel();
    });
    bool finished = false;
    // The job's own completion signal reports failure with the cancellation text rather than a
    // publisher error.
    QObject::connect(&job, &Job::Finished, [&](bool ok, const QString& error) {
        finished = true;
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, Job::CancelledText);
    });
    EXPECT_FALSE(job.Exec());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(job.IsCancelled());
    EXPECT_LT(job.Percent(), 100);
    // No file may be partial and nothing but the six pages may exist at the site.
    expectWholeFiles(filesBelow(m_site.path()), [&](const QString& n) { return readFile(m_site.filePath(n)); });
    // The cancel came in the first pass: no page went live.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readFile(m_site.filePath(name(i))), content(i, 'o')) << i;
}

TEST_F(PublishJobTest, TheProgressWindowsCancelButtonStopsTheJob)
{
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(m_site.path());
    PublishJob job(publisher);
    // The delegate drives ui's progress window, whose show and hide calls land in progressLog.
    new JobUiDelegate(&job);
    // ScriptedUi reports Cancel on its third progress call.
    ui.cancelAfterProgressCalls = 3; // the user presses Cancel after a moment
    EXPECT_FALSE(job.Exec());
    EXPECT_EQ(job.ErrorText(), Job::CancelledText);
    ASSERT_FALSE(ui.progressLog.isEmpty());
    EXPECT_EQ(ui.progressLog.first(), QStringLiteral("show:Publishing"));
    EXPECT_EQ(ui.progressLog.last(), QStringLiteral("hide"));
    // The site starts empty here, so fewer than six files there shows the run stopped before all
    // were copied.
    EXPECT_LT(filesBelow(m_site.path()).size(), kFiles);
}

TEST_F(PublishJobTest, FtpRunCancelledInPassOneLeavesTheServerAsItWas)
{
    // Skipped, not failed, when no FTP test server can run on this machine.
    if (!FtpTestServer::Available())
        GTEST_SKIP() << "python3-pyftpdlib is not installed";
    FtpTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(writeFile(QDir(server.RootPath()).filePath(name(i)), content(i, 'o')));
    publisher.setDestinationType(sotftp);
    publisher.setDestinationLocation(server.Host());
    publisher.setPortnumber(server.Port());
    publisher.setUsername(server.User());
    publisher.setPassword(server.Password());
    PublishJob job(publisher);
    bool onGuiThread = true;
    // The same cancel rule as the folder run; over FTP the events must still reach the main
    // thread.
    QObject::connect(&publisher, &cFilePublisher::PublishProgress, [&](double current, double overall, bool&) {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        if (overall > 40 && current > 0 && current < 100)
            job.Cancel();
    });
    EXPECT_FALSE(job.Exec());
    EXPECT_EQ(job.ErrorText(), Job::CancelledText);
    EXPECT_TRUE(onGuiThread);
    // The server's root on disk is checked directly, bypassing FTP.
    const QString root = server.RootPath();
    expectWholeFiles(filesBelow(root), [&](const QString& n) { return readFile(QDir(root).filePath(n)); });
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readFile(QDir(root).filePath(name(i))), content(i, 'o'));
}
