/*
 * Expands TSW tags in page templates and encodes each value for the place in the markup where it
 * lands. TswExpandInto scans the text for "<TSW...>" tags, asks a TswTagSource whether each one is
 * a block or has a value, and writes template text and values through TswOutput. TswTagSources
 * chains sources so that the first one to answer wins. TswOutput::Encode turns a value into text
 * for its MarkupContext, sharing a per-thread cache of sanitised and plain-text forms. The rest
 * prepares templates (undoing editor escapes, inserting the generator header) and formats
 * destination names, colours and date tags.
 */
#include "publish/TswTemplate.h"

#include "core/DateText.h"
#include "core/Text.h"
#include "publish/PublishText.h"

#include <QHash>

namespace zeze {

namespace {

// The library's version, as the generator header names it.
constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 23;
constexpr int kVersionRevision = 0;

// Longest tag name looked at; anything longer is ordinary text.
constexpr qsizetype kMaxTagName = 80;

bool isTagChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Every block from open to the next close becomes replacement + the text between + ">".
QString replaceEscapedBlocks(const QString& text, QLatin1StringView open, QLatin1StringView close,
                             QLatin1StringView replacement)
{
    // Case-insensitive; e.g. open "&lt;TSW", close "&gt;", replacement "<TSW" turn
    // "&lt;TSW_STORY_TITLE&gt;" into "<TSW_STORY_TITLE>".
    qsizetype at = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (at >= 0) {
        const qsizetype betweenStart = at + open.size();
        const qsizetype end = text.indexOf(close, betweenStart, Qt::CaseInsensitive);
        // An open with no close after it ends the loop; it and all text after it are copied
        // unchanged below.
        if (end < 0)
            break;
        out += QStringView(text).mid(pos, at - pos);
        out += replacement;
        out += QStringView(text).mid(betweenStart, end - betweenStart);
        out += QLatin1Char('>');
        pos = end + close.size();
        at = text.indexOf(open, pos, Qt::CaseInsensitive);
    }
    out += QStringView(text).mid(pos);
    return out;
}

QString replaceAll(const QString& text, QLatin1StringView from, QLatin1StringView to)
{
    QString out = text;
    // Case-insensitive, so a lower-case alias is rewritten as well, into the upper-case form
    // given.
    out.replace(from, to, Qt::CaseInsensitive);
    return out;
}

QString shortDate(const QDateTime& t)
{
    return FormatDate(t, QStringLiteral("Short Date"));
}
QString longDate(const QDateTime& t)
{
    return FormatDate(t, QStringLiteral("Long Date"));
}
QString shortTime(const QDateTime& t)
{
    return FormatDate(t, QStringLiteral("hh:nn"));
}

} // namespace

// ---- Sources -------------------------------------------------------------------

bool TswTagSources::TagValue(const QString& name, TswValue& value) const
{
    // Null entries are skipped; the first source that knows the name sets the value.
    for (const TswTagSource* s : m_sources)
        if (s && s->TagValue(name, value))
            return true;
    return false;
}

const TswTagSource* TswTagSources::blockOwner(const QString& name) const
{
    for (const TswTagSource* s : m_sources)
        if (s && s->IsBlock(name))
            return s;
    return nullptr;
}

bool TswTagSources::IsBlock(const QString& name) const
{
    return blockOwner(name) != nullptr;
}

void TswTagSources::ExpandBlock(const QString& name, QStringView content, const TswTagSource& outer,
                                TswOutput& out) const
{
    // The block goes to the first source that claims it; when none does, nothing is written.
    if (const TswTagSource* s = blockOwner(name))
        s->ExpandBlock(name, content, outer, out);
}

// ---- Expansion -----------------------------------------------------------------

void TswExpandInto(QStringView text, const TswTagSource& source, TswOutput& out)
{
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lt = text.indexOf(u'<', pos);
        if (lt < 0)
            break;
        // A "<" not followed by "TSW" (in any case) is copied, and scanning resumes just after it;
        // closing tags such as "</TSW_X>" are copied this way too.
        if (lt + 4 > n || !text.mid(lt + 1, 3).startsWith(u"TSW", Qt::CaseInsensitive)) {
            out.AppendTemplate(text.mid(pos, lt + 1 - pos));
            pos = lt + 1;
            continue;
        }
        qsizetype gt = lt + 1;
        // The name is letters, digits and "_"; it must end with ">" right away, so "<TSW_X attr>"
        // is not a tag.
        while (gt < n && gt - lt <= kMaxTagName && isTagChar(text.at(gt)))
            ++gt;
        if (gt >= n || text.at(gt) != u'>') {
            out.AppendTemplate(text.mid(pos, lt + 1 - pos));
            pos = lt + 1;
            continue;
        }
        out.AppendTemplate(text.mid(pos, lt - pos));
        // Sources compare upper-case names, so "<tsw_story_title>" and "<TSW_STORY_TITLE>" are the
        // same tag.
        const QString name = text.mid(lt + 1, gt - lt - 1).toString().toUpper();
        pos = gt + 1;
        // The first "</NAME>" after the tag, in any case, ends the block; with none, the opening
        // tag is written back as text.
        if (source.IsBlock(name)) {
            const QString close = QStringLiteral("</") + name + QLatin1Char('>');
            const qsizetype end = text.indexOf(close, pos, Qt::CaseInsensitive);
            if (end >= 0) {
                // The whole source is passed as outer, so tags inside the block still reach every
                // source, not only the one that owns the block.
                source.ExpandBlock(name, text.mid(pos, end - pos), source, out);
                pos = end + close.size();
                continue;
            }
        } else {
            TswValue value;
            if (source.TagValue(name, value)) {
                out.AppendValue(value);
                continue;
            }
        }
        // Unknown tags, and blocks without a close, are kept as they were written.
        out.AppendTemplate(text.mid(lt, gt + 1 - lt));
    }
    if (pos < n)
        out.AppendTemplate(text.mid(pos));
}

