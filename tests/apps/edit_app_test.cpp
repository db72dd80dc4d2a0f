// zeze-edit run as a journalist runs it: the real program on a real X server
// (Xvfb, started here), driven from inside by its ZEZE_EDIT_SCRIPT hook with
// real key and mouse events, on both backends. What it stores is read back
// with zezetool.
#include "EditAppFixture.h"

#include "model/ZezeTypes.h"
#include "support/SmtpTestServer.h"
#include "support/TestFiles.h"

#include <QTextStream>
#include <algorithm>

#include <csignal>

namespace zeze::test::tool {
namespace {

// Typed as a journalist would, with the characters that break careless quoting.
const QString kTitle = QStringLiteral("Council's \"yes\" to bus lane <b>& more");
// The body's two paragraphs and the out cue carry quotes, a semicolon, & and tag-like text, all of
// which must be stored as typed.
const QString kPara1 = QStringLiteral("The council voted 7-2 for the new bus lane.");
const QString kPara2 = QStringLiteral("Work starts in May; 'quotes' & <tags> stay as typed.");
const QString kOutCue = QStringLiteral("...for Zeze News.");

TEST_P(EditApp, CreatesAStoryWithCartsAndADestination)
{
    // The hook reads one command per line; the doubled backslash puts a literal \n into the typed
    // text, which the stored body shows as two paragraphs and which confirms each cart number.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "click cmdNewStory\n"
                                  "wait edtTitle\n"
                                  "type edtTitle %1\n"
                                  "type txtBody %2\\n%3\n"
                                  "type edtOutCue %4\n"
                                  "type edtCart 9001\\n\n"
                                  "type edtCart 9002\\n\n"
                                  "check lstDestinations %5\n"
                                  "click cmdSaveStory\n"
                                  "waitlist %1\n"
                                  "echo SAVED\n"
                                  "quit\n")
                       .arg(kTitle, kPara1, kPara2, kOutCue, m_destination));
    QString out;
    // finish's result must be 0, and out receives everything the program printed, which each
    // failure message shows.
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SAVED"))) << out.toStdString();
    // No question was needed: the story was complete.
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();

