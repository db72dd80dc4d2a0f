// RSS 1.0 feed writer: the exact document, and the rules for values, creators and dates.
#include "core/Clock.h"
#include "publish/cRSSWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// UTC times keep the written dates independent of the machine's zone.
QDateTime gmt(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A writer whose header succeeds.
cRSSWriter channel()
{
    // Sets title, description and site address, the three values CreateHeader needs.
    cRSSWriter w;
    w.setTitle(QStringLiteral("Zeze News"));
    w.setDescription(QStringLiteral("Local news"));
    w.setSiteURL(QStringLiteral("http://news.example.org/"));
    return w;
}

// Exact start of every document: the XML declaration, which declares ISO-8859-1, and the rdf:RDF
// open tag with its namespaces. Each of its lines ends in CRLF. Tests add the rest of the expected
// text to it.
const QString kHeaderStart = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><rdf:RDF\r\n"
                                            " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\r\n"
                                            " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n"
                                            " xmlns:fr=\"http://zeze.example.org/rss/1.0/modules/furtherreading/\"\r\n"
                                            " xmlns:pa=\"http://zeze.example.org/rss/1.0/modules/keywords/\"\r\n"
                                            " xmlns=\"http://purl.org/rss/1.0/\">\r\n");

} // namespace

TEST(RSSWriter, CompleteFeedMatchesGoldenFileByteForByte)
{
    ScopedClock clock(gmt(2018, 2, 14, 10, 3, 26).toLocalTime());
    cRSSWriter w;
    // Status moves from rwsEmpty to rwsHeader, then rwsItems, then rwsComplete.
    EXPECT_EQ(w.Status(), rwsEmpty);
    w.setTitle(QStringLiteral("Zeze News"));
    w.setDescription(QStringLiteral("News from the Zeze newsroom"));
    w.setSiteURL(QStringLiteral("http://news.example.org/"));
    w.setCopyright(QStringLiteral("(c) 2018 Zeze Radio"));
    w.setImageURL(QStringLiteral("http://news.example.org/logo.png"));
    // Names and addresses are split on "|" and paired by position. Here the second name has no
    // address.
    w.setAuthorsNames(QStringLiteral("Newsdesk|Jo Bloggs"));
    w.setAuthorsEmails(QStringLiteral("news@example.org|"));
    w.setFurtherReading(QStringLiteral("http://news.example.org/more.htm"));

    ASSERT_TRUE(w.CreateHeader());
    EXPECT_EQ(w.Status(), rwsHeader);
    ASSERT_TRUE(w.AddItem(QStringLiteral("Harbour bridge reopens"), QStringLiteral("Traffic flows again & queues ease"),
                          QStringLiteral("http://news.example.org/stories/101.htm"), gmt(2018, 2, 14, 9, 30, 5),
                          QStringLiteral("Local"), QStringLiteral("bridge, traffic"), QStringLiteral("Jo Bloggs"),
                          QStringLiteral("jo@example.org")));
    EXPECT_EQ(w.Status(), rwsItems);
    // Latin-1 text stays single bytes; the euro sign cannot, so it becomes a reference.
    ASSERT_TRUE(w.AddItem(QStringLiteral("Café prices up 5 \u20AC"), QStringLiteral("Coffee costs <b>more</b>"),
                          QStringLiteral("http://news.example.org/stories/102.htm"), gmt(2018, 2, 13, 0, 0, 0),
                          QString(), QString(), QStringLiteral("|Sam"), QStringLiteral("desk@example.org|")));
    ASSERT_TRUE(w.AppendFooter());
    EXPECT_EQ(w.Status(), rwsComplete);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("feed.rdf"));
    ASSERT_TRUE(w.WriteToFile(out));
    // ZEZE_SOURCE_DIR points at the source tree's golden file. Output must equal it byte for byte.
    const QByteArray expected = readFile(QStringLiteral(ZEZE_SOURCE_DIR "/tests/publish/data/feed.rdf"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readFile(out), expected);
}

