#include "db/stores/StoryText.h"

#include <QRegularExpression>

namespace zeze {

namespace {
const QString kOpen = QStringLiteral("<span class=\"highlight\">");
const QString kClose = QStringLiteral("</span>");
} // namespace

QString RemoveHighlightMarkup(const QString& html)
{
    if (!html.contains(kOpen, Qt::CaseInsensitive))
        return html;
    // Innermost first: the span that opens last before a close is the one it
    // closes, so nested marking (a word found inside earlier markup) unwinds too.
    QString out = html;
    for (;;) {
        const qsizetype open = out.lastIndexOf(kOpen, -1, Qt::CaseInsensitive);
        if (open < 0)
            break;
        const qsizetype close = out.indexOf(kClose, open + kOpen.size(), Qt::CaseInsensitive);
        if (close < 0)
            break; // an unclosed span is not ours to repair
        out.remove(close, kClose.size());
        out.remove(open, kOpen.size());
    }
    return out;
}

QString InvalidCharacterEntry(const QString& text, const QString& prefix, bool allowLineBreaks)
{
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code >= 32)
            continue;
        if (allowLineBreaks && (code == 13 || code == 10))
            continue;
        return prefix + QStringLiteral(" [Code &") + QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0')) +
               QStringLiteral("], ");
    }
    return QString();
}

QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char(' '))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

QString CutToSize(const QString& text, qint32 size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    QString cut = text.left(size);
    // Never leave half a surrogate pair behind.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString CutKeyToSize(const QString& key, qint32 size)
{
    if (size <= 0 || key.size() <= size)
        return key;
    QString cut = key.left(size);
    if (key[size] != QLatin1Char(' ')) {
        const qsizetype blank = cut.lastIndexOf(QLatin1Char(' '));
        if (blank >= 0)
            cut.truncate(blank);
    }
    return cut.trimmed();
}

} // namespace zeze
