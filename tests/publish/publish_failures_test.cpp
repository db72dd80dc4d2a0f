// A publishing run that fails anywhere leaves the site as the previous publication,
// byte for byte, with no temporary beside it: faults injected into a loopback FTP
// server (a refused upload or rename, a connection dropped mid-upload or between
// the renames, a second login refused) and a full file system under a folder site.
#include "core/UiServices.h"
#include "publish/cFilePublisher.h"
#include "publish/cWinINET.h"
#include "support/FtpTestServer.h"
#include "support/SftpTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace zeze;
using namespace zeze::test;

namespace {

using Site = QMap<QString, QByteArray>;
// Prepared in this order, the index page last as a bulletin prepares it.
using Edition = QList<QPair<QString, QByteArray>>;

// Maps each file below root, by its path relative to root, to its bytes. Because every file is
// included, any temporary or parked page left behind makes two snapshots unequal.
Site snapshot(const QString& root)
{
    Site site;
    for (const QString& f : filesBelow(root))
        site.insert(f, readFile(QDir(root).filePath(f)));
    return site;
}

// The site an edition should produce, with each name placed under folder. An empty folder means
// the destination itself is the root.
Site siteOf(const Edition& edition, const QString& folder)
{
    Site site;
    for (const auto& [name, bytes] : edition)
        site.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, bytes);
    return site;
}

// One line per file, with its size and first 24 bytes, for failure output. fromLatin1 maps every
// byte, so binary pages print too.
QString describe(const Site& site)
{
    QStringList out;
    for (auto it = site.cbegin(); it != site.cend(); ++it)
        out << it.key() + QStringLiteral(" (") + QString::number(it.value().size()) + QStringLiteral(" bytes: ") +
                   QString::fromLatin1(it.value().left(24)) + QLatin1Char(')');
    return out.join(QLatin1Char('\n'));
}

// Three pages, with the index page last, as a bulletin prepares it.
const Edition kFirst = {
    {QStringLiteral("stories/1.htm"), "<p>Flood warning for the valley</p>"},
    {QStringLiteral("stories/2.htm"), "<p>Storm closes the harbour</p>"},
    {QStringLiteral("index.htm"), "<a href=\"stories/1.htm\">Flood warning</a> <a href=\"stories/2.htm\">Storm</a>"},
};

// Every page changes, one is new, and one is big enough to be cut off mid-upload.
const Edition kSecond = {
    {QStringLiteral("stories/1.htm"), "<p>Markets steady after the holiday</p>"},
    {QStringLiteral("stories/2.htm"), QByteArray(60000, 'm')},
    {QStringLiteral("stories/3.htm"), "<p>New bridge opens</p>"},
    {QStringLiteral("index.htm"), "<a href=\"stories/1.htm\">Markets steady</a> <a href=\"stories/3.htm\">Bridge</a>"},
};

// Each test gets its own preparation folder, recording UI and publisher. scoped is built from ui's
// address, so ui must be declared before it. Members are destroyed in reverse order, so the
// publisher goes before both.
class PublishFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_prep.isValid());
        // The tests count the messages recorded in ui, so the publisher is set to report its
        // problems instead of staying silent.
        publisher.setPreparationPath(m_prep.path());
        publisher.setSilentMode(false);
        // Ten seconds bounds how long a dropped connection can hold up a case.
        publisher.Internet().setTimeoutSeconds(10);
    }

    // WritePreparedBytes returns the name it stored the page under, which must equal the name
    // asked for.
    void prepare(const Edition& edition)
    {
        publisher.Clear();
        for (const auto& [name, bytes] : edition)
            ASSERT_EQ(publisher.WritePreparedBytes(name, bytes), name);
    }

    // The recorded messages are cleared first, so each check sees only this run's messages.
    bool publish(const Edition& edition)
    {
        prepare(edition);
        ui.clear();
        return publisher.PublishFiles();
    }

    // An ASSERT here only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test. The location is host/www, so keys in server snapshots begin with "www/".
    void useServer(FtpTestServer& server)
    {
        ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        publisher.setDestinationType(sotftp);
        publisher.setDestinationLocation(server.Host() + QStringLiteral("/www"));
        publisher.setPortnumber(server.Port());
        publisher.setUsername(server.User());
        publisher.setPassword(server.Password());
    }

    // Each fault against a server holding the first edition.
    void runFaults(FtpTestServer& server);

    QString messages() const
    {
        QStringList out;
        for (const auto& m : ui.messages)
            out << m.text;
        return out.join(QStringLiteral("\n---\n"));
    }

    QTemporaryDir m_prep;
    ScriptedUi ui;
    ScopedUi scoped{&ui};
    cFilePublisher publisher;
};

} // namespace

