#include "PrintQt.h"
#include "core/Text.h"

#include <gtest/gtest.h>

using namespace zeze;

TEST(HtmlToPlainText, CountsVisibleWordsOnly)
{
    EXPECT_EQ(WordCount(HtmlToPlainText(QStringLiteral("<p>One two three four</p>"))), 4);
    const QString withHidden = QStringLiteral("<html><head><title>Head words here</title>"
                                              "<style>p { color: red; } .x{}</style></head>"
                                              "<body><script>var a = 'one two three';</script>"
                                              "<p>Only these three</p></body></html>");
    EXPECT_EQ(HtmlToPlainText(withHidden), QStringLiteral("Only these three"));
    EXPECT_EQ(WordCount(HtmlToPlainText(withHidden)), 3);
}

TEST(HtmlToPlainText, DecodesEntitiesAndBreaksLines)
{
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<b>Fish &amp; Chips</b> &lt;&eacute;t&eacute;&gt; &#8364;5&nbsp;x")),
              QStringLiteral("Fish & Chips <\u00e9t\u00e9> \u20ac5 x"));
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<p>First  line</p><p>Second<br>Third</p>\n<div>  Fourth\n words </div>")),
              QStringLiteral("First line\nSecond\nThird\nFourth words"));
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("Plain text & more")), QStringLiteral("Plain text & more"));
    EXPECT_EQ(HtmlToPlainText(QString()), QString());
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<p></p><p> </p>")), QString());
    // Words split across inline elements, runs of blanks and of &nbsp;, characters beyond the BMP.
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<p> ab<b>cd</b> \t\r\n <i> ef</i>&nbsp;&nbsp;g \U0001F600h\u00e9 </p>")),
              QStringLiteral("abcd ef  g \U0001F600h\u00e9"));
    // No control characters other than line feeds come out of a table.
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<table><tr><td>a</td><td>b</td></tr></table>")), QStringLiteral("a b"));
}

TEST(WordCount, RunsOfNonBlanksWithALetterOrDigit)
{
    const struct {
        const char* text;
        int words;
    } cases[] = {{"", 0}, {"   ", 0}, {"one", 1}, {" one  two\tthree\nfour ", 4}, {"a - b", 2}, {"O'Neil's 50%", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(WordCount(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(Soundex, WordsAndPhrases)
{
    const struct {
        const char* word;
        const char* code;
    } cases[] = {{"Robert", "R163"}, {"Rupert", "R163"}, {"Ashcraft", "A261"}, {"Tymczak", "T522"}, {"Pfister", "P236"},
                 {"Lee", "L000"},    {"Café", "C100"},   {"O'Neil", "O540"},   {"2018", "2018"},    {"", ""},
                 {"--", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SoundexWord(QString::fromUtf8(c.word)), QString::fromUtf8(c.code)) << c.word;
    EXPECT_EQ(SoundexPhrase(QStringLiteral("  Robert, met Rupert!  ")), QStringLiteral("R163 M300 R163"));
    EXPECT_EQ(SoundexPhrase(QString()), QString());
}

TEST(NewGuidText, ThirtySixCharactersEachTimeNew)
{
    const QString a = NewGuidText();
    EXPECT_EQ(a.size(), 36);
    EXPECT_FALSE(a.contains(QLatin1Char('{')));
    EXPECT_NE(a, NewGuidText());
}

// The parser's default limit cut a text node at 10,000,000 bytes and said
// nothing: a long body came back short from both conversions.
TEST(CleanHtml, BodiesBeyondTenMillionBytesComeBackWhole)
{
    const QString words = QString(10500000, QLatin1Char('w')) + QStringLiteral(" end");
    bool ok = false;
    const QString cleaned = CleanHtml(QStringLiteral("<p>") + words + QStringLiteral("</p>"), false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cleaned.size(), words.size() + 7);
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral(" end</p>")));
    const QString text = HtmlToPlainText(QStringLiteral("<p>") + words + QStringLiteral("</p>"));
    EXPECT_EQ(text.size(), words.size());
    // An attribute value is text too.
    const QString link =
        QStringLiteral("<a href=\"") + QString(10500000, QLatin1Char('h')) + QStringLiteral("\">x</a>");
    EXPECT_TRUE(CleanHtml(link, false, &ok).contains(QString(10500000, QLatin1Char('h'))));
}

TEST(CleanHtml, WellFormedAndStripsEmptyEdgeParagraphs)
{
    bool ok = false;
    const QString cleaned = CleanHtml(QStringLiteral("<P>One <b>two<i>three</b> four<p>five"), false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cleaned, QStringLiteral("<p>One <b>two<i>three</i></b> four</p><p>five</p>"));

    const QString edges = QStringLiteral("<p>&nbsp;</p><p> <br></p><p>Story</p><p></p><p><span> </span></p>");
    EXPECT_EQ(CleanHtml(edges, true, &ok), QStringLiteral("<p>Story</p>"));
    EXPECT_TRUE(CleanHtml(edges, false).startsWith(QStringLiteral("<p>")));
    EXPECT_GT(CleanHtml(edges, false).count(QStringLiteral("<p>")), 1);
    EXPECT_EQ(CleanHtml(QStringLiteral("<p></p>"), true, &ok), QString());
    // An image is content, not an empty paragraph.
    EXPECT_TRUE(CleanHtml(QStringLiteral("<p><img src=\"a.jpg\"></p><p>x</p>"), true).contains(QStringLiteral("img")));
    // Text outside the Latin range survives.
    EXPECT_EQ(CleanHtml(QStringLiteral("<p>caf\u00e9 \u20ac &amp; &lt;</p>")),
              QStringLiteral("<p>caf\u00e9 \u20ac &amp; &lt;</p>"));
}

// A save takes both from one parse; each must be what the separate call gives.
TEST(CleanHtmlAndText, SameAsCleanHtmlAndHtmlToPlainText)
{
    const char* const cases[] = {
        "",
        "   \n ",
        "Plain text & more",
        "<p>One <b>two<i>three</b> four<p>five",
        "<p>&nbsp;</p><p> <br></p><p>Story</p><p></p><p><span> </span></p>",
        "<html><head><title>Head</title><style>p{}</style></head><body><script>x()</script><p>Body</p></body></html>",
        "<head><title>Only a head</title></head>",
        "<!-- just a comment -->",
        "<table><tr><td>a</td><td>b</td></tr></table><pre> keep\tthis </pre>",
        "a < b && c > d <p",
        "</p></div>stray ends<p>caf\u00e9 \u20ac &amp; &lt; &#8364; &bogus;",
        "<![CDATA[x]]><?pi y?><p>after</p>",
    };
    for (const bool strip : {false, true}) {
        for (const char* c : cases) {
            const QString html = QString::fromUtf8(c);
            bool ok = false;
            const QString cleaned = CleanHtml(html, strip, &ok);
            const CleanedHtml both = CleanHtmlAndText(html, strip);
            EXPECT_EQ(both.html, cleaned) << c;
            EXPECT_EQ(both.ok, ok) << c;
            EXPECT_EQ(both.text, HtmlToPlainText(html)) << c;
        }
    }
}

TEST(Pad, PadsAndCuts)
{
    EXPECT_EQ(PadRight(QStringLiteral("ab"), 4), QStringLiteral("ab  "));
    EXPECT_EQ(PadLeft(QStringLiteral("ab"), 4), QStringLiteral("  ab"));
    EXPECT_EQ(PadRight(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
}
