/*
 * Converts text for publishing: to Latin-1 or ASCII bytes with non-ASCII characters written as
 * references or escapes, back from HTML character references, and into markup-safe text.
 * ToAsciiPage runs a MarkupContext over the whole page so each non-ASCII character is written in
 * the form its place reads back, and EscapeMarkupText and WithoutInvalidXmlChars share the same
 * isXmlChar test of allowed characters. Each conversion walks the string by code point, reading a
 * surrogate pair as one.
 */
#include "publish/PublishText.h"

#include "publish/MarkupContext.h"

#include <libxml/HTMLparser.h>

namespace zeze {

namespace {

// The code point at text[i] (a surrogate pair read whole), and how many units it took.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype& units)
{
    const QChar c = text.at(i);
    units = 1;
    // A lone surrogate is returned as its own unit value, which isXmlChar rejects.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    return c.unicode();
}

// What XML 1.0 allows, less the controls it discourages (DEL and C1), which HTML
// also reads as errors and nobody means to publish.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The value of a decimal or hexadecimal digit, or -1.
int digitValue(QChar c, bool isHex)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (isHex && c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (isHex && c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

void appendReference(QByteArray& out, char32_t code)
{
    out.append("&#").append(QByteArray::number(static_cast<quint32>(code))).append(';');
}

QByteArray hex(quint32 value, int digits)
{
    return QByteArray::number(value, 16).rightJustified(digits, '0').toUpper();
}

} // namespace

QByteArray ToLatin1WithCharRefs(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t code = codePointAt(text, i, units);
        i += units;
        // Code points below 0x100 fit in one Latin-1 byte; anything higher becomes a decimal
        // reference, so U+20AC is written "&#8364;".
        if (code < 0x100)
            out.append(static_cast<char>(code));
        else
            appendReference(out, code);
    }
    return out;
}

QByteArray ToAsciiPage(const QString& page, bool xml)
{
    QByteArray out;
    out.reserve(page.size() + page.size() / 8);
    MarkupContext context(xml);
    for (qsizetype i = 0; i < page.size();) {
        qsizetype units = 1;
        const char32_t code = codePointAt(page, i, units);
        if (code < 0x80) {
            out.append(static_cast<char>(code));
            // ASCII characters are fed to the context as they are, since only they can start or
            // end markup.
            context.Feed(page.at(i));
            i += units;
            continue;
        }
        switch (context.Current()) {
        case MarkupContext::Place::Script:
            // Read back inside strings, identifiers and regular expressions alike.
            for (qsizetype k = 0; k < units; ++k)
                out.append("\\u").append(hex(page.at(i + k).unicode(), 4));
            break;
        // CSS escapes take the whole code point, padded to six hex digits: U+00E9 becomes
        // "\0000E9".
        case MarkupContext::Place::Style:
            // Six digits need no blank after them.
            out.append('\\').append(hex(static_cast<quint32>(code), 6));
            break;
        case MarkupContext::Place::CData:
            // A CDATA section reads no references, so it is closed, the reference written outside
            // it, and a new section opened: "]]>&#233;<![CDATA[".
            out.append("]]>");
            appendReference(out, code);
            out.append("<![CDATA[");
            break;
        default:
            // Text, attributes, tags, comments, RcData and other raw text all receive a decimal
            // reference.
            appendReference(out, code);
            break;
        }
        // Non-ASCII characters end no markup: the context only needs to see one.
        context.Feed(QChar(u'x'));
        i += units;
    }
    return out;
}

QString DecodeHtmlReferences(const QString& text)
{
    // Text with no '&' is returned as it is.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        char32_t code = 0;
        bool found = false;
        if (j < n && text.at(j) == u'#') {
            ++j;
            const bool isHex = j < n && (text.at(j) == u'x' || text.at(j) == u'X');
            if (isHex)
                ++j;
            const qsizetype first = j;
            quint64 value = 0;
            // At most ten digits are read, which keeps value within quint64.
            while (j < n && j - first < 10) {
                const int digit = digitValue(text.at(j), isHex);
                if (digit < 0)
                    break;
                value = value * (isHex ? 16 : 10) + quint64(digit);
                ++j;
            }
            // A reference counts only when closed by ';': "&#65" without it stays as text.
            if (j > first && j < n && text.at(j) == u';') {
                // Zero also gives U+FFFD, so "&#0;" and "&#xD800;" both decode to it.
                found = true;
                // Out of range or a surrogate: the replacement character, as browsers do.
                code =
                    (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0) ? 0xFFFD : char32_t(value);
            }
        } else {
            const qsizetype first = j;
            while (j < n && j - first < 32 &&
                   ((text.at(j) >= u'a' && text.at(j) <= u'z') || (text.at(j) >= u'A' && text.at(j) <= u'Z') ||
                    (text.at(j) >= u'0' && text.at(j) <= u'9')))
                ++j;
            if (j > first && j < n && text.at(j) == u';') {
                const QByteArray name = text.mid(first, j - first).toLatin1();
                // apos is matched here, before the libxml lookup in its HTML entity table.
                if (name == "apos") {
                    code = u'\'';
                    found = true;
                } else if (const htmlEntityDesc* e =
                               htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()))) {
                    code = e->value;
                    found = true;
                }
            }
        }
        // An unmatched '&' is kept as text and scanning resumes at the next character, so "&amp"
        // without a semicolon stays unchanged.
        if (!found) {
            out += c;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
        // j is on the ';', which the loop's increment steps past.
        i = j;
    }
    return out;
}

QString WithoutInvalidXmlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t code = codePointAt(text, i, units);
        // Disallowed characters, lone surrogates among them, are dropped rather than replaced.
        if (isXmlChar(code))
            out += text.mid(i, units);
        i += units;
    }
    return out;
}

QString EscapeMarkupText(const QString& text, bool quotes)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t code = codePointAt(text, i, units);
        if (!isXmlChar(code)) {
            i += units;
            continue;
        }
        switch (code) {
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
            // With quotes false both quote marks pass unchanged; with it true the apostrophe
            // becomes the numeric "&#39;", which HTML and XML both read.
            out += quotes ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case u'\'':
            out += quotes ? QLatin1String("&#39;") : QLatin1String("'");
            break;
        default:
            out += text.mid(i, units);
            break;
        }
        i += units;
    }
    return out;
}

} // namespace zeze
