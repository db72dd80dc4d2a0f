// End-to-end: runs the built zezetool binary against a fresh news database on
// each backend and checks what it prints, stores and writes.
#include "ToolFixture.h"

#include "support/FtpTestServer.h"
#include "support/SftpTestServer.h"
#include "support/TestFiles.h"

#include <QDataStream>

namespace {

using namespace zeze::test::tool;

// Runs once per backend. It adds two stories, then checks the JSON of "story show", then runs
// "story list" with each kind of filter: text search, a literal "%", an author field, sound-alike
// matching, a category subtree and a cart prefix.
TEST_P(ZezeTool, StoryAddShowAndListWithSearch)
{
    // The --json flag goes before the subcommand, and the parsed reply is read through json(). The
    // Backend field must name the same backend this instance of the test was given.
    const ToolRun info = tool({QStringLiteral("--json"), QStringLiteral("info")});
    EXPECT_RUN_OK(info);
    EXPECT_EQ(info.json()[QStringLiteral("StationName")].toString(), QStringLiteral("Test FM"));
    EXPECT_EQ(info.json()[QStringLiteral("Backend")].toString(), zeze::BackendName(backend()));

    // addStory returns the new story's reference. The blank line inside the plain-text body marks
    // a paragraph break, which "story show" later returns as two <p> elements.
    const qint32 flood =
        addStory({QStringLiteral("--title"), QStringLiteral("Flood warning for the valley"), QStringLiteral("--body"),
                  QStringLiteral("Rain all night.\n\nRoads closed."), QStringLiteral("--category"),
                  QStringLiteral("101"), QStringLiteral("--priority"), QStringLiteral("2"), QStringLiteral("--cart"),
                  QStringLiteral("9001"), QStringLiteral("--author"), QStringLiteral("Ann O'Neil")});
    // This second story carries the literal "%" and the surname used by the search checks below.
    // Its body is already HTML.
    const qint32 mayor = addStory({QStringLiteral("--title"), QStringLiteral("Mayor Smyth opens 50% of the park"),
                                   QStringLiteral("--body"), QStringLiteral("<p>Opening day.</p>")});
    ASSERT_GT(flood, 0);
    // The list checks below compare against one-element lists. They only make sense if both
    // references are positive and distinct, and here the second reference is larger than the
    // first.
    ASSERT_GT(mayor, flood);

    const QJsonDocument show = json({QStringLiteral("story"), QStringLiteral("show"), QString::number(flood)});
    EXPECT_EQ(show[QStringLiteral("Reference")].toInt(), flood);
    EXPECT_EQ(show[QStringLiteral("Title")].toString(), QStringLiteral("Flood warning for the valley"));
    // Worked example of the conversion: "Rain all night.\n\nRoads closed." is split at the blank
    // line, and each part is wrapped in its own <p>, giving two paragraphs.
    EXPECT_EQ(show[QStringLiteral("Body")].toString(), QStringLiteral("<p>Rain all night.</p><p>Roads closed.</p>"));
    EXPECT_EQ(show[QStringLiteral("Category")].toInt(), 101);
    EXPECT_EQ(show[QStringLiteral("Priority")].toInt(), 2);
    EXPECT_EQ(show[QStringLiteral("Author")].toString(), QStringLiteral("Ann O'Neil"));
    // The single --cart value comes back as a one-element array of strings, not as a number.
    EXPECT_EQ(show[QStringLiteral("HDItems")].toArray(), QJsonArray{QStringLiteral("9001")});
    // Only the sign of ReadDuration is checked, so changing how reading time is estimated does not
    // break this test.
    EXPECT_GT(show[QStringLiteral("ReadDuration")].toDouble(), 0.0);
    // Only the presence of the CorruptedReason key is required here. Its value is not checked.
    EXPECT_TRUE(show.object().contains(QStringLiteral("CorruptedReason")));

    // Runs "story list" in JSON mode with the given extra flags and reduces the reply to
    // references via refs(). The EXPECT_EQ checks therefore also fix how many stories match.
    const auto list = [&](QStringList extra) {
        return refs(json(QStringList{QStringLiteral("story"), QStringLiteral("list")} + extra));
    };
    // The unfiltered list is checked with contains(), so the check holds whatever else the list
    // returns.
    EXPECT_TRUE(list({}).contains(flood));
    EXPECT_EQ(list({QStringLiteral("--search"), QStringLiteral("flood")}), QList<qint32>{flood});
    // "%" means itself, a quote is no SQL.
    const QString off = QStringLiteral("--soundex=off");
    // Worked example: as a wildcard, "5%" would match "50% of the park" (a 5 followed by
    // anything). It must find nothing, which shows the "%" is matched as a plain character.
    EXPECT_EQ(list({QStringLiteral("--search"), QStringLiteral("50%"), off}), QList<qint32>{mayor});
    EXPECT_TRUE(list({QStringLiteral("--search"), QStringLiteral("5%"), off}).isEmpty());
    // The apostrophe is passed straight through as search text. Lower-case "o'neil" must still
    // find the story by its author when --in author selects that field.
    EXPECT_EQ(
        list({QStringLiteral("--search"), QStringLiteral("o'neil"), QStringLiteral("--in"), QStringLiteral("author")}),
        QList<qint32>{flood});
    // Sound-alike search finds "Smyth" for "smith" only when asked to.
    EXPECT_TRUE(
        list({QStringLiteral("--search"), QStringLiteral("smith"), QStringLiteral("--soundex"), QStringLiteral("on")})
            .contains(mayor));
    // "smith" and "Smyth" differ by a letter, so with sound-alike matching off there is no plain
    // text match.
    EXPECT_FALSE(
        list({QStringLiteral("--search"), QStringLiteral("smith"), QStringLiteral("--soundex"), QStringLiteral("off")})
            .contains(mayor));
    // The category with everything under it; the cart prefix anywhere.
    EXPECT_TRUE(list({QStringLiteral("--category"), QStringLiteral("100")}).contains(flood));
    // Category 101 counts as under 100, so the story appears when listing 100. Listing 102 must
    // leave it out.
    EXPECT_FALSE(list({QStringLiteral("--category"), QStringLiteral("102")}).contains(flood));
    // The "CART:" prefix searches the attached cart numbers rather than the text, and exactly one
    // story carries 9001.
    EXPECT_EQ(list({QStringLiteral("--search"), QStringLiteral("CART:9001")}), QList<qint32>{flood});

    // Without --json the plain-text listing is checked, and it must show the cart number.
    const ToolRun text =
        tool({QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--search"), QStringLiteral("flood")});
    EXPECT_RUN_OK(text);
    EXPECT_TRUE(text.out.contains(QStringLiteral("9001"))) << text.out.toStdString();
}

// Imports a tone as cart 9001 and adds a story. It then builds a bulletin from three --item
// arguments, checks the items, durations and total length, checks that a locked bulletin cannot be
// deleted, and checks that renumbering the cart reaches the audio record.
TEST_P(ZezeTool, BulletinCreateAndShow)
{
    const QString wav = QDir(m_env.home()).filePath(QStringLiteral("tone.wav"));
    // The 2.0 passed here is the value the audio item's Duration is later compared against, within
    // 0.05.
    writeTone(wav, 2.0);
    // 9001 lies in the alter range: the database follows the cart store's report.
    const ToolRun imported =
        tool({QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"),
              QStringLiteral("9001"), QStringLiteral("--title"), QStringLiteral("Weather tone")});
    EXPECT_RUN_OK(imported);
    // The import reports the database audio record it made for the cart. A value of 0 or below
    // means none was made, and the output is printed.
    const qint32 audio = imported.json()[QStringLiteral("AudioReference")].toInt();
    ASSERT_GT(audio, 0) << imported.out.toStdString();

    const qint32 story = addStory({QStringLiteral("--title"), QStringLiteral("Lead story"), QStringLiteral("--body"),
                                   QStringLiteral("One two three four five six seven eight.")});
    const ToolRun created =
        tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"),
              QStringLiteral("Eight O'Clock News"), QStringLiteral("--time"), QStringLiteral("08:00"),
              QStringLiteral("--item"), QStringLiteral("story:%1").arg(story), QStringLiteral("--item"),
              QStringLiteral("audio:%1").arg(audio), QStringLiteral("--item"), QStringLiteral("advert:30")});
    EXPECT_RUN_OK(created);
    // Without --json, "bulletin create" prints only the new reference. If the output is not a
    // number, toInt gives 0, which the ASSERT catches.
    const qint32 bulletin = created.out.trimmed().toInt();
    ASSERT_GT(bulletin, 0);

    const QJsonDocument show = json({QStringLiteral("bulletin"), QStringLiteral("show"), QString::number(bulletin)});
    EXPECT_EQ(show[QStringLiteral("Title")].toString(), QStringLiteral("Eight O'Clock News"));
    // The items keep the order of the --item arguments: story, audio, advert.
    EXPECT_EQ(show[QStringLiteral("NumberItems")].toInt(), 3);
    EXPECT_FALSE(show[QStringLiteral("Locked")].toBool());
    const QJsonArray items = show[QStringLiteral("Items")].toArray();
    ASSERT_EQ(items.size(), 3);
    // Item types are checked as raw numbers, one for each kind of --item.
    EXPECT_EQ(items[0][QStringLiteral("ItemType")].toInt(), 41);
    EXPECT_EQ(items[0][QStringLiteral("Reference")].toInt(), story);
    EXPECT_EQ(items[1][QStringLiteral("ItemType")].toInt(), 42);
    EXPECT_EQ(items[1][QStringLiteral("Title")].toString(), QStringLiteral("Weather tone"));
    EXPECT_NEAR(items[1][QStringLiteral("Duration")].toDouble(), 2.0, 0.05);
    EXPECT_EQ(items[2][QStringLiteral("ItemType")].toInt(), 4);
    // The advert's title carries the bulletin's --time value, 08:00.
    EXPECT_EQ(items[2][QStringLiteral("Title")].toString(), QStringLiteral("--Ad. Break 08:00 --"));
    // The bulletin's Length must equal the sum of its items' durations, within 0.05, so it is
    // computed from the items.
    double sum = 0;
    for (const QJsonValue& v : items)
        sum += v[QStringLiteral("Duration")].toDouble();
    EXPECT_NEAR(show[QStringLiteral("Length")].toDouble(), sum, 0.05);

    // A locked bulletin refuses deletion with exit code 1, and the error text contains "locked".
    EXPECT_RUN_OK(tool({QStringLiteral("bulletin"), QStringLiteral("lock"), QString::number(bulletin)}));
    const ToolRun refused = tool({QStringLiteral("bulletin"), QStringLiteral("delete"), QString::number(bulletin)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("locked")));

    // Renumbering the cart in the cart store renumbers the audio item.
    EXPECT_RUN_OK(
        tool({QStringLiteral("cart"), QStringLiteral("move"), QStringLiteral("9001"), QStringLiteral("9002")}));
    // Moving cart 9001 to 9002 in the cart store must update the audio record's HDReference to
    // "9002". The audio record itself is never edited directly.
    EXPECT_EQ(
        json({QStringLiteral("audio"), QStringLiteral("show"), QString::number(audio)})[QStringLiteral("HDReference")]
            .toString(),
        QStringLiteral("9002"));
}

// Text output of "audio show". The title and author both contain a capital "T", so the "T" from
// JSON date strings must be replaced only inside date values, never in other fields.
TEST_P(ZezeTool, AudioShowTextKeepsCapitalTOutsideDates)
{
    const ToolRun added =
        tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), QStringLiteral("5001"),
              QStringLiteral("--title"), QStringLiteral("Thompson post-match interview"), QStringLiteral("--author"),
              QStringLiteral("Tess Taylor"), QStringLiteral("--duration"), QStringLiteral("12")});
    EXPECT_RUN_OK(added);
    // Like "bulletin create", "audio add" prints only the new reference.
    const qint32 audio = added.out.trimmed().toInt();
    ASSERT_GT(audio, 0) << added.out.toStdString();

    const ToolRun show = tool({QStringLiteral("audio"), QStringLiteral("show"), QString::number(audio)});
    EXPECT_RUN_OK(show);
    // Splitting into lines lets contains() match whole lines, so the label padding must be exact.
    // Worked example: "Title" plus nine spaces and "LastModified" plus two spaces both give 14
    // characters before ": ".
    const QStringList lines = show.out.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Title         : Thompson post-match interview")))
        << show.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Author        : Tess Taylor"))) << show.out.toStdString();
    // The dates still read "yyyy-mm-dd hh:mm:ss", without the JSON "T".
    const QRegularExpression created(QStringLiteral("^Created       : \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_GE(lines.indexOf(created), 0) << show.out.toStdString();
    const QRegularExpression modified(QStringLiteral("^LastModified  : \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_GE(lines.indexOf(modified), 0) << show.out.toStdString();
}

// Sets a 24-hour kill time on category 102. A 48-hour-old story in 102 must be removed, while a
// new story in 102 and an old story in 101 must stay.
TEST_P(ZezeTool, HousekeepingExpiresOldStories)
{
    EXPECT_RUN_OK(tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("story"),
                        QStringLiteral("102"), QStringLiteral("--name"), QStringLiteral("Traffic"),
                        QStringLiteral("--kill-hours"), QStringLiteral("24")}));
    // Going back 48 hours is twice the 24-hour limit, so the story is past it with a wide margin
    // whenever the test runs.
    const QString old =
        QDateTime::currentDateTime().addSecs(-48 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Here the category is given by its name, "Traffic", which the "category set" call above gave
    // to 102.
    const qint32 expired = addStory({QStringLiteral("--title"), QStringLiteral("Old jam"), QStringLiteral("--category"),
                                     QStringLiteral("Traffic"), QStringLiteral("--created"), old});
    const qint32 fresh = addStory(
        {QStringLiteral("--title"), QStringLiteral("New jam"), QStringLiteral("--category"), QStringLiteral("102")});
    const qint32 kept =
        addStory({QStringLiteral("--title"), QStringLiteral("Old but local"), QStringLiteral("--category"),
                  QStringLiteral("101"), QStringLiteral("--created"), old});

    const QJsonDocument hk = json({QStringLiteral("housekeeping")});
    // Only "Old jam" is both in category 102 and older than 24 hours, so exactly one story is
    // removed.
    EXPECT_EQ(hk[QStringLiteral("StoriesRemoved")].toInt(), 1);
    // Only the events for category 102 are kept. They must be the start event followed by the
    // count of expired stories, in that order.
    QStringList actions;
    for (const QJsonValue& e : hk[QStringLiteral("Events")].toArray())
        if (e[QStringLiteral("Category")].toInt() == 102)
            actions << e[QStringLiteral("Action")].toString();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories")}));

    // The expired story is gone, so "story show" exits with 1, as it does for any missing
    // reference.
    EXPECT_EQ(tool({QStringLiteral("story"), QStringLiteral("show"), QString::number(expired)}).exitCode, 1);
    EXPECT_RUN_OK(tool({QStringLiteral("story"), QStringLiteral("show"), QString::number(fresh)}));
    EXPECT_RUN_OK(tool({QStringLiteral("story"), QStringLiteral("show"), QString::number(kept)}));

    // A second run in text mode has nothing left to expire. It must still print the category's
    // start event, with the category name in brackets.
    const ToolRun text = tool({QStringLiteral("housekeeping")});
    EXPECT_RUN_OK(text);
    EXPECT_TRUE(text.out.contains(QStringLiteral("story 102 (Traffic): Expiring Stories"))) << text.out.toStdString();
}

// Exports an imported cart through a send-to location whose folder is a directory. It then
// publishes a story that carries the cart, and finally checks that the password setting is read
// only from standard input and never shown back.
TEST_P(ZezeTool, ExportAndPublishToAFolder)
{
    const QString wav = QDir(m_env.home()).filePath(QStringLiteral("tone.wav"));
    writeTone(wav, 1.0);
    const ToolRun imported =
        tool({QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"),
              QStringLiteral("9005"), QStringLiteral("--title"), QStringLiteral("Mayor/interview")});
    EXPECT_RUN_OK(imported);
    const qint32 audio = imported.json()[QStringLiteral("AudioReference")].toInt();
    ASSERT_GT(audio, 0);

    const QString exports = QDir(m_env.home()).filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // The empty QString() values are passed as real empty arguments for --prefix and --suffix.
    // --format takes its key=value pairs as a single argument.
    EXPECT_RUN_OK(
        tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Web MP3"), QStringLiteral("--folder"),
              exports, QStringLiteral("--format"), QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"),
              QStringLiteral("--prefix"), QString(), QStringLiteral("--suffix"), QString()}));
    const ToolRun exported =
        tool({QStringLiteral("export"), QString::number(audio), QStringLiteral("--sendto"), QStringLiteral("Web MP3")});
    EXPECT_RUN_OK(exported);
    // Export prints the path of the file it wrote.
    const QString file = exported.out.trimmed();
    // The title's "/" cannot move the file out of the location's folder.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(exports).absoluteFilePath());
    EXPECT_TRUE(file.endsWith(QStringLiteral(".mp3")));
    // The 1000-byte floor rules out an empty output file for the one-second tone.
    EXPECT_GT(QFileInfo(file).size(), 1000);

    const qint32 story =
        addStory({QStringLiteral("--title"), QStringLiteral("Published story"), QStringLiteral("--body"),
                  QStringLiteral("Words for the web."), QStringLiteral("--web-title"), QStringLiteral("Web headline"),
                  QStringLiteral("--cart"), QStringLiteral("9005")});
    const QString site = QDir(m_env.home()).filePath(QStringLiteral("site"));
    // The "site" folder is not created beforehand; publish writes into it.
    const QJsonDocument pub = json(
        {QStringLiteral("publish"), QStringLiteral("story"), QString::number(story), QStringLiteral("--to"), site});
    const QJsonArray files = pub[QStringLiteral("Files")].toArray();
    ASSERT_FALSE(files.isEmpty());
    // Set once any published .htm file contains the web title, not the story title.
    bool page = false;
    for (const QJsonValue& f : files) {
        const QString published = f[QStringLiteral("Published")].toString();
        EXPECT_TRUE(QFileInfo::exists(published)) << published.toStdString();
        if (published.endsWith(QStringLiteral(".htm"))) {
            QFile html(published);
            ASSERT_TRUE(html.open(QIODevice::ReadOnly));
            page = page || html.readAll().contains("Web headline");
        }
    }
    EXPECT_TRUE(page);

    // A password never comes from the command line.
    EXPECT_EQ(tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("TSW.Password"),
                    QStringLiteral("secret")})
                  .exitCode,
              2);
    EXPECT_RUN_OK(
        tool({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("TSW.Password")}, "s3cret\n"));
    // The key is looked up here in lower case. A stored password is reported only as "(set)".
    const ToolRun shown = tool({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("tsw.password")});
    EXPECT_RUN_OK(shown);
    EXPECT_EQ(shown.out.trimmed(), QStringLiteral("(set)"));
}

