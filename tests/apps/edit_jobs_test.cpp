// zeze-edit's long work as a journalist meets it, in the real program under Xvfb
// on both backends: publishing to an FTP server whose password is not stored
// (asked for, then stored sealed on request), a publish cancelled over a slow
// line, and a send cancelled from the progress window while the cart is being
// converted.
#include "EditAppFixture.h"

#include "db/SettingsTable.h"
#include "support/FtpTestServer.h"
#include "support/TestFiles.h"

#include <QProcess>

namespace zeze::test::tool {
namespace {

class EditJobs : public EditApp {
protected:
    // Publishing goes to the FTP server's "site" folder, logging in as its user with no stored password.
    void publishTo(const FtpTestServer& ftp)
    {
        const QList<QStringList> settings = {
            {QStringLiteral("TSW.DestinationType"), QStringLiteral("1")}, // FTP
            {QStringLiteral("TSW.DestinationLocation"), QStringLiteral("ftp://127.0.0.1/site")},
            {QStringLiteral("TSW.UserName"), ftp.User()},
        };
        for (const QStringList& kv : settings)
            ASSERT_EQ(tool(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + kv).exitCode, 0);
        // The port as the settings dialog stores it: a 16-bit signed number, so a port above 32767 is
        // negative (zezetool's "settings set" takes 0 to 32767 only).
        const QString port = QString::number(qint16(ftp.Port()));
        if (backend() == Backend::SQLite) {
            QProcess py;
            py.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3,sys\n"
                                     "c=sqlite3.connect(sys.argv[1])\n"
                                     "c.execute(\"DELETE FROM Settings WHERE Item='TSW.PortNumber'\")\n"
                                     "c.execute(\"INSERT INTO Settings (Item,Value) VALUES ('TSW.PortNumber',?)\","
                                     "(sys.argv[2],))\n"
                                     "c.commit()\n"),
                      QDir(m_db.at(1)).filePath(QStringLiteral("News.zezedb")), port});
            ASSERT_TRUE(py.waitForFinished(30000) && py.exitCode() == 0) << py.readAllStandardError().toStdString();
        } else {
            ASSERT_TRUE(
                zeze::WriteSettingToTableADO(&Db(), QStringLiteral("TSW.PortNumber"), port, QStringLiteral("21")));
        }
    }
};

