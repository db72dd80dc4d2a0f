// Reading RSS 2.0, RSS 1.0 and Atom documents, and refusing hostile ones.
#include "publish/capture/CapturedStory.h"
#include "publish/capture/FeedDates.h"
#include "publish/capture/FeedParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zeze;

namespace {

// Reads a fixture from the source tree's feeds folder. ZEZE_SOURCE_DIR is joined to the path by
// literal concatenation, so it must be a string literal. A failed open is a non-fatal failure
// naming the file, and readAll then gives an empty array, so the parse that follows fails as well
// instead of the test stopping here.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(ZEZE_SOURCE_DIR "/tests/publish/feeds/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Expects the parse to succeed and prints ParseFeed's error text if it does not. charset is passed
// through as the encoding named outside the document; empty means none was named. The document is
// returned even after a failure, so the caller's checks still run against whatever it holds.
FeedDocument parsed(const QByteArray& data, const QByteArray& charset = QByteArray())
{
    FeedDocument doc;
    QString error;
    EXPECT_TRUE(ParseFeed(data, doc, &error, charset)) << error.toStdString();
    return doc;
}

// Expects the parse to fail and returns the reason for the caller to check. Only the first 200
// bytes of the input go into a failure message, which keeps the long entity cases readable. The
// second check lets a failed parse leave items behind only if it also gave an error.
QString refusal(const QByteArray& data)
{
    FeedDocument doc;
    QString error;
    EXPECT_FALSE(ParseFeed(data, doc, &error)) << data.left(200).toStdString();
    EXPECT_TRUE(doc.items.isEmpty() || !error.isEmpty());
    return error;
}

// Builds an expected instant in UTC. Seconds and milliseconds default to zero, so most cases name
// only the minute.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

// The first item's title keeps its quotes, apostrophe, ampersand and CR LF pair exactly as
// decoded, so the parser must not trim or fold whitespace inside a title. Bodies are checked with
// startsWith, so anything after the first paragraph is left open.
TEST(FeedParser, Rss2ItemsCarryEveryField)
{
    const FeedDocument doc = parsed(fixture("rss2.xml"));
    EXPECT_EQ(doc.format, FeedFormat::Rss);
    EXPECT_EQ(doc.title, QStringLiteral("Valley Wire"));
    ASSERT_EQ(doc.items.size(), 2);
    const FeedItem& a = doc.items[0];
    EXPECT_EQ(a.title, QStringLiteral("Council \"approves\" O'Neill's & Co bypass\r\nplan"));
    EXPECT_EQ(a.link, QStringLiteral("http://valley.example/news/bypass?id=7&src=rss"));
    EXPECT_TRUE(a.body.startsWith(QStringLiteral("<p>The council voted <b>7 to 2</b>.</p>"))) << a.body.toStdString();
    // An RSS 2.0 author is kept as the raw "address (name)" text and not split.
    EXPECT_EQ(a.author, QStringLiteral("desk@valley.example (Jo Reporter)"));
    EXPECT_EQ(a.guid, QStringLiteral("valley-2024-0007"));
    // The pubDate is expected converted to UTC.
    EXPECT_EQ(a.published, utc(2024, 12, 11, 8, 30));
    // content:encoded wins over the description; dc:creator stands in for author.
    const FeedItem& b = doc.items[1];
    EXPECT_TRUE(b.body.startsWith(QStringLiteral("<p>Levels fell <em>overnight</em>.</p>"))) << b.body.toStdString();
    EXPECT_EQ(b.author, QStringLiteral("Sam Hydro"));
    EXPECT_EQ(b.published, utc(2024, 12, 10, 18, 5));
}

// The guid is expected to be the story's URL, taken from the item's RDF address as the test name
// says. The body must come back exactly as given, inline markup included and not wrapped in a
// paragraph, unlike the Atom plain-text summary below.
TEST(FeedParser, Rss1ItemsUseTheirRdfAddressAndDublinCore)
{
    const FeedDocument doc = parsed(fixture("rss1.xml"));
    EXPECT_EQ(doc.format, FeedFormat::Rdf);
    EXPECT_EQ(doc.title, QStringLiteral("Hills Gazette"));
    ASSERT_EQ(doc.items.size(), 2);
    EXPECT_EQ(doc.items[0].title, QStringLiteral("Snow closes pass"));
    EXPECT_EQ(doc.items[0].guid, QStringLiteral("http://hills.example/story/1"));
    EXPECT_EQ(doc.items[0].author, QStringLiteral("Alex Alpine"));
    EXPECT_EQ(doc.items[0].body, QStringLiteral("The pass is closed <i>until Monday</i>."));
    EXPECT_EQ(doc.items[0].published, utc(2024, 12, 9, 6, 15));
    EXPECT_EQ(doc.items[1].published, utc(2024, 12, 8, 16, 0));
}

// In Atom, a type="html" title is reduced to plain text, while a type="text" title keeps angle
// brackets literally. The link is the alternate link, kept relative as written and not resolved
// against any base.
TEST(FeedParser, AtomEntriesByTheirTextTypes)
{
    const FeedDocument doc = parsed(fixture("atom.xml"));
    EXPECT_EQ(doc.format, FeedFormat::Atom);
    EXPECT_EQ(doc.title, QStringLiteral("Coast Radio Newsroom"));
    ASSERT_EQ(doc.items.size(), 2);
    const FeedItem& a = doc.items[0];
    EXPECT_EQ(a.title, QStringLiteral("Harbour reopens")); // type="html" as plain text
    EXPECT_EQ(a.link, QStringLiteral("/news/harbour"));    // the alternate link, not the edit link
    EXPECT_EQ(a.guid, QStringLiteral("urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a"));
    EXPECT_EQ(a.author, QStringLiteral("Pat Harbour"));
    EXPECT_EQ(a.published, utc(2024, 12, 12, 8, 0)); // published, not updated
    EXPECT_TRUE(a.body.contains(QStringLiteral("<p>Boats are <strong>back</strong>.</p>"))) << a.body.toStdString();
    const FeedItem& b = doc.items[1];
    EXPECT_EQ(b.title, QStringLiteral("Tide tables <updated>")); // type="text" stays literal
    // Fractional seconds survive to the millisecond; a half second is expected as 500 ms.
    EXPECT_EQ(b.published, utc(2024, 12, 11, 4, 30, 0, 500));
    // A plain-text summary is escaped into paragraphs.
    EXPECT_EQ(b.body, QStringLiteral("<p>High water at 6 &amp; low at 12.<br>Check the board.</p>"));
}

// Each hostile case must be refused with a non-empty reason. The secret file is a real local file,
// and its contents must never appear in the error, which shows that an entity pointing at it was
// never resolved.
TEST(FeedParser, HostileDocumentsAreRefusedWithAReason)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TOPSECRET");
    }
    // toEncoded gives the file URL as percent-encoded bytes, so it can be spliced straight into
    // the DOCTYPE text of the entity cases.
    const QByteArray file = QUrl::fromLocalFile(secret).toEncoded();
    // The case's name for the trace, the input, and a substring the error must contain. An empty
    // reason only requires that some reason was given.
    const struct {
        const char* name;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"malformed", "<rss version=\"2.0\"><channel><item><title>Cut off</title></item>", "not well-formed"},
        {"mismatched tags", "<rss><channel><item><title>x</item></channel></rss>", "not well-formed"},
        {"not a feed", "<html><body><p>hello</p></body></html>", "not an RSS or Atom feed"},
        {"empty", "  \n", "the feed is empty"},
        {"blank and stray controls", QByteArray(" \t\v\f\r\n\x01\x1f", 8), "the feed is empty"},
        {"external entity (XXE)",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY xxe SYSTEM \"" + file +
             "\">]><rss><channel><item><title>&xxe;</title></item></channel></rss>",
         "declares entities"},
        {"parameter entity",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + file +
             "\"> %p;]><rss><channel><item><title>x</title></item></channel></rss>",
         ""},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
         "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
         "<rss><channel><item><title>&i;</title></item></channel></rss>",
         ""},
        {"undeclared entity", "<rss><channel><item><title>caf&eacute;</title></item></channel></rss>",
         "not well-formed"},
        {"control character", "<rss><channel><item><title>a&#1;b</title></item></channel></rss>", "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = refusal(c.data);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("TOPSECRET")));
        // This tests the first character, so an empty literal skips the substring check.
        if (*c.reason) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
}

