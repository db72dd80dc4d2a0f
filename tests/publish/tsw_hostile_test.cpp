// Published pages and feeds stay well-formed and safe whatever a story holds:
// hostile texts in every field of stories stored in the news database (both
// backends), published to a folder, then read by libxml2's XML and HTML parsers
// and by rapper. The stored stories are left as written.
#include "publish/TswDbTest.h"

#include "core/Clock.h"
#include "core/UiServices.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/PublishChecks.h"
#include "publish/cRSSWriter.h"
#include "publish/cZezeTSW.h"
#include "support/TestFiles.h"

#include <algorithm>

#include <QDir>

using namespace zeze;
using namespace zeze::test;

namespace {

// A template with the story's fields in page text, an attribute and the title.
const char kStoryTemplate[] = "<!DOCTYPE html>\r\n"
                              "<html>\r\n"
                              "<head><meta charset=\"utf-8\"><title><TSW_STORY_WEBTITLE></title></head>\r\n"
                              "<body>\r\n"
                              "<h1><TSW_STORY_TITLE></h1>\r\n"
                              "<p class=\"web\"><TSW_STORY_WEBTITLE></p>\r\n"
                              "<h2 title=\"<TSW_STORY_WEBSUBTITLE>\"><TSW_STORY_WEBSUBTITLE></h2>\r\n"
                              "<p class=\"by\">By <TSW_STORY_AUTHOR></p>\r\n"
                              "<div class=\"body\"><TSW_STORY_BODY></div>\r\n"
                              "<div class=\"short\"><TSW_STORY_WEBBODYSHORT></div>\r\n"
                              "<img src=\"logo.png\" alt='<TSW_STORY_WEBTITLE>'>\r\n"
                              "</body>\r\n"
                              "</html>\r\n";

// Declares Latin-1 where the story template declares UTF-8; TSW_REPEAT repeats its row for each
// bulletin story, and the story title appears only in a title attribute.
const char kBulletinTemplate[] = "<html>\r\n"
                                 "<head><meta charset=\"iso-8859-1\"><title><TSW_BULLETIN_TITLE></title></head>\r\n"
                                 "<body><ol>\r\n"
                                 "<TSW_REPEAT><li><a href=\"<TSW_BULLETINSTORY_HREF>\" "
                                 "title=\"<TSW_BULLETINSTORY_TITLE>\"><TSW_BULLETINSTORY_WEBTITLE></a> "
                                 "<i><TSW_BULLETINSTORY_WEBSUBTITLE></i> by <TSW_BULLETINSTORY_AUTHOR>"
                                 "<div><TSW_BULLETINSTORY_WEBBODYSHORT></div></li>\r\n</TSW_REPEAT>"
                                 "</ol></body>\r\n"
                                 "</html>\r\n";

// An XML destination's template: every value as text, one in a CDATA section.
const char kXmlTemplate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<story id=\"<TSW_STORY_REFERENCE>\" author=\"<TSW_STORY_AUTHOR>\">\r\n"
                            "<title><TSW_STORY_TITLE></title><web><TSW_STORY_WEBTITLE></web>\r\n"
                            "<sub><TSW_STORY_WEBSUBTITLE></sub>\r\n"
                            "<body><![CDATA[<TSW_STORY_BODY>]]></body>\r\n"
                            "<short><TSW_STORY_WEBBODYSHORT></short>\r\n"
                            "</story>\r\n";

// One hostile case: a name for traces and the text every field gets.
struct Row {
    const char* name;
    QString payload; // goes into every field, after a word naming the field
};

// The hostile table.
QList<Row> hostileRows()
{
    // Each row covers one kind of input: script elements, event handlers, javascript: URLs (one
    // with an encoded tab), a CDATA end with bare < and &, C0 and C1 control characters, text
    // beyond Latin-1 including a character outside the Basic Multilingual Plane, and quote or
    // comment break-outs.
    return {
        {"script tags", QStringLiteral("<script>document.title='pwned'</script>Scripted <SCRIPT SRC=//x.js></SCRIPT>")},
        {"event handlers", QStringLiteral("<img src=x onerror=alert(2)><b onmouseover=\"alert(3)\">Handled</b>"
                                          "<svg onload=alert(4)>")},
        {"javascript links", QStringLiteral("<a href=\"javascript:alert(1)\">Linked</a> "
                                            "<a href=\" jav&#x09;ascript:alert(1)\">twice</a>")},
        {"cdata end, bare < and &", QStringLiteral("]]> a < b & c &amp; d ]]&gt;")},
        {"control characters", QStringLiteral("Ctl\u0001\u0008\u000B\u001F\u007F\u0085 chars")},
        {"non-Latin and beyond Latin-1",
         QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1 \u0645\u0631\u062d\u0628\u0627 \u6771\u4eac "
                        "\u20ac5 \U0001F600 caf\u00e9")},
        {"attribute break-out", QStringLiteral("x\" onmouseover=\"alert(1)\" y='z' --> <!-- </title>")},
    };
}

