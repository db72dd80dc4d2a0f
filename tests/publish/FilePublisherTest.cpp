// Publishing prepared files into a folder and to a real FTP server on loopback.
#include "core/Log.h"
#include "core/UiServices.h"
#include "publish/cFilePublisher.h"
#include "publish/cWinINET.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// What the publisher told its host, in order.
struct Events {
    // Begin, Status and Finish entries, in the order the signals arrive.
    QStringList log;
    // The overall text from each Status signal alone, so tests can check the phase names.
    QStringList overall;
    int finishes = 0;
    // The value passed by the most recent Finish signal.
    bool result = false;
    // Optional per-test hook for progress: it can look at the values or set cancel to stop the
    // run.
    std::function<void(double, double, bool&)> onProgress;

    // Kept so the destructor can cut the lambdas off. They capture this, and the publisher
    // outlives an Events object, for example when a loop makes a new one on each pass.
    QList<QMetaObject::Connection> connections;

    ~Events()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }

    // Connects to all four publisher signals. Only Status and Finish write to the log.
    explicit Events(cFilePublisher& p)
    {
        connections << QObject::connect(&p, &cFilePublisher::PublishBegin, [this] { log << QStringLiteral("Begin"); });
        connections << QObject::connect(&p, &cFilePublisher::PublishStatus,
                                        [this](const QString& current, const QString& all) {
                                            log << QStringLiteral("Status ") + current + QStringLiteral(" | ") + all;
                                            overall << all;
                                        });
        // cancel is passed by reference, so a handler that sets it true asks the publisher to
        // stop.
        connections << QObject::connect(&p, &cFilePublisher::PublishProgress,
                                        [this](double current, double all, bool& cancel) {
                                            if (onProgress)
                                                onProgress(current, all, cancel);
                                        });
        connections << QObject::connect(&p, &cFilePublisher::PublishFinish, [this](bool ok) {
            log << (ok ? QStringLiteral("Finish true") : QStringLiteral("Finish false"));
            ++finishes;
            result = ok;
        });
    }
};

// Each test gets a new temporary preparation folder and a publisher that shows no messages. Tests
// that check messages shown through the UI turn silent mode off again.
class FilePublisherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prep.isValid());
        publisher.setPreparationPath(m_prep.path());
        publisher.setSilentMode(true);
        // Limits how long a network step may wait when a server does not answer.
        publisher.Internet().setTimeoutSeconds(10);
    }

    // A path inside the preparation folder. A "../" name puts a source file next to the folder,
    // outside the prepared list.
    QString prep(const QString& name) const { return m_prep.filePath(name); }

    // Points the publisher at the server; folder is the remote folder ("" for the login folder).
    void useServer(FtpTestServer& server, const QString& folder)
    {
        publisher.setDestinationType(sotftp);
        // The location is the host followed by the remote folder: folder "www" on host H gives
        // "H/www".
        publisher.setDestinationLocation(server.Host() + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder));
        publisher.setPortnumber(server.Port());
        publisher.setUsername(server.User());
        publisher.setPassword(server.Password());
    }

    // Needs the Python FTP server module. Without it, tests that use this helper fail here.
    static void startServer(FtpTestServer& server)
    {
        ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    }

    QTemporaryDir m_prep;
    cFilePublisher publisher;
};

} // namespace

// Backslashes become slashes, and leading slashes, doubled slashes and "." segments are dropped.
// Any name that climbs above the folder, or that contains CR/LF, which could end an FTP command
// line early, maps to an empty string.
TEST_F(FilePublisherTest, PreparedNamesStayInsideThePreparationFolder)
{
    struct Case {
        const char* name;
        const char* prepared;
    };
    const Case cases[] = {
        {"index.htm", "index.htm"},
        {"\\stories\\123.htm", "stories/123.htm"},
        {"/feeds//news.rdf", "feeds/news.rdf"},
        {"a/./b.htm", "a/b.htm"},
        {"../escape.htm", ""},
        {"stories/../../escape.htm", ""},
        {"..\\escape.htm", ""},
        {"bad\r\nDELE index.htm", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cFilePublisher::GetPreparedFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.prepared))
            << c.name;
}