// Raw control bytes, which XML refuses, are dropped before the parse wherever
// they stand; a feed with none parses as it came.
TEST(FeedParser, StrayControlBytesAreDropped)
{
    // The second case puts raw control bytes before the root, inside the title and after the end
    // tag, and all of them must vanish to leave "ab". A tab is legal XML and is kept. The hostile
    // test still refuses the escaped form &#1;, so only raw bytes are dropped and character
    // references are not.
    const struct {
        QByteArray data;
        QString title;
    } cases[] = {
        {"<rss><channel><item><title>clean</title></item></channel></rss>", QStringLiteral("clean")},
        {QByteArray("\x01<rss><channel><item><title>a\x02"
                    "b\x1f</title></item></channel></rss>\x0b"),
         QStringLiteral("ab")},
        {"<rss><channel><item><title>tab\tkept</title></item></channel></rss>", QStringLiteral("tab\tkept")},
    };
    for (const auto& c : cases) {
        FeedDocument doc;
        QString error;
        // ASSERT inside the loop stops the test at the first case that fails to parse.
        ASSERT_TRUE(ParseFeed(c.data, doc, &error)) << c.data.toStdString() << ": " << error.toStdString();
        ASSERT_EQ(doc.items.size(), 1);
        EXPECT_EQ(doc.items.front().title, c.title) << c.data.toStdString();
    }
}