TEST_F(PublishFailureTest, AnyFtpFaultLeavesThePreviousPublicationWhole)
{
    QTemporaryDir certs;
    FtpTestServer::Options tls;
    tls.tlsCertificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
    ASSERT_FALSE(tls.tlsCertificate.isEmpty()) << "openssl could not make a test certificate";
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "FTPS" : "FTP");
        FtpTestServer server(secure ? tls : FtpTestServer::Options());
        ASSERT_NO_FATAL_FAILURE(useServer(server));
        if (secure) {
            publisher.setDestinationLocation(QStringLiteral("ftps://") + publisher.DestinationLocation());
            publisher.Internet().setCACertificateFile(tls.tlsCertificate);
        }
        runFaults(server);
    }
}

// For each case: reset the rules, publish the first edition and confirm the server holds exactly
// that; install the fault; expect the second edition to fail, leave the site byte-equal and give
// exactly one matching message; then retry cleanly.
void PublishFailureTest::runFaults(FtpTestServer& server)
{
    struct Case {
        const char* name;
        QStringList rules;
        const char* message;
    };
    // The rules aim at name.tmp for uploads and at the final name or index.htm.old for renames. So
    // pages go up as temporaries and are renamed into place, and the old index page is parked
    // aside first. "uploading" marks a failure in pass one and "renaming" a failure in pass two.
    const Case cases[] = {
        {"an upload refused in pass one", {QStringLiteral("fail STOR www/stories/2.htm.tmp")}, "uploading"},
        {"the connection dropped mid-upload", {QStringLiteral("dropdata www/stories/2.htm.tmp 8192")}, "uploading"},
        {"the server keeps only part of an upload, every time",
         {QStringLiteral("cutdata www/stories/2.htm.tmp 8192 0")},
         "uploading"},
        {"the first rename refused", {QStringLiteral("fail RNTO www/stories/1.htm")}, "renaming"},
        {"the index page's rename refused, after the story pages went live",
         {QStringLiteral("fail RNTO www/index.htm")},
         "renaming"},
        {"the connection dropped between parking the index page and renaming the new one",
         {QStringLiteral("drop RNTO www/index.htm")},
         "renaming"},
        {"the old index page cannot be parked", {QStringLiteral("fail RNTO www/index.htm.old")}, "renaming"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rules are cleared first, so the setup publication runs without faults.
        ASSERT_TRUE(server.SetRules({}));
        ASSERT_TRUE(publish(kFirst)) << messages().toStdString();
        const Site before = snapshot(server.RootPath());
        ASSERT_EQ(before, siteOf(kFirst, QStringLiteral("www"))) << describe(before).toStdString();

        ASSERT_TRUE(server.SetRules(c.rules));
        EXPECT_FALSE(publish(kSecond));
        const Site after = snapshot(server.RootPath());
        EXPECT_EQ(after, before) << describe(after).toStdString();
        // Exactly one message; a failure must not produce a second one, say from cleanup.
        ASSERT_EQ(ui.messages.size(), 1) << messages().toStdString();
        EXPECT_TRUE(
            ui.messages[0].text.startsWith(QStringLiteral("There was a problem ") + QString::fromLatin1(c.message)))
            << ui.messages[0].text.toStdString();
        // LastProblem must hold the same text the user was shown.
        EXPECT_EQ(publisher.LastProblem(), ui.messages[0].text);
        // The reason, never a positive reply that came before it ("125 Data connection already open").
        const QString response = ui.messages[0].text.section(QStringLiteral("\n\n"), 1);
        EXPECT_FALSE(response.isEmpty() ||
                     QRegularExpression(QStringLiteral("^[123]\\d\\d ")).match(response).hasMatch())
            << response.toStdString();

        // A retry publishes the whole new edition.
        ASSERT_TRUE(server.SetRules({}));
        // The command log is cleared, so a failure prints only the retry's commands.
        server.ClearCommands();
        EXPECT_TRUE(publish(kSecond)) << messages().toStdString();
        const Site retried = snapshot(server.RootPath());
        EXPECT_EQ(retried, siteOf(kSecond, QStringLiteral("www")))
            << describe(retried).toStdString() << "\nafter the commands:\n"
            << server.Commands().join(QLatin1Char('\n')).toStdString();
        // A successful run clears LastProblem.
        EXPECT_TRUE(publisher.LastProblem().isEmpty());
        // The next case starts from the first edition again, without the new page.
        ASSERT_TRUE(QFile::remove(server.RootPath() + QStringLiteral("/www/stories/3.htm")));
    }
}

// A server that answered "226" but kept only part of a file (a data connection reset
// it took for the end of the upload): the file goes up again before anything is renamed.
TEST_F(PublishFailureTest, AFileTheServerKeptOnlyPartOfIsSentAgain)
{
    // Here cutdata has no final count, unlike the "every time" case in runFaults, so the publisher
    // is expected to notice the short file and send it again, and the run succeeds.
    FtpTestServer server;
    ASSERT_NO_FATAL_FAILURE(useServer(server));
    ASSERT_TRUE(publish(kFirst)) << messages().toStdString();
    ASSERT_TRUE(server.SetRules({QStringLiteral("cutdata www/stories/2.htm.tmp 8192")}));
    server.ClearCommands();
    EXPECT_TRUE(publish(kSecond)) << messages().toStdString();
    const Site site = snapshot(server.RootPath());
    EXPECT_EQ(site, siteOf(kSecond, QStringLiteral("www"))) << describe(site).toStdString();
    // The log shows the bare name 2.htm.tmp, while the rules use the full path. Exactly two STORs
    // means one cut upload and one resend.
    EXPECT_EQ(server.Commands().filter(QRegularExpression(QStringLiteral("^STOR 2\\.htm\\.tmp$"))).size(), 2)
        << server.Commands().join(QLatin1Char('\n')).toStdString();
}

// The second edition must go up with exactly one USER command in the log, covering both the
// uploads and the renames.
TEST_F(PublishFailureTest, BothPassesShareOneLogin)
{
    FtpTestServer server;
    ASSERT_NO_FATAL_FAILURE(useServer(server));
    ASSERT_TRUE(publish(kFirst));
    // A server that allows one login at a time: the renames must not need a second one.
    ASSERT_TRUE(server.SetRules({QStringLiteral("maxlogins 1")}));
    server.ClearCommands();
    EXPECT_TRUE(publish(kSecond)) << messages().toStdString();
    EXPECT_EQ(snapshot(server.RootPath()), siteOf(kSecond, QStringLiteral("www")));
    EXPECT_EQ(server.Commands().filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1)
        << server.Commands().join(QLatin1Char('\n')).toStdString();
}

// With maxlogins 1 the broken run cannot log in again to clean up. The next run, even though its
// own upload fails, must first restore the first edition and remove the leftovers. A clean run
// then replaces only the index page.
TEST_F(PublishFailureTest, TheNextRunUndoesWhatABrokenConnectionLeft)
{
    FtpTestServer server;
    ASSERT_NO_FATAL_FAILURE(useServer(server));
    struct Case {
        const char* name;
        QStringList rules;
    };
    // The connection breaks and the server takes no new login, so the run cannot
    // clean up: temporaries (and, in pass two, parked pages) stay on the server.
    const Case cases[] = {
        {"dropped mid-upload", {QStringLiteral("maxlogins 1"), QStringLiteral("dropdata www/stories/2.htm.tmp 8192")}},
        {"dropped between parking the index page and renaming the new one",
         {QStringLiteral("maxlogins 1"), QStringLiteral("drop RNTO www/index.htm")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.SetRules({}));
        ASSERT_TRUE(publish(kFirst)) << messages().toStdString();
        // This is not asserted, because the file is only there if an earlier run left it.
        QFile::remove(server.RootPath() + QStringLiteral("/www/stories/3.htm"));
        const Site before = snapshot(server.RootPath());
        ASSERT_EQ(before, siteOf(kFirst, QStringLiteral("www")));

        ASSERT_TRUE(server.SetRules(c.rules));
        EXPECT_FALSE(publish(kSecond));
        const Site broken = snapshot(server.RootPath());
        // This checks that the fault really left something behind; otherwise the undo step would
        // prove nothing.
        EXPECT_NE(broken, before) << "the fault left nothing to undo: " << describe(broken).toStdString();

        // The next run to the same server, even one that fails itself, first puts the
        // previous publication back and removes the leftovers.
        ASSERT_TRUE(server.SetRules({QStringLiteral("fail STOR www/index.htm.tmp")}));
        EXPECT_FALSE(publish({{QStringLiteral("index.htm"), "<p>Third edition</p>"}}));
        const Site undone = snapshot(server.RootPath());
        EXPECT_EQ(undone, before) << describe(undone).toStdString();

        ASSERT_TRUE(server.SetRules({}));
        EXPECT_TRUE(publish({{QStringLiteral("index.htm"), "<p>Third edition</p>"}}));
        // The third edition has only an index page, so the story pages of the first edition stay.
        Site third = before;
        third.insert(QStringLiteral("www/index.htm"), "<p>Third edition</p>");
        EXPECT_EQ(snapshot(server.RootPath()), third);
    }
}

// A folder site must also stay whole when a temporary cannot be written or the run is cancelled,
// and then take the full new edition.
TEST_F(PublishFailureTest, AFolderSiteChangesOnlyWhenEveryFileGotThere)
{
    QTemporaryDir site;
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(site.path());
    ASSERT_TRUE(publish(kFirst));
    const Site before = snapshot(site.path());
    ASSERT_EQ(before, siteOf(kFirst, QString()));

    // The temporary of the second story cannot be written: a folder stands in its way.
    ASSERT_TRUE(QDir(site.path()).mkpath(QStringLiteral("stories/2.htm.tmp/x")));
    EXPECT_FALSE(publish(kSecond));
    // The blocking folder is removed before the snapshot, because it is not part of any
    // publication.
    ASSERT_TRUE(QDir(site.filePath(QStringLiteral("stories/2.htm.tmp"))).removeRecursively());
    EXPECT_EQ(snapshot(site.path()), before) << describe(snapshot(site.path())).toStdString();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem publishing '")))
        << ui.messages[0].text.toStdString();

    // Cancelled during the first pass: nothing changes either.
    prepare(kSecond);
    // The third argument is an out-parameter. The handler sets it once the overall progress passes
    // 50, and the publisher itself is the connection's context.
    const auto cancelling = QObject::connect(&publisher, &cFilePublisher::PublishProgress, &publisher,
                                             [](double, double overall, bool& cancel) { cancel = overall > 50; });
    EXPECT_FALSE(publisher.PublishFiles());
    EXPECT_EQ(snapshot(site.path()), before);
    // The handler is disconnected, so the final publish runs uncancelled.
    QObject::disconnect(cancelling);

    EXPECT_TRUE(publish(kSecond));
    EXPECT_EQ(snapshot(site.path()), siteOf(kSecond, QString()));
}

namespace {

// A small tmpfs of the test's own (needs root); unmounted when the test ends.
class SmallFileSystem {
public:
    // Mounts a tmpfs of the given size over the temporary folder. If the mount fails, the errno
    // text is kept for the skip message.
    explicit SmallFileSystem(const char* size)
    {
        if (!m_dir.isValid())
            return;
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = qt_error_string(errno);
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH lets the unmount go ahead even while files are still open. QTemporaryDir then
        // removes the folder after this body.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    QString Error() const { return m_error; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Writes a filler file until the file system is full.
    bool Fill()
    {
        QFile filler(Path(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the file system and a short write shows up as soon as
        // space runs out.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        // The loop runs until a write stores less than the full 4096-byte block.
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        struct statvfs st {};
        // Success only if no blocks remain for unprivileged use, so the disk is truly full and not
        // just short of one block.
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) == 0 && st.f_bavail == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

} // namespace

TEST_F(PublishFailureTest, AFullDiskKeepsTheLivePagesAndSaysSo)
{
    // The first edition must fit in 512k; only after that is the disk filled.
    SmallFileSystem disk("512k");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs for the full-disk test (needs root): "
                     << disk.Error().toStdString();
    const QString site = disk.Path(QStringLiteral("site"));
    publisher.setDestinationType(sotfile);
    publisher.setDestinationLocation(site);
    ASSERT_TRUE(publish(kFirst));
    const Site before = snapshot(site);
    ASSERT_EQ(before, siteOf(kFirst, QString()));
    ASSERT_TRUE(disk.Fill());

    EXPECT_FALSE(publish(kSecond));
    EXPECT_EQ(snapshot(site), before) << describe(snapshot(site)).toStdString();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("No space left on device")))
        << ui.messages[0].text.toStdString();

    // A prepared copy on the full disk is refused too, rather than kept empty.
    const QString source = m_prep.filePath(QStringLiteral("source.mp3"));
    ASSERT_TRUE(writeFile(source, QByteArray(3000, 'a')));
    publisher.setPreparationPath(disk.Path(QStringLiteral("prep")));
    ui.clear();
    EXPECT_FALSE(publisher.AddFileToPrepared(source, QStringLiteral("audio/1.mp3")));
    EXPECT_FALSE(QFile::exists(disk.Path(QStringLiteral("prep/audio/1.mp3"))));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("No space left on device")))
        << ui.messages[0].text.toStdString();

    // With room again the new edition goes up whole.
    publisher.setPreparationPath(m_prep.path());
    // Freeing the filler gives back the space for the final run.
    ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("filler"))));
    EXPECT_TRUE(publish(kSecond)) << messages().toStdString();
    EXPECT_EQ(snapshot(site), siteOf(kSecond, QString()));
}

