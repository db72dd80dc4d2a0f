// The template language on its own: undoing editors' escapes, the generator
// header, destination patterns and the one-pass expansion.
#include "core/Clock.h"
#include "publish/PublishText.h"
#include "publish/TswTemplate.h"

#include <gtest/gtest.h>

using namespace zeze;

namespace {

// The same instant as the publisher tests' frozen clock.
const QDateTime kValentines(QDate(2018, 2, 14), QTime(10, 3, 26));

// Tags "TSW_X" = "ex", "TSW_Y" = "<TSW_X>" (a value that reads like a tag), and a
// block "TSW_TWICE" that repeats its content twice.
class Source : public TswTagSource {
public:
    // Returning false for any other name leaves that tag in the text unchanged. TSW_Y is a Built
    // value, so it is inserted as it stands.
    bool TagValue(const QString& name, TswValue& value) const override
    {
        if (name == QLatin1StringView("TSW_X"))
            value = TswValue::Plain(QStringLiteral("ex"));
        else if (name == QLatin1StringView("TSW_Y"))
            value = TswValue::Built(QStringLiteral("<TSW_X>"));
        else
            return false;
        return true;
    }
    bool IsBlock(const QString& name) const override { return name == QLatin1StringView("TSW_TWICE"); }
    // The content is expanded against the outer source, so tags inside the block resolve against
    // the whole page's tags.
    void ExpandBlock(const QString&, QStringView content, const TswTagSource& outer, TswOutput& out) const override
    {
        for (int i = 0; i < 2; ++i)
            TswExpandInto(content, outer, out);
    }
};

} // namespace

