// The template language on its own: undoing editors' escapes, the generator
// header, destination patterns and the one-pass expansion.
#include "core/Clock.h"
#include "publish/TswTemplate.h"

#include <gtest/gtest.h>

using namespace zeze;

namespace {

const QDateTime kValentines(QDate(2018, 2, 14), QTime(10, 3, 26));

// Tags "TSW_X" = "ex", "TSW_Y" = "<TSW_X>" (a value that reads like a tag), and a
// block "TSW_TWICE" that repeats its content twice.
class Source : public TswTagSource {
public:
    bool TagValue(const QString& name, QString& value) const override
    {
        if (name == QLatin1StringView("TSW_X"))
            value = QStringLiteral("ex");
        else if (name == QLatin1StringView("TSW_Y"))
            value = QStringLiteral("<TSW_X>");
        else
            return false;
        return true;
    }
    bool IsBlock(const QString& name) const override { return name == QLatin1StringView("TSW_TWICE"); }
    void ExpandBlock(const QString&, QStringView content, const TswTagSource& outer, QString& out) const override
    {
        for (int i = 0; i < 2; ++i)
            TswExpandInto(content, outer, out);
    }
};

} // namespace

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
    EXPECT_EQ(TswInsertGeneratorHeader(QStringLiteral("<!DOCTYPE html>\r\n<HTML>\r\n<body>"), kValentines),
              QStringLiteral("<!DOCTYPE html>\r\n<HTML>\r\n") + header + QStringLiteral("<body>"));
    EXPECT_EQ(TswInsertGeneratorHeader(QStringLiteral("<html>\n<body>"), kValentines),
              QStringLiteral("<html>\n") + header + QStringLiteral("<body>"));
    // No "<HTML>" line: nothing inserted.
    for (const QString& text : {QStringLiteral("<body>\n<p>x</p>\n"), QStringLiteral("<html lang=\"en\">\n<body>")})
        EXPECT_EQ(TswInsertGeneratorHeader(text, kValentines), text);
}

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
    EXPECT_EQ(TswLineBreaks(QStringLiteral("a\r\nb\nc\rd")), QStringLiteral("a<br>b<br>c\rd"));
    EXPECT_EQ(TswHtmlColour(255), QStringLiteral("#FF0000"));
    EXPECT_EQ(TswHtmlColour(0x00FF8040), QStringLiteral("#4080FF"));
    EXPECT_EQ(TswHtmlColour(static_cast<qint32>(0x80000005u)), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(TswHtmlColour(static_cast<qint32>(0x80000008u)), QStringLiteral("#000000"));

    const QDateTime gmt(QDate(2018, 2, 13), QTime(23, 30), Qt::UTC);
    const TswDateTags dates(kValentines, gmt);
    const QString text = TswExpand(QStringLiteral("<TSW_CURRENTDATE>|<TSW_CURRENTDATELONG>|<TSW_CURRENTTIME>|"
                                                  "<TSW_CURRENTDATETIME>|<TSW_CURRENTTIMEDATE>|<TSW_GMTCURRENTDATE>|"
                                                  "<tsw_gmtcurrentdatelong>|<TSW_GMTCURRENTTIME>|"
                                                  "<TSW_GMTCURRENTDATETIME>|<TSW_GMTCURRENTTIMEDATE>"),
                                   dates);
    EXPECT_EQ(text, QStringLiteral("14/02/2018|14 February 2018|10:03|14/02/2018 10:03|10:03 14/02/2018|"
                                   "13/02/2018|13 February 2018|23:30|13/02/2018 23:30|23:30 13/02/2018"));
}
