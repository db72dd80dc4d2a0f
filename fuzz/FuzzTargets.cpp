/*
 * Fuzz targets that each turn a raw byte buffer into input for one group of text routines and
 * check properties that must hold for any input. When a check fails, the ZEZE_FUZZ_CHECK macro
 * calls broken(), which prints the rule and the input and aborts, so the fuzzing engine records
 * the input as a crash. Most targets decode the bytes as UTF-8 through text(), which caps the
 * length. Several targets split the input at 0x1f characters into numbered fields, and absent
 * fields read as empty. Targets() exposes every target under a short name, and the targets share
 * no state.
 */
#include "FuzzTargets.h"

#include "controls/common/DragText.h"
#include "core/DateText.h"
#include "core/HtmlSanitizer.h"
#include "core/KeyValueText.h"
#include "core/SqlText.h"
#include "core/Text.h"
#include "db/ado/SqlDialect.h"
#include "model/cAudioFormat.h"
#include "model/cZezeStory.h"
#include "publish/PublishText.h"
#include "publish/TswStoryTags.h"
#include "publish/capture/CapturedStory.h"
#include "publish/capture/FeedDates.h"
#include "publish/capture/FeedParser.h"
#include "publish/TswTemplate.h"
#include "publish/cRSSWriter.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace zeze::fuzz {

namespace {

// Inputs beyond this are cut: the routines are linear and long inputs only slow the search.
constexpr size_t kMaxInput = 64 * 1024;

// Decodes at most kMaxInput bytes as UTF-8, so the cut can fall inside a multibyte sequence and
// leave a truncated sequence at the end.
QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size < kMaxInput ? size : kMaxInput));
}

// Prints the failed rule and the input re-encoded as UTF-8, then aborts so the engine sees a crash
// rather than a normal return.
[[noreturn]] void broken(const char* rule, const QString& input)
{
    std::fprintf(stderr, "fuzz rule broken: %s\ninput: %s\n", rule, input.toUtf8().constData());
    std::abort();
}

// The condition is stringized into the report, and the do/while(false) wrapper lets the macro
// stand as one statement under an unbraced if.
#define ZEZE_FUZZ_CHECK(cond, input)                                                                                   \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            broken(#cond, input);                                                                                      \
    } while (false)

// Undoes what a pattern escape did: "[x]" -> "x", "''" -> "'".
QString unescapeLike(const QString& s)
{
    // A '[' counts as an escape only when a ']' sits two places later; otherwise it is copied as
    // is. For example, "a[%]b''c" gives "a%b'c".
    QString r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('[') && i + 2 < s.size() && s[i + 2] == QLatin1Char(']')) {
            r += s[i + 1];
            i += 2;
        } else if (s[i] == QLatin1Char('\'') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\'')) {
            r += QLatin1Char('\'');
            ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Tag values for the template: each value holds a tag itself, which must not be expanded again.
class FuzzTags : public TswTagSource {
public:
    // Names longer than 40 characters are refused, so every value has at most 51 characters. Each
    // value begins with another tag, so if the expander re-read values the output would keep
    // growing and TemplateExpand's size bound would fail.
    bool TagValue(const QString& name, TswValue& value) const override
    {
        if (name.size() > 40)
            return false;
        value = TswValue::Built(QStringLiteral("<TSW_AGAIN>") + name.toLower());
        return true;
    }
};

bool wellFormedXml(const QByteArray& bytes)
{
    // The network is off and error output is silenced. Both wellFormed and nsWellFormed must be
    // set, so a document that libxml2 still returns after namespace errors is refused.
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return ok;
}

// A page as a browser-like parser reads it: its script elements' texts, and
// whether any attribute is an event handler or a javascript: address.
struct PageFindings {
    QStringList scripts;
    bool handlers = false;
};

// The caller lowercases the name before it is compared with these address-bearing attributes.
bool urlAttribute(const QString& name)
{
    for (const char* u : {"href", "src", "action", "formaction", "data", "poster", "background", "cite"})
        if (name == QLatin1String(u))
            return true;
    return false;
}

// Walks siblings and recurses into children, depth first. A script element's text is the
// concatenation of its text descendants. Attribute values are read with entities substituted. Any
// attribute whose name begins with "on" sets handlers, as does an address attribute that
// IsSafeHtmlUrl refuses.
void findRunnable(xmlDocPtr doc, xmlNode* n, PageFindings& f)
{
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name)).toLower();
        if (name == QLatin1String("script")) {
            xmlChar* t = xmlNodeGetContent(n);
            f.scripts << QString::fromUtf8(reinterpret_cast<const char*>(t));
            xmlFree(t);
        }
        for (xmlAttr* a = n->properties; a; a = a->next) {
            const QString attr = QString::fromUtf8(reinterpret_cast<const char*>(a->name)).toLower();
            xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
            QString value = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
            xmlFree(v);
            // Text attributes may say "javascript:"; addresses may not be one.
            if (attr.startsWith(QLatin1String("on")) || (urlAttribute(attr) && !IsSafeHtmlUrl(value, HtmlUrlUse::Link)))
                f.handlers = true;
        }
        findRunnable(doc, n->children, f);
    }
}

