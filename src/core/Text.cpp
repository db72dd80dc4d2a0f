#include "core/Text.h"

#include "core/HtmlParse.h"

#include <QSet>
#include <QUuid>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>

namespace zeze {

namespace {

using htmlparse::DocPtr;
using htmlparse::fromXml;

QString nodeName(const xmlNode* n)
{
    return fromXml(n->name).toLower();
}

DocPtr parseHtml(const QString& html, bool noImplied)
{
    return htmlparse::parseHtml(html.toUtf8(), noImplied);
}

// What the text walk needs to know of an element.
enum class ElementKind { Other, Hidden, Block, Break, Cell, Pre };

// The HTML parser gives lower-case element names; the walk meets one per node,
// so the look-up works on the parser's bytes rather than building strings.
ElementKind elementKind(const xmlChar* rawName)
{
    struct Entry {
        std::string_view name;
        ElementKind kind;
    };
    // Sorted by name for the binary search.
    static constexpr Entry entries[] = {
        {"address", ElementKind::Block},    {"article", ElementKind::Block},    {"aside", ElementKind::Block},
        {"blockquote", ElementKind::Block}, {"body", ElementKind::Block},       {"br", ElementKind::Break},
        {"caption", ElementKind::Block},    {"center", ElementKind::Block},     {"dd", ElementKind::Block},
        {"div", ElementKind::Block},        {"dl", ElementKind::Block},         {"dt", ElementKind::Block},
        {"fieldset", ElementKind::Block},   {"figcaption", ElementKind::Block}, {"figure", ElementKind::Block},
        {"footer", ElementKind::Block},     {"form", ElementKind::Block},       {"h1", ElementKind::Block},
        {"h2", ElementKind::Block},         {"h3", ElementKind::Block},         {"h4", ElementKind::Block},
        {"h5", ElementKind::Block},         {"h6", ElementKind::Block},         {"head", ElementKind::Hidden},
        {"header", ElementKind::Block},     {"hr", ElementKind::Block},         {"html", ElementKind::Block},
        {"iframe", ElementKind::Hidden},    {"li", ElementKind::Block},         {"main", ElementKind::Block},
        {"nav", ElementKind::Block},        {"noscript", ElementKind::Hidden},  {"object", ElementKind::Hidden},
        {"ol", ElementKind::Block},         {"p", ElementKind::Block},          {"pre", ElementKind::Pre},
        {"script", ElementKind::Hidden},    {"section", ElementKind::Block},    {"style", ElementKind::Hidden},
        {"table", ElementKind::Block},      {"tbody", ElementKind::Block},      {"td", ElementKind::Cell},
        {"template", ElementKind::Hidden},  {"tfoot", ElementKind::Block},      {"th", ElementKind::Cell},
        {"thead", ElementKind::Block},      {"title", ElementKind::Hidden},     {"tr", ElementKind::Block},
        {"ul", ElementKind::Block},
    };
    static_assert(std::is_sorted(std::begin(entries), std::end(entries),
                                 [](const Entry& a, const Entry& b) { return a.name < b.name; }));
    if (!rawName)
        return ElementKind::Other;
    char lower[16];
    std::size_t length = 0;
    for (const xmlChar* c = rawName; *c; ++c) {
        if (length == sizeof lower)
            return ElementKind::Other; // longer than any name listed
        lower[length++] = (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : char(*c);
    }
    const std::string_view name(lower, length);
    const auto it = std::lower_bound(std::begin(entries), std::end(entries), name,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
    return (it != std::end(entries) && it->name == name) ? it->kind : ElementKind::Other;
}

// Collects visible text, collapsing white space as a browser does outside <pre>.
class TextCollector {
public:
    void Walk(const xmlNode* node, bool pre)
    {
        for (const xmlNode* n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                AddText(fromXml(n->content), pre);
                continue;
            }
            if (n->type != XML_ELEMENT_NODE)
                continue;
            const ElementKind kind = elementKind(n->name);
            if (kind == ElementKind::Hidden)
                continue;
            if (kind == ElementKind::Break) {
                LineBreak(true);
                continue;
            }
            const bool block = kind == ElementKind::Block || kind == ElementKind::Pre;
            if (block)
                LineBreak(false);
            else if (kind == ElementKind::Cell)
                Space();
            Walk(n->children, pre || kind == ElementKind::Pre);
            if (block)
                LineBreak(false);
        }
    }

    QString Result() const { return trimmedLines(m_out); }

    // Lines lose their edge blanks; the text loses its edge line breaks.
    static QString trimmedLines(QStringView collected)
    {
        QString out;
        out.reserve(collected.size());
        qsizetype emptyLines = -1; // -1: no line with text yet
        qsizetype start = 0;
        while (start <= collected.size()) {
            qsizetype end = collected.indexOf(u'\n', start);
            if (end < 0)
                end = collected.size();
            QStringView line = collected.sliced(start, end - start);
            while (line.startsWith(u' '))
                line = line.sliced(1);
            while (line.endsWith(u' '))
                line.chop(1);
            if (line.isEmpty()) {
                if (emptyLines >= 0)
                    ++emptyLines;
            } else {
                if (emptyLines >= 0)
                    out.append(QString(emptyLines + 1, u'\n'));
                out.append(line);
                emptyLines = 0;
            }
            start = end + 1;
        }
        return out;
    }

private:
    void AddText(const QString& text, bool pre)
    {
        if (pre) {
            for (QChar c : text) {
                if (c == QLatin1Char('\r'))
                    continue;
                if (c == QLatin1Char('\t'))
                    c = QLatin1Char(' ');
                m_out += (c == QChar::Nbsp) ? QChar(QLatin1Char(' ')) : c;
            }
            m_pendingSpace = false;
            return;
        }
        // Runs of visible characters go in whole: one append per word, not per character.
        const QChar* d = text.constData();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            if (d[i] == QChar::Nbsp) {
                FlushSpace();
                m_out += QLatin1Char(' ');
                ++i;
            } else if (d[i].isSpace()) {
                m_pendingSpace = true;
                ++i;
            } else {
                qsizetype end = i + 1;
                while (end < n && d[end] != QChar::Nbsp && !d[end].isSpace())
                    ++end;
                FlushSpace();
                m_out.append(d + i, end - i);
                i = end;
            }
        }
    }
    void FlushSpace()
    {
        if (m_pendingSpace && !m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')) &&
            !m_out.endsWith(QLatin1Char(' ')))
            m_out += QLatin1Char(' ');
        m_pendingSpace = false;
    }
    void Space() { m_pendingSpace = true; }
    // A <br> always breaks; a block boundary breaks only when the line has content.
    void LineBreak(bool forced)
    {
        m_pendingSpace = false;
        if (forced || (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n'))))
            m_out += QLatin1Char('\n');
    }

    QString m_out;
    bool m_pendingSpace = false;
};

// Characters of a link's address that the parser keeps and its writer writes
// back unescaped (no entity, quote, blank or character it would escape).
bool linkAddressChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           std::u16string_view(u"-_.~/:=?;#,+@%").find(c) != std::u16string_view::npos;
}

// Bodies as the editor writes them and as a save stores them: paragraphs of
// text with &amp; &lt; &gt;, <br>, <b> <i> <u>, lower case, without attributes
// (but for a plain link, as sanitised feed items have them) and with nothing
// between the paragraphs. The parser writes such a body back
// unchanged, so it is read here in one pass without building a document; the
// text is collected by TextCollector's rules (outside <pre>). Anything else, and
// any character the parser might drop or write back otherwise, returns false
// and goes to the parser.
bool readSimpleParagraphs(QStringView html, QString& text, bool& edgesShow)
{
    // Longer bodies are rare; the parser's own limits then decide.
    constexpr qsizetype kLongest = 1000000;
    const qsizetype n = html.size();
    if (n > kLongest || !html.startsWith(u"<p>"))
        return false;
    // Every character written stands for at least one read.
    QString collected(n, Qt::Uninitialized);
    QChar* const begin = collected.data();
    QChar* o = begin;
    bool pendingSpace = false;
    auto flushSpace = [&] {
        if (pendingSpace && o != begin && o[-1] != u'\n' && o[-1] != u' ')
            *o++ = u' ';
        pendingSpace = false;
    };
    auto blockEdge = [&] {
        pendingSpace = false;
        if (o != begin && o[-1] != u'\n')
            *o++ = u'\n';
    };
    const QChar* d = html.data();
    // Visible ASCII that stands for itself in HTML text.
    static constexpr auto kPlainAscii = [] {
        std::array<bool, 128> plain{};
        for (char16_t c = u'!'; c < 0x7f; ++c)
            plain[c] = c != u'<' && c != u'&' && c != u'>';
        return plain;
    }();
    auto plainAscii = [](char16_t c) { return c < 128 && kPlainAscii[c]; };
    auto at = [&](qsizetype i, QStringView what) { return html.sliced(i).startsWith(what); };
    char16_t open[64]; // inline elements open in the paragraph
    int depth = 0;
    bool inParagraph = false;
    bool shows = false; // the paragraph has a character that is not blank
    bool firstShows = false;
    bool paragraphs = false;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = d[i].unicode();
        if (plainAscii(c)) {
            if (!inParagraph)
                return false;
            flushSpace();
            // A run of them, with single blanks between them, is copied as it
            // is: the walk would give each of those blanks as it stands.
            qsizetype end = i + 1;
            while (end < n) {
                if (plainAscii(d[end].unicode()))
                    ++end;
                else if (d[end] == u' ' && end + 1 < n && plainAscii(d[end + 1].unicode()))
                    end += 2;
                else
                    break;
            }
            o = std::copy(d + i, d + end, o);
            i = end;
            shows = true;
        } else if (c == u'<') {
            if (!inParagraph) {
                if (!at(i, u"<p>"))
                    return false;
                blockEdge();
                inParagraph = true;
                shows = false;
                i += 3;
            } else if (at(i, u"<br>")) {
                pendingSpace = false;
                *o++ = u'\n';
                i += 4;
            } else if (at(i, u"</p>")) {
                if (depth > 0)
                    return false;
                blockEdge();
                if (!paragraphs)
                    firstShows = shows;
                paragraphs = true;
                inParagraph = false;
                i += 4;
            } else if (i + 2 < n && (d[i + 1] == u'b' || d[i + 1] == u'i' || d[i + 1] == u'u') && d[i + 2] == u'>') {
                if (depth == int(std::size(open)))
                    return false;
                open[depth++] = d[i + 1].unicode();
                i += 3;
            } else if (at(i, u"<a href=\"")) {
                // A link (not inside another) whose address the parser writes back as it is.
                qsizetype end = i + 9;
                while (end < n && linkAddressChar(d[end].unicode()))
                    ++end;
                if (end == i + 9 || end + 1 >= n || d[end] != u'"' || d[end + 1] != u'>' ||
                    depth == int(std::size(open)) || std::find(open, open + depth, u'a') != open + depth)
                    return false;
                open[depth++] = u'a';
                i = end + 2;
            } else if (i + 3 < n && d[i + 1] == u'/' && depth > 0 && d[i + 2] == open[depth - 1] && d[i + 3] == u'>') {
                --depth;
                i += 4;
            } else {
                return false;
            }
        } else if (!inParagraph) {
            return false;
        } else if (c == u'&') {
            char16_t decoded;
            qsizetype length;
            if (at(i, u"&amp;")) {
                decoded = u'&';
                length = 5;
            } else if (at(i, u"&lt;")) {
                decoded = u'<';
                length = 4;
            } else if (at(i, u"&gt;")) {
                decoded = u'>';
                length = 4;
            } else {
                return false;
            }
            flushSpace();
            *o++ = decoded;
            shows = true;
            i += length;
        } else if (c < 0x20 || c == u'>' || (c >= 0x7f && c < 0xa0) || (c >= 0xfdd0 && c <= 0xfdef) || c == 0xfeff ||
                   c >= 0xfffe || QChar::isLowSurrogate(c)) {
            // Control characters, characters the parser refuses or may turn into
            // something else, and a raw ">" the parser writes back as &gt;.
            return false;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(d[i + 1].unicode()))
                return false;
            flushSpace();
            *o++ = d[i];
            *o++ = d[i + 1];
            shows = true;
            i += 2;
        } else if (c == QChar::Nbsp) {
            flushSpace();
            *o++ = u' ';
            ++i;
        } else if (QChar::isSpace(c)) {
            pendingSpace = true;
            ++i;
        } else {
            flushSpace();
            *o++ = c;
            shows = true;
            ++i;
        }
    }
    if (inParagraph || !paragraphs)
        return false;
    edgesShow = firstShows && shows;
    collected.truncate(o - begin);
    text = TextCollector::trimmedLines(collected);
    return true;
}

bool readSimpleParagraphs(QStringView html, bool stripEmptyEdgeParagraphs, QString& text)
{
    bool edgesShow = false;
    QString read;
    // Empty paragraphs at the edges are the parser's to strip.
    if (!readSimpleParagraphs(html, read, edgesShow) || (stripEmptyEdgeParagraphs && !edgesShow))
        return false;
    text = std::move(read);
    return true;
}

// True when a node shows nothing: blanks, &nbsp;, <br> and empty inline elements.
bool showsNothing(const xmlNode* n)
{
    if (n->type == XML_COMMENT_NODE)
        return true;
    if (n->type == XML_TEXT_NODE) {
        for (const QChar ch : fromXml(n->content))
            if (!ch.isSpace() && ch != QChar::Nbsp)
                return false;
        return true;
    }
    if (n->type != XML_ELEMENT_NODE)
        return false;
    const QString name = nodeName(n);
    if (name == QLatin1String("br"))
        return true;
    static const QSet<QString> content = {QStringLiteral("img"),    QStringLiteral("hr"),    QStringLiteral("iframe"),
                                          QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("video"),
                                          QStringLiteral("audio"),  QStringLiteral("input"), QStringLiteral("table")};
    if (content.contains(name))
        return false;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (!showsNothing(c))
            return false;
    return true;
}

bool isEmptyParagraph(const xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE && nodeName(n) == QLatin1String("p") && showsNothing(n);
}

bool isBlankText(const xmlNode* n)
{
    return n->type == XML_COMMENT_NODE || (n->type == XML_TEXT_NODE && fromXml(n->content).trimmed().isEmpty());
}

xmlNode* findElement(xmlNode* node, const char* name)
{
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            return n;
        if (xmlNode* found = findElement(n->children, name))
            return found;
    }
    return nullptr;
}

