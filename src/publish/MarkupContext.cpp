/*
 * A character-by-character tokenizer that follows the HTML or XML tokenizer's states closely
 * enough to tell which kind of place the next character falls in. Each Feed call advances m_state
 * by one character, and Current and AttributeName read that state without changing it. Start tags
 * of HTML raw-text elements switch to Raw, which only the matching end tag leaves. m_tail keeps
 * the recent characters needed to spot the end markers of comments, CDATA, processing instructions
 * and raw text, and is cut back so memory stays small however long the page.
 */
#include "publish/MarkupContext.h"

namespace zeze {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// HTML elements whose content is not markup, up to their end tag.
bool isRawElement(const QString& lowerName)
{
    static const char* const kRaw[] = {"script",   "style",    "xmp",       "iframe", "noembed",
                                       "noframes", "noscript", "plaintext", "title",  "textarea"};
    for (const char* r : kRaw)
        if (lowerName == QLatin1String(r))
            return true;
    return false;
}

} // namespace

void MarkupContext::Feed(QStringView text)
{
    for (const QChar c : text)
        Feed(c);
}

// Called on the '>' that closes a tag, from whichever tag state is current. Only an HTML start tag
// of a raw element enters Raw: XML has no raw elements, and an end tag such as "</script>" must
// return to Data. The name is compared in lower case, so "<SCRIPT>" counts too.
void MarkupContext::endTag()
{
    const QString name = m_name.toLower();
    m_state = State::Data;
    if (!m_xml && !m_endTag && isRawElement(name)) {
        m_state = State::Raw;
        m_rawName = name;
        m_tail.clear();
    }
    m_endTag = false;
    m_name.clear();
}

