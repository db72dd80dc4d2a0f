// The allow-list clean-up of story HTML: formatting stays, anything that runs goes.
#include "core/HtmlSanitizer.h"
#include "core/Text.h"
#include "support/SmallRandom.h"

#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <functional>

using namespace zeze;

namespace {

// What a browser-like parse of the cleaned text finds that could run.
QStringList runnable(const QString& html)
{
    // Collects every element name, handler name or attribute value that could run code once the
    // cleaned text is parsed like a page; each test expects an empty list. The check does not use
    // the sanitiser. It parses with libxml2's HTML parser instead, so it is an independent view of
    // the output.
    QStringList found;
    const QByteArray bytes = html.toUtf8();
    // RECOVER keeps a tree for broken markup rather than failing, and errors and warnings are
    // silenced. Malformed output is therefore still walked. The document is freed after the walk.
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    // Held in a std::function so the lambda can call itself. It loops over siblings and descends
    // into each element's children, so every element in the tree is visited.
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
        for (; n; n = n->next) {
            // Text, comments and other node kinds carry no tag or attributes, so only elements are
            // inspected.
            if (n->type != XML_ELEMENT_NODE)
                continue;
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name));
            for (const char* bad : {"script", "style", "iframe", "object", "embed", "form", "input", "svg", "meta"})
                if (name == QLatin1String(bad))
                    found << name;
            for (xmlAttr* a = n->properties; a; a = a->next) {
                const QString attr = QString::fromUtf8(reinterpret_cast<const char*>(a->name));
                // The last argument asks for entity references to be expanded. A value written
                // with character references, such as "java&#x09;script:", is then checked in its
                // decoded form.
                xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                const QString value = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
                xmlFree(v);
                // Any attribute whose name begins with "on" counts as an event handler, for
                // example "onerror" or "onclick".
                if (attr.startsWith(QLatin1String("on")))
                    found << attr;
                // simplified() turns tabs and newlines into single spaces, and every space is then
                // removed before the case-insensitive search. Values such as " JaVaScRiPt:x" or
                // "java\tscript:x" therefore still show "script:", and "vbscript:" is caught the
                // same way.
                if (value.simplified().remove(QLatin1Char(' ')).contains(QLatin1String("script:"), Qt::CaseInsensitive))
                    found << value;
            }
            walk(n->children);
        }
    };
    // If the parse yields no root element, the walker's loop body never runs and the list stays
    // empty.
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return found;
}

} // namespace

