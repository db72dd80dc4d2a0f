// Generated pages published end to end: a story page, a bulletin with its story
// pages, their MP3 audio and the RSS feed, made from stories and a bulletin saved
// in a news database (both backends), uploaded over FTP, FTPS and SFTP (password
// login) and read back from each server's folder: byte for byte what the folder
// publication of the same files holds.
#include "publish/TswDbTest.h"

#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItems.h"
#include "core/UiServices.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/cFilePublisher.h"
#include "publish/cRSSWriter.h"
#include "publish/cZezeTSW.h"
#include "support/FtpTestServer.h"
#include "support/SftpTestServer.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

#include <QMap>

using namespace zeze;
using namespace zeze::test;

namespace {

using Site = QMap<QString, QByteArray>;

Site snapshot(const QString& root)
{
    Site site;
    for (const QString& f : filesBelow(root))
        site.insert(f, readFile(QDir(root).filePath(f)));
    return site;
}

class TswTransfer : public TswDbTest {};

TEST_P(TswTransfer, StoryAndBulletinPagesAudioAndFeedArriveWholeOverEveryProtocol)
{
    // Collects every message the code under test raises through the UI services; the check at the
    // end of the test requires that no publication raised one.
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    // A missing server tool fails the test rather than skipping it, so a machine without the tools
    // cannot pass silently.
    ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
    ASSERT_TRUE(SftpTestServer::Missing().isEmpty())
        << "missing: " << SftpTestServer::Missing().toStdString() << " (run scripts/setup)";
    // The story and bulletin templates are copied from the source tree into tsw's template folder,
    // because generation reads them from there.
    for (const char* name : {"storytemplate.htm", "bulletintemplate.htm"})
        ASSERT_TRUE(writeFile(QDir(tsw->TemplatePath()).filePath(QLatin1String(name)),
                              readFile(QStringLiteral(ZEZE_SOURCE_DIR "/share/templates/") + QLatin1String(name))));
    // The cart store lives in a Carts folder beside the database and runs silent. db and tsw are
    // both given this same store below.
    auto store = std::make_shared<cFolderCartStore>(QDir(DBLocation()).filePath(QStringLiteral("Carts")));
    store->setSilentMode(true);
    const QString wav = QDir(DBLocation()).filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteToneWav(wav, 1.0));
    // A one-second tone is imported as cart 9001. The flood story holds this cart, and from it the
    // bulletin's MP3 is made.
    ASSERT_TRUE(store->ImportAudioFile(wav, QStringLiteral("9001"), QStringLiteral("Mayor clip")));
    db->setPlayoutSysAudio(store);
    tsw->setPlayoutSysAudio(store);
    tsw->setPublishAudio(true);
    tsw->setPublishedAudioFormat(QStringLiteral("type=4 rate=22050 channels=1 bitrate=64"));
    tsw->RSSFeed()->setTitle(QStringLiteral("Test FM News"));
    tsw->RSSFeed()->setDescription(QStringLiteral("Local news"));

    // Saves a story with the given title as both title and web title, plus HTML bodies that hold
    // entities. An empty cart adds no audio item. Returns the saved story's reference.
    auto save = [&](const QString& title, const QString& cart) {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setWebTitle(title);
        s->setBody(QStringLiteral("<p>Words &amp; more.</p>"));
        s->setWebBodyShort(QStringLiteral("<p>Short &lt;version&gt;</p>"));
        if (!cart.isEmpty())
            s->HDItems()->Add(cart);
        EXPECT_TRUE(db->SaveStory(s));
        return s->Reference();
    };
    // The title mixes <, &, double quotes and a non-ASCII letter, so the pages and the feed must
    // escape and encode it.
    const qint32 flood = save(QStringLiteral("Flood <warning> & \"rain\" in the caf\u00e9"), QStringLiteral("9001"));
    const qint32 storm = save(QStringLiteral("Storm closes the harbour"), QString());
    ASSERT_GT(flood, 0);
    ASSERT_GT(storm, 0);
    // The bulletin's items are flood, an advert, then storm. The expected file list has
    // bulletinstory1 and bulletinstory3 and no page numbered 2, which is the advert's position.
    auto bulletin = db->GetNewBulletin();
    bulletin->setTitle(QStringLiteral("Noon"));
    bulletin->AppendItem(db->GetStory(flood));
    bulletin->AppendItem(std::make_shared<cZezeAdvert>());
    bulletin->AppendItem(db->GetStory(storm));
    ASSERT_TRUE(db->SaveBulletin(bulletin));
    // Generation works from the bulletin as read back from the database, not from the object that
    // was saved.
    const auto loaded = db->GetBulletin(bulletin->Reference());
    ASSERT_NE(loaded, nullptr);

