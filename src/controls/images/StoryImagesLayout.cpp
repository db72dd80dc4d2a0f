/*
 * Uses fixed-pitch arithmetic for the strip: each tile takes TileHeight plus Spacing, so tile n
 * starts at n * 114.
 */
#include "controls/images/StoryImagesLayout.h"

namespace zeze {

StripScroll StripScrollFor(qint32 containerHeight, qint32 contentHeight, qint32 value)
{
    StripScroll s;
    s.Range = qMax(0, contentHeight - qMax(0, containerHeight));
    s.Value = qBound(0, value, s.Range);
    s.Enabled = s.Range > 0;
    return s;
}

qint32 StoryImagesLayout::ContentHeight(qint32 count)
{
    // No spacing after the last tile: three tiles are 338 high, which in a 300-high container
    // gives StripScrollFor a range of 38.
    return count <= 0 ? 0 : count * TileHeight + (count - 1) * Spacing;
}

QRect StoryImagesLayout::TileRect(qint32 position, qint32 width)
{
    return QRect(0, position * (TileHeight + Spacing), qMax(0, width), TileHeight);
}

qint32 StoryImagesLayout::TileAt(qint32 y, qint32 count)
{
    if (y < 0)
        return -1;
    const qint32 position = y / (TileHeight + Spacing);
    // The remainder picks out the gap: y 112 falls between tiles 0 and 1 and gives -1.
    if (position >= count || y - position * (TileHeight + Spacing) >= TileHeight)
        return -1;
    return position;
}

qint32 StoryImagesLayout::ValueToShow(qint32 position, qint32 containerHeight, qint32 value)
{
    const QRect tile = TileRect(position, 1);
    if (tile.top() < value)
        return tile.top();
    // QRect::bottom() is inclusive, hence the +1; a tile above the view is aligned to the top
    // first, and one below to the bottom.
    if (tile.bottom() + 1 > value + containerHeight)
        return qMax(0, tile.bottom() + 1 - containerHeight);
    return value;
}

} // namespace zeze
