/*
 * Turns a stored OLE colour into a QColor, reading the RGB bytes directly and system colours from
 * the current application palette.
 */
#include "dialogs/OleColour.h"

#include <QApplication>
#include <QPalette>

namespace zeze {

QColor ColourFromOle(qint32 ole)
{
    if (!IsSystemColour(ole))
        return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
    const QPalette palette = QApplication::palette();
    // Only the low byte picks the system colour: 0x80000008 gives 8, the palette's Text, and any
    // index not listed falls back to Window.
    switch (quint32(ole) & 0xFFu) {
    case 5: // window
        return palette.color(QPalette::Base);
    case 8: // window text
        return palette.color(QPalette::Text);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    case 13: // highlight
        return palette.color(QPalette::Highlight);
    case 14: // highlight text
        return palette.color(QPalette::HighlightedText);
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace zeze