TEST(RSSWriter, HeaderNeedsTitleDescriptionAndSiteAndLeavesTheDocumentOnFailure)
{
    struct Case {
        const char* missing;
        // A pointer to one of the three required setters. Calling it with an empty string clears
        // that value.
        void (cRSSWriter::*clear)(const QString&);
    };
    const Case cases[] = {{"SiteURL", &cRSSWriter::setSiteURL},
                          {"Title", &cRSSWriter::setTitle},
                          {"Description", &cRSSWriter::setDescription}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        cRSSWriter w = channel();
        ASSERT_TRUE(w.CreateHeader());
        ASSERT_TRUE(
            w.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("u"), QDateTime(), {}, {}, {}, {}));
        // This is captured after an item. A failed CreateHeader must leave both the text and the
        // rwsItems status as they were.
        const QString before = w.RSSXML();
        (w.*c.clear)(QString());
        EXPECT_FALSE(w.CreateHeader());
        EXPECT_EQ(w.RSSXML(), before);
        EXPECT_EQ(w.Status(), rwsItems);
    }
}

TEST(RSSWriter, ChannelWithoutOptionalValues)
{
    ScopedClock clock(gmt(2018, 2, 14, 10, 3, 26).toLocalTime());
    cRSSWriter w = channel();
    ASSERT_TRUE(w.CreateHeader());
    ASSERT_TRUE(w.AppendFooter());
    EXPECT_EQ(w.RSSXML(),
              kHeaderStart +
                  QStringLiteral("<channel rdf:about=\"http://news.example.org/\"><title>Zeze News</title>\r\n"
                                 "<link>http://news.example.org/</link>\r\n"
                                 "<description>Local news</description>\r\n"
                                 "<language>en-gb</language>\r\n"
                                 "<lastBuildDate>Wed, 14 Feb 18 10:03:26 GMT</lastBuildDate>\r\n"
                                 "<items><rdf:Seq>\r\n</rdf:Seq>\r\n</items>\r\n"
                                 "</channel></rdf:RDF>"));
}