// Publishing a bulletin fails with exit 1 while the feed's title and description settings are
// empty. It uploads nothing, then succeeds once both are set.
TEST_P(ZezeTool, PublishFailsWhenAFileItShouldMakeIsMissing)
{
    const qint32 story =
        addStory({QStringLiteral("--title"), QStringLiteral("Markets steady"), QStringLiteral("--body"),
                  QStringLiteral("Words."), QStringLiteral("--web-title"), QStringLiteral("Markets steady")});
    const ToolRun created =
        tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"), QStringLiteral("Noon"),
              QStringLiteral("--item"), QStringLiteral("story:%1").arg(story)});
    EXPECT_RUN_OK(created);
    const QString bulletin = created.out.trimmed();
    const QString site = QDir(m_env.home()).filePath(QStringLiteral("site"));
    const QStringList publish{QStringLiteral("publish"), QStringLiteral("bulletin"), bulletin, QStringLiteral("--to"),
                              site};

    // The feed cannot be written without its channel: nothing goes up, and the run says why.
    const ToolRun noFeed = tool(publish);
    EXPECT_EQ(noFeed.exitCode, 1) << noFeed.err.toStdString();
    EXPECT_TRUE(noFeed.err.contains(QStringLiteral("TSW.RSSTitle, TSW.RSSDescription are empty")))
        << noFeed.err.toStdString();
    // QDir::entryList also gives an empty list for a folder that does not exist, so this holds
    // whether or not publish created the folder.
    EXPECT_TRUE(QDir(site).entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());

    for (const char* key : {"TSW.RSSTitle", "TSW.RSSDescription"})
        EXPECT_RUN_OK(tool({QStringLiteral("settings"), QStringLiteral("set"), QString::fromLatin1(key),
                            QStringLiteral("Test FM News")}));
    // A --cacert file that does not exist is a usage error, exit 2, even for a folder target.
    EXPECT_EQ(tool(publish + QStringList{QStringLiteral("--cacert"), QStringLiteral("no-such-ca.pem")}).exitCode, 2);
    EXPECT_RUN_OK(tool(publish));
    // The published files land in a "zeze" subfolder of the --to target.
    EXPECT_TRUE(QFileInfo::exists(QDir(site).filePath(QStringLiteral("zeze/zeze.xml"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(site).filePath(QStringLiteral("zeze/bulletin.htm"))));
}

// Publishes the same bulletin to a folder, then over FTP, FTPS and SFTP. Each upload is checked
// file by file against what the run prepared and against the folder's file list. The secure
// transports are first refused on an untrusted certificate or a changed host key.
TEST_P(ZezeTool, PublishesABulletinOverFtpFtpsAndSftpAsToAFolder)
{
    using zeze::test::FtpTestServer;
    // Uses ASSERT rather than a skip, so a missing test server fails the run with a hint.
    ASSERT_TRUE(FtpTestServer::Available()) << "python3-pyftpdlib is missing: run scripts/setup";
    const QString wav = QDir(m_env.home()).filePath(QStringLiteral("tone.wav"));
    writeTone(wav, 1.0);
    EXPECT_RUN_OK(tool({QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"),
                        QStringLiteral("9001"), QStringLiteral("--title"), QStringLiteral("Mayor clip")}));
    const qint32 story = addStory({QStringLiteral("--title"), QStringLiteral("Markets steady"),
                                   QStringLiteral("--body"), QStringLiteral("Words."), QStringLiteral("--web-title"),
                                   QStringLiteral("Markets steady"), QStringLiteral("--cart"), QStringLiteral("9001")});
    const ToolRun created =
        tool({QStringLiteral("bulletin"), QStringLiteral("create"), QStringLiteral("--title"), QStringLiteral("Noon"),
              QStringLiteral("--item"), QStringLiteral("story:%1").arg(story)});
    EXPECT_RUN_OK(created);
    for (const char* key : {"TSW.RSSTitle", "TSW.RSSDescription"})
        EXPECT_RUN_OK(tool({QStringLiteral("settings"), QStringLiteral("set"), QString::fromLatin1(key),
                            QStringLiteral("Test FM News")}));
    // The argument list ends in "--to", and each transport appends its own target.
    const QStringList publish{QStringLiteral("--json"), QStringLiteral("publish"), QStringLiteral("bulletin"),
                              created.out.trimmed(), QStringLiteral("--to")};
    // What a run uploaded, read back, against what it generated.
    auto uploaded = [](const ToolRun& run, const QString& root) {
        QStringList names;
        for (const QJsonValue& f : run.json()[QStringLiteral("Files")].toArray()) {
            const QString prepared = f[QStringLiteral("Prepared")].toString();
            const QString name = f[QStringLiteral("Published")].toString().section(QLatin1Char('/'), -2);
            EXPECT_EQ(zeze::test::readFile(QDir(root).filePath(name)), zeze::test::readFile(prepared))
                << name.toStdString();
            names << name;
        }
        names.sort();
        return names;
    };

    const QString site = QDir(m_env.home()).filePath(QStringLiteral("site"));
    const ToolRun toFolder = tool(publish + QStringList{site});
    EXPECT_RUN_OK(toFolder);
    // The folder run's file list becomes the reference that each remote upload must match: the
    // bulletin page, one story page, the story's mp3 from cart 9001, and the feed.
    const QStringList expected = zeze::test::filesBelow(site);
    EXPECT_EQ(expected, (QStringList{"zeze/bulletin.htm", "zeze/bulletinstory1-001.mp3", "zeze/bulletinstory1.htm",
                                     "zeze/zeze.xml"}));

    FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start()) << ftp.Error().toStdString();
    const QString ftpUrl = QStringLiteral("ftp://%1@%2:%3/www").arg(ftp.User(), ftp.Host()).arg(ftp.Port());
    // The URL carries only the user name; the password comes from standard input, ending in a
    // newline.
    const ToolRun overFtp = tool(publish + QStringList{ftpUrl}, (ftp.Password() + QLatin1Char('\n')).toUtf8());
    EXPECT_RUN_OK(overFtp);
    EXPECT_EQ(uploaded(overFtp, ftp.RootPath() + QStringLiteral("/www")), expected);
    EXPECT_EQ(zeze::test::filesBelow(ftp.RootPath() + QStringLiteral("/www")), expected);

    QTemporaryDir certs;
    FtpTestServer::Options tls;
    tls.tlsCertificate = FtpTestServer::MakeSelfSignedCertificate(certs.path());
    ASSERT_FALSE(tls.tlsCertificate.isEmpty()) << "openssl could not make a test certificate";
    FtpTestServer ftps(tls);
    ASSERT_TRUE(ftps.Start()) << ftps.Error().toStdString();
    const QString ftpsUrl = QStringLiteral("ftps://%1@%2:%3/www").arg(ftps.User(), ftps.Host()).arg(ftps.Port());
    // The same password bytes serve both FTPS attempts.
    const QByteArray password = (ftps.Password() + QLatin1Char('\n')).toUtf8();
    // The station's own CA is not in the system's store: refused, and said why.
    const ToolRun untrusted = tool(publish + QStringList{ftpsUrl}, password);
    EXPECT_EQ(untrusted.exitCode, 1) << untrusted.err.toStdString();
    EXPECT_TRUE(untrusted.err.contains(QStringLiteral("certificate"))) << untrusted.err.toStdString();
    // The whole server root is checked, not just www, so a refused run must upload nothing at all.
    EXPECT_TRUE(zeze::test::filesBelow(ftps.RootPath()).isEmpty());
    const ToolRun overFtps =
        tool(publish + QStringList{ftpsUrl, QStringLiteral("--cacert"), tls.tlsCertificate}, password);
    EXPECT_RUN_OK(overFtps);
    EXPECT_EQ(uploaded(overFtps, ftps.RootPath() + QStringLiteral("/www")), expected);

    using zeze::test::SftpTestServer;
    // Missing() lists what the SFTP server still needs; an empty string means it can run.
    ASSERT_TRUE(SftpTestServer::Missing().isEmpty()) << "missing: " << SftpTestServer::Missing().toStdString();
    SftpTestServer sftp;
    ASSERT_TRUE(sftp.Start()) << sftp.Error().toStdString();
    // The argument list ends in "--known-hosts", so each run appends its own known-hosts file.
    const QStringList sftpTo{QStringLiteral("sftp://%1@%2:%3/www").arg(sftp.User(), sftp.Host()).arg(sftp.Port()),
                             QStringLiteral("--identity"), sftp.PrivateKeyFile(), QStringLiteral("--known-hosts")};
    // A known-hosts file holding a different key makes the run exit 1 with "host key" in the
    // error, and nothing is written.
    const ToolRun changedKey = tool(publish + sftpTo + QStringList{sftp.WrongKnownHostsFile()});
    EXPECT_EQ(changedKey.exitCode, 1) << changedKey.err.toStdString();
    EXPECT_TRUE(changedKey.err.contains(QStringLiteral("host key"))) << changedKey.err.toStdString();
    EXPECT_TRUE(zeze::test::filesBelow(sftp.RootPath()).isEmpty());
    const ToolRun overSftp = tool(publish + sftpTo + QStringList{sftp.KnownHostsFile()});
    EXPECT_RUN_OK(overSftp);
    EXPECT_EQ(uploaded(overSftp, sftp.RootPath() + QStringLiteral("/www")), expected);
    EXPECT_EQ(zeze::test::filesBelow(sftp.RootPath() + QStringLiteral("/www")), expected);
}