TEST(FeedParser, TextInOtherEncodingsIsDecoded)
{
    // Declared Latin-1; undeclared Windows-1252 (not UTF-8, so taken as such);
    // the HTTP header's charset when the document names none; and the HTML
    // entities of an old RSS 0.91 feed whose DTD is never fetched.
    const struct {
        // charset stands for the HTTP header's value and is empty in every case except the one
        // that tests it. In the RSS 0.91 case, &nbsp; must become a non-breaking character and not
        // a plain space.
        const char* name;
        QByteArray data;
        QByteArray charset;
        QString title;
    } cases[] = {
        {"declared latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>Caf\xE9</title></item></channel>"
         "</rss>",
         {},
         QStringLiteral("Caf\u00e9")},
        {"undeclared windows-1252",
         "<rss><channel><item><title>\x93Quoted\x94 caf\xE9</title></item></channel></rss>",
         {},
         QStringLiteral("\u201cQuoted\u201d caf\u00e9")},
        {"charset from HTTP", "<rss><channel><item><title>Caf\xE9</title></item></channel></rss>", "iso-8859-1",
         QStringLiteral("Caf\u00e9")},
        {"RSS 0.91 entities",
         "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss version=\"0.91\"><channel><item>"
         "<title>Caf&eacute; &amp; bar&nbsp;news</title></item></channel></rss>",
         {},
         QStringLiteral("Caf\u00e9 & bar\u00a0news")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parsed hands the charset to ParseFeed, where it applies only when the document declares
        // none.
        const FeedDocument doc = parsed(c.data, c.charset);
        ASSERT_EQ(doc.items.size(), 1);
        EXPECT_EQ(doc.items[0].title, c.title);
    }
}

TEST(FeedParser, DatesInBothFeedFormsAndMalformedOnes)
{
    // An invalid QDateTime means the text must be refused. The results are converted to UTC:
    // "+0200" at 09:42 gives 07:42; EST at 10:00 gives 15:00; PDT at 04:00 gives 11:00; "-0330" at
    // 09:42:31 gives 13:12:31. A two-digit year 03 reads as 2003. An RFC 822 date with no zone is
    // taken as UTC. An ISO date with no time gives midnight UTC.
    const struct {
        const char* text;
        QDateTime when; // invalid: refused
    } cases[] = {
        {"Sat, 07 Sep 2002 09:42:31 GMT", utc(2002, 9, 7, 9, 42, 31)},
        {"07 Sep 2002 09:42 +0200", utc(2002, 9, 7, 7, 42)},
        {"Mon, 6 Jan 03 10:00:00 EST", utc(2003, 1, 6, 15, 0)},
        {"Tue, 10 Jun 2003 04:00:00 PDT", utc(2003, 6, 10, 11, 0)},
        {"7 Sep 2002 09:42:31 -0330", utc(2002, 9, 7, 13, 12, 31)},
        {"sat, 07 sep 2002 09:42 gmt", utc(2002, 9, 7, 9, 42)},
        {"Sat, 07 Sep 2002 09:42:31", utc(2002, 9, 7, 9, 42, 31)},
        {"Sat, 7 Sep 2002 9:42:31 GMT", utc(2002, 9, 7, 9, 42, 31)},
        {"Saturday, 07 September 2002 09:42:31 +02:00", utc(2002, 9, 7, 7, 42, 31)},
        {"Sat, 07 Sep 2002 09:42:31 XYZ", {}},
        {"Sat, 07 Sep 2002 09:42:3 GMT", {}},
        {"Sat, 07 Sep 2002 09:42:31 +1500", {}},
        {"Sat, 07 Sep 2002 09:42:31 GMT extra", {}},
        {"Sat, 07 Xyz 2002 09:42:31 GMT", {}},
        {"2003-12-13T18:30:02Z", utc(2003, 12, 13, 18, 30, 2)},
        {"2003-12-13T18:30:02.25-05:00", utc(2003, 12, 13, 23, 30, 2, 250)},
        {"2003-12-13", utc(2003, 12, 13, 0, 0)},
        {"", {}},
        {"yesterday", {}},
        {"Fri, 31 Feb 2026 10:00:00 GMT", {}},
        {"2026-13-01T00:00:00Z", {}},
        {"Sat, 07 Sep 2002 25:61:00 GMT", {}},
        {"Sat, 07 Sep 2002 09:42:31 +9999", {}},
        {"2026-12-12T10:00:00Z'; DROP TABLE Stories; --", {}},
    };
    // fromLatin1 is enough because every case is ASCII. The refusals cover an unknown zone or
    // month, a one-digit second, offsets of +1500 and +9999, impossible dates and times, and any
    // trailing text, so a parse must consume the whole string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFeedDate(QString::fromLatin1(c.text)), c.when);
    }
}