const char* const kFields[] = {"Title", "WebTitle", "SubTitle", "Author", "Body", "Short"};

// A field's text: the payload after the field's own word.
QString fieldText(const char* field, const Row& row)
{
    // fieldText("Author", row) is "Author " followed by the payload, so each field's text is told
    // apart from the others in a page.
    return QLatin1String(field) + QLatin1Char(' ') + row.payload;
}

QString withoutControls(QString s)
{
    // Drops C0 controls except tab, line feed and carriage return, plus DEL and C1; with the
    // control row, "Ctl" + six controls + " chars" becomes "Ctl chars".
    s.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x7F-\\x9F]")));
    return s;
}

// What a reader should see of a field that may hold markup, and of one that is text.
QString visibleMarkup(const QString& html)
{
    // The markup is reduced to the text a reader sees, then runs of whitespace are collapsed,
    // matching how VisibleText is compared.
    return HtmlToPlainText(withoutControls(html)).simplified();
}
QString visibleText(const QString& text)
{
    // For a field shown as written: markup characters stay, only controls and extra whitespace go.
    return withoutControls(text).simplified();
}

class TswHostile : public TswDbTest {
protected:
    void SetUp() override
    {
        TswDbTest::SetUp();
        // The base SetUp skips when a backend is unavailable; continuing would use a database that
        // is not open.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QDir templates(tsw->TemplatePath());
        ASSERT_TRUE(writeFile(templates.filePath(QStringLiteral("storytemplate.htm")), kStoryTemplate));
        ASSERT_TRUE(writeFile(templates.filePath(QStringLiteral("bulletintemplate.htm")), kBulletinTemplate));
        ASSERT_TRUE(writeFile(templates.filePath(QStringLiteral("story.xml")), kXmlTemplate));
        // A folder under the database's location receives the published files.
        site = DBLocation() + QStringLiteral("/site");
        ASSERT_TRUE(QDir().mkpath(site));
        cZezeDBSettings* s = db->Settings();
        // 2 selects the folder destination (read back as sotfile) at site.
        s->setDatabaseSetting(QStringLiteral("TSW.DestinationType"), 1, 2);
        s->setDatabaseSetting(QStringLiteral("TSW.DestinationLocation"), QString(), site);
        // Audio is off, so no cart store is needed.
        s->setDatabaseSetting(QStringLiteral("TSW.PublishAudio"), 1, 0);
        // Settings holding entity references, a bare & and angle brackets, so the feed must escape
        // them once.
        s->setDatabaseSetting(QStringLiteral("TSW.RSSTitle"), QString(), QStringLiteral("Zeze & News &lt;FM&gt;"));
        s->setDatabaseSetting(QStringLiteral("TSW.RSSDescription"), QString(), QStringLiteral("Local news"));
        s->setDatabaseSetting(QStringLiteral("TSW.RSSSiteURL"), QStringLiteral("http://"),
                              QStringLiteral("http://news.example.org/?a=1&b=2"));
        // Its entities must reach the feed as the characters they name; the regular space and the
        // no-break space then collapse to one under simplified().
        s->setDatabaseSetting(QStringLiteral("TSW.RSSCopyright"), QString(),
                              QStringLiteral("&copy; 2026 Zeze &pound; &nbsp;Radio"));
        s->setDatabaseSetting(QStringLiteral("TSW.RSSAuthorsNames"), QString(), QStringLiteral("News & <Desk>"));
        // Loads the settings just stored into the publisher.
        ASSERT_TRUE(db->ReadDatabaseSettings());
    }

    // A story filed with the row's text in every field; read back as stored.
    std::shared_ptr<cZezeStory> fileStory(const Row& row)
    {
        // Every field gets the row with its own word in front; the body alone is wrapped in a
        // paragraph.
        auto story = db->GetNewStory();
        story->setTitle(fieldText("Title", row));
        story->setWebTitle(fieldText("WebTitle", row));
        story->setWebSubTitle(fieldText("SubTitle", row));
        story->setAuthor(fieldText("Author", row));
        story->setBody(QStringLiteral("<p>") + fieldText("Body", row) + QStringLiteral("</p>"));
        story->setWebBodyShort(fieldText("Short", row));
        // A failed save is reported with the row's name and the story is still read back.
        EXPECT_TRUE(db->SaveStory(story)) << row.name;
        // Returns the stored copy, so later checks compare against what the backend kept.
        return db->GetStory(story->Reference());
    }