TEST_P(EditJobs, PublishingAsksForTheServerPasswordAndStoresItOnlyWhenTold)
{
    if (!FtpTestServer::Available())
        GTEST_SKIP() << "no FTP server (python3-pyftpdlib)";
    FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QString title = QStringLiteral("Ferry crossings resume");
    const qint32 story = addStory({QStringLiteral("--title"), title, QStringLiteral("--web-title"), title,
                                   QStringLiteral("--body"), QStringLiteral("Crossings resume at noon.")});
    ASSERT_GT(story, 0);
    ASSERT_NO_FATAL_FAILURE(publishTo(ftp));
    ASSERT_EQ(tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("TSW.Password")}).out.trimmed(),
              QStringLiteral("(not set)"));

    // Asked each time until stored: the first answer is used and forgotten, the second stored;
    // the third publish asks nothing.
    const QString pw = ftp.Password();
    auto p = start((openStoryLines() + QStringLiteral("menu File/Publish Story\n"
                                                      "wait txtInput\n"
                                                      "type txtInput %2\n"
                                                      "show txtInput\n"
                                                      "click cmdOK\n"
                                                      "box No\n"
                                                      "waitstatus published\n"
                                                      "menu File/Publish Story\n"
                                                      "wait txtInput\n"
                                                      "type txtInput %2\n"
                                                      "click cmdOK\n"
                                                      "box Yes\n"
                                                      "waitstatus stored\n"
                                                      "menu File/Publish Story\n"
                                                      "waitstatus published\n"
                                                      "quit\n"))
                       .arg(title, pw));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // Typed without echo, and nowhere in what the program wrote.
    const QStringList shown = out.split(QLatin1Char('\n')).filter(QStringLiteral("SHOW txtInput: "));
    ASSERT_EQ(shown.size(), 1) << out.toStdString();
    EXPECT_EQ(shown.first().mid(QStringLiteral("SHOW txtInput: ").size()).size(), pw.size());
    EXPECT_FALSE(out.contains(pw)) << out.toStdString();
    // The offer to store came twice (declined, then taken); nothing else was asked.
    const QStringList boxes = out.split(QLatin1Char('\n')).filter(QStringLiteral("BOX: "));
    ASSERT_EQ(boxes.size(), 2) << out.toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Store the password for %1@ftp://127.0.0.1/site").arg(ftp.User())))
        << boxes[0].toStdString();
    // Three logins, each with the password.
    EXPECT_EQ(ftp.Commands().filter(QRegularExpression(QStringLiteral("^USER "))).size(), 3)
        << ftp.Commands().join(QLatin1Char(' ')).toStdString();

    // The page arrived, as a browser reads it.
    const QString page = QDir(ftp.RootPath()).filePath(QStringLiteral("site/zeze/story%1.htm").arg(story));
    ASSERT_TRUE(QFileInfo::exists(page)) << zeze::test::filesBelow(ftp.RootPath()).join(QLatin1Char(' ')).toStdString();
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray html = f.readAll();
    EXPECT_TRUE(html.contains(title.toUtf8())) << html.toStdString();

    // Stored sealed, as zezetool stores it: another workstation's zezetool publishes with it, asking nothing.
    EXPECT_EQ(tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("TSW.Password")}).out.trimmed(),
              QStringLiteral("(set)"));
    if (backend() == Backend::SQLite) {
        QFile db(QDir(m_db.at(1)).filePath(QStringLiteral("News.zezedb")));
        ASSERT_TRUE(db.open(QIODevice::ReadOnly));
        EXPECT_FALSE(db.readAll().contains(pw.toUtf8()));
    }
    QFile::remove(page);
    const ToolRun again = tool({QStringLiteral("publish"), QStringLiteral("story"), QString::number(story)});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(page));
}

// A ten-minute cart keeps the converter busy for seconds: the cancel, clicked once the
// progress says it is converting, lands in the middle of it.
TEST_P(EditJobs, SendCancelledWhileConvertingLeavesNothingBehind)
{
    const QString wav = QDir(m_env.home()).filePath(QStringLiteral("long.wav"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=600"),
                  QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), wav});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0)
        << ffmpeg.readAllStandardError().toStdString();
    const QString cart = QStringLiteral("9060"), title = QStringLiteral("Long tone");
    ToolRun r = tool({QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"), cart,
                      QStringLiteral("--title"), title});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile::remove(wav);
    bool listed = false;
    for (const QJsonValue& v : json({QStringLiteral("audio"), QStringLiteral("list"), QStringLiteral("--search"),
                                     QStringLiteral("CART:") + cart})
                                   .array())
        listed = listed || v.toObject().value(QStringLiteral("Title")).toString() == title;
    if (!listed) {
        r = tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), cart,
                  QStringLiteral("--title"), title, QStringLiteral("--category"), QStringLiteral("100")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const QString exports = QDir(m_env.home()).filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // An earlier export of the same name: a cancelled one must not cost it.
    const QString earlier = QDir(exports).filePath(cart + QStringLiteral(" ") + title + QStringLiteral(".mp3"));
    ASSERT_TRUE(zeze::test::writeFile(earlier, QByteArray("earlier export")));
    ASSERT_EQ(
        tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Desk MP3"), QStringLiteral("--folder"),
              exports, QStringLiteral("--format"), QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"),
              QStringLiteral("--prefix"), QString(), QStringLiteral("--name-format"),
              QStringLiteral("<CARTNUMBER> <TITLE>"), QStringLiteral("--suffix"), QString()})
            .exitCode,
        0);

    auto p = start(QStringLiteral("wait grdItems\n"
                                  "select treeCategories Audio Categories\n"
                                  "rowmenu grdItems %1\n"
                                  "menu Send To/Desk MP3\n"
                                  "waittext lblCurrentTask Converting\n"
                                  "show progOverallProcess\n"
                                  "click cmdCancel\n"
                                  "waitstatus cancelled\n"
                                  "quit\n")
                       .arg(title));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("STATUS: Sending '%1' was cancelled.").arg(title))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
    // Clicked while converting, well before the end.
    const QStringList progress = out.split(QLatin1Char('\n')).filter(QStringLiteral("SHOW progOverallProcess: "));
    ASSERT_EQ(progress.size(), 1) << out.toStdString();
    EXPECT_LT(progress.first().section(QLatin1Char(' '), 2).toInt(), 90) << out.toStdString();
    // Nothing half-written at the send-to location (hidden working files included); the earlier export stands.
    EXPECT_EQ(QDir(exports).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(earlier).fileName()});
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier export"));
}