// The digit of a consonant, 0 for the letters without one.
char soundexDigit(char16_t c)
{
    switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
        return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
        return '2';
    case 'D':
    case 'T':
        return '3';
    case 'L':
        return '4';
    case 'M':
    case 'N':
        return '5';
    case 'R':
        return '6';
    default:
        return 0;
    }
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Upper-case ASCII letters and digits of a word; accents folded away. Plain
// ASCII words (nearly all of them) skip the Unicode decomposition, which is the
// identity for them.
QString foldWord(QStringView word)
{
    QString out;
    out.reserve(word.size());
    const bool ascii = std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : word) {
            char16_t u = c.unicode();
            if (u >= 'a' && u <= 'z')
                u = char16_t(u - 'a' + 'A');
            if (isAsciiLetterOrDigit(u))
                out += QChar(u);
        }
        return out;
    }
    const QString decomposed = word.toString().normalized(QString::NormalizationForm_KD).toUpper();
    for (const QChar c : decomposed)
        if (isAsciiLetterOrDigit(c.unicode()))
            out += c;
    return out;
}

QString soundexOf(QStringView word)
{
    const QString w = foldWord(word);
    if (w.isEmpty())
        return QString();
    // Numbers have no sound; they are kept so that searches for them still match.
    if (!w.at(0).isLetter())
        return w;
    char code[4];
    int length = 0;
    code[length++] = char(w.at(0).unicode());
    char last = soundexDigit(w.at(0).unicode());
    for (qsizetype i = 1; i < w.size() && length < 4; ++i) {
        const char16_t c = w.at(i).unicode();
        if (c < 'A' || c > 'Z')
            continue;
        const char d = soundexDigit(c);
        if (d == 0) {
            // H and W do not separate equal codes; vowels do.
            if (c != 'H' && c != 'W')
                last = 0;
            continue;
        }
        if (d != last)
            code[length++] = d;
        last = d;
    }
    while (length < 4)
        code[length++] = '0';
    return QString::fromLatin1(code, 4);
}