QString TswExpand(QStringView text, const TswTagSource& source, bool xml)
{
    TswOutput out(xml);
    // Room for half again the template's length, as values usually add text.
    out.Reserve(text.size() + text.size() / 2);
    TswExpandInto(text, source, out);
    return out.Take();
}

// ---- Writing values ------------------------------------------------------------

namespace {

// No "--" (which would end an HTML comment or break an XML one) and no ">".
QString commentText(const QString& plain)
{
    // Replacing "--" can leave a new "--" ("---" becomes "- --"), so the loop repeats until none
    // is left.
    QString s = EscapeMarkupText(plain, true);
    while (s.contains(QLatin1String("--")))
        s.replace(QLatin1String("--"), QLatin1String("- -"));
    // A trailing "-" would join the comment's closing "--"; the space keeps them apart.
    if (s.endsWith(QLatin1Char('-')))
        s += QLatin1Char(' ');
    return s;
}

// A JavaScript string's escapes: right inside a quoted string, and nothing in
// it can end the script element.
QString scriptText(const QString& plain)
{
    QString s;
    s.reserve(plain.size() + 16);
    // Only the listed ASCII characters and characters from U+0080 up stay; e.g. "<" becomes "\x3c"
    // and "'" becomes "\x27", so no quote or "</script" can appear.
    for (const QChar c : WithoutInvalidXmlChars(plain)) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ' ||
            u == u'.' || u == u',' || u == u'_' || u == u'-' || u == u':' || u >= 0x80) {
            if (u == 0x2028 || u == 0x2029)
                s += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                s += c;
        } else {
            s += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return s;
}

// CSS escapes for all but what colours, sizes and names are made of.
QString styleText(const QString& plain)
{
    QString s;
    for (const QChar c : WithoutInvalidXmlChars(plain)) {
        const char16_t u = c.unicode();
        // Six hex digits, e.g. ";" as "\00003b", so a following hex-like character cannot be read
        // as part of the escape.
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ' ||
            u == u'#' || u == u'.' || u == u',' || u == u'%' || u == u'_' || u == u'-' || u >= 0x80)
            s += c;
        else
            s += QStringLiteral("\\%1").arg(int(u), 6, 16, QLatin1Char('0'));
    }
    return s;
}

// Inside a tag outside quotes: only what cannot end a value, start an attribute
// or close the tag stays as it is.
QString tagText(const QString& plain)
{
    QString s;
    for (const QChar c : WithoutInvalidXmlChars(plain)) {
        const char16_t u = c.unicode();
        // Everything else becomes a decimal reference, e.g. a space as "&#32;" and ">" as "&#62;".
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
            u == u'.' || u == u'_' || u == u'~' || u == u':' || u == u'/' || u == u'?' || u == u'#' || u == u'%' ||
            u == u'@' || u == u'+' || u == u',' || u >= 0x80)
            s += c;
        else
            s += QStringLiteral("&#%1;").arg(int(u));
    }
    return s;
}