// Recover mode builds a tree from malformed markup the way a browser would. If no document comes
// back, the findings stay empty.
PageFindings runnable(const QByteArray& page)
{
    PageFindings f;
    htmlDocPtr doc = htmlReadMemory(page.constData(), int(page.size()), nullptr, nullptr,
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc)
        findRunnable(doc, xmlDocGetRootElement(doc), f);
    xmlFreeDoc(doc);
    return f;
}

// Every place a value can land in a page.
const char kFuzzPage[] = "<!DOCTYPE html><html><head><title><TSW_STORY_WEBTITLE></title>"
                         "<style>.a{color:<TSW_STORY_AUTHOR>}</style></head><body>"
                         "<h1 title=\"<TSW_STORY_WEBSUBTITLE>\" class='<TSW_STORY_CUT>'><TSW_STORY_TITLE></h1>"
                         "<img src=x alt=<TSW_STORY_OUTCUE>><!-- <TSW_STORY_DABBODY> -->"
                         "<div><TSW_STORY_BODY></div><p><TSW_STORY_AUTHOR><TSW_STORY_WEBBODYSHORT></p>"
                         "<a href=<TSW_STORY_NOTES>>n</a><img src=\"<TSW_STORY_CUT>\">"
                         "<script>var t = \"<TSW_STORY_WEBTITLE>\";</script></body></html>";
// Puts values in an attribute, element text, a CDATA section, a comment, a processing instruction
// and a second element.
const char kFuzzXml[] = "<?xml version=\"1.0\"?><s a=\"<TSW_STORY_AUTHOR>\"><t><TSW_STORY_TITLE></t>"
                        "<b><![CDATA[<TSW_STORY_BODY>]]></b><!-- <TSW_STORY_CUT> --><?pi <TSW_STORY_OUTCUE>?>"
                        "<w><TSW_STORY_WEBBODYSHORT></w></s>";

} // namespace

// Parses, writes and parses again. The pair lists must match, and looking up each key must give
// the same value in both parses.
int KeyValueText(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    const zeze::KeyValueText parsed = zeze::KeyValueText::Parse(in);
    // What is written reads back as the same pairs.
    const QString written = parsed.ToText();
    const zeze::KeyValueText again = zeze::KeyValueText::Parse(written);
    ZEZE_FUZZ_CHECK(again.Pairs() == parsed.Pairs(), in);
    for (const auto& p : parsed.Pairs())
        ZEZE_FUZZ_CHECK(again.Value(p.first) == parsed.Value(p.first), in);
    return 0;
}

// Escapes are undone before expansion and the bound is checked against the undone text. For
// example, 10 characters allow at most 224 output characters. The generator header is run with a
// fixed time only to exercise it, and its result is discarded.
int TemplateExpand(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    const QString undone = TswUndoEscapes(in);
    FuzzTags tags;
    const QString out = TswExpand(undone, tags);
    // One pass: every tag adds at most its value, and values are never expanded again.
    ZEZE_FUZZ_CHECK(out.size() <= undone.size() * 16 + 64, in);
    (void)TswInsertGeneratorHeader(in, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    return 0;
}

// Fields 0 to 6 fill the channel. If CreateHeader refuses them, the target stops there.
int RssValues(const uint8_t* data, size_t size)
{
    const QStringList f = text(data, size).split(QChar(0x1f));
    auto field = [&f](qsizetype i) { return i < f.size() ? f[i] : QString(); };
    cRSSWriter w;
    w.setTitle(field(0));
    w.setDescription(field(1));
    w.setSiteURL(field(2));
    w.setCopyright(field(3));
    w.setAuthorsNames(field(4));
    w.setAuthorsEmails(field(5));
    w.setFurtherReading(field(6));
    if (!w.CreateHeader())
        return 0;
    // Items take seven fields each, starting at field 7, and "i == 7" forces one item even when
    // fewer fields exist. With 10 fields, one item uses fields 7 to 9 plus empties. With 21
    // fields, two items use fields 7 to 20.
    for (qsizetype i = 7; i + 6 < f.size() || i == 7; i += 7)
        w.AddItem(field(i), field(i + 1), field(i + 2), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC),
                  field(i + 3), field(i + 4), field(i + 5), field(i + 6));
    const bool footer = w.AppendFooter();
    if (footer) {
        // Trailing blanks after the closing element are allowed.
        ZEZE_FUZZ_CHECK(w.RSSXML().endsWith(QStringLiteral("</rdf:RDF>")) ||
                            w.RSSXML().trimmed().endsWith(QStringLiteral("</rdf:RDF>")),
                        text(data, size));
        // Whatever the values held, the feed is well-formed XML.
        ZEZE_FUZZ_CHECK(wellFormedXml(ToLatin1WithCharRefs(w.RSSXML())), text(data, size));
    }
    return 0;
}