QString plainTextOf(xmlDoc* doc)
{
    TextCollector collector;
    collector.Walk(xmlDocGetRootElement(doc), false);
    return collector.Result();
}

// The body's content written back as HTML; doc may be null (text that did not parse).
QString cleanedHtmlOf(xmlDoc* doc, bool stripEmptyEdgeParagraphs, bool* ok)
{
    xmlNode* body = doc ? findElement(xmlDocGetRootElement(doc), "body") : nullptr;
    if (!body) {
        // A document of only a head (or nothing the parser could use) has no body
        // content; text that did not parse at all is a failure.
        if (!doc && ok)
            *ok = false;
        return QString();
    }

    xmlNode* first = body->children;
    xmlNode* last = body->last;
    if (stripEmptyEdgeParagraphs) {
        while (first && (isBlankText(first) || isEmptyParagraph(first)))
            first = first->next;
        while (last && last != first && (isBlankText(last) || isEmptyParagraph(last)))
            last = last->prev;
        if (!first || (first == last && (isBlankText(first) || isEmptyParagraph(first))))
            return QString();
    }

    xmlBuffer* buffer = xmlBufferCreate();
    xmlOutputBuffer* out = xmlOutputBufferCreateBuffer(buffer, nullptr);
    if (!out) {
        xmlBufferFree(buffer);
        if (ok)
            *ok = false;
        return QString();
    }
    for (xmlNode* n = first; n; n = n->next) {
        htmlNodeDumpFormatOutput(out, doc, n, "UTF-8", 0);
        if (n == last)
            break;
    }
    xmlOutputBufferFlush(out);
    const QString result =
        QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlOutputBufferClose(out);
    xmlBufferFree(buffer);
    return result.trimmed();
}

} // namespace