// Pages of one bulletin repeat the same stories' texts (a running order on every
// story page): each text is parsed once, within a bounded cache.
class ParsedTexts {
public:
    template <typename Make> QString Get(QChar kind, const QString& text, Make make)
    {
        // The kind character makes the same text cached under different treatments separate
        // entries.
        QString key;
        key.reserve(text.size() + 1);
        key += kind;
        key += text;
        const auto it = m_values.constFind(key);
        if (it != m_values.constEnd())
            return *it;
        QString value = make();
        m_chars += key.size() + value.size();
        // The budget counts the characters of keys and values; when exceeded, the whole cache is
        // dropped and only the new entry is counted.
        if (m_chars > kBudget) {
            m_values.clear();
            m_chars = key.size() + value.size();
        }
        m_values.insert(key, value);
        return value;
    }

private:
    static constexpr qsizetype kBudget = 4 * 1024 * 1024;
    QHash<QString, QString> m_values;
    qsizetype m_chars = 0;
};

ParsedTexts& parsedTexts()
{
    // Each thread has its own cache, so pages expanded on different threads share no state.
    static thread_local ParsedTexts cache;
    return cache;
}

bool isUrlAttribute(const QString& name)
{
    // Compared exactly, with no case folding.
    static const char* const kUrl[] = {"href",   "src",        "action",     "formaction", "data",
                                       "poster", "background", "cite",       "longdesc",   "lowsrc",
                                       "dynsrc", "codebase",   "xlink:href", "ping",       "srcset"};
    for (const char* u : kUrl)
        if (name == QLatin1String(u))
            return true;
    return false;
}

} // namespace

QString TswOutput::Encode(const TswValue& value, const MarkupContext& context)
{
    using Place = MarkupContext::Place;
    const Place place = context.Current();
    const bool xml = context.Xml();
    // In HTML text, Text is escaped, Markup is sanitised (cached by script mode) and Html only
    // loses characters XML does not allow.
    if (!xml && place == Place::Text) {
        QString html;
        switch (value.kind) {
        case TswValue::Kind::Text:
            html = EscapeMarkupText(value.text, false);
            break;
        case TswValue::Kind::Markup:
            html = parsedTexts().Get(value.scripts == HtmlScripts::Keep ? u'K' : u'S', value.text,
                                     [&] { return SanitizeHtml(value.text, value.scripts); });
            break;
        case TswValue::Kind::Html:
            html = WithoutInvalidXmlChars(value.text);
            break;
        }
        return value.lineBreaks ? TswLineBreaks(html) : html;
    }
    // Everywhere else a value is its plain text; markup keeps its line breaks as such.
    QString plain = value.text;
    // Plain text stays as given; any other kind is reduced to its plain text, with newlines first
    // made "<br>" when lineBreaks is set.
    if (value.kind != TswValue::Kind::Text)
        plain = parsedTexts().Get(value.lineBreaks ? u'B' : u'P', value.text, [&] {
            return HtmlToPlainText(value.lineBreaks ? TswLineBreaks(value.text) : value.text);
        });
    const QString attribute = context.AttributeName();
    if (!attribute.isEmpty()) {
        // An event handler's value is script once the browser has decoded it.
        if (attribute.startsWith(QLatin1String("on")))
            return scriptText(plain);
        // An address that a value starts may not be one that runs.
        if (isUrlAttribute(attribute) && context.AttributeValueEmpty() &&
            !IsSafeHtmlUrl(plain, attribute == QLatin1String("src") ? HtmlUrlUse::Image : HtmlUrlUse::Link))
            return QString();
    }
    switch (place) {
    case Place::Text:
    case Place::RcData:
        return EscapeMarkupText(plain, false);
    case Place::Attribute:
    case Place::RawText:
        return EscapeMarkupText(plain, true);
    case Place::Tag:
        return tagText(plain);
    case Place::Script:
        return scriptText(plain);
    case Place::Style:
        return styleText(plain);
    case Place::Comment:
        return commentText(plain);
    case Place::CData:
        // Each "]]>" splits the section, e.g. "a]]>b" becomes "a]]]]><![CDATA[>b", so the value
        // cannot end the CDATA early.
        return WithoutInvalidXmlChars(plain).replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    }
    // Reached only for a place outside the listed ones.
    return EscapeMarkupText(plain, true);
}