TEST_F(FilePublisherTest, AddingAndWritingPreparedFiles)
{
    const QString source = prep(QStringLiteral("../source-image.jpg"));
    ASSERT_TRUE(writeFile(source, QByteArray("\xff\xd8 picture", 10)));
    // The source is copied into the preparation folder under the cleaned-up name.
    EXPECT_TRUE(publisher.AddFileToPrepared(source, QStringLiteral("images\\pic.jpg")));
    // The same name with the other kind of slash is the same entry, so the file is listed only
    // once.
    EXPECT_TRUE(publisher.AddFileToPrepared(source, QStringLiteral("images/pic.jpg"))); // listed once
    // WritePreparedFile returns the cleaned-up name it stored.
    EXPECT_EQ(publisher.WritePreparedFile(QStringLiteral("stories/1.htm"), QStringLiteral("Caf\u00e9 \u20AC5")),
              QStringLiteral("stories/1.htm"));
    EXPECT_EQ(publisher.PreparedFiles(),
              (QStringList{QStringLiteral("images/pic.jpg"), QStringLiteral("stories/1.htm")}));
    EXPECT_EQ(publisher.PreparedFilesCount(), 2);
    EXPECT_EQ(readFile(prep(QStringLiteral("images/pic.jpg"))), QByteArray("\xff\xd8 picture", 10));
    // é is written as the single byte 0xE9, while €, which is outside Latin-1, is written as its
    // numeric entity &#8364; (0x20AC).
    EXPECT_EQ(readFile(prep(QStringLiteral("stories/1.htm"))), QByteArray("Caf\xe9 &#8364;5"));

    // A missing source and a name outside the folder are both refused, and the list stays at two
    // entries.
    EXPECT_FALSE(publisher.AddFileToPrepared(prep(QStringLiteral("nothing.jpg")), QStringLiteral("x.jpg")));
    EXPECT_TRUE(publisher.WritePreparedFile(QStringLiteral("../outside.htm"), QStringLiteral("x")).isEmpty());
    EXPECT_EQ(publisher.PreparedFilesCount(), 2);
    publisher.Clear();
    EXPECT_EQ(publisher.PreparedFilesCount(), 0);
}

// With no preparation path and silent mode off, the refusal is reported through the UI with
// exactly one message.
TEST_F(FilePublisherTest, WithoutAPreparationAreaNothingIsAdded)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    publisher.setSilentMode(false);
    publisher.setPreparationPath(QString());
    EXPECT_FALSE(
        publisher.AddFileToPrepared(QStringLiteral(ZEZE_SOURCE_DIR "/CMakeLists.txt"), QStringLiteral("a.txt")));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("The Preparation Area has not been set so no files can be added"));
}

// The www folder starts holding an old index.htm. Publishing overwrites it, creates the stories
// and audio subfolders, and copies the 300000-byte file byte for byte.
TEST_F(FilePublisherTest, FolderPublishingCopiesEveryPreparedFile)
{
    QTemporaryDir site;
    ASSERT_TRUE(writeFile(site.filePath(QStringLiteral("index.htm")), "old index"));
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("new index"));
    publisher.WritePreparedFile(QStringLiteral("stories\\7.htm"), QStringLiteral("story seven"));
    ASSERT_TRUE(writeFile(prep(QStringLiteral("../big.bin")), QByteArray(300000, 'b')));
    ASSERT_TRUE(publisher.AddFileToPrepared(prep(QStringLiteral("../big.bin")), QStringLiteral("audio/7-001.mp3")));
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(site.path() + QStringLiteral("/www"));
    ASSERT_TRUE(writeFile(site.filePath(QStringLiteral("www/index.htm")), "old index"));

    Events events(publisher);
    double lastOverall = 0;
    // Keeps only the latest overall percentage.
    events.onProgress = [&](double, double overall, bool&) { lastOverall = overall; };
    EXPECT_TRUE(publisher.PublishFiles());
    EXPECT_EQ(
        filesBelow(site.path() + QStringLiteral("/www")),
        (QStringList{QStringLiteral("audio/7-001.mp3"), QStringLiteral("index.htm"), QStringLiteral("stories/7.htm")}));
    EXPECT_EQ(readFile(site.filePath(QStringLiteral("www/index.htm"))), QByteArray("new index"));
    EXPECT_EQ(readFile(site.filePath(QStringLiteral("www/audio/7-001.mp3"))), QByteArray(300000, 'b'));
    EXPECT_EQ(events.log.first(), QStringLiteral("Begin"));
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish true"));
    EXPECT_TRUE(events.log.contains(QStringLiteral("Status Publishing stories/7.htm... | Uploading Files")));
    EXPECT_EQ(events.overall.last(), QStringLiteral("Finished"));
    // Overall progress ends at exactly 100.
    EXPECT_DOUBLE_EQ(lastOverall, 100.0);
    // No entry repeats its predecessor, so no status is sent twice in a row.
    for (qsizetype i = 1; i < events.log.size(); ++i)
        EXPECT_NE(events.log[i], events.log[i - 1]) << "status raised twice";
}