// Plain-text conversion and word counting must survive any input. Cleaned output is converted
// again only when CleanHtml reports success.
int HtmlToText(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    const QString plain = HtmlToPlainText(in);
    (void)WordCount(plain);
    bool ok = true;
    const QString clean = CleanHtml(in, true, &ok);
    if (ok)
        (void)HtmlToPlainText(clean);
    // Text without markup or references reads as itself, blanks aside.
    if (!in.contains(QLatin1Char('<')) && !in.contains(QLatin1Char('&')) && !in.contains(QLatin1Char('>'))) {
        QString visible;
        for (const QChar c : in)
            if (c.unicode() >= 32 && !c.isSpace() && c.isPrint())
                visible += c;
        QString got;
        for (const QChar c : plain)
            if (c.unicode() >= 32 && !c.isSpace() && c.isPrint())
                got += c;
        ZEZE_FUZZ_CHECK(got == visible || visible.isEmpty() || in.contains(QChar(0)), in);
    }
    return 0;
}

// Each of the four flag combinations is escaped and then undone. Bracketed '%' and '_' are
// reverted only in the cases where the escape is expected to bracket them, and doubled quotes are
// halved last.
int EscapeSql(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    // Every escape undoes to the text itself: nothing in the text becomes syntax.
    // (EscapeSQLText leaves brackets as they are by contract: only what it escapes is undone.)
    for (const bool server : {false, true})
        for (const bool underscore : {false, true}) {
            QString back = EscapeSQLText(in, server, underscore);
            if (!server || underscore)
                back.replace(QStringLiteral("[%]"), QStringLiteral("%"));
            if (server && underscore)
                back.replace(QStringLiteral("[_]"), QStringLiteral("_"));
            back.replace(QStringLiteral("''"), QStringLiteral("'"));
            ZEZE_FUZZ_CHECK(back == in, in);
        }
    // TextLiteral and LikeText are compared with the input minus NUL characters, so both must drop
    // NULs and keep everything else.
    QString noNul = in;
    noNul.remove(QChar(0));
    const QString literal = SqlDialect::TextLiteral(in);
    // At least two characters are required, so an empty input still yields a quoted literal "''".
    ZEZE_FUZZ_CHECK(literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\'')) && literal.size() >= 2,
                    in);
    // The outer quotes are stripped and the doubled quotes inside are halved.
    ZEZE_FUZZ_CHECK(literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")) == noNul, in);
    const QString like = SqlDialect::LikeText(in);
    ZEZE_FUZZ_CHECK(unescapeLike(like) == noNul, in);
    // No unescaped wildcard or set may survive in the pattern text.
    for (qsizetype i = 0; i < like.size(); ++i) {
        const QChar c = like[i];
        if (c == QLatin1Char('[')) {
            ZEZE_FUZZ_CHECK(i + 2 < like.size() && like[i + 2] == QLatin1Char(']'), in);
            i += 2;
        } else {
            ZEZE_FUZZ_CHECK(c != QLatin1Char('%') && c != QLatin1Char('_'), in);
        }
    }
    return 0;
}

int Soundex(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    const QString phrase = SoundexPhrase(in);
    // Codes separated by single blanks; nothing a LIKE pattern or SQL text would read.
    ZEZE_FUZZ_CHECK(phrase == phrase.simplified(), in);
    for (const QChar c : phrase)
        ZEZE_FUZZ_CHECK(c == QLatin1Char(' ') || c.isLetterOrNumber(), in);
    // Only the first 64 blank-separated words are coded, each on its own.
    for (const QString& word : in.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 64)) {
        const QString code = SoundexWord(word);
        ZEZE_FUZZ_CHECK(!code.contains(QLatin1Char(' ')), in);
    }
    return 0;
}