    // The stored story is looked up by its title through zezetool and comes back as its JSON
    // object.
    const QJsonObject s = storyTitled(kTitle);
    ASSERT_FALSE(s.isEmpty()) << "the story is not in the database";
    EXPECT_EQ(s.value(QStringLiteral("Title")).toString(), kTitle);
    // Each paragraph is stored HTML-escaped in its own p element, so & and <tags> come back as
    // entities, not markup.
    EXPECT_EQ(s.value(QStringLiteral("Body")).toString(), QStringLiteral("<p>") + kPara1.toHtmlEscaped() +
                                                              QStringLiteral("</p><p>") + kPara2.toHtmlEscaped() +
                                                              QStringLiteral("</p>"));
    EXPECT_EQ(s.value(QStringLiteral("OutCue")).toString(), kOutCue);
    EXPECT_EQ(s.value(QStringLiteral("Author")).toString(), QStringLiteral("journalist"));
    // Both carts are stored, in the order they were typed.
    EXPECT_EQ(s.value(QStringLiteral("HDItems")).toArray(),
              QJsonArray({QStringLiteral("9001"), QStringLiteral("9002")}));
    QList<int> stored;
    for (const QJsonValue& d : s.value(QStringLiteral("Destinations")).toArray())
        stored << d.toObject().value(QStringLiteral("DestinationItemNumber")).toInt();
    // The stored destinations must be m_defaults plus the one ticked; both lists are sorted so
    // that order does not matter.
    QList<int> expected = m_defaults;
    expected << m_destinationNumber;
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    // An empty CorruptedReason means the stored story passed whatever check fills that field.
    EXPECT_EQ(s.value(QStringLiteral("CorruptedReason")).toString(), QString());
    // A clean save leaves no draft file behind.
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_P(EditApp, DraftOfAKilledProcessIsRestoredExactly)
{
    const QString title = QStringLiteral("Unsaved \"draft\" & <title>");
    const QString body = QStringLiteral("Every word typed before the crash: it's still here & <safe>.");
    // DRAFT is echoed only after the waitdraft line, and the kill below waits for that DRAFT line.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "click cmdNewStory\n"
                                  "wait edtTitle\n"
                                  "type edtTitle %1\n"
                                  "type txtBody %2\n"
                                  "waitdraft it's still here\n"
                                  "echo DRAFT\n")
                       .arg(title, body));
    QString out;
    ASSERT_TRUE(waitForLine(*p, QStringLiteral("DRAFT"), &out)) << out.toStdString();
    // A few seconds after the change; the body's last word must be in it.
    p->kill(); // SIGKILL: no chance to clean up
    p->waitForFinished(10000);
    // A crash exit confirms the kill, and exactly one draft must be left for the next start.
    ASSERT_EQ(p->exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(draftFiles().size(), 1);

    // Restart: the draft is offered, restored word for word, then saved.
    auto again = start(QStringLiteral("box Yes\n"
                                      "wait edtTitle\n"
                                      "expect edtTitle %1\n"
                                      "expect txtBody %2\n"
                                      "click cmdSaveStory\n"
                                      "waitlist %1\n"
                                      "quit\n")
                           .arg(title, body));
    // The script opens with box Yes, which answers the restore question before the window is used;
    // the expect lines compare the restored fields with what was typed.
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: Zeze Edit did not close properly. The story '") + title))
        << out.toStdString();
    const QJsonObject s = storyTitled(title);
    ASSERT_FALSE(s.isEmpty());
    // The restored body is saved like a typed one: escaped, in a single paragraph.
    EXPECT_EQ(s.value(QStringLiteral("Body")).toString(),
              QStringLiteral("<p>") + body.toHtmlEscaped() + QStringLiteral("</p>"));
    // Saving the restored story removes its draft.
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();

    // Closing with unsaved changes asks; No drops them and their draft.
    auto third = start(QStringLiteral("wait cmdNewStory\n"
                                      "click cmdNewStory\n"
                                      "wait edtTitle\n"
                                      "type edtTitle Not wanted\n"
                                      "waitdraft Not wanted\n"
                                      "quit\n"
                                      "box No\n"));
    // Here quit comes before box No, because quitting is what raises the unsaved-changes question.
    ASSERT_EQ(finish(*third, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: The story 'Not wanted' has changes that are not saved.")))
        << out.toStdString();
    // Answering No stores nothing and removes the draft.
    EXPECT_TRUE(storyTitled(QStringLiteral("Not wanted")).isEmpty());
    EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_P(EditApp, OffersSettingsChangedOnAnotherWorkstation)
{
    // The settings change is made only after READY appears, so it lands while the window is open;
    // box Yes then accepts the reload the program offers.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "sleep 1500\n"
                                  "echo READY\n"
                                  "box Yes\n"
                                  "echo RELOADED\n"
                                  "quit\n"));
    QString out;
    ASSERT_TRUE(waitForLine(*p, QStringLiteral("READY"), &out)) << out.toStdString();
    // Another workstation changes the highlight words.
    const ToolRun r = tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Stories.HighlightWords"),
                            QStringLiteral("council|bus")});
    // The change is made by a separate zezetool process, so for the open program it comes from
    // elsewhere.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("BOX: The news database settings were changed on another workstation.")))
        << out.toStdString();
    // RELOADED is echoed only after the box was answered, so the program went on running after the
    // reload.
    EXPECT_TRUE(out.contains(QStringLiteral("RELOADED"))) << out.toStdString();
}

// The page texts as a browser shows them (entities decoded), by file name.
const char* kPageText = R"(
import html.parser, json, os, sys
class T(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.parts = []
    def handle_data(self, d): self.parts.append(d)
out = {}
for root, dirs, files in os.walk(sys.argv[1]):
    for f in files:
        if f.endswith('.htm'):
            t = T(); t.feed(open(os.path.join(root, f), encoding='utf-8').read()); out[f] = ' '.join(t.parts)
print(json.dumps(out))
)";

// Parses the raw message with Python's default email policy, which decodes headers and body, and
// prints the subject and text content as JSON.
const char* kParseMail = R"(
import email, email.policy, json, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(json.dumps({'subject': str(msg['Subject']), 'body': msg.get_content()}))
)";

