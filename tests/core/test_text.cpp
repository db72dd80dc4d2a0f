/*
 * Tests the text helpers: HTML to plain text, word counting, Soundex codes, GUID text, padding,
 * and cleaning HTML into well-formed markup. CleanHtmlAndText returns cleaned HTML, the ok flag
 * and plain text from one call. Two tests hold it to exactly what CleanHtml and HtmlToPlainText
 * give separately. One runs over a hand-picked list of bodies, and the other over 3000 bodies
 * built from seeded random pieces so that a failure repeats from run to run.
 */
#include "PrintQt.h"
#include "core/Text.h"
#include "support/SmallRandom.h"

#include <gtest/gtest.h>

using namespace zeze;

TEST(HtmlToPlainText, CountsVisibleWordsOnly)
{
    // Tags are dropped, leaving four words.
    EXPECT_EQ(WordCount(HtmlToPlainText(QStringLiteral("<p>One two three four</p>"))), 4);
    const QString withHidden = QStringLiteral("<html><head><title>Head words here</title>"
                                              "<style>p { color: red; } .x{}</style></head>"
                                              "<body><script>var a = 'one two three';</script>"
                                              "<p>Only these three</p></body></html>");
    // Title, style and script content is not visible text, so only the body paragraph remains.
    EXPECT_EQ(HtmlToPlainText(withHidden), QStringLiteral("Only these three"));
    EXPECT_EQ(WordCount(HtmlToPlainText(withHidden)), 3);
}