// Each case gives an input and its exact expected output. Entities, unclosed tags and quoting are
// expected in one normalised form, for example border=1 becomes border="1" and an implied </li> is
// written out.
TEST(HtmlSanitizer, KeepsFormattingAndRemovesWhatRuns)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // Formatting and structure stay as written.
        {"<p>Fish <b>and</b> <i>chips</i></p>", "<p>Fish <b>and</b> <i>chips</i></p>"},
        {"<h2 class=\"x\">Head</h2><ul><li>one<li>two</ul>",
         "<h2 class=\"x\">Head</h2><ul><li>one</li><li>two</li></ul>"},
        {"<table border=1><tr><td colspan=2 onclick=x()>c</td></tr></table>",
         "<table border=\"1\"><tr><td colspan=\"2\">c</td></tr></table>"},
        {"a<br>b<sub>2</sub><sup>3</sup><blockquote>q</blockquote>",
         "a<br>b<sub>2</sub><sup>3</sup><blockquote>q</blockquote>"},
        {"plain text", "plain text"},
        // Text stays text: a bare "<" or "&" is escaped, references are decoded once.
        {"Profits < costs & more", "Profits &lt; costs &amp; more"},
        {"Profits &lt; costs &amp; more &copy;", "Profits &lt; costs &amp; more \u00A9"},
        {"5 > 3", "5 &gt; 3"},
        {"]]> and -->", "]]&gt; and --&gt;"},
        // Scripts, styles, frames, objects and forms go with their content.
        {"<script>alert(1)</script>News", "News"},
        {"<style>body{display:none}</style>News", "News"},
        {"<iframe src=\"http://x/\">f</iframe><object data=x></object><embed src=x>News <embed>too", "News too"},
        {"<form action=x><input name=a><button>Go</button>Name</form>", "Name"},
        {"<svg onload=alert(1)><circle/></svg>News", "News"},
        {"<title>T</title><meta http-equiv=refresh content=0>News", "News"},
        // The parser reads a CDATA section in HTML as text; it stays text.
        {"<!-- c --><![CDATA[x]]>News", "&lt;![CDATA[x]]&gt;News"},
        // Event handlers go; the element stays.
        {"<img src=x onerror=alert(2)>", "<img src=\"x\">"},
        {"<b onmouseover=\"alert(1)\" ONCLICK=y>bold</b>", "<b>bold</b>"},
        // Addresses: http, https, mailto and relative ones stay; the rest goes.
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"java&#x09;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"vbscript:x\">x</a><a href=\"data:text/html,x\">y</a>", "<a>x</a><a>y</a>"},
        {"<a href=\"https://example.org/?a=1&amp;b=2\" target=_blank>x</a>",
         "<a href=\"https://example.org/?a=1&amp;b=2\" target=\"_blank\">x</a>"},
        {"<a href=\"mailto:news@example.org\">m</a><a href=\"/local/page.htm#top\">l</a>",
         "<a href=\"mailto:news@example.org\">m</a><a href=\"/local/page.htm#top\">l</a>"},
        {"<img src=\"data:image/png;base64,AAAA\" alt=\"p\">", "<img src=\"data:image/png;base64,AAAA\" alt=\"p\">"},
        {"<img src=\"mailto:x\"><img src=\"javascript:x\">", "<img><img>"},
        // Styles that can reach a script or a resource go; plain ones stay.
        {"<p style=\"color: red\">r</p>", "<p style=\"color: red\">r</p>"},
        {"<p style=\"width:expression(alert(1))\">e</p><p style=\"background:url(javascript:x)\">u</p>",
         "<p>e</p><p>u</p>"},
        // Attribute values cannot close their quotes.
        {"<img alt='a\" onerror=\"x' src=y>", "<img alt=\"a&quot; onerror=&quot;x\" src=\"y\">"},
        // Unknown elements give up their tag, not their text.
        {"<article><font color=red>Red</font><blink>b</blink></article>",
         "<article><font color=\"red\">Red</font>b</article>"},
        // Every element is closed, so a value cannot change what follows it in the page.
        {"<b>open", "<b>open</b>"},
        {"</h1></div>after", "after"},
    };
    // Each case is checked three ways: the exact text, an independent parse finding nothing
    // runnable, and a second pass returning the output unchanged. The last check holds the
    // sanitiser to a fixed point, so sanitising stored text again is harmless.
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        const QString out = SanitizeHtml(in);
        EXPECT_EQ(out.toStdString(), c.out) << c.in;
        EXPECT_TRUE(runnable(out).isEmpty()) << c.in;
        // A second pass changes nothing.
        EXPECT_EQ(SanitizeHtml(out).toStdString(), out.toStdString()) << c.in;
    }
}

// By default every script element goes together with its content. With HtmlScripts::Keep the
// scripts and their text stay verbatim: "1 < 2" is not escaped and the "</b>" inside the string
// does not close anything. The onerror handler on the image goes in both modes.
TEST(HtmlSanitizer, ScriptsStayOnlyWhenAllowed)
{
    const QString embed =
        QStringLiteral("<blockquote class=\"twitter-tweet\" data-lang=\"en\"><p>Tweet</p></blockquote>"
                       "<script async src=\"https://platform.twitter.com/widgets.js\" charset=\"utf-8\"></script>"
                       "<script>var a = 1 < 2 && \"</b>\";</script><img src=x onerror=alert(1)>");
    EXPECT_EQ(SanitizeHtml(embed),
              QStringLiteral("<blockquote class=\"twitter-tweet\" data-lang=\"en\"><p>Tweet</p></blockquote>"
                             "<img src=\"x\">"));
    EXPECT_EQ(SanitizeHtml(embed, HtmlScripts::Keep),
              QStringLiteral("<blockquote class=\"twitter-tweet\" data-lang=\"en\"><p>Tweet</p></blockquote>"
                             "<script async src=\"https://platform.twitter.com/widgets.js\" charset=\"utf-8\"></script>"
                             "<script>var a = 1 < 2 && \"</b>\";</script><img src=\"x\">"));
    // A script from a javascript: address loses the address even then.
    EXPECT_EQ(SanitizeHtml(QStringLiteral("<script src=\"javascript:alert(1)\"></script>"), HtmlScripts::Keep),
              QStringLiteral("<script></script>"));
}