// Cancelling on the first progress above zero stops the run. No file appears at the destination,
// because nothing is moved there unless every copy finishes.
TEST_F(FilePublisherTest, CancellingAFolderRunPublishesNothing)
{
    QTemporaryDir site;
    publisher.WritePreparedFile(QStringLiteral("a.htm"), QStringLiteral("a"));
    publisher.WritePreparedFile(QStringLiteral("b.htm"), QStringLiteral("b"));
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(site.path());
    Events events(publisher);
    // Cancelled while the first file is copied: the run stops after it and nothing goes live.
    events.onProgress = [](double current, double, bool& cancel) { cancel = current > 0; };
    EXPECT_FALSE(publisher.PublishFiles());
    EXPECT_TRUE(filesBelow(site.path()).isEmpty());
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish false"));
    // A cancelled run leaves this text as the last problem.
    EXPECT_EQ(publisher.LastProblem(), QStringLiteral("The user cancelled the operation"));
}

// With no destination location the run fails before PublishBegin, so not a single signal is sent.
TEST_F(FilePublisherTest, EmptyDestinationReturnsAtOnce)
{
    publisher.WritePreparedFile(QStringLiteral("a.htm"), QStringLiteral("a"));
    publisher.setDestinationLocation(QString());
    Events events(publisher);
    EXPECT_FALSE(publisher.PublishFiles());
    EXPECT_TRUE(events.log.isEmpty());
}

// An empty list still runs the full Begin and Finish sequence and reports success, for both folder
// and FTP destinations, and creates nothing at either.
TEST_F(FilePublisherTest, EmptyListPublishesNothingAndStillReportsSuccess)
{
    FtpTestServer server;
    startServer(server);
    QTemporaryDir site;
    for (const enQDTSWUploadType type : {sotfile, sotftp}) {
        SCOPED_TRACE(type);
        if (type == sotftp) {
            useServer(server, QStringLiteral("www"));
        } else {
            publisher.setDestinationType(sotfile);
            publisher.setDestinationLocation(site.path());
        }
        // A new Events on each pass. Its destructor disconnects the previous one's handlers from
        // the shared publisher.
        Events events(publisher);
        EXPECT_TRUE(publisher.PublishFiles());
        EXPECT_EQ(events.log.first(), QStringLiteral("Begin"));
        EXPECT_TRUE(events.overall.contains(QStringLiteral("Finished")));
        EXPECT_EQ(events.log.last(), QStringLiteral("Finish true"));
        // Finish is sent exactly once per run.
        EXPECT_EQ(events.finishes, 1);
    }
    EXPECT_TRUE(filesBelow(server.RootPath()).isEmpty());
    EXPECT_TRUE(filesBelow(site.path()).isEmpty());
}