void TswOutput::AppendValue(const TswValue& value)
{
    m_text += Encode(value, m_context);
}

// ---- Reading templates -----------------------------------------------------------

QString TswUndoEscapes(const QString& text)
{
    using L = QLatin1StringView;
    QString t = text;
    // Example: "&lt;TSWVOREL_STORY_TITLE&gt;" becomes "<TSW_STORY_TITLE>"; the text between open
    // and close is copied without decoding.
    t = replaceEscapedBlocks(t, L("&lt;TSWVOREL"), L("&gt;"), L("<TSW"));
    // The URL-encoded forms, as an editor writes them inside addresses, e.g. "%3CTSW_X%3E" becomes
    // "<TSW_X>".
    t = replaceEscapedBlocks(t, L("%3CTSWVOREL"), L("%3E"), L("<TSW"));
    t = replaceEscapedBlocks(t, L("&lt;/TSWVOREL"), L("&gt;"), L("</TSW"));
    t = replaceEscapedBlocks(t, L("%3C/TSWVOREL"), L("%3E"), L("</TSW"));
    t = replaceEscapedBlocks(t, L("&lt;TSW_BULLETIN_STORY"), L("&gt;"), L("<TSW_BULLETINSTORY"));
    t = replaceEscapedBlocks(t, L("%3CTSW_BULLETIN_STORY"), L("%3E"), L("<TSW_BULLETINSTORY"));
    t = replaceEscapedBlocks(t, L("&lt;TSW"), L("&gt;"), L("<TSW"));
    t = replaceEscapedBlocks(t, L("%3CTSW"), L("%3E"), L("<TSW"));
    t = replaceEscapedBlocks(t, L("&lt;/TSW"), L("&gt;"), L("</TSW"));
    t = replaceEscapedBlocks(t, L("%3C/TSW"), L("%3E"), L("</TSW"));
    // The aliases written plainly, and closing tags of the bulletin-story alias.
    t = replaceAll(t, L("<TSWVOREL"), L("<TSW"));
    t = replaceAll(t, L("</TSWVOREL"), L("</TSW"));
    t = replaceAll(t, L("<TSW_BULLETIN_STORY"), L("<TSW_BULLETINSTORY"));
    t = replaceAll(t, L("</TSW_BULLETIN_STORY"), L("</TSW_BULLETINSTORY"));
    return t;
}

QString TswVersionText()
{
    // Written as major.minor.revision.
    return QString::number(kVersionMajor) + QLatin1Char('.') + QString::number(kVersionMinor) + QLatin1Char('.') +
           QString::number(kVersionRevision);
}

QString TswGeneratorHeader(const QDateTime& now)
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar quote = QLatin1Char('"');
    // A comment with the time and long date, a generator meta element and an end comment, each
    // line ended by CRLF, then a blank line.
    return QStringLiteral("<!-- TSW last updated this file...") + FormatDate(now, QStringLiteral("hh:mm:nn")) +
           QLatin1Char(' ') + longDate(now) + QStringLiteral(" -->") + crlf + QStringLiteral("<meta content=") + quote +
           QStringLiteral("Tarvex TSW(CorvaneZeze) ") + TswVersionText() + quote + QStringLiteral(" name=") + quote +
           QStringLiteral("RE-GENERATOR") + quote + QLatin1Char('>') + crlf +
           QStringLiteral("<!-- End of TSW modifications -->") + crlf + crlf;
}

QString TswInsertGeneratorHeader(const QString& text, const QDateTime& now)
{
    // Inserted after the end of the line holding the first "<HTML>" (any case); without it, or
    // without a newline after it, the text is returned unchanged.
    const qsizetype at = text.indexOf(QLatin1StringView("<HTML>"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), at);
    if (lf < 0)
        return text;
    QString out = text;
    out.insert(lf + 1, TswGeneratorHeader(now));
    return out;
}

// ---- Values --------------------------------------------------------------------