// Cases that return leave m_tail untouched; those that break have just appended to it and fall
// through to the trimming at the end.
void MarkupContext::Feed(QChar c)
{
    switch (m_state) {
    case State::Data:
        if (c == u'<') {
            m_state = State::TagOpen;
            m_endTag = false;
            m_name.clear();
        }
        return;
    case State::TagOpen:
        if (c == u'!' && !m_endTag) {
            m_state = State::MarkupDecl;
            m_decl.clear();
        } else if (c == u'/' && !m_endTag) {
            m_endTag = true;
        } else if (c == u'?' && !m_endTag) {
            m_state = m_xml ? State::Pi : State::BogusComment;
            m_tail.clear();
        } else if (isAsciiLetter(c) || (m_xml && (c == u'_' || c == u':' || c.unicode() >= 0x80))) {
            // XML names may also start with '_', ':' or any non-ASCII character; HTML tag names
            // start only with an ASCII letter.
            m_state = State::TagName;
            m_name = c;
        } else if (m_endTag && !m_xml) {
            // "</>" is dropped; "</ x>" and the like are bogus comments.
            m_state = c == u'>' ? State::Data : State::BogusComment;
            m_endTag = false;
        } else {
            // The "<" was text.
            m_state = State::Data;
            m_endTag = false;
            // Re-fed in Data so that a second '<', as in "<<b>", opens a tag of its own.
            Feed(c);
        }
        return;
    case State::MarkupDecl: {
        m_decl += c;
        static const QString kComment = QStringLiteral("--");
        static const QString kCData = QStringLiteral("[CDATA[");
        if (m_decl == kComment) {
            m_state = State::Comment;
            m_tail.clear();
        } else if (m_xml && m_decl == kCData) {
            m_state = State::CData;
            m_tail.clear();
        } else if (!kComment.startsWith(m_decl) && !(m_xml && kCData.startsWith(m_decl))) {
            // Once what follows "<!" can no longer become "--" (or "[CDATA[" in XML), it is a
            // bogus comment up to '>', as with "<!DOCTYPE html>"; "<!>" ends at once.
            m_state = c == u'>' ? State::Data : State::BogusComment;
        }
        return;
    }
    case State::TagName:
        if (isBlank(c) || c == u'/') {
            m_state = State::InTag;
            m_attribute.clear();
            m_attributeDone = true;
        } else if (c == u'>') {
            endTag();
        } else {
            m_name += c;
        }
        return;
    case State::InTag:
        if (c == u'>') {
            endTag();
        } else if (c == u'=') {
            m_state = State::BeforeValue;
            m_valueChars = 0;
        } else if (isBlank(c) || c == u'/') {
            // A blank does not clear the name, so in "a = b" the '=' still finds "a"; only the
            // next name character starts a new name.
            m_attributeDone = true;
        } else {
            if (m_attributeDone)
                m_attribute.clear();
            m_attributeDone = false;
            m_attribute += c;
        }
        return;
    case State::BeforeValue:
        if (c == u'"') {
            m_state = State::AttrDouble;
        } else if (c == u'\'') {
            m_state = State::AttrSingle;
        } else if (c == u'>') {
            endTag();
        } else if (!isBlank(c)) {
            m_state = State::Unquoted;
            m_valueChars = 1;
        }
        return;
    case State::Unquoted:
        if (isBlank(c)) {
            m_state = State::InTag;
            m_attributeDone = true;
        } else if (c == u'>') {
            endTag();
        } else {
            ++m_valueChars;
        }
        return;
    case State::AttrDouble:
    case State::AttrSingle:
        if (c == (m_state == State::AttrDouble ? u'"' : u'\'')) {
            m_state = State::InTag;
            m_attributeDone = true;
        } else if (!isBlank(c)) {
            ++m_valueChars;
        }
        return;
    case State::Comment:
        m_tail += c;
        if (m_tail.endsWith(QLatin1String("-->")) || (!m_xml && m_tail.endsWith(QLatin1String("--!>"))))
            m_state = State::Data;
        break;
    case State::BogusComment:
        if (c == u'>')
            m_state = State::Data;
        return;
    case State::Pi:
        m_tail += c;
        if (m_tail.endsWith(QLatin1String("?>")))
            m_state = State::Data;
        break;
    case State::CData:
        m_tail += c;
        if (m_tail.endsWith(QLatin1String("]]>")))
            m_state = State::Data;
        break;
    case State::Raw: {
        // The end tag is checked when a character that can follow its name arrives, before that
        // character is added, so m_tail then ends with "</" plus the name, in any case. A
        // plaintext element never ends.
        if (m_rawName != QLatin1String("plaintext") && (isBlank(c) || c == u'/' || c == u'>')) {
            const QString end = QStringLiteral("</") + m_rawName;
            if (m_tail.endsWith(end, Qt::CaseInsensitive)) {
                m_rawName.clear();
                m_tail.clear();
                // Marked as an end tag so that endTag returns to Data rather than re-entering Raw;
                // the rest of the tag, as in "</script >", is read in InTag.
                m_endTag = true;
                m_name.clear();
                if (c == u'>')
                    endTag();
                else
                    m_state = State::InTag;
                return;
            }
        }
        m_tail += c;
        break;
    }
    }
    // Only the last few characters matter for the end markers.
    if (m_tail.size() > 64)
        m_tail.remove(0, m_tail.size() - 32);
}

// A name is given only in the value states; elsewhere there is no value for the next character to
// go into.
QString MarkupContext::AttributeName() const
{
    switch (m_state) {
    case State::BeforeValue:
    case State::Unquoted:
    case State::AttrDouble:
    case State::AttrSingle:
        return m_attribute.toLower();
    default:
        return {};
    }
}

MarkupContext::Place MarkupContext::Current() const
{
    switch (m_state) {
    case State::Data:
        return Place::Text;
    case State::AttrDouble:
    case State::AttrSingle:
        return Place::Attribute;
    case State::Comment:
    case State::BogusComment:
    case State::Pi:
        return Place::Comment;
    case State::CData:
        return Place::CData;
    case State::Raw:
        if (m_rawName == QLatin1String("script"))
            return Place::Script;
        if (m_rawName == QLatin1String("style"))
            return Place::Style;
        if (m_rawName == QLatin1String("title") || m_rawName == QLatin1String("textarea"))
            return Place::RcData;
        return Place::RawText;
    case State::TagOpen:
    case State::MarkupDecl:
    case State::TagName:
    case State::InTag:
    case State::BeforeValue:
    case State::Unquoted:
        break;
    }
    return Place::Tag;
}

} // namespace zeze
