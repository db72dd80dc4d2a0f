/*
 * Turns the bytes of an RSS 2.0, RSS 1.0 (RDF) or Atom feed into a FeedDocument. ParseFeed removes
 * stray control bytes, refuses blank input and picks the encoding (the document's own, the given
 * charset, or a Windows-1252 conversion), then hands the bytes to parseOnce. parseOnce walks
 * libxml2's streaming reader once: the root element decides the format, the first feed title is
 * kept, and each item or entry is filled field by field in an ItemBuilder, which finish turns into
 * a FeedItem when the item closes. While it reads, a thread-local flag makes the process-wide
 * entity loader load nothing, and a document whose DTD declares entities is refused.
 */
#include "publish/capture/FeedParser.h"

#include "core/Text.h"
#include "publish/capture/FeedDates.h"

#include <QStringDecoder>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace zeze {

namespace {

// Namespace URIs compared with each element's namespace href by hasNs; RSS 2.0 elements have no
// namespace and match the null case instead.
const char* const kAtom = "http://www.w3.org/2005/Atom";
const char* const kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char* const kRss1 = "http://purl.org/rss/1.0/";
const char* const kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
const char* const kContent = "http://purl.org/rss/1.0/modules/content/";
const char* const kDc = "http://purl.org/dc/elements/1.1/";
const char* const kXhtml = "http://www.w3.org/1999/xhtml";

// The entity loader is process-wide in libxml2: while this thread reads a feed,
// nothing outside the document is ever loaded; other parsing keeps the default.
thread_local bool t_readingFeed = false;
// The loader that was in place before installLoader swapped in feedEntityLoader; every load
// outside a feed read is passed on to it.
xmlExternalEntityLoader g_previousLoader = nullptr;

// Refuses every external entity while this thread is inside parseOnce; at any other time it
// behaves exactly like the loader it replaced.
xmlParserInputPtr feedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    if (t_readingFeed)
        return nullptr;
    return g_previousLoader ? g_previousLoader(url, id, ctxt) : nullptr;
}

// The loader is process-wide, so the swap must happen once: a second swap would record
// feedEntityLoader itself as the previous loader and outside loads could no longer be delegated.
void installLoader()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(feedEntityLoader);
    });
}

// Sets the thread-local flag for the lifetime of one parseOnce call; the destructor clears it on
// every return path, early failures included.
struct ReadingFeed {
    ReadingFeed() { t_readingFeed = true; }
    ~ReadingFeed() { t_readingFeed = false; }
};

// A null libxml2 string becomes a null QString, so absent content and attributes need no separate
// check.
QString str(const xmlChar* s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

bool is(const xmlChar* a, const char* b)
{
    return a && b && xmlStrEqual(a, reinterpret_cast<const xmlChar*>(b));
}

bool hasNs(const xmlNode* n, const char* ns)
{
    if (!ns)
        return !n->ns || !n->ns->href || !*n->ns->href;
    return n->ns && is(n->ns->href, ns);
}

struct ReaderFree {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

// The first fatal error (a document that is not well-formed), else the first
// error; other errors (an entity that the unread DTD would declare) do not stop it.
struct Errors {
    QString first;
    int line = 0;
    bool fatal = false;
};

void onError(void* arg, xmlErrorPtr e)
{
    auto* errors = static_cast<Errors*>(arg);
    if (!e || e->level < XML_ERR_ERROR || errors->fatal)
        return;
    if (!errors->first.isEmpty() && e->level != XML_ERR_FATAL)
        return;
    errors->first = QString::fromUtf8(e->message ? e->message : "unknown error").simplified();
    errors->line = e->line;
    errors->fatal = e->level == XML_ERR_FATAL;
}

// True when the document type declares entities of its own.
bool declaresEntities(const xmlDtd* dtd)
{
    // Both general and parameter entity tables count, so a DTD that declares only parameter
    // entities is refused as well.
    return dtd && ((dtd->entities && xmlHashSize(static_cast<xmlHashTablePtr>(dtd->entities)) > 0) ||
                   (dtd->pentities && xmlHashSize(static_cast<xmlHashTablePtr>(dtd->pentities)) > 0));
}

// An element's content: its text (HTML entity names that an undeclared
// reference uses decoded) and, when it holds elements, its inner markup.
struct Content {
    QString text;
    QString markup;
    bool hasElements = false;
    const xmlNode* node = nullptr;
};

// Recurses into child elements, so "<b>Hi</b> there" yields the text "Hi there" and sets
// hasElements. An entity reference the parser left unresolved, such as &eacute; under an unread
// DOCTYPE, is looked up among the HTML entity names and its single code point appended; unknown
// names are dropped.
void collectText(const xmlNode* n, QString& text, bool& hasElements)
{
    for (const xmlNode* c = n->children; c; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            text += str(c->content);
            break;
        case XML_ENTITY_REF_NODE: {
            const htmlEntityDesc* e = htmlEntityLookup(c->name);
            if (e)
                text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&e->value), 1);
            break;
        }
        case XML_ELEMENT_NODE:
            hasElements = true;
            collectText(c, text, hasElements);
            break;
        default:
            break;
        }
    }
}

