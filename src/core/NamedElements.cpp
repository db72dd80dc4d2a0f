/*
 * Builds and reads XML-like <Name>value</Name> elements. BuildNamedElement escapes the value and
 * wraps it in tags. ParseNamedElement finds the first element of a given name in a text and undoes
 * the escaping. Only &, < and > are escaped when building, while reading also accepts &quot;,
 * &apos; and numeric character references.
 */
#include "core/NamedElements.h"

namespace zeze {

namespace {

QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // Quotes and apostrophes pass through unchanged; only the three characters that could be
        // read as markup between tags are replaced.
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype semi = value.indexOf(QLatin1Char(';'), i + 1);
            // An entity is taken only when its ';' lies within 10 characters of the '&', as in
            // "&#x10FFFF;". An unknown or malformed one is copied as plain text, so "AT&T"
            // survives unchanged.
            if (semi > i && semi - i <= 10) {
                const QString entity = value.mid(i + 1, semi - i - 1);
                QString replacement;
                if (entity == QLatin1String("amp"))
                    replacement = QStringLiteral("&");
                else if (entity == QLatin1String("lt"))
                    replacement = QStringLiteral("<");
                else if (entity == QLatin1String("gt"))
                    replacement = QStringLiteral(">");
                else if (entity == QLatin1String("quot"))
                    replacement = QStringLiteral("\"");
                else if (entity == QLatin1String("apos"))
                    replacement = QStringLiteral("'");
                else if (entity.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    // "&#65;" and "&#x41;" both give "A". Zero, values above 0x10FFFF, or digits
                    // that do not parse leave the text as it is.
                    const uint code = entity.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                          ? entity.mid(2).toUInt(&ok, 16)
                                          : entity.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= 0x10FFFF)
                        replacement = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                }
                if (!replacement.isEmpty()) {
                    out += replacement;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

QString BuildNamedElement(const QString& name, const QString& value)
{
    // Returns the element on its own for the caller to append. The name is inserted unescaped, so
    // it must already be usable as a tag.
    return QLatin1Char('<') + name + QLatin1Char('>') + escape(value) + QStringLiteral("</") + name + QLatin1Char('>');
}

QString ParseNamedElement(const QString& text, const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    // Tags are matched without regard to case, and the first closing tag after the opening one
    // ends the value. A missing element and an empty one both give an empty string.
    const qsizetype start = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    const qsizetype valueStart = start + open.size();
    const qsizetype end = text.indexOf(close, valueStart, Qt::CaseInsensitive);
    if (end < 0)
        return QString();
    return unescape(text.mid(valueStart, end - valueStart));
}

} // namespace zeze