// Remote paths are built from the folder after the host name. empty.htm was written straight into
// the folder, not through the publisher, so it is not in the list and is not uploaded.
TEST_F(FilePublisherTest, FtpUploadsIntoTheFolderAfterTheServerName)
{
    FtpTestServer server;
    startServer(server);
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("<html>index</html>"));
    publisher.WritePreparedFile(QStringLiteral("stories\\123.htm"), QStringLiteral("story 123"));
    publisher.WritePreparedFile(QStringLiteral("my story 2.htm"), QStringLiteral("spaces and %"));
    ASSERT_TRUE(writeFile(prep(QStringLiteral("empty.htm")), QByteArray()));
    useServer(server, QStringLiteral("site/news"));

    Events events(publisher);
    EXPECT_TRUE(publisher.PublishFiles());
    EXPECT_EQ(filesBelow(server.RootPath()),
              (QStringList{QStringLiteral("site/news/index.htm"), QStringLiteral("site/news/my story 2.htm"),
                           QStringLiteral("site/news/stories/123.htm")}));
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/site/news/stories/123.htm")), QByteArray("story 123"));
    EXPECT_EQ(events.log.first(), QStringLiteral("Begin"));
    // Each phase pairs a per-file text with an overall phase: Preparing, Uploading Files,
    // Publishing Files, Closing Connections, then Finished.
    EXPECT_TRUE(
        events.log.contains(QStringLiteral("Status Connecting to the FTP Server '127.0.0.1'... | Preparing...")));
    EXPECT_TRUE(events.log.contains(QStringLiteral("Status Uploading index.htm... | Uploading Files...")));
    EXPECT_TRUE(events.log.contains(QStringLiteral("Status Publishing index.htm... | Publishing Files...")));
    EXPECT_TRUE(events.overall.contains(QStringLiteral("Finished Publishing Files...")));
    EXPECT_TRUE(
        events.log.contains(QStringLiteral("Status Closing Connection to FTP Server... | Closing Connections...")));
    EXPECT_EQ(events.overall.last(), QStringLiteral("Finished"));
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish true"));
}

// Publishing runs in two passes: every file is first stored under a ".tmp" name, and only then
// renamed over the live files. The live index must not change while the overall phase is still
// uploading.
TEST_F(FilePublisherTest, FtpReplacesLiveFilesOnlyAfterEveryFileIsUploaded)
{
    FtpTestServer server;
    startServer(server);
    const QString live = server.RootPath() + QStringLiteral("/www/index.htm");
    ASSERT_TRUE(writeFile(live, "old index"));
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("new index"));
    publisher.WritePreparedFile(QStringLiteral("a.htm"), QString(20000, QLatin1Char('a')));
    publisher.WritePreparedFile(QStringLiteral("b.htm"), QStringLiteral("b"));
    useServer(server, QStringLiteral("www"));

    Events events(publisher);
    bool liveChangedEarly = false;
    events.onProgress = [&](double, double, bool&) {
        if (events.overall.last() == QLatin1String("Uploading Files...") && readFile(live) != "old index")
            liveChangedEarly = true;
    };
    // Drops commands from earlier activity so that only this run is counted below.
    server.ClearCommands();
    EXPECT_TRUE(publisher.PublishFiles());
    EXPECT_FALSE(liveChangedEarly);
    EXPECT_EQ(readFile(live), QByteArray("new index"));
    EXPECT_EQ(filesBelow(server.RootPath()),
              (QStringList{QStringLiteral("www/a.htm"), QStringLiteral("www/b.htm"), QStringLiteral("www/index.htm")}));

    // Every upload went to a ".tmp" name, and all of them before the first rename.
    const QStringList commands = server.Commands();
    // -1 means no STOR or RNFR has been seen yet.
    qsizetype lastStore = -1;
    qsizetype firstRename = -1;
    int stores = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (commands[i].startsWith(QLatin1String("STOR "))) {
            EXPECT_TRUE(commands[i].endsWith(QLatin1String(".tmp"))) << commands[i].toStdString();
            lastStore = i;
            ++stores;
        }
        if (commands[i].startsWith(QLatin1String("RNFR ")) && firstRename < 0)
            firstRename = i;
    }
    // One STOR for each of the three prepared files.
    EXPECT_EQ(stores, 3);
    ASSERT_GE(firstRename, 0);
    EXPECT_LT(lastStore, firstRename) << commands.join(QLatin1Char('\n')).toStdString();
    // The old file was moved aside under a random "TSW" name before it was deleted.
    EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^RNTO www/TSW\\d{5}\\.TMP$"))).size() == 1)
        << commands.join(QLatin1Char('\n')).toStdString();
}