TEST(RSSWriter, ValuesBecomeXmlTextWhateverTheyHold)
{
    struct Case {
        QString title;
        QString written;
    };
    // Text with markup has its tags dropped, then its text escaped. Text without markup has HTML
    // references decoded, then only XML's own written. Malformed or unknown references such as
    // "&nosuch;" keep their text, with the "&" escaped. Characters XML 1.0 forbids, including
    // "&#1;", are dropped. "]]>" becomes "]]&gt;".
    const Case cases[] = {
        // Markup becomes its plain text; every "&", "<" and ">" left is text and escaped.
        {QStringLiteral("<b>Fish &amp; Chips</b> today"), QStringLiteral("<title>Fish &amp; Chips today</title>")},
        {QStringLiteral("<i>a &lt; b</i> &amp; more"), QStringLiteral("<title>a &lt; b &amp; more</title>")},
        {QStringLiteral("3 > 2"), QStringLiteral("<title>3 &gt; 2</title>")},
        // Without markup HTML references are decoded: only XML's own are ever written.
        {QStringLiteral("Fish & Chips"), QStringLiteral("<title>Fish &amp; Chips</title>")},
        {QStringLiteral("Fish &amp; Chips"), QStringLiteral("<title>Fish &amp; Chips</title>")},
        {QStringLiteral("Profits &lt; costs"), QStringLiteral("<title>Profits &lt; costs</title>")},
        {QStringLiteral("Caf&#233; &#x26; R&D &copy; &pound;5&nbsp;x"),
         QStringLiteral("<title>Caf\u00e9 &amp; R&amp;D \u00a9 \u00a35\u00a0x</title>")},
        {QStringLiteral("A &; B &#; C &#x; &nosuch;"),
         QStringLiteral("<title>A &amp;; B &amp;#; C &amp;#x; &amp;nosuch;</title>")},
        // Characters XML 1.0 does not allow are dropped.
        {QStringLiteral("a\u0001b\u001Fc\uFFFEd&#1;e ]]>"), QStringLiteral("<title>abcde ]]&gt;</title>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        cRSSWriter w = channel();
        ASSERT_TRUE(w.CreateHeader());
        ASSERT_TRUE(w.AddItem(c.title, QStringLiteral("d"), QStringLiteral("u"), QDateTime(), {}, {}, {}, {}));
        // The trailing CRLF makes the check match the whole title element.
        EXPECT_TRUE(w.RSSXML().contains(c.written + QStringLiteral("\r\n"))) << w.RSSXML().toStdString();
    }
    // Addresses in attributes and the sequence too.
    cRSSWriter w = channel();
    ASSERT_TRUE(w.CreateHeader());
    // The link's "&" and the creator's "&" must be escaped both in attributes and in element text.
    ASSERT_TRUE(w.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("http://x/?a=1&b=2"), QDateTime(),
                          {}, {}, QStringLiteral("Tom & Jo"), {}));
    ASSERT_TRUE(w.AppendFooter());
    EXPECT_TRUE(w.RSSXML().contains(QStringLiteral("<item rdf:about=\"http://x/?a=1&amp;b=2\">")));
    EXPECT_TRUE(w.RSSXML().contains(QStringLiteral("<rdf:li rdf:resource=\"http://x/?a=1&amp;b=2\" />")));
    EXPECT_TRUE(w.RSSXML().contains(QStringLiteral("<dc:creator>Tom &amp; Jo</dc:creator>")));
}

TEST(RSSWriter, CreatorsFollowNamesAndAddressesPositionByPosition)
{
    struct Case {
        QString names;
        QString emails;
        QString written; // empty: the call fails
    };
    // Both lists are split on "|" and must have equal counts; "Ann|Bob" against one address fails.
    // An empty address list with a single name is accepted. A creator is written as "name
    // (mailto:address)", the name alone, "mailto:address" alone, or empty when both parts are
    // empty.
    const Case cases[] = {
        {QStringLiteral("Ann|Bob"), QStringLiteral("ann@example.org|"),
         QStringLiteral("<dc:creator>Ann (mailto:ann@example.org)</dc:creator><dc:creator>Bob</dc:creator>")},
        {QStringLiteral("Ann|"), QStringLiteral("|bob@example.org"),
         QStringLiteral("<dc:creator>Ann</dc:creator><dc:creator>mailto:bob@example.org</dc:creator>")},
        {QStringLiteral("Ann||Cy"), QStringLiteral("||"),
         QStringLiteral("<dc:creator>Ann</dc:creator><dc:creator></dc:creator><dc:creator>Cy</dc:creator>")},
        {QStringLiteral("Ann"), QString(), QStringLiteral("<dc:creator>Ann</dc:creator>")},
        {QStringLiteral("Ann|Bob"), QStringLiteral("ann@example.org"), QString()},
        {QStringLiteral("Ann"), QStringLiteral("a@x|b@x"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.names + QStringLiteral(" / ") + c.emails).toStdString());
        // In an item: creators close the item with no line end between them.
        cRSSWriter item = channel();
        ASSERT_TRUE(item.CreateHeader());
        const bool ok = item.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("u"), QDateTime(), {}, {},
                                     c.names, c.emails);
        EXPECT_EQ(ok, !c.written.isEmpty());
        if (ok) {
            EXPECT_TRUE(
                item.RSSXML().endsWith(QStringLiteral("<link>u</link>\r\n") + c.written + QStringLiteral("</item>")));
            EXPECT_EQ(item.Status(), rwsItems);
        } else {
            // A failed AddItem writes no creator and leaves the status at rwsHeader.
            EXPECT_EQ(item.Status(), rwsHeader);
            EXPECT_FALSE(item.RSSXML().contains(QStringLiteral("<dc:creator>")));
        }
        // In the channel: a mismatch fails the whole header.
        cRSSWriter head = channel();
        head.setAuthorsNames(c.names);
        head.setAuthorsEmails(c.emails);
        EXPECT_EQ(head.CreateHeader(), !c.written.isEmpty());
        if (!c.written.isEmpty())
            EXPECT_TRUE(head.RSSXML().contains(c.written + QStringLiteral("<items></items>\r\n")));
        else
            EXPECT_EQ(head.Status(), rwsEmpty);
    }
}

TEST(RSSWriter, ItemDates)
{
    struct Case {
        const char* name;
        QDateTime date;
        QString written; // empty: no dc:date
    };
    // An invalid date and the zero date both write no dc:date. A time of exactly midnight writes
    // the date alone. Any other time writes full UTC ending in Z.
    const Case cases[] = {
        {"no date", QDateTime(), QString()},
        {"zero date", QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), QString()},
        {"midnight", gmt(2018, 2, 14, 0, 0, 0), QStringLiteral("<dc:date>2018-02-14</dc:date>\r\n")},
        {"time of day", gmt(2018, 2, 14, 23, 5, 9), QStringLiteral("<dc:date>2018-02-14T23:05:09Z</dc:date>\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cRSSWriter w = channel();
        ASSERT_TRUE(w.CreateHeader());
        ASSERT_TRUE(w.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("u"), c.date, {},
                              QStringLiteral("k"), {}, {}));
        // dc:date, when present, sits between the link and the keywords.
        const QString expected = QStringLiteral("<link>u</link>\r\n") + c.written +
                                 QStringLiteral("<pa:keywords>k</pa:keywords>\r\n</item>");
        EXPECT_TRUE(w.RSSXML().endsWith(expected)) << w.RSSXML().toStdString();
    }
}

