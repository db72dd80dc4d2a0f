#pragma once
// Story texts between the stored HTML and the editor's QTextDocument. What is
// stored is a plain fragment (<p> paragraphs, <br>, <b> <i> <u>) rather than
// Qt's full document with its style sheet, because the body goes raw into the
// published pages and the feed.
#include <QString>

class QTextDocument;

namespace zezeedit::TextHtml {

// True for text that holds markup (else it is plain text, one paragraph a line).
bool LooksLikeHtml(const QString& text);
// The document as a fragment; an empty document gives "".
QString FromDocument(const QTextDocument& doc);
// The visible text of a stored fragment.
QString PlainText(const QString& html);

} // namespace zezeedit::TextHtml