// Cancelling partway through big.htm, after at least 30% and before 100%, must leave the server as
// it was: the old index is untouched, no temporary file remains, and last.htm is never stored.
TEST_F(FilePublisherTest, CancellingDuringPassOneLeavesNoTemporaryFiles)
{
    FtpTestServer server;
    startServer(server);
    const QString live = server.RootPath() + QStringLiteral("/www/index.htm");
    ASSERT_TRUE(writeFile(live, "old index"));
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("new index"));
    publisher.WritePreparedFile(QStringLiteral("big.htm"), QString(200000, QLatin1Char('x')));
    publisher.WritePreparedFile(QStringLiteral("last.htm"), QStringLiteral("never sent"));
    useServer(server, QStringLiteral("www"));

    Events events(publisher);
    bool cancelledMidFile = false;
    events.onProgress = [&](double current, double, bool& cancel) {
        if (events.log.contains(QStringLiteral("Status Uploading big.htm... | Uploading Files...")) && current >= 30) {
            cancelledMidFile = current < 100;
            cancel = true;
        }
    };
    EXPECT_FALSE(publisher.PublishFiles());
    EXPECT_TRUE(cancelledMidFile);
    EXPECT_EQ(filesBelow(server.RootPath()), QStringList{QStringLiteral("www/index.htm")});
    EXPECT_EQ(readFile(live), QByteArray("old index"));
    EXPECT_FALSE(server.Commands().contains(QStringLiteral("STOR www/last.htm.tmp")));
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish false"));
}

// The login is refused. The message must carry the server's 530 reply, while the password must
// appear neither in that message nor in the diagnostic log.
TEST_F(FilePublisherTest, WrongPasswordIsReportedWithTheServersResponse)
{
    FtpTestServer server;
    startServer(server);
    QTemporaryDir logs;
    // Redirects the log folder to a temporary folder so its files can be read back below.
    qputenv("XDG_STATE_HOME", logs.path().toUtf8());
    // The log state is reset before and after the run, and the debug mode is restored, so these
    // settings do not carry into other tests.
    ResetDebugLogState();
    const qint32 oldMode = DebugMode();
    setDebugMode(-1);

    ScriptedUi ui;
    ScopedUi scoped(&ui);
    publisher.setSilentMode(false);
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("x"));
    useServer(server, QStringLiteral("www"));
    const QString wrong = QStringLiteral("Wr0ng-Pa55word");
    publisher.setPassword(wrong);

    Events events(publisher);
    EXPECT_FALSE(publisher.PublishFiles());
    setDebugMode(oldMode);
    ResetDebugLogState();
    qunsetenv("XDG_STATE_HOME");

    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(
        QStringLiteral("There was a problem opening the connection to the FTP server, and the problem was reported as "
                       "\n\nAccess denied: 530\n530 ")))
        << ui.messages[0].text.toStdString();
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish false"));
    // The overall phase still ends at "Finished" on failure.
    EXPECT_EQ(events.overall.last(), QStringLiteral("Finished"));
    EXPECT_TRUE(filesBelow(server.RootPath()).isEmpty());

    // The password reaches neither the message nor the diagnostic log.
    EXPECT_FALSE(ui.messages[0].text.contains(wrong));
    QString logText;
    for (const QString& f : filesBelow(logs.path()))
        logText += QString::fromUtf8(readFile(logs.filePath(f)));
    EXPECT_TRUE(logText.contains(QStringLiteral("opening the connection to the FTP server")));
    EXPECT_FALSE(logText.contains(wrong));
}

// Nothing listens on port 1, so the connection itself fails. LastProblem gives the connect error,
// not a login refusal.
TEST_F(FilePublisherTest, UnreachableServerFailsTheRun)
{
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("x"));
    publisher.setDestinationType(sotftp);
    publisher.setDestinationLocation(QStringLiteral("127.0.0.1/www"));
    publisher.setPortnumber(1); // nothing listens there
    Events events(publisher);
    EXPECT_FALSE(publisher.PublishFiles());
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish false"));
    // Its own message: nothing answered, which is not a refused login.
    EXPECT_TRUE(publisher.LastProblem().contains(QStringLiteral("Failed to connect to 127.0.0.1 port 1")))
        << publisher.LastProblem().toStdString();
}

