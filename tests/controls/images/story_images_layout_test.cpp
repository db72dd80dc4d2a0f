// The images strip's layout and scroll bar rules.
#include "controls/images/StoryImagesLayout.h"

#include <gtest/gtest.h>

using namespace zeze;

namespace {

// Reading the table: Range is content minus container when the content overflows, otherwise 0 and
// disabled. Value is clamped into [0, Range], so 300/900/900 gives 600 and 600/900/500 gives 300.
// A container of 0 or below leaves the whole content height as the range.
TEST(StoryImagesLayout, TheScrollBarCoversTheOverflowOnly)
{
    const struct {
        int container, content, value;
        StripScroll expected;
    } cases[] = {
        {300, 0, 0, {0, 0, false}},        {300, 300, 0, {0, 0, false}}, // fits exactly
        {300, 301, 0, {1, 0, true}},       {300, 900, 250, {600, 250, true}},
        {300, 900, 900, {600, 600, true}}, // value clamped when the strip grows
        {600, 900, 500, {300, 300, true}}, // ... or the container does
        {900, 600, 50, {0, 0, false}},     {300, 900, -5, {600, 0, true}},
        {0, 110, 20, {110, 20, true}},     {-10, 110, 0, {110, 0, true}},
    };
    for (const auto& c : cases) {
        const StripScroll s = StripScrollFor(c.container, c.content, c.value);
        EXPECT_EQ(s.Range, c.expected.Range) << c.container << "/" << c.content << "/" << c.value;
        EXPECT_EQ(s.Value, c.expected.Value) << c.container << "/" << c.content << "/" << c.value;
        EXPECT_EQ(s.Enabled, c.expected.Enabled) << c.container << "/" << c.content << "/" << c.value;
    }
}

TEST(StoryImagesLayout, TilesStandOneUnderAnother)
{
    // One tile plus the gap below it. Every tile after the first starts a whole step lower.
    const int step = StoryImagesLayout::TileHeight + StoryImagesLayout::Spacing;
    EXPECT_EQ(StoryImagesLayout::ContentHeight(0), 0);
    EXPECT_EQ(StoryImagesLayout::ContentHeight(1), StoryImagesLayout::TileHeight);
    // n tiles take n steps minus the trailing gap. Zero tiles take no height.
    EXPECT_EQ(StoryImagesLayout::ContentHeight(3), 3 * step - StoryImagesLayout::Spacing);
    // Tile 2 starts two steps down and spans the full width given.
    EXPECT_EQ(StoryImagesLayout::TileRect(2, 180), QRect(0, 2 * step, 180, StoryImagesLayout::TileHeight));
    EXPECT_EQ(StoryImagesLayout::TileAt(0, 3), 0);
    EXPECT_EQ(StoryImagesLayout::TileAt(step + 5, 3), 1);
    // A y in the spacing below tile 0, past the last tile, or negative gives -1 rather than the
    // nearest tile.
    EXPECT_EQ(StoryImagesLayout::TileAt(StoryImagesLayout::TileHeight + 1, 3), -1) << "in the gap";
    EXPECT_EQ(StoryImagesLayout::TileAt(3 * step, 3), -1) << "below the last";
    EXPECT_EQ(StoryImagesLayout::TileAt(-1, 3), -1);
}

TEST(StoryImagesLayout, SelectingATileScrollsItIntoView)
{
    const int step = StoryImagesLayout::TileHeight + StoryImagesLayout::Spacing;
    const int h = StoryImagesLayout::TileHeight;
    // ValueToShow(index, view height, current value) scrolls as little as possible to bring the
    // tile into view.
    EXPECT_EQ(StoryImagesLayout::ValueToShow(0, 200, 0), 0);
    // Tile 3 lies below a 200-high view at 0. Its bottom edge, 3 * step + h, is brought to the
    // view's bottom, giving 3 * step + h - 200.
    EXPECT_EQ(StoryImagesLayout::ValueToShow(3, 200, 0), 3 * step + h - 200) << "bottom edge at the bottom";
    // Tile 1 lies above a view scrolled to 3 * step, so its top edge becomes the new value.
    EXPECT_EQ(StoryImagesLayout::ValueToShow(1, 200, 3 * step), step) << "top edge at the top";
    // Tile 1 already fits in a 400-high view starting at step - 10, so the value is kept.
    EXPECT_EQ(StoryImagesLayout::ValueToShow(1, 400, step - 10), step - 10) << "already in view";
}

} // namespace