// Serializes each child without indentation, giving the element's content without its own start
// and end tags; an allocation failure gives an empty string.
QString innerMarkup(const xmlNode* n)
{
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
    if (!buf)
        return {};
    for (xmlNode* c = n->children; c; c = c->next)
        xmlNodeDump(buf.get(), n->doc, c, 0, 0);
    return str(xmlBufferContent(buf.get()));
}

// A null node yields an empty Content whose node is null as well.
Content contentOf(const xmlNode* n)
{
    Content c;
    c.node = n;
    if (!n)
        return c;
    collectText(n, c.text, c.hasElements);
    if (c.hasElements)
        c.markup = innerMarkup(n);
    return c;
}

// xmlGetNoNsProp returns a copy owned by the caller, so it is freed once it has been converted to
// a QString.
QString attribute(const xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(name));
    const QString s = str(v);
    xmlFree(v);
    return s;
}

QString attributeNs(const xmlNode* n, const char* name, const char* ns)
{
    xmlChar* v = xmlGetNsProp(n, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(ns));
    const QString s = str(v);
    xmlFree(v);
    return s;
}

// Trims, escapes, then turns line breaks into <br>: "a<b\r\nc" gives "<p>a&lt;b<br>c</p>". Text
// that is only white space gives an empty string rather than an empty paragraph.
QString escaped(const QString& plain)
{
    if (plain.trimmed().isEmpty())
        return {};
    QString html = plain.trimmed().toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

// RSS bodies are HTML, written escaped (or, against the rules, as markup).
QString rssHtml(const Content& c)
{
    // Escaped HTML comes back as the parser already unescaped it in text; when elements were
    // written unescaped, their serialized markup is used instead.
    return c.hasElements ? c.markup : c.text;
}

// Atom text constructs by their type.
QString atomHtml(const Content& c)
{
    // type "html" carries escaped HTML, which the parser has decoded into text; "xhtml" carries
    // real elements; any other type, or none, is plain text and gets escaped.
    const QString type = attribute(c.node, "type").trimmed().toLower();
    if (type == QLatin1String("html") || type == QLatin1String("text/html"))
        return c.text;
    if (type == QLatin1String("xhtml")) {
        // The markup is inside one XHTML div.
        for (const xmlNode* d = c.node->children; d; d = d->next)
            if (d->type == XML_ELEMENT_NODE)
                return is(d->name, "div") && hasNs(d, kXhtml) ? innerMarkup(d) : c.markup;
        return c.markup;
    }
    return escaped(c.text);
}

// Titles typed html go through HtmlToPlainText; every other type returns the gathered text as it
// stands.
QString atomPlain(const Content& c)
{
    const QString type = attribute(c.node, "type").trimmed().toLower();
    if (type == QLatin1String("html") || type == QLatin1String("text/html"))
        return HtmlToPlainText(c.text);
    return c.text;
}

// description, dcDate and updated hold fallbacks that finish uses only when the item's own body or
// date is missing.
struct ItemBuilder {
    FeedItem item;
    QString description; // RSS description / Atom summary, used when there is no fuller body
    QString dcDate;
    QString updated;
};

void rssField(const xmlNode* n, ItemBuilder& b)
{
    // RSS 2.0 elements have no namespace, RSS 1.0 and 0.9 use their own; any of them fills the
    // core fields, and a later duplicate overwrites an earlier one.
    const bool plainNs = hasNs(n, nullptr) || hasNs(n, kRss1) || hasNs(n, kRss090);
    if (plainNs) {
        if (is(n->name, "title"))
            b.item.title = contentOf(n).text;
        else if (is(n->name, "link"))
            b.item.link = contentOf(n).text.trimmed();
        else if (is(n->name, "description"))
            b.description = rssHtml(contentOf(n));
        else if (is(n->name, "author"))
            b.item.author = contentOf(n).text.trimmed();
        else if (is(n->name, "guid"))
            b.item.guid = contentOf(n).text.trimmed();
        else if (is(n->name, "pubDate"))
            b.item.dateText = contentOf(n).text.trimmed();
    } else if (hasNs(n, kContent) && is(n->name, "encoded")) {
        // content:encoded holds the full body and wins over description in finish whatever their
        // order.
        b.item.body = rssHtml(contentOf(n));
    } else if (hasNs(n, kDc)) {
        // dc:creator fills the author only when it is still empty, while a core author element
        // always overwrites, so author wins over dc:creator in either order.
        if (is(n->name, "creator") && b.item.author.isEmpty())
            b.item.author = contentOf(n).text.trimmed();
        else if (is(n->name, "date"))
            b.dcDate = contentOf(n).text.trimmed();
    }
}

// Takes the first Atom name child of an author element; an author without one gives an empty
// string.
QString atomAuthor(const xmlNode* n)
{
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && hasNs(c, kAtom) && is(c->name, "name"))
            return contentOf(c).text.trimmed();
    return {};
}

