// The web publisher on stories and bulletins built in memory: golden pages, the
// feed, unsafe names, publishing to a folder and its events.
#include "publish/tsw_support.h"

#include "core/DateText.h"
#include "publish/cFilePublisher.h"
#include "publish/cRSSWriter.h"
#include "publish/cWinINET.h"
#include "publish/iZezeTSWCallback.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <functional>

using namespace zeze;
using namespace zeze::test;

namespace {

// What the publisher told its host, in order.
struct Recorder {
    // Each lambda captures this, so the Recorder must outlive every emission it could receive; the
    // destructor disconnects the stored connections so that later signals from the same cZezeTSW
    // reach nothing.
    explicit Recorder(cZezeTSW& tsw)
    {
        connections << QObject::connect(&tsw, &cZezeTSW::PublishBegin, [this] { log << QStringLiteral("begin"); });
        // Current and overall are joined with '|', so an empty overall leaves a trailing bar, as
        // in "status:Uploading zeze/a.htm|".
        connections << QObject::connect(&tsw, &cZezeTSW::PublishStatus,
                                        [this](const QString& current, const QString& overall) {
                                            log << QStringLiteral("status:") + current + QLatin1Char('|') + overall;
                                        });
        // Only the current value is kept and the overall is ignored. cancel is only ever set to
        // true, never cleared, so a test can switch cancelling on partway through a run.
        connections << QObject::connect(&tsw, &cZezeTSW::PublishProgress, [this](double c, double, bool& cancel) {
            progress << c;
            if (cancelAnswer)
                cancel = true;
        });
        connections << QObject::connect(&tsw, &cZezeTSW::PublishFinish, [this](bool ok) {
            log << (ok ? QStringLiteral("finish:true") : QStringLiteral("finish:false"));
        });
    }
    ~Recorder()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    // Begin, status and finish entries, in the order the signals arrived.
    QStringList log;
    // The current value of each PublishProgress, in order.
    QList<double> progress;
    // When true, the progress slot answers by setting the emitter's cancel flag.
    bool cancelAnswer = false;
    // Kept so the destructor can undo exactly these connections.
    QList<QMetaObject::Connection> connections;
};

} // namespace

