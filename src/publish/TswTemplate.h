#pragma once
// The web publisher's template language: undoing what HTML editors do to the
// tags, the generator header, destination name patterns, and the one-pass
// expansion of tags and repeated blocks.
#include "core/Export.h"
#include "core/HtmlSanitizer.h"
#include "publish/MarkupContext.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <vector>

namespace zeze {

// What a tag stands for. The page writes it in the form its place needs
// (TswOutput), so no story text can add markup or script to a page.
struct ZEZE_EXPORT TswValue {
    enum class Kind {
        Text,   // plain text: escaped
        Markup, // story HTML: sanitised in the page's text, its plain text anywhere else
        Html,   // markup this library builds around texts it has escaped itself
    };
    Kind kind = Kind::Text;
    QString text;
    // Each CR LF and then each lone LF becomes "<br>" in the page's text.
    bool lineBreaks = true;
    // Markup only: whether script elements may stay.
    HtmlScripts scripts = HtmlScripts::Remove;

    static TswValue Plain(const QString& text, bool lineBreaks = true)
    {
        return TswValue{Kind::Text, text, lineBreaks, HtmlScripts::Remove};
    }
    static TswValue Story(const QString& html, bool lineBreaks, HtmlScripts scripts = HtmlScripts::Remove)
    {
        return TswValue{Kind::Markup, html, lineBreaks, scripts};
    }
    static TswValue Built(const QString& html) { return TswValue{Kind::Html, html, false, HtmlScripts::Remove}; }
};

// A page being written: template text as it stands, tag values each in the form
// of the place they land in (page text, an attribute, a title, a script, a
// comment, a CDATA section). An XML page (a destination ending in "XML") gets
// plain text everywhere, and its line breaks stay line breaks.
class ZEZE_EXPORT TswOutput {
public:
    explicit TswOutput(bool xml = false) : m_context(xml) {}
    bool Xml() const { return m_context.Xml(); }
    void AppendTemplate(QStringView text)
    {
        m_text += text;
        m_context.Feed(text);
    }
    void AppendValue(const TswValue& value);
    const QString& Text() const { return m_text; }
    QString Take() { return std::move(m_text); }
    void Reserve(qsizetype size) { m_text.reserve(size); }

    // A value as it is written where the document stands.
    static QString Encode(const TswValue& value, const MarkupContext& context);

private:
    QString m_text;
    MarkupContext m_context;
};

// The tag values and repeated blocks of one page. Names arrive in upper case
// without the angle brackets ("TSW_STORY_TITLE").
class ZEZE_EXPORT TswTagSource {
public:
    virtual ~TswTagSource() = default;
    // True, with the value, when the tag is known here.
    virtual bool TagValue(const QString& name, TswValue& value) const = 0;
    // True when the tag opens a block that ends at "</" + name + ">".
    virtual bool IsBlock(const QString& name) const
    {
        Q_UNUSED(name);
        return false;
    }
    // Appends what the block's content becomes. outer is the whole set of sources
    // of the page, for the tags inside the block that belong to others.
    virtual void ExpandBlock(const QString& name, QStringView content, const TswTagSource& outer, TswOutput& out) const
    {
        Q_UNUSED(name);
        Q_UNUSED(content);
        Q_UNUSED(outer);
        Q_UNUSED(out);
    }
};

// Several sources asked in order.
class ZEZE_EXPORT TswTagSources : public TswTagSource {
public:
    TswTagSources() = default;
    TswTagSources(std::initializer_list<const TswTagSource*> sources) : m_sources(sources) {}
    void Add(const TswTagSource* source) { m_sources.push_back(source); }
    bool TagValue(const QString& name, TswValue& value) const override;
    bool IsBlock(const QString& name) const override;
    void ExpandBlock(const QString& name, QStringView content, const TswTagSource& outer,
                     TswOutput& out) const override;

private:
    const TswTagSource* blockOwner(const QString& name) const;
    std::vector<const TswTagSource*> m_sources;
};

// Replaces every known tag and block of text in one pass, appending to out.
// Tags are matched without regard to case; unknown tags and blocks without their
// closing tag stay as written. Inserted values are not scanned again, so a story
// text that reads like a tag is published as text.
ZEZE_EXPORT void TswExpandInto(QStringView text, const TswTagSource& source, TswOutput& out);
ZEZE_EXPORT QString TswExpand(QStringView text, const TswTagSource& source, bool xml = false);

// Undoes the escaping of tags by HTML editors ("&lt;TSW...&gt;", "%3CTSW...%3E",
// the closing forms) and maps the aliases "TSWVOREL" (of "TSW") and
// "TSW_BULLETIN_STORY" (of "TSW_BULLETINSTORY").
ZEZE_EXPORT QString TswUndoEscapes(const QString& text);

// The three lines (and a blank one) inserted after the "<HTML>" line.
ZEZE_EXPORT QString TswGeneratorHeader(const QDateTime& now);
// Inserts the generator header after the line holding "<HTML>" (any case); text
// without such a line is returned unchanged.
ZEZE_EXPORT QString TswInsertGeneratorHeader(const QString& text, const QDateTime& now);
// The library's major, minor and revision numbers joined by ".".
ZEZE_EXPORT QString TswVersionText();

// "*" becomes the reference, "?" the position, and (any case) "@D", "@M" and
// "@Y" the day and month as two digits and the year.
ZEZE_EXPORT QString TswExpandDestination(const QString& pattern, qint32 reference, qint32 position,
                                         const QDateTime& now);

// Each CR LF and then each lone LF becomes "<br>".
ZEZE_EXPORT QString TswLineBreaks(const QString& value);

// A stored colour (red + green * 256 + blue * 65536; values from 0x80000000 up
// are system colour indexes) as an HTML colour value "#RRGGBB".
ZEZE_EXPORT QString TswHtmlColour(qint32 colour);

// The date tags ("TSW_CURRENTDATE", "TSW_GMTCURRENTTIME", ...) for one moment.
class ZEZE_EXPORT TswDateTags : public TswTagSource {
public:
    TswDateTags(const QDateTime& localNow, const QDateTime& gmtNow);
    bool TagValue(const QString& name, TswValue& value) const override;

private:
    QString m_local[5];
    QString m_gmt[5];
};

} // namespace zeze
