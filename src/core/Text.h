#pragma once
// Text helpers shared by every layer.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zeze {

// Visible text of an HTML document or fragment: entities decoded, script/style
// content dropped, a line break for block elements and <br>. Uses a real parser.
QString HtmlToPlainText(const QString& html);

// Words in a plain text (runs of non-blank characters containing a letter or digit).
qint32 WordCount(const QString& text);

// Sound-alike code of one word, and of a phrase: the codes of its words in order,
// separated by single blanks.
QString SoundexWord(const QString& word);
QString SoundexPhrase(const QString& text);

// New GUID text: 36 characters, no braces.
QString NewGuidText();

// Well-formed HTML from an editor's HTML. With stripEmptyEdgeParagraphs, empty
// paragraphs at the start and end of the body are removed. ok is false when the
// input could not be parsed (callers then keep the uncleaned text).
QString CleanHtml(const QString& html, bool stripEmptyEdgeParagraphs = false, bool* ok = nullptr);

// Pads or cuts helpers used in fixed-width texts.
QString PadRight(const QString& text, int width);
QString PadLeft(const QString& text, int width);

} // namespace zeze