// The "*" in the default story destination becomes reference 123. The returned name is relative to
// the preparation folder, so prepared() reads it. Comparing as std::string makes a mismatch print
// both pages.
TEST_F(TswTest, StoryPageMatchesTheGoldenFile)
{
    const QString name = tsw->GenerateIndividualStory(HarbourStory(home.filePath(QStringLiteral("files"))), false);
    EXPECT_EQ(name, QStringLiteral("zeze/story123.htm"));
    EXPECT_EQ(tsw->LastPublishedIndividualStory(), name);
    EXPECT_EQ(prepared(name).toStdString(),
              ReadBytes(TswDataPath(QStringLiteral("expected_story123.htm"))).toStdString());
    // Pictures were not asked for, audio is off: the page alone is prepared.
    EXPECT_EQ(tsw->FilePublisher().PreparedFiles(), QStringList{name});
    // Progress text goes to the scripted UI log. A clean run raises no message box.
    EXPECT_TRUE(ui.progressLog.join(QLatin1Char('\n')).contains(QStringLiteral("Published individual story.")));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Unlike GenerateIndividualStory, GenerateBulletin returns the full path under the preparation
// folder.
TEST_F(TswTest, BulletinIndexAndPrintPagesMatchTheGoldenFiles)
{
    const auto bulletin = MorningBulletin();
    const QString index = tsw->GenerateBulletin(bulletin);
    EXPECT_EQ(index, QDir(preparation).filePath(QStringLiteral("zeze/bulletin.htm")));
    EXPECT_EQ(tsw->LastPublishedBulletin(), index);
    EXPECT_EQ(ReadBytes(index).toStdString(),
              ReadBytes(TswDataPath(QStringLiteral("expected_bulletin.htm"))).toStdString());
    // A page per story at its running position; the advert has none. No feed
    // without the channel's title and description.
    EXPECT_EQ(filesBelow(preparation), (QStringList{"zeze/bulletin.htm", "zeze/bulletinstory1.htm",
                                                    "zeze/bulletinstory3.htm", "zeze/bulletinstory4.htm"}));
    // Story 202 is written at position 3 because the advert holds position 2, and its page carries
    // its own title.
    EXPECT_TRUE(QString::fromLatin1(prepared(QStringLiteral("zeze/bulletinstory3.htm")))
                    .contains(QStringLiteral("<title>Fire at the docks</title>")));

    // The print template is known by its name in any case.
    ASSERT_TRUE(QFile::rename(QDir(templates).filePath(QStringLiteral("printbulletin.htm")),
                              QDir(templates).filePath(QStringLiteral("PrintBulletin.HTM"))));
    // Renaming the template to mixed case checks that the lookup ignores case. The destination
    // comes back exactly as it was given, relative to the preparation folder.
    const QString print = tsw->GenerateBulletinPage(bulletin, nullptr, 0, QStringLiteral("PrintBulletin.HTM"),
                                                    QStringLiteral("zeze/print.htm"));
    EXPECT_EQ(print, QStringLiteral("zeze/print.htm"));
    EXPECT_EQ(prepared(print).toStdString(),
              ReadBytes(TswDataPath(QStringLiteral("expected_printbulletin.htm"))).toStdString());
    // The markers belong to the print template only.
    EXPECT_FALSE(QString::fromLatin1(ReadBytes(index)).contains(QStringLiteral("<h6>")));
}

// Feed test: the @Y@M@D destination expands with the frozen clock, 2018-02-14, giving
// zeze/news-20180214.xml.
TEST_F(TswTest, BulletinFeedLinksTheStoryPagesWithGmtDates)
{
    cRSSWriter* feed = tsw->RSSFeed();
    feed->setTitle(QStringLiteral("Zeze News"));
    feed->setDescription(QStringLiteral("Local news"));
    feed->setSiteURL(QStringLiteral("http://www.example.com/"));
    feed->setImageURL(QString());
    feed->setAuthorsNames(QStringLiteral("News Desk"));
    tsw->setRSSDestinationFilename(QStringLiteral("zeze/news-@Y@M@D.xml"));
    ASSERT_FALSE(tsw->GenerateBulletin(MorningBulletin()).isEmpty());
    // The channel the host set on the writer went into the settings.
    EXPECT_EQ(tsw->Settings().RSSTitle, QStringLiteral("Zeze News"));

    const QString xml = QString::fromLatin1(prepared(QStringLiteral("zeze/news-20180214.xml")));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</rdf:RDF>\r\n")));
    // SimpleStory stamps 08:15 local on 14 February. ToGmt converts it, and the feed writes the
    // result followed by "Z".
    const QString gmt =
        ToGmt(QDateTime(QDate(2018, 2, 14), QTime(8, 15))).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The search start moves to each item found, so the items must appear in the order 1, 3, 4.
    qsizetype at = 0;
    for (const char* page : {"bulletinstory1", "bulletinstory3", "bulletinstory4"}) {
        const QString url =
            QStringLiteral("http://www.example.com/zeze/") + QString::fromLatin1(page) + QStringLiteral(".htm");
        const qsizetype item = xml.indexOf(QStringLiteral("<item rdf:about=\"") + url + QStringLiteral("\">"), at);
        // The first item must lie past the channel header at offset 0. Each later item must start
        // after the previous one.
        ASSERT_GT(item, at) << page;
        at = item;
        // Only the text of this item, up to its closing tag, so dc:date and dc:creator found here
        // belong to this item.
        const QString rest = xml.mid(item, xml.indexOf(QStringLiteral("</item>"), item) - item);
        EXPECT_TRUE(rest.contains(QStringLiteral("<dc:date>") + gmt + QStringLiteral("Z</dc:date>"))) << page;
        EXPECT_TRUE(rest.contains(QStringLiteral("<dc:creator>News Desk</dc:creator>"))) << page;
        EXPECT_FALSE(rest.contains(QStringLiteral("<p>"))) << page; // plain text of the short web body
    }
}

// An ".XML" destination in capitals still counts as XML and gets a tag-free body. The check
// accepts the body's newline either kept or turned into a space.
TEST_F(TswTest, XmlDestinationsAndStripTagsGivePlainBodies)
{
    const auto story = HarbourStory(home.filePath(QStringLiteral("files")));
    const QString xml =
        tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"), QStringLiteral("feed/s*.XML"), 0, false, false);
    ASSERT_EQ(xml, QStringLiteral("feed/s123.XML"));
    const QString page = QString::fromLatin1(prepared(xml));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"body\">Traffic is moving again.</div>")) ||
                page.contains(QStringLiteral("<div class=\"body\">Traffic is\nmoving again.</div>")))
        << page.toStdString();
    // "?" takes the position argument, 7, giving p7.htm. With the first flag set, the page again
    // has no <p> markup around the body.
    const QString html =
        tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"), QStringLiteral("p?.htm"), 7, true, false);
    ASSERT_EQ(html, QStringLiteral("p7.htm"));
    EXPECT_FALSE(QString::fromLatin1(prepared(html)).contains(QStringLiteral("<p>Traffic")));
}