// Each missing required value fails the call, with nothing written and the status unchanged.
TEST(RSSWriter, ItemNeedsTitleDescriptionAndLink)
{
    cRSSWriter w = channel();
    ASSERT_TRUE(w.CreateHeader());
    const QString before = w.RSSXML();
    EXPECT_FALSE(w.AddItem(QString(), QStringLiteral("d"), QStringLiteral("u"), QDateTime(), {}, {}, {}, {}));
    EXPECT_FALSE(w.AddItem(QStringLiteral("t"), QString(), QStringLiteral("u"), QDateTime(), {}, {}, {}, {}));
    EXPECT_FALSE(w.AddItem(QStringLiteral("t"), QStringLiteral("d"), QString(), QDateTime(), {}, {}, {}, {}));
    EXPECT_EQ(w.RSSXML(), before);
    EXPECT_EQ(w.Status(), rwsHeader);
}

// The title's text decodes to "</items>". The sequence must still land in the channel's own items
// element, and the escaped title must stay as text.
TEST(RSSWriter, SequenceGoesIntoTheChannelsItemsEvenWhenAValueReadsLikeTheTag)
{
    cRSSWriter w = channel();
    w.setTitle(QStringLiteral("<i>&lt;/items&gt;</i>"));
    ASSERT_TRUE(w.CreateHeader());
    ASSERT_TRUE(w.AddItem(QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("u1"), QDateTime(), {}, {}, {}, {}));
    ASSERT_TRUE(w.AddItem(QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("u2"), QDateTime(), {}, {}, {}, {}));
    ASSERT_TRUE(w.AppendFooter());
    EXPECT_TRUE(w.RSSXML().contains(QStringLiteral("<title>&lt;/items&gt;</title>\r\n")));
    EXPECT_TRUE(
        w.RSSXML().contains(QStringLiteral("<items><rdf:Seq>\r\n<rdf:li rdf:resource=\"u1\" />\r\n"
                                           "<rdf:li rdf:resource=\"u2\" />\r\n</rdf:Seq>\r\n</items>\r\n</channel>")));
    // Items follow the channel, and the document ends with the last item and then the closing
    // rdf:RDF tag.
    EXPECT_TRUE(w.RSSXML().endsWith(QStringLiteral("</item></rdf:RDF>")));
}

TEST(RSSWriter, FooterWithoutHeaderFailsAndClearEmpties)
{
    // AppendFooter fails with no header, yet the closing tag is still appended, and the status
    // stays rwsEmpty.
    cRSSWriter w;
    EXPECT_FALSE(w.AppendFooter());
    EXPECT_EQ(w.RSSXML(), QStringLiteral("</rdf:RDF>"));
    EXPECT_EQ(w.Status(), rwsEmpty);

    cRSSWriter full = channel();
    ASSERT_TRUE(full.CreateHeader());
    ASSERT_TRUE(
        full.AddItem(QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("u"), QDateTime(), {}, {}, {}, {}));
    // ClearRSS empties the text, resets the status and drops the item sequence.
    full.ClearRSS();
    EXPECT_TRUE(full.RSSXML().isEmpty());
    EXPECT_EQ(full.Status(), rwsEmpty);
    // The item sequence went too: a new header starts with none.
    ASSERT_TRUE(full.CreateHeader());
    ASSERT_TRUE(full.AppendFooter());
    EXPECT_TRUE(full.RSSXML().contains(QStringLiteral("<items><rdf:Seq>\r\n</rdf:Seq>\r\n</items>")));
}

TEST(RSSWriter, WriteToFileFailures)
{
    cRSSWriter w = channel();
    ASSERT_TRUE(w.CreateHeader());
    // An empty file name fails, and missing folders are not created.
    EXPECT_FALSE(w.WriteToFile(QString()));
    QTemporaryDir dir;
    EXPECT_FALSE(w.WriteToFile(dir.filePath(QStringLiteral("missing/folder/feed.rdf"))));
    // Overwrites an existing feed.
    const QString name = dir.filePath(QStringLiteral("feed.rdf"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 10000 bytes of "x" outlast the feed. A write that did not truncate would leave a tail
        // behind.
        f.write(QByteArray(10000, 'x'));
    }
    ASSERT_TRUE(w.WriteToFile(name));
    // The file holds RSSXML plus a final CRLF, encoded as Latin-1.
    EXPECT_EQ(readFile(name), (w.RSSXML() + QStringLiteral("\r\n")).toLatin1());
}