// A slow line keeps the story page uploading for seconds: the cancel, clicked once the
// progress names the page, lands while it is sent or while the line drains it.
TEST_P(EditJobs, PublishCancelledWhileUploadingLeavesTheLivePageWhole)
{
    if (!FtpTestServer::Available())
        GTEST_SKIP() << "no FTP server (python3-pyftpdlib)";
    FtpTestServer::Options options;
    options.uploadBytesPerSecond = 4096;
    FtpTestServer ftp(options);
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QString title = QStringLiteral("Budget debate runs late");
    // About 100 KB of page (one argument holds at most 128 KB): some 25 seconds at this rate.
    QString body;
    for (int i = 0; body.size() < 100 * 1024; ++i)
        body += QStringLiteral("Paragraph %1 of the debate, word for word. ").arg(i);
    const qint32 story = addStory(
        {QStringLiteral("--title"), title, QStringLiteral("--web-title"), title, QStringLiteral("--web-body"), body});
    ASSERT_GT(story, 0);
    ASSERT_NO_FATAL_FAILURE(publishTo(ftp));
    // The page as it was published before: a cancelled publish must not cost it.
    const QDir site(QDir(ftp.RootPath()).filePath(QStringLiteral("site/zeze")));
    ASSERT_TRUE(QDir().mkpath(site.path()));
    const QString page = site.filePath(QStringLiteral("story%1.htm").arg(story));
    ASSERT_TRUE(zeze::test::writeFile(page, QByteArray("<html>the earlier page</html>")));
    const QStringList before = zeze::test::filesBelow(ftp.RootPath());

    auto p = start((openStoryLines() + QStringLiteral("menu File/Publish Story\n"
                                                      "wait txtInput\n"
                                                      "type txtInput %2\n"
                                                      "click cmdOK\n"
                                                      "waittext lblCurrentTask story%3.htm\n"
                                                      "click cmdCancel\n"
                                                      "waitstatus cancelled\n"
                                                      "quit\n"))
                       .arg(title, ftp.Password())
                       .arg(story));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("STATUS: The story was not published: publishing was cancelled.")))
        << out.toStdString();
    // Cancelled is no failure: no message box, and no offer to store the password.
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
    // The upload was under way when it stopped, and nothing was renamed onto the live page.
    const QStringList commands = ftp.Commands();
    EXPECT_FALSE(commands.filter(QRegularExpression(QStringLiteral("^STOR "))).isEmpty())
        << commands.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(commands.contains(QStringLiteral("RNTO site/zeze/story%1.htm").arg(story)))
        << commands.join(QLatin1Char(' ')).toStdString();
    // The site as it was: the earlier page whole, no part-uploaded file beside it.
    EXPECT_EQ(zeze::test::filesBelow(ftp.RootPath()), before) << commands.join(QLatin1Char(' ')).toStdString();
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<html>the earlier page</html>"));
}

} // namespace

ZEZE_INSTANTIATE_BACKEND_TEST(EditJobs);

} // namespace zeze::test::tool
