/*
 * Converts story text between stored HTML and QTextDocument. FromDocument writes each block as one
 * <p> of escaped fragments wrapped in <b>, <i> and <u>. LooksLikeHtml decides whether stored text
 * needs parsing at all, and PlainText uses it to do so.
 */
#include "TextHtml.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace zezeedit::TextHtml {

bool LooksLikeHtml(const QString& text)
{
    // A tag needs a letter, '/' or '!' right after '<', so "a < b" and "x<3>" stay plain text
    // while "<p>" and "</b>" count as markup.
    static const QRegularExpression tag(QStringLiteral("<[A-Za-z/!][^>]*>"));
    return tag.match(text).hasMatch();
}

QString FromDocument(const QTextDocument& doc)
{
    if (doc.isEmpty())
        return QString();
    QString html;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString para;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            // Escaped first, so the <br> and &nbsp; put in next are not themselves escaped.
            QString text = frag.text().toHtmlEscaped();
            text.replace(QChar::LineSeparator, QStringLiteral("<br>"));
            text.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));
            const QTextCharFormat f = frag.charFormat();
            // Nesting comes out as <b><i><u>text</u></i></b>: underline innermost, bold outermost.
            if (f.fontUnderline())
                text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
            if (f.fontItalic())
                text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
            if (f.fontWeight() >= QFont::Bold)
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            para += text;
        }
        // Every block gives one paragraph, so an empty line is kept as "<p></p>".
        html += QStringLiteral("<p>") + para + QStringLiteral("</p>");
    }
    return html;
}

QString PlainText(const QString& html)
{
    // Text without a tag is returned unchanged; only markup goes through a document.
    if (!LooksLikeHtml(html))
        return html;
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace zezeedit::TextHtml
