/*
 * Turns a cStoryFont into the CSS declarations used by the HTML previews, and converts its
 * 0x00BBGGRR colour to #RRGGBB.
 */
#include "db/cStoryFont.h"

namespace zeze {

// Example: 0x000080FF gives r FF, g 80 and b 00, so #FF8000. The top byte is ignored.
QString cStoryFont::HtmlColour(qint32 colour)
{
    const quint32 c = static_cast<quint32>(colour);
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString cStoryFont::StyleDeclarations() const
{
    static const char* const sizes[] = {"xx-small", "small", "medium", "large", "x-large", "xx-large", "300%"};
    QString css = QStringLiteral(" font-family: ") + m_name + QLatin1Char(';');
    // A colour of 0 (black) or a negative value writes no colour declaration, leaving the
    // inherited colour.
    if (m_colour > 0)
        css += QStringLiteral(" color: ") + HtmlColour(m_colour) + QLatin1Char(';');
    // A size outside 1 to 7 writes no font-size; for example, size 3 maps to medium.
    if (m_size >= 1 && m_size <= 7)
        css += QStringLiteral(" font-size: ") + QLatin1String(sizes[m_size - 1]) + QLatin1Char(';');
    if (m_bold)
        css += QStringLiteral(" font-weight: bold;");
    if (m_italic)
        css += QStringLiteral(" font-style: italic;");
    if (m_underline || m_strikeThru) {
        css += QStringLiteral(" text-decoration: ");
        if (m_underline)
            css += QStringLiteral(" underline");
        if (m_strikeThru)
            css += QStringLiteral(" line-through ");
        css += QLatin1Char(';');
    }
    return css;
}

} // namespace zeze