TEST(HtmlToPlainText, DecodesEntitiesAndBreaksLines)
{
    // Named and numeric entities are decoded, and &nbsp; becomes an ordinary space.
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<b>Fish &amp; Chips</b> &lt;&eacute;t&eacute;&gt; &#8364;5&nbsp;x")),
              QStringLiteral("Fish & Chips <\u00e9t\u00e9> \u20ac5 x"));
    // Paragraph and div ends and <br> each become one line feed. Runs of blanks inside a block
    // collapse to one and edge blanks are removed, with a source newline counting as a blank.
    EXPECT_EQ(HtmlToPlainText(QStringLiteral("<p>First  line</p><p>Second<br>Third</p>\n<div>  Fourth\n words </div>")),
              QStringLiteral("First line\nSecond\nThird\nFourth words"));
    // Text without tags passes through, a bare '&' included. Empty input and blank paragraphs give
    // an empty string.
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
    // A word is a run of non-blanks containing at least one letter or digit. So a lone '-' is not
    // a word, O'Neil's is one, and 50% is one.
    const struct {
        const char* text;
        int words;
    } cases[] = {{"", 0}, {"   ", 0}, {"one", 1}, {" one  two\tthree\nfour ", 4}, {"a - b", 2}, {"O'Neil's 50%", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(WordCount(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(Soundex, WordsAndPhrases)
{
    // Each code is the first letter followed by three digits, padded with zeros. A letter coded
    // like the one before it is dropped, as the f in Pfister and the c after sh in Ashcraft show.
    // Non-letters such as the apostrophe and accented e add nothing, a word of digits is returned
    // unchanged, and a word with no letter or digit gives empty.
    const struct {
        const char* word;
        const char* code;
    } cases[] = {{"Robert", "R163"}, {"Rupert", "R163"}, {"Ashcraft", "A261"}, {"Tymczak", "T522"}, {"Pfister", "P236"},
                 {"Lee", "L000"},    {"Café", "C100"},   {"O'Neil", "O540"},   {"2018", "2018"},    {"", ""},
                 {"--", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SoundexWord(QString::fromUtf8(c.word)), QString::fromUtf8(c.code)) << c.word;
    // Punctuation and blanks split the phrase, each word is coded, and the codes are joined with
    // single spaces.
    EXPECT_EQ(SoundexPhrase(QStringLiteral("  Robert, met Rupert!  ")), QStringLiteral("R163 M300 R163"));
    EXPECT_EQ(SoundexPhrase(QString()), QString());
}

TEST(NewGuidText, ThirtySixCharactersEachTimeNew)
{
    const QString a = NewGuidText();
    // 36 characters is the hyphenated form without braces, and two calls give different text.
    EXPECT_EQ(a.size(), 36);
    EXPECT_FALSE(a.contains(QLatin1Char('{')));
    EXPECT_NE(a, NewGuidText());
}

// The parser's default limit cut a text node at 10,000,000 bytes and said
// nothing: a long body came back short from both conversions.
TEST(CleanHtml, BodiesBeyondTenMillionBytesComeBackWhole)
{
    // 10,500,000 characters goes past the limit, and a short final word follows so that any cut
    // would lose ' end'.
    const QString words = QString(10500000, QLatin1Char('w')) + QStringLiteral(" end");
    bool ok = false;
    const QString cleaned = CleanHtml(QStringLiteral("<p>") + words + QStringLiteral("</p>"), false, &ok);
    EXPECT_TRUE(ok);
    // The seven extra characters are the tags: 3 for <p> and 4 for </p>.
    EXPECT_EQ(cleaned.size(), words.size() + 7);
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral(" end</p>")));
    const QString text = HtmlToPlainText(QStringLiteral("<p>") + words + QStringLiteral("</p>"));
    // The plain text is the words alone, with the same length.
    EXPECT_EQ(text.size(), words.size());
    // An attribute value is text too.
    const QString link =
        QStringLiteral("<a href=\"") + QString(10500000, QLatin1Char('h')) + QStringLiteral("\">x</a>");
    EXPECT_TRUE(CleanHtml(link, false, &ok).contains(QString(10500000, QLatin1Char('h'))));
}

TEST(CleanHtml, WellFormedAndStripsEmptyEdgeParagraphs)
{
    bool ok = false;
    // Tags are lowercased, and the unclosed <i> is closed inside the <b> that contains it. Each
    // paragraph is closed before the next one opens.
    const QString cleaned = CleanHtml(QStringLiteral("<P>One <b>two<i>three</b> four<p>five"), false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cleaned, QStringLiteral("<p>One <b>two<i>three</i></b> four</p><p>five</p>"));

    // With stripping, blank paragraphs at both ends are removed, whether they hold &nbsp;, a space
    // and <br>, nothing, or a blank span. Without stripping, they stay.
    const QString edges = QStringLiteral("<p>&nbsp;</p><p> <br></p><p>Story</p><p></p><p><span> </span></p>");
    EXPECT_EQ(CleanHtml(edges, true, &ok), QStringLiteral("<p>Story</p>"));
    EXPECT_TRUE(CleanHtml(edges, false).startsWith(QStringLiteral("<p>")));
    EXPECT_GT(CleanHtml(edges, false).count(QStringLiteral("<p>")), 1);
    // A body made only of an empty paragraph strips to the empty string.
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
    // The cases cover empty and blank input, plain text, malformed and stray tags, head-only and
    // comment-only documents, tables and pre, CDATA and processing instructions, paragraphs as the
    // editor writes them, and links with unusual href values.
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
        // Bodies of plain paragraphs, as the editor writes them, and near misses.
        "<p>One two.</p><p>Three &amp; four &lt;five&gt;</p>",
        "<p> lead <b>bold <i>both</i></b> <u>under</u><br>next</p><p></p><p>\u00a0 \u3000</p>",
        "<p></p><p>Story</p><p> </p>",
        "<p>a > b</p>",
        "<p>a &quot;b&quot; &nbsp;c</p>",
        "<P>upper</P>",
        "<p>a</p> <p>b</p>",
        "<p>a<b>b</p>",
        "<p>a</b></p>",
        "<p><b>x</i></b></p>",
        "<p>a<br/>b</p>",
        "<p class=\"x\">a</p>",
        "<p>tab\there\nline</p>",
        "<p>caf\u00e9 \u2019 \u20ac \U0001F600</p>",
        "<p>x\u00a0 y \u00a0z\u00a0</p><p>\u00a0</p>",
        "<p>unclosed",
        "<p>a</p>trailing",
        // Links as a captured body has them, and near misses.
        "<p>Read <a href=\"http://wire.example/s/1?x=1;y=2#top\">more</a> <b><a href=\"s/4\">here</a></b></p>",
        "<p><a href=\"x\"><i>in</i></a></p><p><a href=\"%41-_.~/:=?;#,+@\">all</a></p>",
        "<p><a href=\"a&amp;b\">amp</a></p>",
        "<p><a href=\" x\">blank</a></p>",
        "<p><a href=\"\">empty</a></p>",
        "<p><a href='x'>quote</a></p>",
        "<p><a href=\"x\" title=\"t\">two</a></p>",
        "<p><a href=\"x\"><a href=\"y\">nested</a></a></p>",
        "<p><a href=\"x\">open</p>",
        "<p><a href=\"\u00e9\">accent</a></p>",
        "<p><a href=\"x y\">space</a></p>",
    };
    // Each case is checked with and without stripping. The text part does not take strip, so it is
    // compared with HtmlToPlainText on the raw html both times.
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

// Bodies put together from pieces the editor writes and pieces it does not:
// whatever the parse-free reading of plain paragraphs takes must come out as
// the parser's.
TEST(CleanHtmlAndText, AnyMixOfParagraphPiecesAsTheParserReadsIt)
{
    // Order matters for the picks below. Indices 0 to 11 are the editor's tags and the first three
    // entities, 23 to 25 are 'a', 'Word' and '.', and the last two are whole links. In between are
    // bare '&', '<' and '>', blanks, control and special characters, lone surrogate halves, and
    // broken links.
    const char16_t* const pieces[] = {u"<p>",
                                      u"</p>",
                                      u"<b>",
                                      u"</b>",
                                      u"<i>",
                                      u"</i>",
                                      u"<u>",
                                      u"</u>",
                                      u"<br>",
                                      u"&amp;",
                                      u"&lt;",
                                      u"&gt;",
                                      u"&quot;",
                                      u"&nbsp;",
                                      u"&#65;",
                                      u"&",
                                      u"<",
                                      u">",
                                      u" ",
                                      u"  ",
                                      u"\t",
                                      u"\n",
                                      u"\r",
                                      u"a",
                                      u"Word",
                                      u".",
                                      u"\"",
                                      u"'",
                                      u"\u00a0",
                                      u"\u00e9",
                                      u"\x85",
                                      u"\x7f",
                                      u"\u2028",
                                      u"\u3000",
                                      u"\u20ac",
                                      u"\ufeff",
                                      u"\ufffd",
                                      u"\uffff",
                                      u"\xd83d\xde00",
                                      u"\xd83d",
                                      u"\xde00",
                                      u"<span>",
                                      u"</span>",
                                      u"<P>",
                                      u"<p >",
                                      u"<!-- c -->",
                                      u"\x01",
                                      u"<a href=\"http://w.example/a?b=1\">",
                                      u"<a href=\"s/4\">",
                                      u"</a>",
                                      u"<a href=\"x&amp;y\">",
                                      u"<a href=\"\">",
                                      u"<a href=\"%zz\">",
                                      u"<a href=\"x\" >",
                                      u"<a href=\"s/4\">link</a>",
                                      u"<a href=\"http://w.example/a?b=1;c#d\"><b>bold</b> link</a>"};
    const int count = int(std::size(pieces));
    // A fixed seed, so every run builds the same bodies.
    zeze::test::SmallRandom next(12345);
    int simple = 0;
    for (int round = 0; round < 3000; ++round) {
        // Mostly the editor's pieces, so that many bodies are plain paragraphs.
        QString html = QStringLiteral("<p>");
        const int length = 1 + next(12);
        for (int k = 0; k < length; ++k) {
            // Whole links now and then, as captured bodies have them.
            const int pick = next(4) == 0   ? next(count)
                             : next(8) == 0 ? count - 1 - next(2)
                             : next(4) == 0 ? next(12)
                                            : 23 + next(3);
            html += QString::fromUtf16(pieces[pick]);
        }
        html += QStringLiteral("</p>");
        // About a third of the bodies get a second paragraph, so bodies with several paragraphs
        // are covered too.
        if (next(3) == 0)
            html += QStringLiteral("<p>b</p>");
        for (const bool strip : {false, true}) {
            bool ok = false;
            const QString cleaned = CleanHtml(html, strip, &ok);
            const CleanedHtml both = CleanHtmlAndText(html, strip);
            // ASSERT stops at the first mismatch and prints that body, instead of reporting every
            // later round.
            ASSERT_EQ(both.html, cleaned) << html.toStdString();
            ASSERT_EQ(both.ok, ok) << html.toStdString();
            ASSERT_EQ(both.text, HtmlToPlainText(html)) << html.toStdString();
            // Counts the runs where cleaning changed nothing, which marks a body already written
            // as plain paragraphs.
            simple += cleaned == html;
        }
    }
    // The mix must reach the plain-paragraph reading often, not by chance.
    EXPECT_GT(simple, 1000);
}

TEST(Pad, PadsAndCuts)
{
    // PadRight fills on the right and PadLeft on the left up to the width. Longer text is cut to
    // the width, keeping its start.
    EXPECT_EQ(PadRight(QStringLiteral("ab"), 4), QStringLiteral("ab  "));
    EXPECT_EQ(PadLeft(QStringLiteral("ab"), 4), QStringLiteral("  ab"));
    EXPECT_EQ(PadRight(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
}