// Both entity and percent escapes of the tag's angle brackets are undone, and the TSWVOREL and
// BULLETIN_STORY aliases are renamed. In lower case only the prefix is rewritten; the rest of the
// name keeps its case.
TEST(TswTemplate, EditorsEscapesAndAliasesBecomePlainTags)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"&lt;TSW_STORY_TITLE&gt;", "<TSW_STORY_TITLE>"},
        {"%3CTSW_STORY_TITLE%3E", "<TSW_STORY_TITLE>"},
        {"&lt;/TSW_REPEAT&gt;", "</TSW_REPEAT>"},
        {"%3C/TSW_REPEAT%3E", "</TSW_REPEAT>"},
        {"&lt;TSWVOREL_STORY_BODY&gt;", "<TSW_STORY_BODY>"},
        {"%3CTSWVOREL_STORY_BODY%3E", "<TSW_STORY_BODY>"},
        {"&lt;/TSWVOREL_REPEAT&gt;", "</TSW_REPEAT>"},
        {"%3C/TSWVOREL_REPEAT%3E", "</TSW_REPEAT>"},
        {"&lt;TSW_BULLETIN_STORY_TITLE&gt;", "<TSW_BULLETINSTORY_TITLE>"},
        {"%3CTSW_BULLETIN_STORY_HREF%3E", "<TSW_BULLETINSTORY_HREF>"},
        {"&lt;/TSW_BULLETIN_STORY_REPEATCARTS&gt;", "</TSW_BULLETINSTORY_REPEATCARTS>"},
        {"<TSWVOREL_STORY_TITLE>", "<TSW_STORY_TITLE>"},
        {"&lt;tsw_story_title&gt;", "<TSW_story_title>"},
        // Ordinary escaped text stays; an opening without its end stays.
        {"a &lt;b&gt; c", "a &lt;b&gt; c"},
        {"&lt;TSW_STORY_TITLE", "&lt;TSW_STORY_TITLE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TswUndoEscapes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(TswTemplate, GeneratorHeaderFollowsTheHtmlLine)
{
    const QString header = TswGeneratorHeader(kValentines);
    EXPECT_EQ(header, QStringLiteral("<!-- TSW last updated this file...10:03:03 14 February 2018 -->\r\n"
                                     "<meta content=\"Tarvex TSW(CorvaneZeze) 4.23.0\" name=\"RE-GENERATOR\">\r\n"
                                     "<!-- End of TSW modifications -->\r\n\r\n"));
    // The header goes right after the line holding just <HTML>, in either case, and keeps that
    // line's ending.
    EXPECT_EQ(TswInsertGeneratorHeader(QStringLiteral("<!DOCTYPE html>\r\n<HTML>\r\n<body>"), kValentines),
              QStringLiteral("<!DOCTYPE html>\r\n<HTML>\r\n") + header + QStringLiteral("<body>"));
    EXPECT_EQ(TswInsertGeneratorHeader(QStringLiteral("<html>\n<body>"), kValentines),
              QStringLiteral("<html>\n") + header + QStringLiteral("<body>"));
    // No "<HTML>" line: nothing inserted.
    for (const QString& text : {QStringLiteral("<body>\n<p>x</p>\n"), QStringLiteral("<html lang=\"en\">\n<body>")})
        EXPECT_EQ(TswInsertGeneratorHeader(text, kValentines), text);
}

// "*" takes the reference, "?" takes the position, and @Y/@M/@D (or their lower-case forms) take
// the date. An unknown @ sequence and an empty pattern pass through unchanged.
TEST(TswTemplate, DestinationPatterns)
{
    struct Case {
        const char* pattern;
        qint32 reference;
        qint32 position;
        const char* expanded;
    };
    const Case cases[] = {
        {"zeze/story*.htm", 123, 0, "zeze/story123.htm"},
        {"zeze/@Y/@M/@D/story*.htm", 123, 0, "zeze/2018/02/14/story123.htm"},
        {"@y@m@d-?.htm", 5, 7, "20180214-7.htm"},
        {"@x@", 1, 1, "@x@"},
        {"", 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TswExpandDestination(QString::fromLatin1(c.pattern), c.reference, c.position, kValentines),
                  QString::fromLatin1(c.expanded))
            << c.pattern;
}

// Tags match in any case, and replacements are never scanned again. A block with no closing tag
// stays as text.
TEST(TswTemplate, ExpansionIsOnePassAndLeavesTheUnknown)
{
    const Source source;
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<TSW_X> <tsw_x> <Tsw_X>", "ex ex ex"},
        {"[<TSW_Y>]", "[<TSW_X>]"},                    // inserted values are not expanded again
        {"<TSW_Z> <TSW_X", "<TSW_Z> <TSW_X"},          // unknown and unterminated tags stay
        {"a<b <TSWX> <TSW_X>>", "a<b <TSWX> ex>"},     // other markup passes through
        {"<TSW_TWICE>-<TSW_X></TSW_TWICE>", "-ex-ex"}, // blocks with tags of the whole page
        {"<tsw_twice>+</TSW_TWICE>", "++"},
        {"<TSW_TWICE>no end", "<TSW_TWICE>no end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TswExpand(QString::fromLatin1(c.in), source), QString::fromLatin1(c.out)) << c.in;
}

TEST(TswTemplate, LineBreaksColoursAndDates)
{
    // CRLF and LF each become <br>, and a lone CR is kept.
    EXPECT_EQ(TswLineBreaks(QStringLiteral("a\r\nb\nc\rd")), QStringLiteral("a<br>b<br>c\rd"));
    // The low byte is the red part: 0x00FF8040 gives #4080FF. The two top-bit values give the
    // fixed colours shown.
    EXPECT_EQ(TswHtmlColour(255), QStringLiteral("#FF0000"));
    EXPECT_EQ(TswHtmlColour(0x00FF8040), QStringLiteral("#4080FF"));
    EXPECT_EQ(TswHtmlColour(static_cast<qint32>(0x80000005u)), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(TswHtmlColour(static_cast<qint32>(0x80000008u)), QStringLiteral("#000000"));

    const QDateTime gmt(QDate(2018, 2, 13), QTime(23, 30), Qt::UTC);
    // The current-date tags take the first time, and the GMT tags take the second, which here
    // falls on the previous day.
    const TswDateTags dates(kValentines, gmt);
    const QString text = TswExpand(QStringLiteral("<TSW_CURRENTDATE>|<TSW_CURRENTDATELONG>|<TSW_CURRENTTIME>|"
                                                  "<TSW_CURRENTDATETIME>|<TSW_CURRENTTIMEDATE>|<TSW_GMTCURRENTDATE>|"
                                                  "<tsw_gmtcurrentdatelong>|<TSW_GMTCURRENTTIME>|"
                                                  "<TSW_GMTCURRENTDATETIME>|<TSW_GMTCURRENTTIMEDATE>"),
                                   dates);
    EXPECT_EQ(text, QStringLiteral("14/02/2018|14 February 2018|10:03|14/02/2018 10:03|10:03 14/02/2018|"
                                   "13/02/2018|13 February 2018|23:30|13/02/2018 23:30|23:30 13/02/2018"));
}

namespace {

// One value per tag: "TSW_T" plain text, "TSW_M" story markup (a title), "TSW_H"
// markup the library built, "TSW_C" text that would end a CDATA section.
class HostileValues : public TswTagSource {
public:
    // Each value kind is tested against each place it can land: Plain is escaped, Story markup is
    // cleaned, and Built is inserted as markup only in page text.
    bool TagValue(const QString& name, TswValue& value) const override
    {
        if (name == QLatin1StringView("TSW_T"))
            value = TswValue::Plain(QStringLiteral("a<b>&\"'\r\nc"));
        else if (name == QLatin1StringView("TSW_M"))
            value = TswValue::Story(QStringLiteral("<b onclick=x>B</b><script>s</script> & \"q\"\r\nz"), true);
        else if (name == QLatin1StringView("TSW_H"))
            value = TswValue::Built(QStringLiteral("0100 <I>(1:00)</I>"));
        else if (name == QLatin1StringView("TSW_J"))
            value = TswValue::Plain(QStringLiteral(" JavaScript:alert(1)"));
        else if (name == QLatin1StringView("TSW_C"))
            value = TswValue::Plain(QStringLiteral("a]]>b\u0001"));
        else
            return false;
        return true;
    }
};

} // namespace

// Case by case: page text escapes and turns line breaks into <br>, and story markup loses its
// handler attribute and its script. Attributes, titles and comments take plain text, with quotes
// escaped in quoted places. Unquoted tag positions use numeric references. An address value that
// begins with a script scheme, even after a leading space, is emptied, while the same text later
// in a path stays. Script and style use their own hex escapes. XML keeps line breaks and splits
// CDATA at "]]>".
TEST(TswTemplate, EachValueIsWrittenInTheFormOfItsPlace)
{
    const HostileValues values;
    struct Case {
        bool xml;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // Page text: text escaped, then line breaks; story markup sanitised.
        {false, "<p><TSW_T></p>", "<p>a&lt;b&gt;&amp;\"'<br>c</p>"},
        {false, "<p><TSW_M></p>", "<p><b>B</b> &amp; \"q\"<br>z</p>"},
        {false, "<p><TSW_H></p>", "<p>0100 <I>(1:00)</I></p>"},
        // Attributes, titles and comments take plain text that cannot leave them.
        {false, "<img alt=\"<TSW_M>\" title='<TSW_T>'>",
         "<img alt=\"B &amp; &quot;q&quot;\nz\" title='a&lt;b&gt;&amp;&quot;&#39;\r\nc'>"},
        {false, "<a title=\"<TSW_H>\">", "<a title=\"0100 (1:00)\">"},
        {false, "<title><TSW_M></title><p><TSW_T>", "<title>B &amp; \"q\"\nz</title><p>a&lt;b&gt;&amp;\"'<br>c"},
        {false, "<!-- <TSW_T> <TSW_C>-->", "<!-- a&lt;b&gt;&amp;&quot;&#39;\r\nc a]]&gt;b-->"},
        // Inside a tag outside quotes nothing may start an attribute.
        {false, "<a href=<TSW_T>>x</a>", "<a href=a&#60;b&#62;&#38;&#34;&#39;&#13;&#10;c>x</a>"},
        {false, "<<TSW_T>", "<a&#60;b&#62;&#38;&#34;&#39;&#13;&#10;c"},
        // An address a value starts cannot be one that runs; a handler's value is script.
        {false, "<a href=\"<TSW_J>\">x</a><a href='/p/<TSW_J>'>y</a><img src=<TSW_J>>",
         "<a href=\"\">x</a><a href='/p/ JavaScript:alert(1)'>y</a><img src=>"},
        {false, "<b onclick=\"f('<TSW_T>')\">", "<b onclick=\"f('a\\x3cb\\x3e\\x26\\x22\\x27\\x0d\\x0ac')\">"},
        // Scripts and styles get their own escapes; after them, page text again.
        {false, "<script>var t = \"<TSW_T>\";</script><p><TSW_T></p>",
         "<script>var t = \"a\\x3cb\\x3e\\x26\\x22\\x27\\x0d\\x0ac\";</script><p>a&lt;b&gt;&amp;\"'<br>c</p>"},
        {false, "<style>.x{color:<TSW_T>}</style>",
         "<style>.x{color:a\\00003cb\\00003e\\000026\\000022\\000027"
         "\\00000d\\00000ac}</style>"},
        // An XML page: plain text everywhere, line breaks stay, CDATA split safely.
        {true, "<t><TSW_M></t><u a=\"<TSW_T>\"/>", "<t>B &amp; \"q\"\nz</t><u a=\"a&lt;b&gt;&amp;&quot;&#39;\r\nc\"/>"},
        {true, "<t><![CDATA[<TSW_C>]]></t><t><TSW_C></t>", "<t><![CDATA[a]]]]><![CDATA[>b]]></t><t>a]]&gt;b</t>"},
        {true, "<title><TSW_T></title>", "<title>a&lt;b&gt;&amp;\"'\r\nc</title>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TswExpand(QString::fromUtf8(c.in), values, c.xml).toStdString(), c.out) << c.in;
}

TEST(TswTemplate, PagesArePureAsciiReadBackAlikeInEveryPlace)
{
    struct Case {
        bool xml;
        QString in;
        const char* out;
    };
    const Case cases[] = {
        {false, QStringLiteral("<p title=\"\u00e9\">caf\u00e9 \u20ac \U0001F600</p>"),
         "<p title=\"&#233;\">caf&#233; &#8364; &#128512;</p>"},
        {false, QStringLiteral("<script>var s = \"\u00e9\U0001F600\";</script>\u00e9"),
         "<script>var s = \"\\u00E9\\uD83D\\uDE00\";</script>&#233;"},
        {false, QStringLiteral("<style>p:after{content:\"\u00e9\"}</style>"),
         "<style>p:after{content:\"\\0000E9\"}</style>"},
        {false, QStringLiteral("<!-- \u00e9 --><title>\u00e9</title>"), "<!-- &#233; --><title>&#233;</title>"},
        {true, QStringLiteral("<t><![CDATA[a\u00e9b]]>\u00e9</t>"), "<t><![CDATA[a]]>&#233;<![CDATA[b]]>&#233;</t>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToAsciiPage(c.in, c.xml), QByteArray(c.out)) << c.in.toStdString();
}