// A name that climbs out, is rooted, or carries a drive is refused. Each refusal raises one
// message: four names, four messages.
TEST_F(TswTest, NamesFromOutsideStayInTheirFolders)
{
    ui.clear();
    for (const char* name : {"../outside.htm", "sub/../../outside.htm", "/etc/hostname", "C:\\outside.htm"})
        EXPECT_TRUE(tsw->ReadTemplateFile(QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_EQ(ui.messages.size(), 4);
    // Even once the file above the template folder exists, it is not read.
    ASSERT_TRUE(WriteBytes(home.filePath(QStringLiteral("outside.htm")), "<p>secret</p>"));
    EXPECT_TRUE(tsw->ReadTemplateFile(QStringLiteral("../outside.htm")).isEmpty());

    tsw->setSilentMode(true);
    const auto story = SimpleStory(123, QStringLiteral("t"), QStringLiteral("b"));
    // Destinations that climb out are refused whichever separator they use.
    for (const char* destination : {"../escape*.htm", "zeze/../../escape*.htm", "..\\escape*.htm"})
        EXPECT_TRUE(tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"), QString::fromLatin1(destination), 0,
                                      false, false)
                        .isEmpty())
            << destination;
    // From the preparation folder, "../" lands in home, so home is where an escaped page would
    // appear.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("escape123.htm"))));
    // A rooted name is taken below the preparation folder.
    EXPECT_EQ(
        tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"), QStringLiteral("/abs/s*.htm"), 0, false, false),
        QStringLiteral("abs/s123.htm"));
    // A leading "/" is dropped rather than refused, and the page lands under the preparation
    // folder.
    EXPECT_TRUE(QFile::exists(QDir(preparation).filePath(QStringLiteral("abs/s123.htm"))));
}

// Three links: one to a file outside, one to a folder outside, and one to a template inside.
TEST_F(TswTest, TemplateLinksMayNotLeaveTheTemplateFolder)
{
    ASSERT_TRUE(WriteBytes(home.filePath(QStringLiteral("private/secret.htm")), "<p>secret</p>"));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("private/secret.htm")),
                            QDir(templates).filePath(QStringLiteral("linked.htm"))));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("private")), QDir(templates).filePath(QStringLiteral("dir"))));
    ASSERT_TRUE(QFile::link(QDir(templates).filePath(QStringLiteral("storytemplate.htm")),
                            QDir(templates).filePath(QStringLiteral("inside.htm"))));
    ui.clear();
    EXPECT_TRUE(tsw->ReadTemplateFile(QStringLiteral("linked.htm")).isEmpty());
    EXPECT_TRUE(tsw->ReadTemplateFile(QStringLiteral("dir/secret.htm")).isEmpty());
    // One message for each refused link, two in all. The link that stays inside raises none.
    EXPECT_EQ(ui.messages.size(), 2);
    for (const auto& m : ui.messages)
        EXPECT_TRUE(m.text.contains(QStringLiteral("The template must be a file in the template folder")))
            << m.text.toStdString();
    // A link that stays inside is a template like any other.
    EXPECT_EQ(tsw->ReadTemplateFile(QStringLiteral("inside.htm")),
              tsw->ReadTemplateFile(QStringLiteral("storytemplate.htm")));
    EXPECT_FALSE(tsw->ReadTemplateFile(QStringLiteral("inside.htm")).isEmpty());

    // Nothing of the file behind the link reaches a page.
    tsw->setSilentMode(true);
    // With the outside link as the story template, no story name comes back. The loop then checks
    // that no prepared file carries the linked text.
    tsw->setIndividualStoryTemplate(QStringLiteral("linked.htm"));
    EXPECT_TRUE(
        tsw->GenerateIndividualStory(SimpleStory(9, QStringLiteral("t"), QStringLiteral("b")), false).isEmpty());
    for (const QString& f : filesBelow(preparation))
        EXPECT_FALSE(prepared(f).contains("secret")) << f.toStdString();
}