void atomField(const xmlNode* n, ItemBuilder& b)
{
    // Elements in other namespaces inside an entry are ignored.
    if (!hasNs(n, kAtom))
        return;
    if (is(n->name, "title"))
        b.item.title = atomPlain(contentOf(n));
    else if (is(n->name, "id"))
        b.item.guid = contentOf(n).text.trimmed();
    else if (is(n->name, "link")) {
        // Only the first link whose rel is missing or "alternate" is kept; links such as
        // rel="enclosure" are skipped.
        const QString rel = attribute(n, "rel").trimmed();
        if ((rel.isEmpty() || rel == QLatin1String("alternate")) && b.item.link.isEmpty())
            b.item.link = attribute(n, "href").trimmed();
    } else if (is(n->name, "author")) {
        // The first author element wins.
        if (b.item.author.isEmpty())
            b.item.author = atomAuthor(n);
    } else if (is(n->name, "published"))
        b.item.dateText = contentOf(n).text.trimmed();
    else if (is(n->name, "updated"))
        b.updated = contentOf(n).text.trimmed();
    else if (is(n->name, "content"))
        b.item.body = attribute(n, "src").isEmpty() ? atomHtml(contentOf(n)) : QString();
    else if (is(n->name, "summary"))
        b.description = atomHtml(contentOf(n));
}

// A blank body falls back to the description or summary. The date falls back to updated for Atom
// and to dc:date otherwise, so an RDF item with only dc:date still gets a date before
// ParseFeedDate reads it.
FeedItem finish(ItemBuilder& b, FeedFormat format)
{
    FeedItem& item = b.item;
    if (item.body.trimmed().isEmpty())
        item.body = b.description;
    if (item.dateText.isEmpty())
        item.dateText = format == FeedFormat::Atom ? b.updated : b.dcDate;
    if (item.dateText.isEmpty() && format == FeedFormat::Rss)
        item.dateText = b.dcDate;
    item.published = ParseFeedDate(item.dateText);
    return item;
}

