#include "core/HtmlSanitizer.h"

#include "core/HtmlParse.h"
#include "core/Text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

namespace zeze {

namespace {

using htmlparse::DocPtr;
using htmlparse::fromXml;

std::string_view nameOf(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// What becomes of an element. The HTML parser gives lower-case names.
enum class Fate {
    Unwrap,   // the tag goes, the content stays
    Drop,     // the element goes with its content
    Keep,     // written with its allowed attributes
    Void,     // kept, and has no content: what the parser hung below it follows it
    DropVoid, // goes, and has no content
};

struct ElementRule {
    std::string_view name;
    Fate fate;
};

// Sorted by name. Not listed: unwrapped (the content stays, the tag goes).
constexpr ElementRule kElements[] = {
    {"a", Fate::Keep},          {"abbr", Fate::Keep},         {"acronym", Fate::Keep},
    {"address", Fate::Keep},    {"applet", Fate::Drop},       {"article", Fate::Keep},
    {"aside", Fate::Keep},      {"audio", Fate::Drop},        {"b", Fate::Keep},
    {"base", Fate::DropVoid},   {"basefont", Fate::DropVoid}, {"bdi", Fate::Keep},
    {"bdo", Fate::Keep},        {"big", Fate::Keep},          {"blockquote", Fate::Keep},
    {"br", Fate::Void},         {"button", Fate::Drop},       {"canvas", Fate::Drop},
    {"caption", Fate::Keep},    {"center", Fate::Keep},       {"cite", Fate::Keep},
    {"code", Fate::Keep},       {"col", Fate::Void},          {"colgroup", Fate::Keep},
    {"datalist", Fate::Drop},   {"dd", Fate::Keep},           {"del", Fate::Keep},
    {"dfn", Fate::Keep},        {"dialog", Fate::Drop},       {"div", Fate::Keep},
    {"dl", Fate::Keep},         {"dt", Fate::Keep},           {"em", Fate::Keep},
    {"embed", Fate::DropVoid},  {"figcaption", Fate::Keep},   {"figure", Fate::Keep},
    {"font", Fate::Keep},       {"footer", Fate::Keep},       {"frame", Fate::DropVoid},
    {"frameset", Fate::Drop},   {"h1", Fate::Keep},           {"h2", Fate::Keep},
    {"h3", Fate::Keep},         {"h4", Fate::Keep},           {"h5", Fate::Keep},
    {"h6", Fate::Keep},         {"header", Fate::Keep},       {"hr", Fate::Void},
    {"i", Fate::Keep},          {"iframe", Fate::Drop},       {"img", Fate::Void},
    {"input", Fate::DropVoid},  {"ins", Fate::Keep},          {"isindex", Fate::DropVoid},
    {"kbd", Fate::Keep},        {"keygen", Fate::DropVoid},   {"li", Fate::Keep},
    {"link", Fate::DropVoid},   {"main", Fate::Keep},         {"map", Fate::Drop},
    {"mark", Fate::Keep},       {"math", Fate::Drop},         {"meta", Fate::DropVoid},
    {"nav", Fate::Keep},        {"noembed", Fate::Drop},      {"noframes", Fate::Drop},
    {"noscript", Fate::Drop},   {"object", Fate::Drop},       {"ol", Fate::Keep},
    {"optgroup", Fate::Drop},   {"option", Fate::Drop},       {"output", Fate::Drop},
    {"p", Fate::Keep},          {"param", Fate::DropVoid},    {"picture", Fate::Drop},
    {"plaintext", Fate::Drop},  {"pre", Fate::Keep},          {"q", Fate::Keep},
    {"s", Fate::Keep},          {"samp", Fate::Keep},         {"script", Fate::Drop},
    {"section", Fate::Keep},    {"select", Fate::Drop},       {"small", Fate::Keep},
    {"source", Fate::DropVoid}, {"span", Fate::Keep},         {"strike", Fate::Keep},
    {"strong", Fate::Keep},     {"style", Fate::Drop},        {"sub", Fate::Keep},
    {"sup", Fate::Keep},        {"svg", Fate::Drop},          {"table", Fate::Keep},
    {"tbody", Fate::Keep},      {"td", Fate::Keep},           {"template", Fate::Drop},
    {"textarea", Fate::Drop},   {"tfoot", Fate::Keep},        {"th", Fate::Keep},
    {"thead", Fate::Keep},      {"time", Fate::Keep},         {"title", Fate::Drop},
    {"tr", Fate::Keep},         {"track", Fate::DropVoid},    {"tt", Fate::Keep},
    {"u", Fate::Keep},          {"ul", Fate::Keep},           {"var", Fate::Keep},
    {"video", Fate::Drop},      {"wbr", Fate::Void},          {"xml", Fate::Drop},
    {"xmp", Fate::Drop},
};

Fate fateOf(std::string_view name)
{
    static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                                 [](const ElementRule& a, const ElementRule& b) { return a.name < b.name; }));
    const auto it = std::lower_bound(std::begin(kElements), std::end(kElements), name,
                                     [](const ElementRule& e, std::string_view n) { return e.name < n; });
    return (it != std::end(kElements) && it->name == name) ? it->fate : Fate::Unwrap;
}

// How an allowed attribute's value is checked.
enum class Check { None, Link, Image, ScriptSource, Style };

struct AttributeRule {
    std::string_view element; // empty: every kept element
    std::string_view name;
    Check check;
};

constexpr AttributeRule kAttributes[] = {
    {"", "align", Check::None},
    {"", "class", Check::None},
    {"", "dir", Check::None},
    {"", "lang", Check::None},
    {"", "style", Check::Style},
    {"", "title", Check::None},
    {"a", "href", Check::Link},
    {"a", "hreflang", Check::None},
    {"a", "name", Check::None},
    {"a", "rel", Check::None},
    {"a", "target", Check::None},
    {"blockquote", "cite", Check::Link},
    {"col", "span", Check::None},
    {"col", "width", Check::None},
    {"colgroup", "span", Check::None},
    {"colgroup", "width", Check::None},
    {"del", "cite", Check::Link},
    {"font", "color", Check::None},
    {"font", "face", Check::None},
    {"font", "size", Check::None},
    {"hr", "noshade", Check::None},
    {"hr", "size", Check::None},
    {"hr", "width", Check::None},
    {"img", "alt", Check::None},
    {"img", "border", Check::None},
    {"img", "height", Check::None},
    {"img", "hspace", Check::None},
    {"img", "src", Check::Image},
    {"img", "vspace", Check::None},
    {"img", "width", Check::None},
    {"ins", "cite", Check::Link},
    {"li", "type", Check::None},
    {"li", "value", Check::None},
    {"ol", "reversed", Check::None},
    {"ol", "start", Check::None},
    {"ol", "type", Check::None},
    {"q", "cite", Check::Link},
    {"script", "async", Check::None},
    {"script", "charset", Check::None},
    {"script", "crossorigin", Check::None},
    {"script", "defer", Check::None},
    {"script", "integrity", Check::None},
    {"script", "referrerpolicy", Check::None},
    {"script", "src", Check::ScriptSource},
    {"script", "type", Check::None},
    {"table", "bgcolor", Check::None},
    {"table", "border", Check::None},
    {"table", "cellpadding", Check::None},
    {"table", "cellspacing", Check::None},
    {"table", "summary", Check::None},
    {"table", "width", Check::None},
    {"td", "bgcolor", Check::None},
    {"td", "colspan", Check::None},
    {"td", "height", Check::None},
    {"td", "nowrap", Check::None},
    {"td", "rowspan", Check::None},
    {"td", "valign", Check::None},
    {"td", "width", Check::None},
    {"th", "bgcolor", Check::None},
    {"th", "colspan", Check::None},
    {"th", "height", Check::None},
    {"th", "nowrap", Check::None},
    {"th", "rowspan", Check::None},
    {"th", "scope", Check::None},
    {"th", "valign", Check::None},
    {"th", "width", Check::None},
    {"tr", "bgcolor", Check::None},
    {"tr", "valign", Check::None},
    {"ul", "type", Check::None},
};

// The check for an attribute of a kept element, or false when it goes.
bool attributeAllowed(std::string_view element, std::string_view name, Check& check)
{
    for (const AttributeRule& r : kAttributes) {
        if ((r.element.empty() || r.element == element) && r.name == name) {
            check = r.check;
            return true;
        }
    }
    // Data attributes carry widgets' settings; only scripts read them.
    if (name.size() > 5 && name.substr(0, 5) == "data-") {
        check = Check::None;
        return true;
    }
    return false;
}

// Style text that can reach a script, a binding or an outside resource goes
// whole; escapes and comments could hide those words, so they go too.
bool styleAllowed(const QString& value)
{
    QString s;
    for (const QChar c : value)
        if (!c.isSpace())
            s += c.toLower();
    static const char* const kBanned[] = {
        "expression", "javascript:", "vbscript:", "-moz-binding", "behavior", "url(", "@import", "\\", "/*", "<", "&"};
    for (const char* b : kBanned)
        if (s.contains(QLatin1String(b)))
            return false;
    return true;
}

// Controls HTML does not allow in a document (libxml2 would stop at some).
bool isDroppedControl(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') || (u >= 0x7F && u <= 0x9F) ||
           u == 0xFFFE || u == 0xFFFF;
}

QString withoutControls(const QString& html)
{
    // Most texts have none: handed back shared, and otherwise copied a run at a
    // time (appending character by character was a tenth of a capture round).
    const char16_t* const data = reinterpret_cast<const char16_t*>(html.constData());
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size && !isDroppedControl(data[i]))
        ++i;
    if (i == size)
        return html;
    QString out;
    out.reserve(size);
    qsizetype run = 0;
    for (; i < size; ++i) {
        if (!isDroppedControl(data[i]))
            continue;
        out.append(QStringView(data + run, i - run));
        run = i + 1;
    }
    out.append(QStringView(data + run, size - run));
    return out;
}