// Greek, Arabic, an emoji outside the Basic Multilingual Plane (a surrogate pair in QString) and
// the euro sign must all survive sanitising and the plain-text conversion. U+0001 and U+0008 are
// dropped and the script's "x" vanishes. The <b> after the paragraph comes out on a new line.
TEST(HtmlSanitizer, VisibleTextSurvives)
{
    // Non-Latin text, characters outside Latin-1 and controls (dropped) in markup.
    const QString in = QStringLiteral("<p>\u0391\u03b8\u03ae\u03bd\u03b1 \u0645\u0631\u062d\u0628\u0627 "
                                      "\U0001F600 \u20AC5\u0001\u0008</p><script>x</script><b onclick=y>bold</b>");
    const QString out = SanitizeHtml(in);
    EXPECT_EQ(HtmlToPlainText(out),
              QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1 \u0645\u0631\u062d\u0628\u0627 \U0001F600 \u20AC5\nbold"));
}

// Controls go wherever they stand, also from bodies that skip the parse.
TEST(HtmlSanitizer, ControlsAreDroppedAnywhere)
{
    // The inputs cover a control before, inside and after the markup. They also cover the C1
    // controls U+0085, U+0086 and U+009F, the noncharacters U+FFFE and U+FFFF, DEL and NUL. A tab
    // is the one control that stays.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("<p>clean</p>"), QStringLiteral("<p>clean</p>")},
        {QStringLiteral("\u0001<p>lead</p>"), QStringLiteral("<p>lead</p>")},
        {QStringLiteral("<p>mid\u0002dle</p>"), QStringLiteral("<p>middle</p>")},
        {QStringLiteral("<p>tail</p>\u0003"), QStringLiteral("<p>tail</p>")},
        {QStringLiteral("<p>a\u0085\u0086b\uffffc\ufffe</p>"), QStringLiteral("<p>abc</p>")},
        {QStringLiteral("<p>\u007f\u0000x\u009f</p>"), QStringLiteral("<p>x</p>")},
        {QStringLiteral("<p>kept\ttab</p>"), QStringLiteral("<p>kept\ttab</p>")},
    };
    // The same removal must hold whichever route the sanitiser takes for a body, including
    // one-paragraph bodies that need no full parse.
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeHtml(c.in).toStdString(), c.out.toStdString()) << c.in.toStdString();
}