    // Order fixes the indexes used below: 0 Title, 1 WebTitle, 2 SubTitle, 3 Author, 4 Body, 5
    // Short.
    static QStringList storedFields(const cZezeStory& s)
    {
        return {s.Title(), s.WebTitle(), s.WebSubTitle(), s.Author(), s.Body(), s.WebBodyShort()};
    }

    QString site;
    ScriptedUi ui;
    ScopedUi scopedUi{&ui};
};

TEST_P(TswHostile, EveryFieldOfEveryRowPublishesWellFormedAndSafe)
{
    // SCOPED_TRACE names the row in any failure, as one test runs all rows.
    for (const Row& row : hostileRows()) {
        SCOPED_TRACE(row.name);
        const auto story = fileStory(row);
        ASSERT_NE(story, nullptr);
        const QStringList stored = storedFields(*story);

        // The bulletin's title carries the payload too, for the bulletin page's title.
        auto bulletin = std::make_shared<cZezeBulletin>();
        bulletin->setTitle(QStringLiteral("Bulletin ") + row.payload);
        bulletin->AppendItem(story);
        tsw->Clear();
        // The bulletin page, its story pages and the standalone story page go into one
        // preparation, published together below.
        ASSERT_FALSE(tsw->GenerateBulletin(bulletin).isEmpty());
        ASSERT_FALSE(tsw->GenerateIndividualStory(story, false).isEmpty());
        const QString xmlPage =
            tsw->ProcessStory(story, QStringLiteral("story.xml"), QStringLiteral("zeze/story*.xml"), 0, true, false);
        ASSERT_FALSE(xmlPage.isEmpty());
        // Copies the prepared files to the site folder.
        ASSERT_TRUE(tsw->PublishFiles());

        const QDir out(site);
        const QString storyPage = QStringLiteral("zeze/story") + QString::number(story->Reference()) + ".htm";
        const QStringList pages = {storyPage, QStringLiteral("zeze/bulletinstory1.htm"),
                                   QStringLiteral("zeze/bulletin.htm")};

        // The feed: well-formed for libxml2 and read as RDF by rapper, texts kept.
        const QString feedFile = out.filePath(QStringLiteral("zeze/zeze.xml"));
        // The RSS file the publish writes alongside the pages.
        const QByteArray feed = readFile(feedFile);
        ASSERT_FALSE(feed.isEmpty());
        EXPECT_EQ(XmlProblem(feed), QString()) << feed.toStdString();
        EXPECT_EQ(RapperProblem(feedFile), QString());
        {
            // XML_PARSE_NONET keeps the parser off the network; the root's content is all the
            // feed's text joined.
            xmlDocPtr doc = xmlReadMemory(feed.constData(), int(feed.size()), "feed.xml", nullptr, XML_PARSE_NONET);
            ASSERT_NE(doc, nullptr);
            // Memory from xmlNodeGetContent is freed with xmlFree before the document is freed.
            xmlChar* all = xmlNodeGetContent(xmlDocGetRootElement(doc));
            const QString parsed = QString::fromUtf8(reinterpret_cast<const char*>(all)).simplified();
            xmlFree(all);
            xmlFreeDoc(doc);
            // Checked against the stored web title and short body.
            EXPECT_TRUE(parsed.contains(visibleMarkup(stored[1]))) << parsed.toStdString();
            EXPECT_TRUE(parsed.contains(visibleMarkup(stored[5]))) << parsed.toStdString();
            EXPECT_TRUE(parsed.contains(QStringLiteral("\u00a9 2026 Zeze \u00a3 Radio"))) << parsed.toStdString();
            // The title's &lt; and &gt; become < and >; a second escape would leave &lt; in the
            // text.
            EXPECT_TRUE(parsed.contains(QStringLiteral("Zeze & News <FM>"))) << parsed.toStdString();
        }

        // The pages: pure ASCII, nothing that runs, every field's text visible.
        for (const QString& name : pages) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray page = readFile(out.filePath(name));
            ASSERT_FALSE(page.isEmpty());
            // Non-ASCII text, and every control byte above 0x7F, must come out as references.
            EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](char c) { return (unsigned char)c < 0x80; }));
            // RunnableInPage finds nothing that would run in the page.
            EXPECT_EQ(RunnableInPage(page), QStringList()) << page.toStdString();
            const QString seen = VisibleText(page);
            EXPECT_TRUE(seen.contains(visibleMarkup(stored[1]))) << seen.toStdString();
            // The author is compared as literal text, so its markup must be visible as characters,
            // not applied.
            EXPECT_TRUE(seen.contains(visibleText(stored[3]))) << seen.toStdString();
            EXPECT_TRUE(seen.contains(visibleMarkup(stored[5]))) << seen.toStdString();
            // The bulletin list shows no body and puts the story's Title only in an attribute, so
            // those two fields are checked only on story pages.
            if (name != QLatin1String("zeze/bulletin.htm")) {
                EXPECT_TRUE(seen.contains(visibleMarkup(stored[0]))) << seen.toStdString();
                EXPECT_TRUE(seen.contains(visibleMarkup(stored[4]))) << seen.toStdString();
            }
            // The subtitle also fills an attribute, where a quote break-out would show.
            EXPECT_TRUE(seen.contains(visibleMarkup(stored[2]))) << seen.toStdString();
        }

        // The XML destination's page is well-formed XML with the texts in it.
        const QByteArray xml = readFile(out.filePath(xmlPage));
        // The XML destination's page must parse, CDATA end and bare & included.
        EXPECT_EQ(XmlProblem(xml), QString()) << xml.toStdString();
        EXPECT_TRUE(std::all_of(xml.begin(), xml.end(), [](char c) { return (unsigned char)c < 0x80; }));

        // Publishing changed nothing stored.
        const auto again = db->GetStory(story->Reference());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(storedFields(*again), stored);
        // The stored title still holds the raw start of the payload; for the script row those 8
        // characters are "<script>".
        EXPECT_TRUE(again->Title().contains(row.payload.left(8)));
    }
}

