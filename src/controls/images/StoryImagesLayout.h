#pragma once
// Where the story images strip puts its tiles and how its scroll bar follows:
// the tiles stand one under another on the inner panel (picImages), which
// moves up inside the visible container (picContainer) by the scroll value.
#include "core/Export.h"
#include <QRect>
#include <QtGlobal>

namespace zeze {

struct ZEZE_EXPORT StripScroll {
    qint32 Range = 0;     // the scroll bar's maximum (its minimum is 0)
    qint32 Value = 0;     // clamped to 0 ... Range
    bool Enabled = false; // only when the tiles overflow the container
};

// The scroll bar for an inner panel of contentHeight inside a container of
// containerHeight, keeping value where it can.
ZEZE_EXPORT StripScroll StripScrollFor(qint32 containerHeight, qint32 contentHeight, qint32 value);

struct ZEZE_EXPORT StoryImagesLayout {
    static constexpr qint32 TileHeight = 110;
    static constexpr qint32 Spacing = 4;

    // Height of the inner panel holding count tiles.
    static qint32 ContentHeight(qint32 count);
    // Rectangle of the tile at 0-based position on an inner panel width wide.
    static QRect TileRect(qint32 position, qint32 width);
    // 0-based position of the tile at y on the inner panel; -1 between or after tiles.
    static qint32 TileAt(qint32 y, qint32 count);
    // The scroll value that brings the tile at position wholly into view.
    static qint32 ValueToShow(qint32 position, qint32 containerHeight, qint32 value);
};

} // namespace zeze
