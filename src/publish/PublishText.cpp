#include "publish/PublishText.h"

namespace zeze {

QByteArray ToLatin1WithCharRefs(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x100) {
            out.append(static_cast<char>(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        out.append("&#").append(QByteArray::number(static_cast<quint32>(code))).append(';');
    }
    return out;
}

namespace {

// Length of the reference starting at text[at] ("&...;"), or 0 when there is none.
qsizetype referenceLength(const QString& text, qsizetype at)
{
    qsizetype i = at + 1;
    const qsizetype n = text.size();
    auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    auto isHex = [&](QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    if (i < n && text.at(i) == u'#') {
        ++i;
        const bool hex = i < n && (text.at(i) == u'x' || text.at(i) == u'X');
        if (hex)
            ++i;
        const qsizetype first = i;
        while (i < n && (hex ? isHex(text.at(i)) : isDigit(text.at(i))))
            ++i;
        if (i == first)
            return 0;
    } else {
        if (i >= n || !isAsciiLetter(text.at(i)))
            return 0;
        while (i < n && (isAsciiLetter(text.at(i)) || isDigit(text.at(i))))
            ++i;
    }
    return i < n && text.at(i) == u';' ? i - at + 1 : 0;
}

} // namespace

QString EscapeBareAmpersands(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&' && referenceLength(text, i) == 0)
            out += QStringLiteral("&amp;");
        else
            out += c;
    }
    return out;
}

} // namespace zeze
