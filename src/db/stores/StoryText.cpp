#include "db/stores/StoryText.h"

#include "core/Text.h"
#include "db/cZezeDBSettings.h"

#include <QRegularExpression>

#include <cstring>
#include <vector>

namespace zeze {

namespace {
const QString kOpen = QStringLiteral("<span class=\"highlight\">");
const QString kClose = QStringLiteral("</span>");
} // namespace

QString RemoveHighlightMarkup(const QString& html)
{
    if (!html.contains(kOpen, Qt::CaseInsensitive))
        return html;
    // Innermost first: a close belongs to the mark opened last before it, so
    // nested marking (a word found inside earlier markup) unwinds too. One pass
    // over the text: long bodies with many marks stay quick.
    const QStringView text(html);
    std::vector<std::pair<qsizetype, qsizetype>> cuts; // (position, length) to leave out
    std::vector<qsizetype> open;                       // marks not closed yet, as indexes into cuts
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i + 1)) {
        if (text.mid(i, kOpen.size()).compare(kOpen, Qt::CaseInsensitive) == 0) {
            open.push_back(qsizetype(cuts.size()));
            cuts.emplace_back(i, kOpen.size());
        } else if (!open.empty() && text.mid(i, kClose.size()).compare(kClose, Qt::CaseInsensitive) == 0) {
            open.pop_back();
            cuts.emplace_back(i, kClose.size());
        }
    }
    // An unclosed span is not ours to repair.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        cuts[std::size_t(*it)].second = 0;
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (const auto& [at, length] : cuts) {
        if (length == 0)
            continue;
        out += text.mid(from, at - from);
        from = at + length;
    }
    out += text.mid(from);
    return out;
}

QString InvalidCharacterEntry(const QString& text, const QString& prefix, bool allowLineBreaks)
{
    const char16_t* d = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    constexpr qsizetype kBlock = 16;
    qsizetype i = 0;
    while (i < n) {
        // A block without a control character is passed whole (a save checks
        // its whole body this way).
        if (n - i >= kBlock) {
            // Four characters a word: a lane below 32 borrows into its top bit
            // (lanes of 0x8000 and up are masked out by ~word).
            quint64 below = 0;
            for (qsizetype k = 0; k < kBlock; k += 4) {
                quint64 word;
                std::memcpy(&word, d + i + k, sizeof word);
                below |= (word - 0x0020002000200020ULL) & ~word & 0x8000800080008000ULL;
            }
            if (below == 0) {
                i += kBlock;
                continue;
            }
        }
        const char16_t code = d[i++];
        if (code >= 32)
            continue;
        if (allowLineBreaks && (code == 13 || code == 10))
            continue;
        return prefix + QStringLiteral(" [Code &") + QStringLiteral("%1").arg(int(code), 2, 10, QLatin1Char('0')) +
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

StoryKeys MakeStoryKeys(const cZezeDBSettings* settings, const StoryKeyTexts& texts,
                        const std::function<qint32(const QString& column)>& columnSize)
{
    auto plainKey = [](const QString& html) {
        return html.isEmpty() ? QString() : SoundexPhrase(HtmlToPlainText(html));
    };
    auto cutKey = [&columnSize](const QString& text, const QString& column) {
        return CutKeyToSize(SoundexPhrase(text), columnSize(column));
    };
    StoryKeys keys;
    if (settings ? settings->SoundExTitle() : true)
        keys.title = cutKey(texts.title, QStringLiteral("TitleSoundEx"));
    if (settings && settings->SoundExBody())
        keys.body = SoundexPhrase(texts.bodyIsPlain || texts.body.isEmpty() ? texts.body : HtmlToPlainText(texts.body));
    if (settings ? settings->SoundExWebTitle() : true)
        keys.webTitle = cutKey(texts.webTitle, QStringLiteral("WebTitleSoundEx"));
    if (settings ? settings->SoundExWebSubTitle() : true)
        keys.webSubTitle = cutKey(texts.webSubTitle, QStringLiteral("WebSubTitleSoundEx"));
    if (settings && settings->SoundExWebBody())
        keys.webBody = plainKey(texts.webBody);
    if (settings && settings->SoundExWebBodyShort())
        keys.webBodyShort = plainKey(texts.webBodyShort);
    if (settings && settings->SoundExNotes())
        keys.notes = plainKey(texts.notes);
    return keys;
}

} // namespace zeze
