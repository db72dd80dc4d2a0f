#pragma once
// Follows an HTML or XML document as it is written, character by character, and
// tells where the next character lands: page text, an attribute value, inside a
// tag, a comment, a CDATA section, or the raw text of a script or style element.
// The template publisher writes each value in the form its place needs, and
// writes non-ASCII characters in the form that place reads back.
#include "core/Export.h"
#include <QString>
#include <QStringView>

namespace zeze {

class ZEZE_EXPORT MarkupContext {
public:
    enum class Place {
        Text,      // element content: markup and references are read
        Attribute, // a quoted attribute value: references are read
        Tag,       // inside a tag but not in a quoted value (names, unquoted values), or a "<" not yet decided
        RcData,    // HTML title and textarea: references are read, tags are not
        Script,    // HTML script: raw text
        Style,     // HTML style: raw text
        RawText,   // other HTML raw text (xmp, iframe, noembed, noframes, noscript, plaintext)
        Comment,   // comments, processing instructions and HTML's bogus comments
        CData,     // an XML CDATA section
    };

    explicit MarkupContext(bool xml) : m_xml(xml) {}

    bool Xml() const { return m_xml; }
    void Feed(QStringView text);
    void Feed(QChar c);
    Place Current() const;
    // The attribute whose value the next character goes into (lower case), or empty.
    QString AttributeName() const;
    // True while that value holds nothing but blanks.
    bool AttributeValueEmpty() const { return m_valueChars == 0; }

private:
    enum class State {
        Data,
        TagOpen,      // after "<"
        MarkupDecl,   // after "<!", gathering "--" or "[CDATA["
        TagName,      // start or end tag name
        InTag,        // attribute names
        BeforeValue,  // after "="
        Unquoted,     // an unquoted attribute value
        AttrDouble,   // "..."
        AttrSingle,   // '...'
        Comment,      // until "-->"
        BogusComment, // until ">"
        Pi,           // XML "<?...?>"
        CData,        // until "]]>"
        Raw,          // until "</" + m_rawName
    };
    void endTag();

    bool m_xml;
    State m_state = State::Data;
    bool m_endTag = false;
    QString m_name;      // the tag name being read
    QString m_decl;      // what follows "<!" so far
    QString m_rawName;   // the raw-text element we are in
    QString m_tail;      // the last few characters, for the end markers
    QString m_attribute; // the attribute name last read in a tag
    bool m_attributeDone = true;
    qsizetype m_valueChars = 0;
};

} // namespace zeze