// The three byte-order marks are UTF-8, UTF-16 little- and big-endian. "<?xml version='1.0'
// encoding='x'?>" counts as declared, "<?xml version='1.0'?>" does not, and neither does a
// document without an XML declaration.
bool declaredEncoding(const QByteArray& data)
{
    // A byte-order mark or an encoding in the XML declaration decides by itself.
    if (data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return true;
    if (!data.startsWith("<?xml"))
        return false;
    const qsizetype end = data.indexOf("?>");
    return end > 0 && data.left(end).contains("encoding");
}

// Decodes the whole buffer only to learn whether any byte sequence was invalid UTF-8.
bool validUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Windows-1252 (Latin-1 with printable characters where Latin-1 has C1
// controls), decoded here: libxml2 knows it only through iconv, if at all.
QByteArray windows1252ToUtf8(const QByteArray& data)
{
    // Indexed by byte value minus 0x80 for bytes 0x80 to 0x9F; every other byte is taken as the
    // Latin-1 code point of the same value, so 0xE9 gives U+00E9.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString text;
    text.reserve(data.size());
    for (const char c : data) {
        const auto u = static_cast<unsigned char>(c);
        text += QChar(u >= 0x80 && u <= 0x9F ? high[u - 0x80] : char16_t(u));
    }
    return text.toUtf8();
}

// Parses data already in its final byte form, with encoding null meaning libxml2 detects it
// itself. On success out holds the format, title and items; on failure *error holds the reason,
// and out may still hold the items read before the failure.
bool parseOnce(const QByteArray& data, const char* encoding, FeedDocument& out, QString* error)
{
    installLoader();
    ReadingFeed guard;
    Errors errors;
    // NONET forbids network access even to the previous loader; the other two flags turn off
    // libxml2's own error and warning reports.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForMemory(data.constData(), int(data.size()), "feed.xml", encoding, options));
    if (!reader) {
        *error = QStringLiteral("the feed could not be read");
        return false;
    }
    // Errors are gathered into errors so that xmlFailure can report the first one with its line.
    xmlTextReaderSetStructuredErrorHandler(reader.get(), onError, &errors);
    xmlTextReaderPtr r = reader.get();

    auto fail = [&](const QString& what) {
        *error = what;
        return false;
    };
    auto xmlFailure = [&]() {
        QString reason = errors.first.isEmpty() ? QStringLiteral("the XML is not well-formed") : errors.first;
        if (errors.line > 0)
            reason += QStringLiteral(" (line %1)").arg(errors.line);
        return fail(QStringLiteral("the feed is not well-formed XML: ") + reason);
    };

    // out starts fresh on every call, so a second parse never mixes in the first one's items.
    out = FeedDocument();
    bool rootSeen = false;
    // Depth of the open item or entry, or -1 outside one; fields are its direct children at
    // itemDepth + 1.
    int itemDepth = -1;
    ItemBuilder current;
    // xmlTextReaderRead gives 1 for a node, 0 at the end and -1 on error; the loop runs while
    // nodes arrive.
    int ret = xmlTextReaderRead(r);
    while (ret == 1) {
        const int type = xmlTextReaderNodeType(r);
        const xmlNode* node = xmlTextReaderCurrentNode(r);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            // The DOCTYPE node itself is checked first, so entity declarations are refused before
            // any reference to them is read.
            if (node && node->type == XML_DTD_NODE && declaresEntities(reinterpret_cast<const xmlDtd*>(node)))
                return fail(QStringLiteral("the feed declares entities of its own, which are not accepted"));
            ret = xmlTextReaderRead(r);
            continue;
        }
        // An entity reference node is checked against the document's internal subset as a second
        // line of refusal.
        if (type == XML_READER_TYPE_ENTITY_REFERENCE && node && node->doc && declaresEntities(node->doc->intSubset))
            return fail(QStringLiteral("the feed declares entities of its own, which are not accepted"));
        if (type != XML_READER_TYPE_ELEMENT || !node) {
            // The end element at the item's own depth closes it; end elements of deeper nodes are
            // skipped over by xmlTextReaderNext and never reach here.
            if (type == XML_READER_TYPE_END_ELEMENT && itemDepth >= 0 && xmlTextReaderDepth(r) == itemDepth) {
                out.items.append(finish(current, out.format));
                itemDepth = -1;
            }
            ret = xmlTextReaderRead(r);
            continue;
        }
        const int depth = xmlTextReaderDepth(r);
        if (!rootSeen) {
            rootSeen = true;
            // The internal subset is checked once more at the root element, for a DOCTYPE that
            // reached no DOCTYPE node above.
            if (node->doc && declaresEntities(node->doc->intSubset))
                return fail(QStringLiteral("the feed declares entities of its own, which are not accepted"));
            if (is(node->name, "rss") && hasNs(node, nullptr))
                out.format = FeedFormat::Rss;
            else if (is(node->name, "RDF") && hasNs(node, kRdf))
                out.format = FeedFormat::Rdf;
            else if (is(node->name, "feed") && hasNs(node, kAtom))
                out.format = FeedFormat::Atom;
            else
                return fail(QStringLiteral("the document is not an RSS or Atom feed (its root element is <%1>)")
                                .arg(str(node->name).left(40)));
            // The root is only classified; reading goes on into its children.
            ret = xmlTextReaderRead(r);
            continue;
        }
        if (itemDepth < 0) {
            const bool isItem =
                out.format == FeedFormat::Atom
                    ? is(node->name, "entry") && hasNs(node, kAtom)
                    : is(node->name, "item") && (hasNs(node, nullptr) || hasNs(node, kRss1) || hasNs(node, kRss090));
            // For RDF the guid starts as rdf:about, and a later guid element would overwrite it.
            if (isItem) {
                current = ItemBuilder();
                if (out.format == FeedFormat::Rdf)
                    current.item.guid = attributeNs(node, "about", kRdf).trimmed();
                // An empty element such as <item/> produces no end element, so it is finished at
                // once.
                if (xmlTextReaderIsEmptyElement(r))
                    out.items.append(finish(current, out.format));
                else
                    itemDepth = depth;
                ret = xmlTextReaderRead(r);
                continue;
            }
            // The feed's own title: channel/title, or feed/title.
            const bool feedTitle = is(node->name, "title") && out.title.isEmpty() &&
                                   ((out.format == FeedFormat::Atom && depth == 1 && hasNs(node, kAtom)) ||
                                    (out.format != FeedFormat::Atom && depth == 2));
            if (feedTitle) {
                // Builds the element's whole subtree; null means the reader failed inside it.
                const xmlNode* expanded = xmlTextReaderExpand(r);
                if (!expanded)
                    return xmlFailure();
                out.title = out.format == FeedFormat::Atom ? atomPlain(contentOf(expanded))
                                                           : contentOf(expanded).text.simplified();
                // xmlTextReaderNext jumps past the subtree just read, so its children are not
                // visited again.
                ret = xmlTextReaderNext(r);
                continue;
            }
            ret = xmlTextReaderRead(r);
            continue;
        }
        // Example: in RSS an item at depth 2 has its title at depth 3, handled here whole; nodes
        // deeper than that only appear when a field was not expanded.
        if (depth == itemDepth + 1) {
            // A field: its whole subtree at once, then on past it.
            const xmlNode* expanded = xmlTextReaderExpand(r);
            if (!expanded)
                return xmlFailure();
            if (out.format == FeedFormat::Atom)
                atomField(expanded, current);
            else
                rssField(expanded, current);
            ret = xmlTextReaderNext(r);
            continue;
        }
        ret = xmlTextReaderRead(r);
    }
    // A fatal error reported while the reader still returned nodes fails the parse as well.
    if (ret < 0 || errors.fatal)
        return xmlFailure();
    // Input that holds no element at all, such as only a comment or declaration.
    if (!rootSeen)
        return fail(QStringLiteral("the feed is empty"));
    return true;
}

} // namespace