    // Clearing first means the prepared list holds only what the two generate calls below produce.
    tsw->Clear();
    ASSERT_FALSE(tsw->GenerateIndividualStory(db->GetStory(storm), true).isEmpty());
    ASSERT_FALSE(tsw->GenerateBulletin(loaded).isEmpty());
    // The list is sorted before comparing, so the test does not depend on the order in which files
    // were prepared.
    QStringList prepared = tsw->FilePublisher().PreparedFiles();
    prepared.sort();
    // Six files: the bulletin page, two bulletin story pages, the MP3 from cart 9001, storm's own
    // page named by its reference, and the RSS feed zeze.xml.
    EXPECT_EQ(prepared,
              (QStringList{"zeze/bulletin.htm", "zeze/bulletinstory1-001.mp3", "zeze/bulletinstory1.htm",
                           "zeze/bulletinstory3.htm", QStringLiteral("zeze/story%1.htm").arg(storm), "zeze/zeze.xml"}));

    // The folder publication is the reference.
    const QString folder = QDir(DBLocation()).filePath(QStringLiteral("site"));
    tsw->Settings().DestinationType = sotfile;
    tsw->Settings().DestinationLocation = folder;
    ASSERT_TRUE(tsw->PublishFiles()) << tsw->LastProblem().toStdString();
    const Site expected = snapshot(folder);
    // The folder must hold exactly the prepared files. QMap keys come out sorted, so they compare
    // directly with the sorted list.
    ASSERT_EQ(expected.keys(), prepared);
    const QByteArray mp3 = expected.value(QStringLiteral("zeze/bulletinstory1-001.mp3"));
    // A real MP3 starts with an ID3 tag or an MPEG frame sync byte 0xFF. On failure the first 16
    // bytes are printed in hex.
    EXPECT_TRUE(mp3.startsWith("ID3") || (mp3.size() > 1 && quint8(mp3.at(0)) == 0xFF)) << mp3.left(16).toHex().data();

    // Every transfer is logged in full; the password must be in no line of it.
    setDebugMode(10);
    auto overNetwork = [&](const QString& location, quint16 port, const QString& user, const QString& password,
                           const QString& root) {
        tsw->Settings().DestinationType = sotftp;
        tsw->Settings().DestinationLocation = location;
        tsw->Settings().Portnumber = qint16(port);
        tsw->Settings().Username = user;
        tsw->setPassword(password);
        EXPECT_TRUE(tsw->PublishFiles()) << tsw->LastProblem().toStdString();
        // The server root is read directly from disk. Only entries under www/ are kept, with those
        // 4 characters cut off, so "www/zeze/zeze.xml" becomes the folder key "zeze/zeze.xml".
        Site got = snapshot(root);
        Site www;
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            if (it.key().startsWith(QLatin1String("www/")))
                www.insert(it.key().mid(4), it.value());
        EXPECT_EQ(www.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_TRUE(www.value(it.key()) == it.value()) << it.key().toStdString() << " differs";
        const QString log = debugLogText();
        EXPECT_TRUE(log.contains(QStringLiteral("Uploading Temp File to "))) << "nothing logged";
        // Each server's own password is checked against the full debug log text.
        EXPECT_FALSE(log.contains(password));
    };
    {
        SCOPED_TRACE("FTP");
        FtpTestServer ftp;
        ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
        overNetwork(ftp.Host() + QStringLiteral("/www"), ftp.Port(), ftp.User(), ftp.Password(), ftp.RootPath());
    }
    {
        SCOPED_TRACE("FTPS");
        // The temporary folder holds the self-signed certificate and lives until the end of this
        // block, so the certificate exists for the whole FTPS run.
        QTemporaryDir certs;
        FtpTestServer::Options tls;
        tls.tlsCertificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
        ASSERT_FALSE(tls.tlsCertificate.isEmpty());
        FtpTestServer ftps(tls);
        ASSERT_TRUE(ftps.Start()) << ftps.Error().toStdString();
        // The client is told to accept the server's self-signed certificate as its CA. The setting
        // stays in place for the SFTP run that follows.
        tsw->Settings().CACertificateFile = tls.tlsCertificate;
        overNetwork(QStringLiteral("ftps://") + ftps.Host() + QStringLiteral("/www"), ftps.Port(), ftps.User(),
                    ftps.Password(), ftps.RootPath());
    }
    {
        SCOPED_TRACE("SFTP");
        SftpTestServer::Options options;
        options.password = QStringLiteral("Sftp-only pass\u00e9word");
        SftpTestServer sftp(options);
        ASSERT_TRUE(sftp.Start()) << sftp.Error().toStdString();
        tsw->Settings().SSHKnownHostsFile = sftp.KnownHostsFile();
        // With no private key file set, SFTP has to log in with the password; the known-hosts file
        // comes from the test server.
        tsw->Settings().SSHPrivateKeyFile.clear();
        overNetwork(QStringLiteral("sftp://") + sftp.Host() + QStringLiteral("/www"), sftp.Port(), sftp.User(),
                    sftp.Password(), sftp.RootPath());
    }
    // Across all four publications no dialog or message may have been raised; the first message's
    // text is printed if one was.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
}

// Runs the test once per database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(TswTransfer);

} // namespace