// The key follows the guid when there is one, ignoring changes to the link and title. Without a
// guid it follows the link, ignoring the title. Without either it follows the title and the date.
TEST(FeedParser, AnItemIsKnownByGuidElseLinkElseTitleAndDate)
{
    FeedItem a;
    a.guid = QStringLiteral("id-1");
    a.link = QStringLiteral("http://x.example/1");
    a.title = QStringLiteral("One");
    FeedItem sameGuid = a;
    sameGuid.link = QStringLiteral("http://x.example/moved");
    sameGuid.title = QStringLiteral("One, corrected");
    EXPECT_EQ(CapturedItemKey(a), CapturedItemKey(sameGuid));
    // The key's length is always 64 characters, checked here for a guid-based key.
    EXPECT_EQ(CapturedItemKey(a).size(), 64);

    FeedItem noGuid = a;
    noGuid.guid.clear();
    FeedItem noGuidOtherTitle = noGuid;
    noGuidOtherTitle.title = QStringLiteral("Other");
    EXPECT_EQ(CapturedItemKey(noGuid), CapturedItemKey(noGuidOtherTitle));
    // Same link, but one item has a guid, so the guid-based and link-based keys must differ.
    EXPECT_NE(CapturedItemKey(noGuid), CapturedItemKey(a));

    FeedItem bare;
    bare.title = QStringLiteral("Bare");
    bare.dateText = QStringLiteral("Sat, 07 Sep 2002 09:42:31 GMT");
    FeedItem bareLater = bare;
    bareLater.dateText = QStringLiteral("Sun, 08 Sep 2002 09:42:31 GMT");
    EXPECT_NE(CapturedItemKey(bare), CapturedItemKey(bareLater));
    // Equal fields give equal keys, so the key depends only on the item's content.
    EXPECT_EQ(CapturedItemKey(bare), CapturedItemKey(FeedItem(bare)));
}