// The size must fit the int that xmlReaderForMemory takes. Encoding order: a declared encoding or
// byte-order mark decides alone; else a non-blank charset from the caller is used; else invalid
// UTF-8 is converted from Windows-1252; else the bytes are parsed as they are.
bool ParseFeed(const QByteArray& data, FeedDocument& out, QString* error, const QByteArray& charset)
{
    QString scratch;
    if (!error)
        error = &scratch;
    error->clear();
    if (data.size() > std::numeric_limits<int>::max()) {
        *error = QStringLiteral("the feed is too large");
        return false;
    }
    // Stray control bytes (never part of a character in UTF-8 or the legacy
    // single-byte encodings) would make XML refuse the whole feed: they go.
    // A feed without them (nearly all) is neither copied nor rewritten.
    const auto stray = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    };
    QByteArray clean = data;
    // UTF-16 input, with a byte-order mark or a zero in its first two bytes as in "<\0?\0", is
    // left untouched: removing single bytes would split its two-byte code units.
    const bool wide = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") ||
                      (data.size() > 1 && (data.at(0) == 0 || data.at(1) == 0));
    if (!wide && std::any_of(data.cbegin(), data.cend(), stray))
        clean.removeIf(stray);
    const QByteArray& input = clean;
    // Blank as QByteArray::trimmed() takes it, without its copy.
    if (std::all_of(input.cbegin(), input.cend(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); })) {
        *error = QStringLiteral("the feed is empty");
        return false;
    }
    const bool declared = declaredEncoding(input);
    if (!declared && !charset.trimmed().isEmpty())
        return parseOnce(input, charset.trimmed().constData(), out, error);
    // Undeclared and not UTF-8: the legacy encoding such feeds nearly always use.
    if (!declared && !validUtf8(input))
        return parseOnce(windows1252ToUtf8(input), nullptr, out, error);
    return parseOnce(input, nullptr, out, error);
}

// Lets the loader be installed before parsing starts on other threads; installLoader makes
// repeated calls harmless.
void PrepareFeedParser()
{
    installLoader();
}

QString FeedFormatName(FeedFormat format)
{
    // Unknown, and any value not listed, falls through to "unknown".
    switch (format) {
    case FeedFormat::Rss:
        return QStringLiteral("RSS 2.0");
    case FeedFormat::Rdf:
        return QStringLiteral("RSS 1.0");
    case FeedFormat::Atom:
        return QStringLiteral("Atom 1.0");
    case FeedFormat::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace zeze
