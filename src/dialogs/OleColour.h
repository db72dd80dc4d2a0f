#pragma once
// Colours as the database keeps them: 0x00BBGGRR, and from 0x80000000 up the
// index of a system colour (window, window text, ...), which follows the desktop.
#include "core/Export.h"
#include <QColor>
#include <QtGlobal>

namespace zeze {

inline bool IsSystemColour(qint32 ole)
{
    return (quint32(ole) & 0x80000000u) != 0;
}

// The colour to draw; a system colour as the current palette has it.
ZEZE_EXPORT QColor ColourFromOle(qint32 ole);
// 0x00BBGGRR of an RGB colour.
inline qint32 OleFromColour(const QColor& colour)
{
    return qint32(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

} // namespace zeze