QString HtmlToPlainText(const QString& html)
{
    if (html.trimmed().isEmpty())
        return QString();
    DocPtr doc = parseHtml(html, false);
    return doc ? plainTextOf(doc.get()) : QString();
}

qint32 WordCount(const QString& text)
{
    qint32 count = 0;
    bool inWord = false;
    bool wordHasAlnum = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (inWord && wordHasAlnum)
                ++count;
            inWord = false;
            wordHasAlnum = false;
        } else {
            inWord = true;
            if (c.isLetterOrNumber())
                wordHasAlnum = true;
        }
    }
    if (inWord && wordHasAlnum)
        ++count;
    return count;
}

QString SoundexWord(const QString& word)
{
    return soundexOf(word);
}

QString SoundexPhrase(const QString& text)
{
    QString codes;
    codes.reserve(text.size() / 2);
    qsizetype start = -1;
    auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        const QString c = soundexOf(QStringView(text).mid(start, end - start));
        if (!c.isEmpty()) {
            if (!codes.isEmpty())
                codes += QLatin1Char(' ');
            codes += c;
        }
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Apostrophes stay inside words (O'Neil); everything else that is not a
        // letter or digit separates them.
        if (c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QChar(0x2019)) {
            if (start < 0)
                start = i;
        } else {
            flush(i);
        }
    }
    flush(text.size());
    return codes;
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CleanHtml(const QString& html, bool stripEmptyEdgeParagraphs, bool* ok)
{
    if (ok)
        *ok = true;
    if (html.trimmed().isEmpty())
        return QString();
    DocPtr doc = parseHtml(html, false);
    return cleanedHtmlOf(doc.get(), stripEmptyEdgeParagraphs, ok);
}

CleanedHtml CleanHtmlAndText(const QString& html, bool stripEmptyEdgeParagraphs)
{
    CleanedHtml result;
    if (html.trimmed().isEmpty())
        return result;
    if (readSimpleParagraphs(html, stripEmptyEdgeParagraphs, result.text)) {
        result.html = html;
        return result;
    }
    // Neither walk changes the tree, so both read the one parse.
    DocPtr doc = parseHtml(html, false);
    result.html = cleanedHtmlOf(doc.get(), stripEmptyEdgeParagraphs, &result.ok);
    if (doc)
        result.text = plainTextOf(doc.get());
    return result;
}

bool IsPlainParagraphs(QStringView html)
{
    QString text;
    return readSimpleParagraphs(html, false, text);
}

PlainParagraphs ReadPlainParagraphs(QStringView html)
{
    PlainParagraphs read;
    read.plain = readSimpleParagraphs(html, read.text, read.edgesShow);
    if (!read.plain)
        read.text.clear();
    return read;
}

CleanedHtml CleanHtmlAndText(const QString& html, bool stripEmptyEdgeParagraphs, const PlainParagraphs& read)
{
    if (!read.plain || (stripEmptyEdgeParagraphs && !read.edgesShow))
        return CleanHtmlAndText(html, stripEmptyEdgeParagraphs);
    CleanedHtml result;
    result.html = html;
    result.text = read.text;
    return result;
}

QString PadRight(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

QString PadLeft(const QString& text, int width)
{
    return text.rightJustified(width, QLatin1Char(' '), true);
}

} // namespace zeze

namespace zeze::htmlparse {

DocPtr parseHtml(const QByteArray& bytes, bool noImplied)
{
    // Without the huge option (XML_PARSE_HUGE, which the HTML parser honours;
    // newer libxml2 also names it HTML_PARSE_HUGE) the parser stops a text node at 10,000,000 bytes
    // and, recovering, hands back the cut text as if it were all: a long body
    // would be stored short without a word. Text beyond what it can take at all
    // is refused (no document) rather than cut.
    constexpr qsizetype kHugeLimit = 1000000000; // libxml2's own limit in huge mode
    if (bytes.size() >= kHugeLimit)
        return nullptr;
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE;
    if (noImplied)
        options |= HTML_PARSE_NOIMPLIED;
    // The text is already Unicode: the encoding given here wins over any meta charset.
    return DocPtr(htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options));
}

} // namespace zeze::htmlparse