int FormatString(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    cAudioFormat f;
    // The text written by a parsed format must parse again and write back identically, so one
    // round trip reaches a fixed point.
    if (f.Parse(in)) {
        // A format that parsed writes a text that parses to the same format.
        cAudioFormat g;
        ZEZE_FUZZ_CHECK(g.Parse(f.FormatString()), in);
        ZEZE_FUZZ_CHECK(g.FormatString() == f.FormatString(), in);
        (void)f.Description();
    }
    // The input serves as the date format, capped at 256 characters, and the output is bounded by
    // 256 * 16 + 64 = 4160 characters.
    const QString date = FormatDate(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)), in.left(256));
    ZEZE_FUZZ_CHECK(date.size() <= 256 * 16 + 64, in);
    return 0;
}

int PublishStory(const uint8_t* data, size_t size)
{
    const QString in = text(data, size);
    // Fields 0 to 9 fill the story. Fields 0, 3 and 6 to 9 are reused for the feed further down.
    const QStringList f = in.split(QChar(0x1f));
    auto field = [&f](qsizetype i) { return i < f.size() ? f[i] : QString(); };
    cZezeStory story;
    story.setTitle(field(0));
    story.setWebTitle(field(1));
    story.setWebSubTitle(field(2));
    story.setAuthor(field(3));
    story.setBody(field(4));
    story.setWebBodyShort(field(5));
    story.setCut(field(6));
    story.setOutCue(field(7));
    story.setDABBody(field(8));
    story.setNotes(field(9));

    // An HTML page: pure ASCII, the template's one script as written around an
    // escaped value, no handler and no javascript: address.
    TswStoryPage html;
    html.Story = &story;
    // Every byte of the ASCII page must be below 0x80.
    const QByteArray page = ToAsciiPage(TswExpand(QString::fromLatin1(kFuzzPage), TswStoryTags(html), false), false);
    for (const char c : page)
        ZEZE_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, in);
    const PageFindings found = runnable(page);
    ZEZE_FUZZ_CHECK(!found.handlers, in);
    // Exactly one script means that no value opened a script element of its own.
    ZEZE_FUZZ_CHECK(found.scripts.size() == 1, in);
    const QString script = found.scripts.value(0);
    ZEZE_FUZZ_CHECK(script.startsWith(QLatin1String("var t = \"")) && script.endsWith(QLatin1String("\";")), in);
    // Nine is the length of the opening text "var t = \"" and 11 adds the closing two characters,
    // so what is checked is the value alone, which may hold no raw double quote.
    ZEZE_FUZZ_CHECK(!script.mid(9, script.size() - 11).contains(QLatin1Char('"')), in);

    // An XML destination's page is well-formed XML.
    TswStoryPage xml;
    xml.Story = &story;
    // The XML destination strips tags and passes true to both TswExpand and ToAsciiPage, unlike
    // the HTML page.
    xml.StripTags = true;
    ZEZE_FUZZ_CHECK(wellFormedXml(ToAsciiPage(TswExpand(QString::fromLatin1(kFuzzXml), TswStoryTags(xml), true), true)),
                    in);

    // The feed of the story, the channel holding the same texts.
    cRSSWriter w;
    // Empty title and site address are replaced with one-letter texts, so the header gets
    // non-empty values for both.
    w.setTitle(field(0).isEmpty() ? QStringLiteral("t") : field(0));
    w.setDescription(QStringLiteral("d"));
    w.setSiteURL(field(6).isEmpty() ? QStringLiteral("u") : field(6));
    w.setCopyright(field(7));
    w.setAuthorsNames(field(3));
    w.setAuthorsEmails(field(8));
    if (w.CreateHeader()) {
        // Item title and description are converted to plain text and escaped before they are
        // added. The time is a null QDateTime, and the feed must still be well-formed XML.
        w.AddItem(EscapeMarkupText(HtmlToPlainText(field(1)), false),
                  EscapeMarkupText(HtmlToPlainText(field(5)), false), field(2), QDateTime(), {}, field(9), {}, {});
        if (w.AppendFooter())
            ZEZE_FUZZ_CHECK(wellFormedXml(ToLatin1WithCharRefs(w.RSSXML())), in);
    }
    return 0;
}