// Runs a Python program given one argument, which becomes its sys.argv[1], and returns the object
// it prints; a failed run or output that is not JSON gives an empty object, which the callers'
// checks then catch.
QJsonObject python(const char* program, const QString& argument)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(program), argument});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A bulletin built by dropping a saved story and a cart into the bulletin dock,
// saved under a title typed in, published to a folder with the notice e-mail;
// then, in a new run with the mail server gone, reopened, published again (the
// notice reported, the publish done), viewed as its page, an audio item sent to
// a send-to location and the bulletin locked.
TEST_P(EditApp, BuildsPublishesAndSendsABulletin)
{
    // A non-empty Missing() text fails the test at once and is printed.
    ASSERT_TRUE(SmtpTestServer::Missing().isEmpty()) << SmtpTestServer::Missing().toStdString();
    // The web title is HTML by design (its markup is cleaned, not escaped): plain text that needs escaping.
    const QString storyTitle = QStringLiteral("Storm: river < 2 m & \"A1\" 'ring' road");
    // Besides characters that need escaping, the bulletin title has a non-ASCII é, which the page
    // and the mail subject must bring back intact.
    const QString bulletinTitle = QStringLiteral("Noon <News> & \"Flood\" caf\u00e9");
    const QString sendTo = QStringLiteral("Desk MP3");
    const qint32 story = addStory({QStringLiteral("--title"), storyTitle, QStringLiteral("--web-title"), storyTitle,
                                   QStringLiteral("--body"), QStringLiteral("Drivers are told to keep away.")});
    ASSERT_GT(story, 0);
    // The audio item of cart 9002 (the demo has one; a server newsroom gets one here).
    qint32 audio = 0;
    QString audioTitle;
    // Looks for an existing audio item that has cart 9002; if several match, the last one listed
    // is kept.
    for (const QJsonValue& v : json({QStringLiteral("audio"), QStringLiteral("list")}).array())
        if (v.toObject().value(QStringLiteral("Carts")).toArray().contains(QStringLiteral("9002"))) {
            audio = v.toObject().value(QStringLiteral("Reference")).toInt();
            audioTitle = v.toObject().value(QStringLiteral("Title")).toString();
        }
    // None was found: one is added, and its reference is read from the tool's trimmed output.
    if (audio == 0) {
        audioTitle = QStringLiteral("Tone 9002");
        const ToolRun r =
            tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), QStringLiteral("9002"),
                  QStringLiteral("--title"), audioTitle, QStringLiteral("--category"), QStringLiteral("100")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        audio = r.out.trimmed().toInt();
    }
    ASSERT_GT(audio, 0);

    // A slow mail server: the notice is still on its way when the window is closed.
    SmtpTestServer::Options slow;
    // Data is accepted only after a two-second delay, so the notice is still being sent when quit
    // arrives.
    slow.dataDelaySeconds = 2;
    SmtpTestServer smtp(slow);
    ASSERT_TRUE(smtp.Start()) << smtp.Error().toStdString();
    const QString site = QDir(m_env.home()).filePath(QStringLiteral("site"));
    const QString exports = QDir(m_env.home()).filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(site) && QDir().mkpath(exports));
    // The TSW settings point publishing at the site folder, and the Email settings send the notice
    // through the test server.
    const QList<QStringList> settings = {
        {QStringLiteral("TSW.DestinationType"), QStringLiteral("2")}, // a folder
        {QStringLiteral("TSW.DestinationLocation"), site},
        {QStringLiteral("Email.Enabled"), QStringLiteral("on")},
        {QStringLiteral("Email.Server"), smtp.Address()},
        {QStringLiteral("TSW.PublishNotifyEmailAddress"), QStringLiteral("editor@radio.example")},
        {QStringLiteral("TSW.RSSTitle"), QStringLiteral("Test FM News")},
        {QStringLiteral("TSW.RSSDescription"), QStringLiteral("Test FM News")},
    };
    for (const QStringList& kv : settings)
        ASSERT_EQ(tool(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + kv).exitCode, 0);
    // A send-to location that writes into exports; with an empty prefix and suffix and the name
    // format "<CARTNUMBER> <TITLE>", the file for cart 9002 is named "9002 " plus the title, as
    // the export check below expects.
    ASSERT_EQ(tool({QStringLiteral("sendto"), QStringLiteral("add"), sendTo, QStringLiteral("--folder"), exports,
                    QStringLiteral("--format"), QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"),
                    QStringLiteral("--prefix"), QString(), QStringLiteral("--name-format"),
                    QStringLiteral("<CARTNUMBER> <TITLE>"), QStringLiteral("--suffix"), QString()})
                  .exitCode,
              0);

    // Drops the story and then the cart into the bulletin list, saves it under the typed title
    // (Ctrl+A first selects any text already in the box, so typing replaces it) and publishes;
    // quit waits for the published status.
    auto p = start(QStringLiteral("wait grdItems\n"
                                  "waitlist %1\n"
                                  "drop grdItems %1 lvwItems\n"
                                  "drop lvwCarts 9002 lvwItems\n"
                                  "click saveas\n"
                                  "wait txtInput\n"
                                  "key txtInput Ctrl+A\n"
                                  "type txtInput %2\n"
                                  "click cmdOK\n"
                                  "menu Bulletin/Publish Bulletin\n"
                                  "waitstatus published\n"
                                  "quit\n")
                       .arg(storyTitle, bulletinTitle));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();

    // Stored as dropped: the story, then the cart's audio item.
    qint32 bulletin = 0;
    // The bulletin is found by its title; if several match, the last one listed wins.
    for (const QJsonValue& v : json({QStringLiteral("bulletin"), QStringLiteral("list")}).array())
        if (v.toObject().value(QStringLiteral("Title")).toString() == bulletinTitle)
            bulletin = v.toObject().value(QStringLiteral("Reference")).toInt();
    ASSERT_GT(bulletin, 0) << "the bulletin was not saved under its title";
    const QJsonArray items = json({QStringLiteral("bulletin"), QStringLiteral("show"), QString::number(bulletin)})
                                 .object()
                                 .value(QStringLiteral("Items"))
                                 .toArray();
    // Items keep the drop order: the story at index 0, the audio item at index 1.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("ItemType")).toInt(), int(zeze::nitStory));
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("Reference")).toInt(), story);
    EXPECT_EQ(items[1].toObject().value(QStringLiteral("ItemType")).toInt(), int(zeze::nitAudio));
    EXPECT_EQ(items[1].toObject().value(QStringLiteral("Reference")).toInt(), audio);

    // The published pages, read as a browser reads them: the titles as typed, no markup of theirs.
    const QJsonObject pages = python(kPageText, site);
    ASSERT_TRUE(pages.contains(QStringLiteral("bulletin.htm"))) << QJsonDocument(pages).toJson().toStdString();
    EXPECT_TRUE(pages.value(QStringLiteral("bulletin.htm")).toString().contains(storyTitle));
    // Apart from bulletin.htm, at least one other page must show the story title.
    bool storyPage = false;
    for (auto it = pages.begin(); it != pages.end(); ++it)
        storyPage =
            storyPage || (it.key() != QLatin1String("bulletin.htm") && it.value().toString().contains(storyTitle));
    EXPECT_TRUE(storyPage) << QJsonDocument(pages).toJson().toStdString();
    // No file's raw bytes may hold "< 2 m" or "<News>" unescaped, because a browser would read
    // them as markup.
    for (const QString& file : zeze::test::filesBelow(site)) {
        QFile f(QDir(site).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("< 2 m")) << file.toStdString();
        EXPECT_FALSE(bytes.contains("<News>")) << file.toStdString();
    }

    // Exactly one notice, with the title and the bulletin's story: closing waited for it.
    const QList<QByteArray> messages = smtp.Messages();
    ASSERT_EQ(messages.size(), 1);
    // The message is written to a file so that kParseMail can decode its headers and body.
    QTemporaryDir mailDir;
    const QString eml = mailDir.filePath(QStringLiteral("m.eml"));
    ASSERT_TRUE(zeze::test::writeFile(eml, messages.first()));
    const QJsonObject mail = python(kParseMail, eml);
    // The subject carries the decoded title, é included.
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Bulletin published: ") + bulletinTitle);
    EXPECT_TRUE(mail.value(QStringLiteral("body")).toString().contains(storyTitle))
        << mail.value(QStringLiteral("body")).toString().toStdString();

    // The mail server gone: reopened through the chooser, published, the notice reported; then the send.
    smtp.Stop();
    // Opens the bulletin through the chooser, prints its rows, views it until the story title
    // shows, publishes, then picks the audio item under Audio Categories and sends it through its
    // row menu before locking; %1 to %4 are the bulletin title, the audio title, the send-to name
    // and the story title.
    auto again = start(QStringLiteral("wait grdItems\n"
                                      "click open\n"
                                      "wait comboInput\n"
                                      "choose comboInput %1\n"
                                      "click cmdOK\n"
                                      "rows lvwItems\n"
                                      "click bulletin\n"
                                      "waittext brwBulletin %4\n"
                                      "key brwBulletin Escape\n"
                                      "menu Bulletin/Publish Bulletin\n"
                                      "waitstatus notice\n"
                                      "select treeCategories Audio Categories\n"
                                      "rowmenu grdItems %2\n"
                                      "menu Send To/%3\n"
                                      "waitstatus sent to\n"
                                      "menu Bulletin/Lock or Unlock Bulletin...\n"
                                      "box Yes\n"
                                      "quit\n")
                           .arg(bulletinTitle, audioTitle, sendTo, storyTitle));
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    // Only the ROW: lines, one per bulletin item, in list order.
    const QStringList rows = out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^ROW: ")));
    ASSERT_EQ(rows.size(), 2) << out.toStdString();
    EXPECT_TRUE(rows[0].contains(storyTitle)) << rows[0].toStdString();
    // The audio row shows both its title and its cart number.
    EXPECT_TRUE(rows[1].contains(audioTitle) && rows[1].contains(QStringLiteral("9002"))) << rows[1].toStdString();
    // The notice failure is only reported, as the status text shows.
    EXPECT_TRUE(out.contains(QStringLiteral("notice of the published bulletin was not sent"))) << out.toStdString();
    // The only question is the lock's: the publish itself did not fail.
    EXPECT_EQ(out.split(QLatin1Char('\n')).filter(QStringLiteral("BOX:")),
              QStringList{QStringLiteral("BOX: Are you sure you want lock this Bulletin?")})
        << out.toStdString();
    EXPECT_TRUE(json({QStringLiteral("bulletin"), QStringLiteral("show"), QString::number(bulletin)})
                    .object()
                    .value(QStringLiteral("Locked"))
                    .toBool());
    // Still one message: the second publish, made with the server gone, added none.
    EXPECT_EQ(smtp.Messages().size(), 1);

    // The export, as ffprobe reads it: an MP3 of the cart's length, in the location's format.
    const QString exported = QDir(exports).filePath(QStringLiteral("9002 ") + audioTitle + QStringLiteral(".mp3"));
    ASSERT_TRUE(QFileInfo::exists(exported)) << QDir(exports).entryList().join(QLatin1Char(' ')).toStdString();
    // The status line names the item and the full path of the file written.
    EXPECT_TRUE(out.contains(QStringLiteral("STATUS: '%1' sent to %2").arg(audioTitle, exported))) << out.toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                 QStringLiteral("-show_streams"), QStringLiteral("-show_format"), exported});
    // ffprobe prints streams and format as JSON, and only errors go to its stderr.
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QJsonObject info = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // The first stream is the audio one; in ffprobe's JSON, sample_rate is a string, channels is a
    // number, and duration is a string converted to seconds.
    const QJsonObject stream = info.value(QStringLiteral("streams")).toArray().first().toObject();
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mp3"));
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 2);
    const double seconds =
        info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    const double expected = json({QStringLiteral("audio"), QStringLiteral("show"), QString::number(audio)})
                                .object()
                                .value(QStringLiteral("AudioDuration"))
                                .toDouble();
    // The exported length must be within 0.2 s of the audio item's stored duration.
    EXPECT_NEAR(seconds, expected, 0.2);
}

// Instantiates the parameterised tests; backend() tells each run which database it has.
ZEZE_INSTANTIATE_BACKEND_TEST(EditApp);

} // namespace
} // namespace zeze::test::tool