// Creates the ZezeTool tests once for each backend.
ZEZE_INSTANTIATE_BACKEND_TEST(ZezeTool);

// Not run per backend. Help exits 0. An unknown command, a non-numeric reference or an unknown
// option exits 2. A well-formed request for a missing story exits 1, names the reference on stderr
// and prints nothing on stdout.
TEST(ZezeToolCli, ExitCodesAndHelp)
{
    ToolEnv env;
    const QString db = QDir(env.home()).filePath(QStringLiteral("news"));
    EXPECT_EQ(env.run({QStringLiteral("--help")}).exitCode, 0);
    const ToolRun help = env.run({QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--body-file")));
    EXPECT_EQ(env.run({QStringLiteral("frobnicate")}).exitCode, 2);
    EXPECT_EQ(
        env.run({QStringLiteral("--db"), db, QStringLiteral("story"), QStringLiteral("show"), QStringLiteral("x")})
            .exitCode,
        2);
    EXPECT_EQ(env.run({QStringLiteral("--db"), db, QStringLiteral("story"), QStringLiteral("add"),
                       QStringLiteral("--colour"), QStringLiteral("red")})
                  .exitCode,
              2);
    const ToolRun missing =
        env.run({QStringLiteral("--db"), db, QStringLiteral("story"), QStringLiteral("show"), QStringLiteral("4242")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("4242")));
    EXPECT_TRUE(missing.out.isEmpty());
}

// The demo run fills the given folder with a site holding a feed, at least three story pages and
// mp3 files, plus exactly one exported mp3. A second run into the same folder exits 1.
TEST(ZezeToolCli, DemoMakesTheSite)
{
    ToolEnv env;
    const QString dir = QDir(env.home()).filePath(QStringLiteral("demo"));
    const ToolRun demo = env.run({QStringLiteral("demo"), dir});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    EXPECT_TRUE(demo.out.contains(QStringLiteral("bulletin.htm")));
    const QDir site(QDir(dir).filePath(QStringLiteral("site/zeze")));
    EXPECT_TRUE(site.exists(QStringLiteral("bulletin.htm")));
    EXPECT_TRUE(site.exists(QStringLiteral("zeze.xml")));
    // At least three story pages are required, not an exact count.
    EXPECT_GE(site.entryList({QStringLiteral("bulletinstory*.htm")}, QDir::Files).size(), 3);
    EXPECT_FALSE(site.entryList({QStringLiteral("*.mp3")}, QDir::Files).isEmpty());
    EXPECT_EQ(
        QDir(QDir(dir).filePath(QStringLiteral("exports"))).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(),
        1);
    QFile feed(site.filePath(QStringLiteral("zeze.xml")));
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    // The feed must contain a demo story's title, not just exist.
    EXPECT_TRUE(feed.readAll().contains("Flood warning"));
    // A second run into the same folder refuses rather than mixing two newsrooms.
    EXPECT_EQ(env.run({QStringLiteral("demo"), dir}).exitCode, 1);
}

} // namespace