void escapeInto(QString& out, const QString& text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            if (attribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

// The addresses of a body of plain paragraphs (where "<" starts only tags)
// may all stay.
bool plainLinksSafe(const QString& html)
{
    const QLatin1String open("<a href=\"");
    for (qsizetype at = html.indexOf(open); at >= 0; at = html.indexOf(open, at)) {
        at += open.size();
        const qsizetype end = html.indexOf(QLatin1Char('"'), at);
        if (end < 0 || !IsSafeHtmlUrl(html.mid(at, end - at), HtmlUrlUse::Link))
            return false;
        at = end;
    }
    return true;
}

class Writer {
public:
    explicit Writer(HtmlScripts scripts) : m_scripts(scripts) {}

    void Walk(const xmlNode* node)
    {
        for (const xmlNode* n = node; n; n = n->next) {
            switch (n->type) {
            case XML_TEXT_NODE:
                escapeInto(m_out, fromXml(n->content), false);
                break;
            case XML_ELEMENT_NODE:
                Element(n);
                break;
            default: // comments, processing instructions, CDATA outside script
                break;
            }
        }
    }

    QString Result() const { return m_out; }

private:
    void Element(const xmlNode* n)
    {
        const std::string_view name = nameOf(n->name);
        Fate fate = fateOf(name);
        const bool script = name == "script";
        if (script && m_scripts == HtmlScripts::Keep)
            fate = Fate::Keep;
        if (fate == Fate::Drop)
            return;
        // libxml2 lets some elements that HTML keeps empty (embed, source, ...)
        // take the text after them as content; a browser shows that text.
        if (fate == Fate::Unwrap || fate == Fate::DropVoid) {
            Walk(n->children);
            return;
        }
        m_out += QLatin1Char('<') + QLatin1String(name.data(), qsizetype(name.size()));
        for (const xmlAttr* a = n->properties; a; a = a->next)
            Attribute(name, a);
        m_out += QLatin1Char('>');
        if (fate == Fate::Void) {
            Walk(n->children);
            return;
        }
        if (script) {
            // A script's text is not HTML: written as the parser found it, which
            // cannot hold "</script".
            for (const xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
                    m_out += fromXml(c->content);
        } else {
            Walk(n->children);
        }
        m_out += QLatin1String("</") + QLatin1String(name.data(), qsizetype(name.size())) + QLatin1Char('>');
    }

    void Attribute(std::string_view element, const xmlAttr* a)
    {
        const QString name = fromXml(a->name).toLower();
        const QByteArray nameBytes = name.toUtf8();
        Check check = Check::None;
        if (!attributeAllowed(element, std::string_view(nameBytes.constData(), size_t(nameBytes.size())), check))
            return;
        // Names are written as the allow-list knows them: letters, digits and "-".
        for (const QChar c : name)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                return;
        const bool boolean = a->children == nullptr;
        QString value;
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE)
                value += fromXml(c->content);
        switch (check) {
        case Check::Link:
            if (!IsSafeHtmlUrl(value, HtmlUrlUse::Link))
                return;
            break;
        case Check::Image:
            if (!IsSafeHtmlUrl(value, HtmlUrlUse::Image))
                return;
            break;
        case Check::ScriptSource:
            if (!IsSafeHtmlUrl(value, HtmlUrlUse::Script))
                return;
            break;
        case Check::Style:
            if (!styleAllowed(value))
                return;
            break;
        case Check::None:
            break;
        }
        m_out += QLatin1Char(' ') + name;
        if (boolean)
            return;
        m_out += QLatin1String("=\"");
        escapeInto(m_out, value, true);
        m_out += QLatin1Char('"');
    }

    HtmlScripts m_scripts;
    QString m_out;
};

} // namespace

bool IsSafeHtmlUrl(const QString& url, HtmlUrlUse use)
{
    // Browsers drop tabs and line breaks anywhere in an address and blanks and
    // controls at its edges before they look for the scheme.
    QString u;
    u.reserve(url.size());
    for (const QChar c : url)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            u += c;
    qsizetype from = 0;
    qsizetype to = u.size();
    while (from < to && u.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && u.at(to - 1).unicode() <= 0x20)
        --to;
    u = u.mid(from, to - from);
    for (const QChar c : u)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    // Relative: no ":" before the path, query or fragment starts.
    qsizetype colon = -1;
    for (qsizetype i = 0; i < u.size(); ++i) {
        const QChar c = u.at(i);
        if (c == u'/' || c == u'?' || c == u'#')
            break;
        if (c == u':') {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return true;
    const QString scheme = u.left(colon).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    if (use == HtmlUrlUse::Link && scheme == QLatin1String("mailto"))
        return true;
    if (use == HtmlUrlUse::Image && scheme == QLatin1String("data"))
        return u.mid(colon + 1).startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
    return false;
}

QString SanitizeHtml(const QString& html, HtmlScripts scripts)
{
    return SanitizeHtml(html, scripts, nullptr);
}

QString SanitizeHtml(const QString& html, HtmlScripts scripts, PlainParagraphs* read)
{
    if (read)
        *read = PlainParagraphs();
    const QString input = withoutControls(html);
    if (input.trimmed().isEmpty())
        return input;
    // Plain paragraphs whose links are safe come out as they went in.
    PlainParagraphs plain = ReadPlainParagraphs(input);
    if (plain.plain && plainLinksSafe(input)) {
        if (read)
            *read = std::move(plain);
        return input;
    }
    // An explicit body start keeps the parser from wrapping leading text in a paragraph.
    const QByteArray bytes = QByteArrayLiteral("<body>") + input.toUtf8();
    DocPtr doc = htmlparse::parseHtml(bytes, false);
    if (!doc) {
        // Nothing the parser could read: shown as text, never as markup.
        QString out;
        escapeInto(out, input, false);
        return out;
    }
    Writer writer(scripts);
    writer.Walk(doc->children);
    return writer.Result();
}

} // namespace zeze