QString TswExpandDestination(const QString& pattern, qint32 reference, qint32 position, const QDateTime& now)
{
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // "*" is the reference and "?" the position, e.g. "story*_?.htm" with reference 42 and
        // position 3 gives "story42_3.htm".
        if (c == u'*') {
            out += QString::number(reference);
        } else if (c == u'?') {
            out += QString::number(position);
        } else if (c == u'@' && i + 1 < pattern.size()) {
            // "@D" and "@M" give two-digit day and month (day 5 gives "05"), "@Y" the full year;
            // the letter may be lower case.
            const QChar k = pattern.at(i + 1).toUpper();
            if (k == u'D')
                out += QString::number(now.date().day()).rightJustified(2, QLatin1Char('0'));
            else if (k == u'M')
                out += QString::number(now.date().month()).rightJustified(2, QLatin1Char('0'));
            else if (k == u'Y')
                out += QString::number(now.date().year());
            else {
                // Any other "@" is kept, and the next character is read as ordinary pattern text;
                // a trailing "@" is kept too.
                out += c;
                continue;
            }
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString TswLineBreaks(const QString& value)
{
    if (!value.contains(QLatin1Char('\n')))
        return value;
    QString out = value;
    // CRLF pairs go first so each becomes one "<br>"; a lone CR is left as it is.
    out.replace(QLatin1StringView("\r\n"), QLatin1StringView("<br>"));
    out.replace(QLatin1Char('\n'), QLatin1StringView("<br>"));
    return out;
}

QString TswHtmlColour(qint32 colour)
{
    quint32 value = static_cast<quint32>(colour);
    // The top bit marks a system colour whose index is the low byte; these are mapped to fixed
    // values before splitting.
    if (value & 0x80000000u) {
        // System colours as a standard desktop scheme shows them.
        switch (value & 0xFFu) {
        case 5:  // window
        case 14: // highlight text
            value = 0xFFFFFF;
            break;
        case 13: // highlight (stored as blue-green-red)
            value = 0xD77800;
            break;
        case 15: // button face
            value = 0xF0F0F0;
            break;
        default: // window text, button text and the rest
            value = 0x000000;
            break;
        }
    }
    // The low byte is red, then green, then blue, e.g. 0xD77800 gives "#0078D7" and 0x0000FF gives
    // "#FF0000".
    const int red = value & 0xFF;
    const int green = (value >> 8) & 0xFF;
    const int blue = (value >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// ---- Date tags -----------------------------------------------------------------

TswDateTags::TswDateTags(const QDateTime& localNow, const QDateTime& gmtNow)
{
    // Five strings per moment, in the order of the tag names in TagValue below.
    const QDateTime* moments[2] = {&localNow, &gmtNow};
    QString* targets[2] = {m_local, m_gmt};
    for (int i = 0; i < 2; ++i) {
        const QDateTime& t = *moments[i];
        QString* v = targets[i];
        v[0] = shortDate(t);
        v[1] = longDate(t);
        v[2] = shortTime(t);
        v[3] = shortDate(t) + QLatin1Char(' ') + shortTime(t);
        v[4] = shortTime(t) + QLatin1Char(' ') + shortDate(t);
    }
}

bool TswDateTags::TagValue(const QString& name, TswValue& value) const
{
    // Names are matched with case, as TswExpandInto gives upper-case names.
    static const QLatin1StringView kNames[5] = {QLatin1StringView("CURRENTDATE"), QLatin1StringView("CURRENTDATELONG"),
                                                QLatin1StringView("CURRENTTIME"), QLatin1StringView("CURRENTDATETIME"),
                                                QLatin1StringView("CURRENTTIMEDATE")};
    if (!name.startsWith(QLatin1StringView("TSW_")))
        return false;
    QStringView rest = QStringView(name).mid(4);
    const QString* values = m_local;
    // "TSW_GMT" + a name picks the GMT strings, e.g. "TSW_GMTCURRENTTIME" gives the GMT short
    // time.
    if (rest.startsWith(QLatin1StringView("GMT"))) {
        rest = rest.mid(3);
        values = m_gmt;
    }
    for (int i = 0; i < 5; ++i) {
        if (rest == kNames[i]) {
            value = TswValue::Plain(values[i]);
            return true;
        }
    }
    return false;
}

} // namespace zeze