// One workstation lets bodies keep their scripts (an embedded widget); another
// publishes with that setting. Titles lose their scripts all the same.
TEST_P(TswHostile, ScriptsInBodiesOnlyWhenTheStationAllowsThem)
{
    // Scripts in bodies are off unless a station turns them on.
    EXPECT_FALSE(tsw->AllowScriptsInBodies());
    // Markup that needs its external script to work, as an embedded widget does.
    const Row widget{"widget", QStringLiteral("<blockquote class=\"twitter-tweet\"><p>Tweet</p></blockquote>"
                                              "<script async src=\"https://platform.twitter.com/widgets.js\">"
                                              "</script>")};
    const auto story = fileStory(widget);
    ASSERT_NE(story, nullptr);
    const QString page = QStringLiteral("zeze/story") + QString::number(story->Reference()) + ".htm";

    // Off: no script anywhere.
    ASSERT_FALSE(tsw->GenerateIndividualStory(story, false).isEmpty());
    EXPECT_EQ(RunnableInPage(readFile(QDir(tsw->PreparationPath()).filePath(page))), QStringList());

    // Another workstation turns it on and stores it.
    {
        // A second connection stands for another workstation writing the shared settings.
        cZezeDB other;
        other.setSilentMode(true);
        ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
        other.TSW()->setAllowScriptsInBodies(true);
        ASSERT_TRUE(other.Settings()->WriteSettings(true));
        // The setting is stored as 1.
        EXPECT_EQ(other.Settings()->DatabaseSetting(QStringLiteral("TSW.AllowScriptsInBodies"), 0).toInt(), 1);
    }
    // Re-reading brings the other workstation's value into this publisher.
    ASSERT_TRUE(db->ReadDatabaseSettings());
    EXPECT_TRUE(tsw->AllowScriptsInBodies());
    ASSERT_FALSE(tsw->GenerateIndividualStory(story, false).isEmpty());
    // The same story regenerated with scripts allowed.
    const QByteArray allowed = readFile(QDir(tsw->PreparationPath()).filePath(page));
    // The body's and the short body's widget scripts, nothing from the titles or the author.
    EXPECT_EQ(RunnableInPage(allowed),
              (QStringList{QStringLiteral("script element"), QStringLiteral("script element")}))
        << allowed.toStdString();
    const QString text = QString::fromLatin1(allowed);
    // The body keeps its script, right before the body div closes.
    EXPECT_TRUE(
        text.contains(QStringLiteral("<blockquote class=\"twitter-tweet\"><p>Tweet</p></blockquote><script async "
                                     "src=\"https://platform.twitter.com/widgets.js\"></script></div>")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("<script async src=\"https://platform.twitter.com/widgets.js\"></script>")));
    // The title keeps its blockquote markup, but its script is removed.
    EXPECT_TRUE(
        text.contains(QStringLiteral("<h1>Title <blockquote class=\"twitter-tweet\"><p>Tweet</p></blockquote></h1>")))
        << text.toStdString();

    // Back to the default: the row goes again.
    tsw->setAllowScriptsInBodies(false);
    // Writing the default again does not store a value.
    ASSERT_TRUE(db->Settings()->WriteSettings(true));
    // Asked with the fallback "none", the lookup returns the fallback, so the key is absent after
    // writing the default.
    EXPECT_EQ(db->Settings()->DatabaseSetting(QStringLiteral("TSW.AllowScriptsInBodies"), QStringLiteral("none")),
              QVariant(QStringLiteral("none")));
}

// One instance of every TswHostile test per backend.
ZEZE_INSTANTIATE_BACKEND_TEST(TswHostile);

} // namespace