// The server drops the connection after 8192 bytes, so the 100000-byte file fails while the small
// one succeeds. The message names the local path and the remote ".tmp" target.
TEST_F(FilePublisherTest, DroppedConnectionFailsTheRunAndLeavesNoTemporary)
{
    FtpTestServer::Options options;
    options.dropAfterBytes = 8192;
    FtpTestServer server(options);
    startServer(server);
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    publisher.setSilentMode(false);
    publisher.WritePreparedFile(QStringLiteral("big.htm"), QString(100000, QLatin1Char('x')));
    publisher.WritePreparedFile(QStringLiteral("small.htm"), QStringLiteral("small"));
    useServer(server, QStringLiteral("www"));

    Events events(publisher);
    EXPECT_FALSE(publisher.PublishFiles());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem uploading '") +
                                               prep(QStringLiteral("big.htm")) +
                                               QStringLiteral("' to 'www/big.htm.tmp' and the response was : \n\n")))
        << ui.messages[0].text.toStdString();
    // The small file got through, but nothing goes live unless everything did.
    EXPECT_TRUE(filesBelow(server.RootPath()).isEmpty()) << filesBelow(server.RootPath()).join(' ').toStdString();
    EXPECT_EQ(events.log.last(), QStringLiteral("Finish false"));
}

// With passive mode off, the client has to send PORT or EPRT, and the upload still succeeds.
TEST_F(FilePublisherTest, ActiveModeUploadsToo)
{
    FtpTestServer server;
    startServer(server);
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("active"));
    useServer(server, QString());
    publisher.setPassive(false);
    EXPECT_TRUE(publisher.PublishFiles());
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/index.htm")), QByteArray("active"));
    EXPECT_TRUE(server.Commands().filter(QRegularExpression(QStringLiteral("^(PORT|EPRT) "))).size() >= 1);
}

// A server with a self-signed certificate accepts only TLS. The test is skipped when no
// certificate can be made.
TEST_F(FilePublisherTest, FtpsPrefixRequiresAndVerifiesTls)
{
    QTemporaryDir certs;
    FtpTestServer::Options options;
    options.tlsCertificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
    if (options.tlsCertificate.isEmpty())
        GTEST_SKIP() << "openssl could not make a test certificate";
    FtpTestServer server(options);
    startServer(server);
    publisher.WritePreparedFile(QStringLiteral("index.htm"), QStringLiteral("secure"));

    struct Case {
        const char* name;
        QString prefix;
        QString ca;
        bool ok;
    };
    const Case cases[] = {
        {"plain FTP to a TLS-only server", QString(), options.tlsCertificate, false},
        {"untrusted certificate", QStringLiteral("ftps://"), QString(), false},
        {"trusted certificate", QStringLiteral("ftps://"), options.tlsCertificate, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useServer(server, QStringLiteral("www"));
        // The scheme prefix goes in front of the host and folder set by useServer.
        publisher.setDestinationLocation(c.prefix + publisher.DestinationLocation());
        // An empty CA file means no extra certificate is trusted.
        publisher.Internet().setCACertificateFile(c.ca);
        EXPECT_EQ(publisher.PublishFiles(), c.ok);
        EXPECT_EQ(filesBelow(server.RootPath()), c.ok ? QStringList{QStringLiteral("www/index.htm")} : QStringList{});
        // The reason, not the last (successful) reply before it such as "234 AUTH SSL successful".
        if (!c.ok && !c.prefix.isEmpty()) {
            EXPECT_TRUE(publisher.LastProblem().contains(QStringLiteral("certificate")))
                << publisher.LastProblem().toStdString();
            EXPECT_FALSE(publisher.LastProblem().contains(QStringLiteral("234")))
                << publisher.LastProblem().toStdString();
        }
    }
    // The file left over is the one from the trusted run.
    EXPECT_EQ(readFile(server.RootPath() + QStringLiteral("/www/index.htm")), QByteArray("secure"));
}