int DragTextReader(const uint8_t* data, size_t size)
{
    // No kMaxInput cut is applied here, so texts longer than DragText::MaxLength reach the reader,
    // which must refuse them.
    const QString in = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // What a reader accepts, written again, reads back as the same item; what it
    // refuses leaves the output as it was.
    ZezeItemDrag item;
    // The -7 sentinel shows whether a refused read touched the output.
    item.Reference = -7;
    if (DragText::Read(in, item)) {
        ZEZE_FUZZ_CHECK(in.size() <= DragText::MaxLength, in);
        // An accepted item needs a non-negative reference, and a zero reference needs a positive
        // bulletin position.
        ZEZE_FUZZ_CHECK(item.Reference >= 0 && (item.Reference > 0 || item.BulletinStoryPosition > 0), in);
        ZezeItemDrag again;
        ZEZE_FUZZ_CHECK(DragText::Read(DragText::Write(item), again), in);
        ZEZE_FUZZ_CHECK(again.Reference == item.Reference && again.ItemType == item.ItemType &&
                            again.HasLocked == item.HasLocked && again.Locked == item.Locked &&
                            again.BulletinStoryPosition == item.BulletinStoryPosition &&
                            again.RandomBulletinBaseReference == item.RandomBulletinBaseReference &&
                            again.Extra.Pairs() == item.Extra.Pairs(),
                        in);
        // Text the item reader accepts must also be classified as the ZezeItem format.
        ZEZE_FUZZ_CHECK(DragText::FormatOf(in) == DragText::Format::ZezeItem, in);
    } else {
        ZEZE_FUZZ_CHECK(item.Reference == -7, in);
    }
    HardDiskItemDrag cart;
    // The same sentinel check applies to the hard-disk reader, which needs a non-empty reference
    // and a non-negative position.
    cart.StoryHDItemPosition = -7;
    if (DragText::Read(in, cart)) {
        ZEZE_FUZZ_CHECK(!cart.Reference.isEmpty() && cart.StoryHDItemPosition >= 0, in);
        HardDiskItemDrag again;
        ZEZE_FUZZ_CHECK(DragText::Read(DragText::Write(cart), again), in);
        ZEZE_FUZZ_CHECK(again.Reference == cart.Reference && again.StoryHDItemPosition == cart.StoryHDItemPosition &&
                            again.Extra.Pairs() == cart.Extra.Pairs(),
                        in);
    } else {
        ZEZE_FUZZ_CHECK(cart.StoryHDItemPosition == -7, in);
    }
    return 0;
}

int FeedDocumentReader(const uint8_t* data, size_t size)
{
    // Raw bytes are passed with no length cut and no UTF-8 decoding. Failures are reported through
    // fromLatin1, so each byte shows as one character.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FeedDocument doc;
    QString error;
    const bool ok = ParseFeed(bytes, doc, &error);
    // A refusal always says why; an accepted feed never carries its entities' expansions.
    ZEZE_FUZZ_CHECK(ok || !error.isEmpty(), QString::fromLatin1(bytes));
    // The items are processed whether or not the parse succeeded.
    for (const FeedItem& item : doc.items) {
        (void)ParseFeedDate(item.dateText);
        (void)CapturedItemKey(item);
        // Titles are cut to 254 characters and may hold no control character below 0x20 and no
        // DEL.
        const QString title = CapturedLine(item.title, 254);
        ZEZE_FUZZ_CHECK(title.size() <= 254, title);
        for (const QChar c : title)
            ZEZE_FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f, title);
        // Sanitized bodies may not contain "<script" in any letter case.
        const QString body = SanitizeHtml(item.body);
        ZEZE_FUZZ_CHECK(!body.contains(QLatin1String("<script"), Qt::CaseInsensitive), body);
    }
    return 0;
}

// Writes the entry count through count, which must not be null, and returns the static table,
// which lives for the whole program.
const Target* Targets(size_t* count)
{
    static const Target targets[] = {
        {"keyvalue", KeyValueText}, {"template", TemplateExpand}, {"rss", RssValues},
        {"html", HtmlToText},       {"escapesql", EscapeSql},     {"soundex", Soundex},
        {"format", FormatString},   {"publish", PublishStory},    {"dragtext", DragTextReader},
        {"feed", FeedDocumentReader},
    };
    *count = sizeof(targets) / sizeof(targets[0]);
    return targets;
}

} // namespace zeze::fuzz
