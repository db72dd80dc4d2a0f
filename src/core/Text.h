#pragma once
// Text helpers shared by every layer.
#include "core/Export.h"
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

namespace zeze {

// Visible text of an HTML document or fragment: entities decoded, script/style
// content dropped, a line break for block elements and <br>. Uses a real parser.
ZEZE_EXPORT QString HtmlToPlainText(const QString& html);

// Words in a plain text (runs of non-blank characters containing a letter or digit).
ZEZE_EXPORT qint32 WordCount(const QString& text);

// Sound-alike code of one word, and of a phrase: the codes of its words in order,
// separated by single blanks.
ZEZE_EXPORT QString SoundexWord(const QString& word);
ZEZE_EXPORT QString SoundexPhrase(const QString& text);

// New GUID text: 36 characters, no braces.
ZEZE_EXPORT QString NewGuidText();

// Well-formed HTML from an editor's HTML. With stripEmptyEdgeParagraphs, empty
// paragraphs at the start and end of the body are removed. ok is false when the
// input could not be parsed (callers then keep the uncleaned text).
ZEZE_EXPORT QString CleanHtml(const QString& html, bool stripEmptyEdgeParagraphs = false, bool* ok = nullptr);

// CleanHtml and HtmlToPlainText of the same HTML from one parse (a save needs
// both of its body).
struct ZEZE_EXPORT CleanedHtml {
    QString html; // as CleanHtml gives it
    QString text; // as HtmlToPlainText gives it
    bool ok = true;
};
ZEZE_EXPORT CleanedHtml CleanHtmlAndText(const QString& html, bool stripEmptyEdgeParagraphs = false);

// Whether the HTML is a body of plain paragraphs (text, <br>, <b> <i> <u>, a
// link with a plain address) that the HTML parser reads and writes back as it
// is: what CleanHtmlAndText reads without the parser.
ZEZE_EXPORT bool IsPlainParagraphs(QStringView html);

// IsPlainParagraphs with what it read, so that a caller that checks a body and
// then cleans it reads it once (CleanHtmlAndText below).
struct ZEZE_EXPORT PlainParagraphs {
    bool plain = false;
    bool edgesShow = false; // the first and last paragraphs have visible text
    QString text;           // as HtmlToPlainText gives it, when plain
};
ZEZE_EXPORT PlainParagraphs ReadPlainParagraphs(QStringView html);
// CleanHtmlAndText(html, ...) given ReadPlainParagraphs(html).
ZEZE_EXPORT CleanedHtml CleanHtmlAndText(const QString& html, bool stripEmptyEdgeParagraphs,
                                         const PlainParagraphs& read);

// Pads or cuts helpers used in fixed-width texts.
ZEZE_EXPORT QString PadRight(const QString& text, int width);
ZEZE_EXPORT QString PadLeft(const QString& text, int width);

} // namespace zeze