// Plain paragraphs with safe links come out as they went in without a parse;
// that must be what the parse gives. Inside a <div> (which the quick reading
// does not take) the same body goes to the parse.
TEST(HtmlSanitizer, PlainParagraphsComeOutAsTheParseGivesThem)
{
    // Random bodies are built from these pieces. They include tags and entities, quotes, a
    // no-break space, an accented letter, a surrogate pair, a tab and a control. There are also
    // pieces the quick reading has to refuse, such as <span> and unsafe links. Index 12 onward
    // holds "a", "Word" and " ", which the generator uses as its common case.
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
                                      u"a",
                                      u"Word",
                                      u" ",
                                      u"\"",
                                      u"'",
                                      u"\u00a0",
                                      u"\u00e9",
                                      u"\xd83d\xde00",
                                      u"\t",
                                      u"\x01",
                                      u"&nbsp;",
                                      u"<span>",
                                      u"<a href=\"http://w.example/a?b=1;c#d\">",
                                      u"<a href=\"s/4\">",
                                      u"</a>",
                                      u"<a href=\"javascript:alert(1)\">",
                                      u"<a href=\"mailto:x@w.example\">",
                                      u"<a href=\"data:image/png\">",
                                      u"<a href=\"vbscript:x\">"};
    // Targets for whole "<a href=...>link</a>" runs. The first three are allowed addresses and the
    // rest must lose their href.
    const char16_t* const links[] = {u"http://w.example/a?b=1;c#d", u"s/4",        u"#top",
                                     u"javascript:alert(1)",        u"mailto:x@w", u"data:image/png"};
    const int count = int(std::size(pieces));
    // A fixed seed means every run builds the same bodies, so a failure printed with its html can
    // be reproduced.
    zeze::test::SmallRandom next(4711);
    int quick = 0;
    for (int round = 0; round < 3000; ++round) {
        QString html = QStringLiteral("<p>");
        const int length = 1 + next(10);
        for (int k = 0; k < length; ++k) {
            // Mostly words and whole links, so that many bodies are plain.
            const int pick = next(3) == 0 ? next(count) : next(2) == 0 ? 12 + next(3) : -1;
            if (pick >= 0)
                html += QString::fromUtf16(pieces[pick]);
            else
                html += QStringLiteral("<a href=\"%1\">link</a>")
                            .arg(QString::fromUtf16(links[next(int(std::size(links)))]));
        }
        html += QStringLiteral("</p>");
        // Sometimes a second paragraph follows, so bodies of several paragraphs are compared as
        // well.
        if (next(3) == 0)
            html += QStringLiteral("<p>b</p>");
        const QString out = SanitizeHtml(html);
        // The <div> wrapper forces the full parse. The unwrapped output, wrapped afterwards, must
        // equal it, so the quick reading can never produce anything the parse would not. ASSERT
        // stops at the first differing body.
        ASSERT_EQ((QStringLiteral("<div>") + out + QStringLiteral("</div>")).toStdString(),
                  SanitizeHtml(QStringLiteral("<div>") + html + QStringLiteral("</div>")).toStdString())
            << html.toStdString();
        // Counts bodies that came out unchanged and are recognised as plain paragraphs. The final
        // check needs more than 500 such bodies, so the comparison above really exercised the
        // quick reading.
        quick += out == html && IsPlainParagraphs(html);
        // What the sanitiser hands on serves the cleaning as a reading of its own
        // would (also with empty paragraphs at an edge, which a strip leaves to the parser).
        for (const QString& body : {html, QStringLiteral("<p> </p>") + html, html + QStringLiteral("<p><br></p>")}) {
            // Receives the sanitiser's own reading: plain says whether the body was plain
            // paragraphs and text holds what was read from them.
            PlainParagraphs read;
            const QString sanitized = SanitizeHtml(body, HtmlScripts::Remove, &read);
            // Asking for the reading must not change what is returned.
            ASSERT_EQ(sanitized.toStdString(), SanitizeHtml(body).toStdString());
            // A plain reading must match a fresh ReadPlainParagraphs of the sanitised text;
            // otherwise the text must stay empty.
            if (read.plain)
                ASSERT_EQ(read.text.toStdString(), ReadPlainParagraphs(sanitized).text.toStdString());
            else
                ASSERT_TRUE(read.text.isEmpty());
            // Both with and without stripping, CleanHtmlAndText given the sanitiser's reading must
            // return the same html, text and ok flag as when it reads the html itself.
            for (const bool strip : {false, true}) {
                const CleanedHtml expected = CleanHtmlAndText(sanitized, strip);
                const CleanedHtml given = CleanHtmlAndText(sanitized, strip, read);
                ASSERT_EQ(given.html.toStdString(), expected.html.toStdString()) << body.toStdString();
                ASSERT_EQ(given.text.toStdString(), expected.text.toStdString()) << body.toStdString();
                ASSERT_EQ(given.ok, expected.ok);
            }
        }
    }
    EXPECT_GT(quick, 500);
}

// The body is larger than the parser's default limit, yet it must come through whole. The closing
// " end</p>" is still present and all 10,500,000 letters remain.
TEST(HtmlSanitizer, LongBodiesAreKeptWhole)
{
    // Past libxml2's ordinary 10,000,000-byte text limit.
    const QString body = QStringLiteral("<p>") + QString(10'500'000, QLatin1Char('a')) + QStringLiteral(" end</p>");
    const QString out = SanitizeHtml(body, HtmlScripts::Remove);
    EXPECT_TRUE(out.contains(QStringLiteral(" end</p>")));
    EXPECT_GT(out.size(), 10'500'000);
}

// Links and images are judged separately. mailto is a link but not an image, and data:image only
// an image. Relative, fragment, query and scheme-relative addresses are both. Leading spaces, a
// newline or a control before "javascript:" do not hide it, and file: and ftp: are refused for
// both uses.
TEST(HtmlSanitizer, AddressRules)
{
    struct Case {
        const char* url;
        bool link;
        bool image;
    };
    const Case cases[] = {
        {"http://example.org/", true, true},
        {"HTTPS://example.org/", true, true},
        {"//example.org/x.png", true, true},
        {"pictures/a.png", true, true},
        {"#top", true, true},
        {"?q=1:2", true, true},
        {"mailto:a@example.org", true, false},
        {"data:image/png;base64,AA", false, true},
        {"data:text/html,<script>", false, false},
        {"javascript:alert(1)", false, false},
        {"  javascript:alert(1)", false, false},
        {"java\nscript:alert(1)", false, false},
        {"\x01javascript:x", false, false},
        {"vbscript:x", false, false},
        {"file:///etc/passwd", false, false},
        {"ftp://x/", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeHtmlUrl(QString::fromLatin1(c.url), HtmlUrlUse::Link), c.link) << c.url;
        EXPECT_EQ(IsSafeHtmlUrl(QString::fromLatin1(c.url), HtmlUrlUse::Image), c.image) << c.url;
    }
}
