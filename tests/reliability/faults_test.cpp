// Faults while publishing: the FTP server dropping the connection mid-upload,
// and a full disk (a file-size limit in a child process, which holds for root
// too) while preparing and publishing to a folder. Each gives a clear report
// and loses nothing: the live files stay as they were until a complete copy
// replaces them. (The database server stopped and started under an open
// database is covered by the housekeeping tests' HealthCheck.)
#include "ReliabilitySupport.h"

#include "core/PrintQt.h"

#include "core/UiServices.h"
#include "publish/cFilePublisher.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>
#include <sys/resource.h>

using namespace zeze;
using namespace zeze::test;

namespace {

void writeFileOrFail(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Diagnostic log into a folder of the test's own.
class LogFolder {
public:
    LogFolder()
    {
        m_previous = qgetenv("ZEZE_REGISTRY");
        const QString ini = m_dir.filePath(QStringLiteral("registry.ini"));
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly))
            f.write((QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + m_dir.filePath(QStringLiteral("debug")) +
                     QLatin1Char('\n'))
                        .toUtf8());
        f.close();
        qputenv("ZEZE_REGISTRY", ini.toUtf8());
        ResetDebugLogState();
    }
    ~LogFolder()
    {
        qputenv("ZEZE_REGISTRY", m_previous);
        ResetDebugLogState();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace

TEST(PublishFaults, DroppedFtpConnectionKeepsTheLiveFile)
{
    ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
    LogFolder logs;
    FtpTestServer::Options options;
    options.dropAfterBytes = 16384;
    options.dropCount = 1;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    writeFileOrFail(server.RootPath() + QStringLiteral("/www/index.htm"), "old index");
    writeFileOrFail(server.RootPath() + QStringLiteral("/www/story.htm"), "old story");

    QTemporaryDir prep;
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    cFilePublisher publisher;
    publisher.setPreparationPath(prep.path());
    publisher.setSilentMode(false);
    publisher.setDestinationType(sotftp);
    publisher.setDestinationLocation(server.Host() + QStringLiteral("/www"));
    publisher.setPortnumber(server.Port());
    publisher.setUsername(server.User());
    publisher.setPassword(server.Password());
    const QByteArray newIndex(200000, 'n');
    ASSERT_FALSE(publisher.WritePreparedFile(QStringLiteral("story.htm"), QStringLiteral("new story")).isEmpty());
    ASSERT_FALSE(publisher.WritePreparedFile(QStringLiteral("index.htm"), QString::fromLatin1(newIndex)).isEmpty());

    EXPECT_FALSE(publisher.PublishFiles());
    ASSERT_GE(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem uploading")))
        << ui.messages[0].text.toStdString();
    // Neither a partial file nor a temporary on the server; the live index as before.
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/www/index.htm")), QByteArray("old index"));
    for (const QString& f : filesBelow(server.RootPath()))
        EXPECT_FALSE(f.endsWith(QStringLiteral(".tmp"))) << f.toStdString();

    // The prepared files are still there: the next run publishes them whole.
    ui.clear();
    EXPECT_TRUE(publisher.PublishFiles());
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/www/index.htm")), newIndex);
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/www/story.htm")), QByteArray("new story"));
    EXPECT_EQ(filesBelow(server.RootPath()),
              (QStringList{QStringLiteral("www/index.htm"), QStringLiteral("www/story.htm")}));
    std::cout << "[ figures ] FTP connection dropped after 16384 bytes of a 200000-byte upload: live file kept, retry "
                 "complete"
              << std::endl;
}

// Child: prepares and publishes to a folder under a 64 KB file-size limit.
TEST(ReliabilityChild, FullDisk)
{
    if (ChildRole() != QStringLiteral("fsize"))
        GTEST_SKIP() << "child role only";
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    cFilePublisher publisher;
    publisher.setPreparationPath(qEnvironmentVariable("ZEZE_REL_PREP"));
    publisher.setSilentMode(false);
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(qEnvironmentVariable("ZEZE_REL_SITE"));
    // Prepared before the disk fills.
    const bool small = !publisher.WritePreparedFile(QStringLiteral("small.htm"), QStringLiteral("new small")).isEmpty();
    const bool big =
        !publisher.WritePreparedFile(QStringLiteral("big.htm"), QString(200000, QLatin1Char('n'))).isEmpty();

    // The disk is full from here: writes beyond 64 KB fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool big2 =
        !publisher.WritePreparedFile(QStringLiteral("big2.htm"), QString(200000, QLatin1Char('m'))).isEmpty();
    const qsizetype prepareMessages = ui.messages.size();
    const bool published = publisher.PublishFiles();
    std::cout << "RESULT prepared " << small << big << big2 << " prepareMessages " << prepareMessages << " published "
              << published << std::endl;
    for (const auto& m : ui.messages)
        std::cout << "MESSAGE " << m.text.simplified().toStdString() << std::endl;
}

TEST(PublishFaults, FullDiskWhilePreparingAndPublishingLosesNothing)
{
    LogFolder logs;
    QTemporaryDir prep, site;
    writeFileOrFail(site.filePath(QStringLiteral("big.htm")), "old big");
    writeFileOrFail(site.filePath(QStringLiteral("small.htm")), "old small");
    auto child = StartChild(QStringLiteral("ReliabilityChild.FullDisk"),
                            {{QStringLiteral("ZEZE_RELIABILITY_ROLE"), QStringLiteral("fsize")},
                             {QStringLiteral("ZEZE_REL_PREP"), prep.path()},
                             {QStringLiteral("ZEZE_REL_SITE"), site.path()}});
    ASSERT_TRUE(child->waitForFinished(60000));
    const QString out = QString::fromUtf8(child->readAll());
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child->exitCode(), 0) << out.toStdString();

    // Preparing: the two files made before the limit, not the third, with a report.
    EXPECT_TRUE(out.contains(QStringLiteral("RESULT prepared 110 prepareMessages 1 published 0"))) << out.toStdString();
    const QStringList messages = out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^MESSAGE ")));
    ASSERT_EQ(messages.size(), 2) << out.toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("big2.htm"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("File too large"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains(QStringLiteral("big.htm"))) << messages[1].toStdString();
    for (const QString& m : messages)
        EXPECT_TRUE(m.startsWith(QStringLiteral("MESSAGE There was a problem"))) << m.toStdString();
    // No partial prepared file.
    EXPECT_FALSE(QFile::exists(prep.filePath(QStringLiteral("big2.htm"))));

    // Publishing: nothing goes live unless everything fits, so the old pages stay, and no
    // temporary is left beside them.
    EXPECT_EQ(readFile(site.filePath(QStringLiteral("small.htm"))), QByteArray("old small"));
    EXPECT_EQ(readFile(site.filePath(QStringLiteral("big.htm"))), QByteArray("old big"));
    EXPECT_EQ(filesBelow(site.path()), (QStringList{QStringLiteral("big.htm"), QStringLiteral("small.htm")}));
    std::cout << "[ figures ] full disk (64 KB file-size limit): 1 preparation and 1 folder copy refused with a "
                 "report, live files kept"
              << std::endl;
}