// Publishing is all or nothing: if any expected page or feed is missing, nothing reaches the site
// folder.
TEST_F(TswTest, NothingIsPublishedWhenAFileItShouldHaveMadeIsMissing)
{
    const QString site = home.filePath(QStringLiteral("site"));
    tsw->Settings().DestinationType = sotfile;
    tsw->Settings().DestinationLocation = site;
    tsw->setSilentMode(true);
    // Sets the feed channel. A title and a description are both needed for zeze/zeze.xml to be
    // generated.
    auto channel = [this](const QString& title, const QString& description) {
        tsw->Settings().RSSTitle = title;
        tsw->Settings().RSSDescription = description;
        tsw->Settings().RSSSiteURL = QStringLiteral("http://www.example.com/");
    };
    struct Case {
        const char* name;
        std::function<void()> set;
        QStringList missing;
    };
    // The story cases list stories 201, 202 and 203 at their bulletin positions 1, 3 and 4, each
    // quoting the unexpanded destination pattern.
    const Case cases[] = {
        {"every story page refused as unsafe",
         [&] {
             channel(QStringLiteral("News"), QStringLiteral("Local"));
             tsw->setBulletinStoryDestination(QStringLiteral("../escape?.htm"));
         },
         {QStringLiteral("The page of story 201 at position 1 ('../escape?.htm')"),
          QStringLiteral("The page of story 202 at position 3 ('../escape?.htm')"),
          QStringLiteral("The page of story 203 at position 4 ('../escape?.htm')")}},
        {"the story template missing",
         [&] {
             channel(QStringLiteral("News"), QStringLiteral("Local"));
             tsw->setBulletinStoryTemplate(QStringLiteral("gone.htm"));
         },
         {QStringLiteral("The page of story 201 at position 1 ('zeze/bulletinstory?.htm')"),
          QStringLiteral("The page of story 202 at position 3 ('zeze/bulletinstory?.htm')"),
          QStringLiteral("The page of story 203 at position 4 ('zeze/bulletinstory?.htm')")}},
        {"the feed's channel without title and description",
         [&] { channel(QString(), QString()); },
         {QStringLiteral("The feed 'zeze/zeze.xml': TSW.RSSTitle, TSW.RSSDescription are empty")}},
        {"the feed's channel without a description",
         [&] { channel(QStringLiteral("News"), QString()); },
         {QStringLiteral("The feed 'zeze/zeze.xml': TSW.RSSDescription is empty")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear and the restored destination and template keep each case from inheriting the
        // previous case's setting.
        tsw->Clear();
        tsw->setBulletinStoryDestination(QStringLiteral("zeze/bulletinstory?.htm"));
        tsw->setBulletinStoryTemplate(QStringLiteral("storytemplate.htm"));
        c.set();
        // The index page is still made, so GenerateBulletin reports a name while pieces are
        // missing. Only PublishFiles refuses.
        ASSERT_FALSE(tsw->GenerateBulletin(MorningBulletin()).isEmpty()); // the index page was made
        EXPECT_EQ(tsw->MissingFiles(), c.missing);
        EXPECT_FALSE(tsw->PublishFiles());
        // The site folder must not exist at all, not merely be empty.
        EXPECT_FALSE(QFileInfo::exists(site)) << filesBelow(site).join(' ').toStdString();
        EXPECT_TRUE(tsw->LastProblem().startsWith(
            QStringLiteral("There was a problem publishing, because some files were not generated")))
            << tsw->LastProblem().toStdString();
        for (const QString& m : c.missing)
            EXPECT_TRUE(tsw->LastProblem().contains(m)) << tsw->LastProblem().toStdString();
    }

    // Generated whole, it publishes.
    tsw->Clear();
    // With every piece generated, the site gets the index page, three story pages and the feed.
    channel(QStringLiteral("News"), QStringLiteral("Local"));
    tsw->setBulletinStoryDestination(QStringLiteral("zeze/bulletinstory?.htm"));
    tsw->setBulletinStoryTemplate(QStringLiteral("storytemplate.htm"));
    ASSERT_FALSE(tsw->GenerateBulletin(MorningBulletin()).isEmpty());
    EXPECT_TRUE(tsw->MissingFiles().isEmpty());
    EXPECT_TRUE(tsw->PublishFiles()) << tsw->LastProblem().toStdString();
    EXPECT_EQ(filesBelow(site), (QStringList{"zeze/bulletin.htm", "zeze/bulletinstory1.htm", "zeze/bulletinstory3.htm",
                                             "zeze/bulletinstory4.htm", "zeze/zeze.xml"}));
    EXPECT_TRUE(tsw->LastProblem().isEmpty());
}

// A null story, an empty or missing template name, or an empty destination each give an empty
// name. An empty template file reads as empty.
TEST_F(TswTest, MissingPiecesGiveNoPage)
{
    const auto story = SimpleStory(5, QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_TRUE(
        tsw->ProcessStory(nullptr, QStringLiteral("storytemplate.htm"), QStringLiteral("a.htm"), 0, false, false)
            .isEmpty());
    EXPECT_TRUE(tsw->ProcessStory(story, QString(), QStringLiteral("a.htm"), 0, false, false).isEmpty());
    EXPECT_TRUE(
        tsw->ProcessStory(story, QStringLiteral("missing.htm"), QStringLiteral("a.htm"), 0, false, false).isEmpty());
    EXPECT_TRUE(tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"), QString(), 0, false, false).isEmpty());
    ASSERT_TRUE(WriteBytes(QDir(templates).filePath(QStringLiteral("empty.htm")), QByteArray()));
    EXPECT_TRUE(tsw->ReadTemplateFile(QStringLiteral("empty.htm")).isEmpty());
    tsw->setIndividualStoryDestination(QString());
    EXPECT_TRUE(tsw->GenerateIndividualStory(story, true).isEmpty());
    EXPECT_TRUE(tsw->GenerateBulletin(nullptr).isEmpty());
    tsw->setBulletinListTemplate(QString());
    EXPECT_TRUE(tsw->GenerateBulletin(MorningBulletin()).isEmpty());
    // Neither failed GenerateBulletin leaves a bulletin.htm behind.
    EXPECT_EQ(filesBelow(preparation).filter(QStringLiteral("bulletin.htm")), QStringList());
}

TEST_F(TswTest, PublishesABulletinWithPicturesToAFolder)
{
    const QString files = home.filePath(QStringLiteral("files"));
    const QString site = home.filePath(QStringLiteral("site"));
    auto bulletin = MorningBulletin();
    // The attachment goes on the story at bulletin position 1, whose page is bulletinstory1.htm.
    auto first = std::dynamic_pointer_cast<cZezeStory>(bulletin->ZezeItem(1));
    first->setAttachmentPath(files);
    first->AddAttachment(QStringLiteral("pier.jpg"));
    // Image bytes are written where the story expects attachment 1, so the publisher has a real
    // file to copy.
    ASSERT_TRUE(WriteBytes(first->AttachedImageFullFileName(1), "JPEGDATA"));
    tsw->Settings().DestinationType = sotfile;
    tsw->Settings().DestinationLocation = site;
    // An empty feed destination means no feed is generated and none is counted as missing.
    tsw->setRSSDestinationFilename(QString()); // no feed asked for

    Recorder events(*tsw);
    ASSERT_FALSE(tsw->GenerateBulletin(bulletin).isEmpty());
    EXPECT_TRUE(tsw->PublishFiles());
    // The image is published as its story page's name plus a three-digit attachment number:
    // bulletinstory1-001.jpg.
    EXPECT_EQ(filesBelow(site),
              (QStringList{"zeze/bulletin.htm", "zeze/bulletinstory1-001.jpg", "zeze/bulletinstory1.htm",
                           "zeze/bulletinstory3.htm", "zeze/bulletinstory4.htm"}));
    EXPECT_EQ(ReadBytes(QDir(site).filePath(QStringLiteral("zeze/bulletinstory1-001.jpg"))), QByteArray("JPEGDATA"));
    EXPECT_EQ(ReadBytes(QDir(site).filePath(QStringLiteral("zeze/bulletin.htm"))),
              ReadBytes(QDir(preparation).filePath(QStringLiteral("zeze/bulletin.htm"))));
    ASSERT_FALSE(events.log.isEmpty());
    EXPECT_EQ(events.log.first(), QStringLiteral("begin"));
    EXPECT_EQ(events.log.last(), QStringLiteral("finish:true"));
    // Exactly one status has "Finished" as its overall text.
    EXPECT_TRUE(events.log.filter(QStringLiteral("|Finished")).size() == 1);
    EXPECT_FALSE(events.progress.isEmpty());

    // Clear also empties the file publisher's list of prepared files.
    tsw->Clear();
    EXPECT_EQ(tsw->FilePublisher().PreparedFilesCount(), 0);
}

// Progress(percent, name, cancel) becomes a PublishProgress on every call, with the percent as
// current. PublishStatus is raised only when the name changes.
TEST_F(TswTest, UploadCallbackBecomesStatusAndProgress)
{
    Recorder events(*tsw);
    bool cancel = false;
    tsw->Callback()->Progress(40, QStringLiteral("zeze/a.htm"), cancel);
    tsw->Callback()->Progress(80, QStringLiteral("zeze/a.htm"), cancel);
    EXPECT_FALSE(cancel);
    events.cancelAnswer = true;
    // The slot's cancel answer comes back through the callback's reference argument.
    tsw->Callback()->Progress(90, QStringLiteral("zeze/b.htm"), cancel);
    EXPECT_TRUE(cancel);
    // The status is raised only when it changes.
    EXPECT_EQ(events.log, (QStringList{"status:Uploading zeze/a.htm|", "status:Uploading zeze/b.htm|"}));
    EXPECT_EQ(events.progress, (QList<double>{40, 80, 90}));
}

TEST_F(TswTest, TheStationsOwnCaComesFromTheSettings)
{
    // The FTP test server is a python3-pyftpdlib process, and the test fails outright when it is
    // unavailable.
    ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
    QTemporaryDir certs;
    FtpTestServer::Options options;
    options.tlsCertificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
    ASSERT_FALSE(options.tlsCertificate.isEmpty()) << "openssl could not make a test certificate";
    FtpTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    TSWSettings& s = tsw->Settings();
    s.DestinationType = sotftp;
    s.DestinationLocation = QStringLiteral("ftps://") + server.Host() + QStringLiteral("/www");
    s.Portnumber = static_cast<qint16>(server.Port());
    s.Username = server.User();
    s.Password = server.Password();
    tsw->setSilentMode(true);
    // Bounds each network wait, so the refused handshake fails within seconds.
    tsw->FilePublisher().Internet().setTimeoutSeconds(10);
    const QString page = tsw->GenerateIndividualStory(SimpleStory(7, QStringLiteral("t"), QStringLiteral("b")), false);
    ASSERT_FALSE(page.isEmpty());

    // Not trusted by the system: refused, with the reason rather than the last good reply.
    EXPECT_FALSE(tsw->PublishFiles());
    EXPECT_TRUE(tsw->LastProblem().contains(QStringLiteral("certificate"))) << tsw->LastProblem().toStdString();
    // The refusal must carry the certificate reason, not a later FTP reply such as 234.
    EXPECT_FALSE(tsw->LastProblem().contains(QStringLiteral("234 "))) << tsw->LastProblem().toStdString();
    // Nothing was stored on the server by the refused attempt.
    EXPECT_TRUE(filesBelow(server.RootPath()).isEmpty());

    // Naming the server's own certificate as CA in the settings is enough for the same upload to
    // succeed.
    s.CACertificateFile = options.tlsCertificate;
    EXPECT_TRUE(tsw->PublishFiles()) << tsw->LastProblem().toStdString();
    // The upload lands below the "/www" folder given in the destination and matches the prepared
    // page byte for byte.
    EXPECT_EQ(ReadBytes(server.RootPath() + QStringLiteral("/www/") + page), prepared(page));
}