// The password mixes both quote kinds, an apostrophe, spaces and a non-ASCII letter, and the later
// logins must still succeed with it. The first logins use the key pair; from the fault cases on,
// the login is by password only.
TEST_F(PublishFailureTest, SftpKeepsTheSamePromises)
{
    ASSERT_TRUE(SftpTestServer::Missing().isEmpty())
        << "missing: " << SftpTestServer::Missing().toStdString() << " (run scripts/setup)";
    SftpTestServer::Options options;
    options.password = QStringLiteral("sftp pa'ss \"w\u00f6rd\"");
    SftpTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    publisher.setDestinationType(sotftp);
    publisher.setDestinationLocation(QStringLiteral("sftp://") + server.Host() + QStringLiteral("/www"));
    publisher.setPortnumber(server.Port());
    publisher.setUsername(server.User());
    publisher.Internet().setPrivateKeyFile(server.PrivateKeyFile());
    publisher.Internet().setKnownHostsFile(server.KnownHostsFile());

    ASSERT_TRUE(publish(kFirst)) << messages().toStdString() << server.ServerLog().toStdString();
    const Site before = snapshot(server.RootPath());
    ASSERT_EQ(before, siteOf(kFirst, QStringLiteral("www"))) << describe(before).toStdString();

    // A cancel in the first pass changes nothing and leaves no temporary.
    prepare(kSecond);
    const auto cancelling = QObject::connect(&publisher, &cFilePublisher::PublishProgress, &publisher,
                                             [](double current, double, bool& cancel) { cancel = current >= 20; });
    EXPECT_FALSE(publisher.PublishFiles());
    QObject::disconnect(cancelling);
    EXPECT_EQ(snapshot(server.RootPath()), before) << describe(snapshot(server.RootPath())).toStdString();

    // A host key other than the known one is refused, and said so.
    publisher.Internet().setKnownHostsFile(server.WrongKnownHostsFile());
    // The wrong known-hosts file must stop the run before anything changes, with a message that
    // names the host key.
    EXPECT_FALSE(publish(kSecond));
    EXPECT_EQ(snapshot(server.RootPath()), before);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("host key"), Qt::CaseInsensitive))
        << ui.messages[0].text.toStdString();
    const QString hostKey = ui.messages[0].text;

    // Without the key a wrong password is refused, with its own message.
    publisher.Internet().setKnownHostsFile(server.KnownHostsFile());
    publisher.Internet().setPrivateKeyFile(QString());
    publisher.setPassword(QStringLiteral("not-the-password"));
    EXPECT_FALSE(publish(kSecond));
    EXPECT_EQ(snapshot(server.RootPath()), before);
    ASSERT_EQ(ui.messages.size(), 1);
    // The refused password must not be echoed in the message.
    EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("not-the-password")));
    const QString refused = ui.messages[0].text;
    std::cout << "[ messages ] wrong host key / refused login:\n"
              << hostKey.toStdString() << "\n"
              << refused.toStdString() << std::endl;

    // From here on the login is by password only.
    publisher.setPassword(server.Password());
    struct Case {
        const char* name;
        QStringList rules;
        const char* message;
    };
    const Case cases[] = {
        // Always: libcurl opens again after trying to make the folder.
        {"an upload refused in pass one", {QStringLiteral("fail OPEN www/stories/2.htm.tmp 0")}, "uploading"},
        {"the connection dropped mid-upload", {QStringLiteral("drop WRITE www/stories/2.htm.tmp 8192")}, "uploading"},
        {"the first rename refused", {QStringLiteral("fail RENAME www/stories/1.htm")}, "renaming"},
        {"the index page's rename refused, after the story pages went live",
         {QStringLiteral("fail RENAME www/index.htm")},
         "renaming"},
        {"the old index page cannot be parked", {QStringLiteral("fail RENAME www/index.htm.old")}, "renaming"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.SetRules({}));
        ASSERT_TRUE(publish(kFirst)) << messages().toStdString() << server.ServerLog().toStdString();
        ASSERT_EQ(snapshot(server.RootPath()), before) << describe(snapshot(server.RootPath())).toStdString();

        ASSERT_TRUE(server.SetRules(c.rules));
        EXPECT_FALSE(publish(kSecond));
        const Site after = snapshot(server.RootPath());
        EXPECT_EQ(after, before) << describe(after).toStdString();
        ASSERT_EQ(ui.messages.size(), 1) << messages().toStdString();
        EXPECT_TRUE(
            ui.messages[0].text.startsWith(QStringLiteral("There was a problem ") + QString::fromLatin1(c.message)))
            << ui.messages[0].text.toStdString();
        // The real password must not appear in the message either.
        EXPECT_FALSE(ui.messages[0].text.contains(server.Password()));
        std::cout << "[ messages ] " << c.name << ":\n" << ui.messages[0].text.toStdString() << std::endl;

        // A retry publishes the whole new edition; the old pages replaced, nothing left beside them.
        ASSERT_TRUE(server.SetRules({}));
        EXPECT_TRUE(publish(kSecond)) << messages().toStdString();
        EXPECT_EQ(snapshot(server.RootPath()), siteOf(kSecond, QStringLiteral("www")))
            << describe(snapshot(server.RootPath())).toStdString();
        // ASSERT, because the retry must have created the new page; removing it returns the site
        // to the first edition for the next case.
        ASSERT_TRUE(QFile::remove(server.RootPath() + QStringLiteral("/www/stories/3.htm")));
    }
}
