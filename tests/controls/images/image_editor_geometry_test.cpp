// The image editor's arithmetic: zoom limits, fitting, the frame in the working
// area, centring and clipping, crops and the mapping back to image pixels.
#include "controls/images/ImageEditorGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace zeze;

namespace zeze {
// Declared inside namespace zeze so gtest finds it by argument-dependent lookup and prints
// rectangles as (left,top)-(right,bottom) in failures.
void PrintTo(const EditorRect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
} // namespace zeze

namespace {

// Sets the image size, the output frame size and the working area in that order. Tests that only
// need the frame take the default 640 x 480 area.
ImageEditorGeometry Geometry(int imageW, int imageH, int outW, int outH, int previewW = 640, int previewH = 480)
{
    ImageEditorGeometry g;
    g.setImageSize(imageW, imageH);
    g.setOutputSize(outW, outH);
    g.setPreviewSize(previewW, previewH);
    return g;
}

TEST(ImageEditorGeometry, ZoomIsHeldBetweenOneAndFiveThousand)
{
    const struct {
        double in;
        double out;
    } cases[] = {{0, 1},
                 {10000, 5000},
                 {-20, 1},
                 {1, 1},
                 {5000, 5000},
                 {250.5, 250.5},
                 {5000.1, 5000},
                 {std::numeric_limits<double>::quiet_NaN(), 1},
                 {std::numeric_limits<double>::infinity(), 5000}};
    // A fresh geometry for each case, so every clamp starts from the default zoom.
    for (const auto& c : cases) {
        ImageEditorGeometry g;
        g.setZoom(c.in);
        EXPECT_DOUBLE_EQ(g.Zoom(), c.out) << "zoom " << c.in;
    }
    ImageEditorGeometry g;
    // A new geometry starts at 100 %.
    EXPECT_DOUBLE_EQ(g.Zoom(), 100);
    // setZoom returns whether the stored zoom changed after clamping. After the zoom is 1, -5 also
    // clamps to 1, so nothing changes.
    EXPECT_FALSE(g.setZoom(100)) << "no change reported when the value is the same";
    EXPECT_TRUE(g.setZoom(0));
    EXPECT_FALSE(g.setZoom(-5)) << "clamped to the same 1";
}

TEST(ImageEditorGeometry, FitsTheImagesWidthOrHeightToTheFrame)
{
    ImageEditorGeometry g = Geometry(800, 600, 400, 300);
    // Non-zero offsets are set first to show that fitting puts them back to 0.
    g.setOffsets(-37, 12);
    g.FitToWidth();
    // 400 / 800 = 0.5, so 50 %.
    EXPECT_DOUBLE_EQ(g.Zoom(), 50);
    EXPECT_EQ(g.OffsetX(), 0);
    EXPECT_EQ(g.OffsetY(), 0);
    EXPECT_TRUE(g.FitFlag());

    // Whole percentages, rounded: 300 / 900 = 33.3 %, 400 / 1600 = 25 %.
    g = Geometry(1600, 900, 400, 300);
    g.FitToHeight();
    EXPECT_DOUBLE_EQ(g.Zoom(), 33);
    g.FitToWidth();
    EXPECT_DOUBLE_EQ(g.Zoom(), 25);
    // 299 / 2 = 149.5 times, which is 14950 %, held to 5000.
    g = Geometry(3, 2, 400, 299);
    g.FitToHeight();
    EXPECT_DOUBLE_EQ(g.Zoom(), 5000) << "149.5 times, beyond the limit";
    // With a zero-size image there is nothing to divide by, so the zoom is left as it was.
    g = Geometry(0, 0, 400, 300);
    g.FitToWidth();
    EXPECT_DOUBLE_EQ(g.Zoom(), 100) << "no image: the zoom stays";
}

TEST(ImageEditorGeometry, TheFrameIsCentredInTheWorkingArea)
{
    const struct {
        int pw, ph, ow, oh;
        EditorRect expected;
    } cases[] = {
        {640, 480, 400, 300, {120, 90, 520, 390}},
        {641, 481, 400, 300, {120, 90, 521, 391}}, // odd difference: one more
        {400, 300, 400, 300, {0, 0, 400, 300}},
        {300, 200, 400, 300, {-50, -50, 350, 250}}, // frame bigger than the area
        {301, 200, 400, 300, {-49, -50, 352, 250}},
    };
    // The image size has no effect on where the frame sits. Only the working area and the output
    // size matter.
    for (const auto& c : cases) {
        const ImageEditorGeometry g = Geometry(10, 10, c.ow, c.oh, c.pw, c.ph);
        // Left is (640 - 400) / 2 = 120 and top is (480 - 300) / 2 = 90. In the odd cases the
        // expected rectangle is one pixel larger than the frame, for example 120 to 521 for an
        // area 641 wide.
        EXPECT_EQ(g.CanvasPosition(), c.expected) << c.pw << "x" << c.ph << " / " << c.ow << "x" << c.oh;
    }
}

TEST(ImageEditorGeometry, CentreRectAndClipRect)
{
    // The first rectangle is centred inside the second: left 10 + (300 - 100) / 2 = 110, top 20 +
    // (200 - 50) / 2 = 95.
    EXPECT_EQ(CentreRect({0, 0, 100, 50}, {10, 20, 310, 220}), (EditorRect{110, 95, 210, 145}));
    EXPECT_EQ(CentreRect({5, 5, 405, 305}, {0, 0, 200, 100}), (EditorRect{-100, -100, 300, 200}));
    // 10 - 3 = 7, halved and rounded down to 3.
    EXPECT_EQ(CentreRect({0, 0, 3, 3}, {0, 0, 10, 10}), (EditorRect{3, 3, 6, 6}));

    const EditorRect bounds{0, 0, 100, 100};
    const struct {
        EditorRect in;
        EditorRect out;
    } clips[] = {
        {{200, 200, 300, 300}, {200, 200, 300, 300}}, // outside: unchanged
        {{-50, 10, -1, 90}, {-50, 10, -1, 90}},       // beside it
        {{100, 0, 150, 50}, {100, 0, 150, 50}},       // touching the right edge only
        {{-10, -20, 50, 60}, {0, 0, 50, 60}},         // overlapping
        {{10, 10, 20, 20}, {10, 10, 20, 20}},         // inside
        {{-10, -10, 200, 200}, {0, 0, 100, 100}},     // covering
    };
    // A rectangle that does not overlap the bounds comes back unchanged rather than empty. One
    // starting exactly at the right edge counts as not overlapping.
    for (const auto& c : clips)
        EXPECT_EQ(ClipRect(c.in, bounds), c.out);
}

TEST(ImageEditorGeometry, ZoomAroundTheImageCentreKeepsTheCentreInPlace)
{
    // At 100 % the 1000 x 500 image with offsets -100, -50 has its centre at (-100 + 500, -50 +
    // 250) = (400, 200).
    ImageEditorGeometry g = Geometry(1000, 500, 400, 300);
    g.setOffsets(-100, -50); // centre at (400, 200) in the frame at 100 %
    // At 50 % the image is 500 x 250, so the offsets become 400 - 250 and 200 - 125.
    g.ZoomAroundImageCentre(50);
    EXPECT_DOUBLE_EQ(g.Zoom(), 50);
    EXPECT_EQ(g.OffsetX(), 400 - 250);
    EXPECT_EQ(g.OffsetY(), 200 - 125);
    g.ZoomAroundImageCentre(0); // clamped to 1 %: 10 x 5 pixels around the same point
    EXPECT_DOUBLE_EQ(g.Zoom(), 1);
    EXPECT_EQ(g.OffsetX(), 395);
    EXPECT_EQ(g.OffsetY(), 198); // 200 - 2.5, rounded
}

TEST(ImageEditorGeometry, ZoomToFitPutsTheCropAtTheFramesTopLeftAcrossItsWidth)
{
    ImageEditorGeometry g = Geometry(1600, 1200, 400, 300);
    // 200 crop pixels must fill the 400-wide frame, so the zoom becomes 200 %. The crop's top-left
    // (100, 50) then sits at -200, -100.
    g.ZoomToFit({100, 50, 300, 200}); // 200 image pixels wide at 100 %
    EXPECT_DOUBLE_EQ(g.Zoom(), 200);
    EXPECT_EQ(g.OffsetX(), -200);
    EXPECT_EQ(g.OffsetY(), -100);

    g.setZoom(50);
    // 800 crop pixels at 50 % already span 400 on screen, so the zoom stays. The offsets are -800
    // × 0.5 and -600 × 0.5.
    g.ZoomToFit({800, 600, 1600, 1200}); // 400 pixels on screen at 50 %
    EXPECT_DOUBLE_EQ(g.Zoom(), 50);
    EXPECT_EQ(g.OffsetX(), -400);
    EXPECT_EQ(g.OffsetY(), -300);

    // A crop of no width counts as one pixel on screen: 400 times the zoom,
    // held to the limit, and the offsets follow the held zoom.
    g.setZoom(10);
    // 10 × 400 = 4000 %. The offsets are -7 × 40 and -3 × 40.
    g.ZoomToFit({7, 3, 7, 9});
    EXPECT_DOUBLE_EQ(g.Zoom(), 4000);
    EXPECT_EQ(g.OffsetX(), -280);
    EXPECT_EQ(g.OffsetY(), -120);
    g.setZoom(100);
    // The width of -1 is also treated as one pixel: 100 × 400 is held to 5000, so X is -5 × 50.
    g.ZoomToFit({5, 5, 4, 9}); // negative width too
    EXPECT_DOUBLE_EQ(g.Zoom(), 5000);
    EXPECT_EQ(g.OffsetX(), -250);
}

TEST(ImageEditorGeometry, CropKeepsTheFramesProportionWhicheverWayItIsDragged)
{
    const ImageEditorGeometry g = Geometry(1000, 1000, 400, 300);
    // Every drag starts here. Only the pointer moves.
    const QPoint start(200, 200);
    const struct {
        QPoint pointer;
        EditorRect expected;
    } cases[] = {
        {{280, 210}, {200, 200, 280, 260}}, // right and down: height from the width
        {{120, 210}, {120, 200, 200, 260}}, // left and down
        {{280, 150}, {200, 140, 280, 200}}, // right and up
        {{120, 100}, {120, 140, 200, 200}}, // left and up
        {{200, 200}, {200, 200, 200, 200}}, // no movement
        {{201, 900}, {200, 200, 201, 201}}, // 0.75 rounded up
    };
    for (const auto& c : cases) {
        // The width comes from the horizontal drag and the height is width × 300 / 400, whatever
        // the pointer's vertical distance. Dragging to (280, 210) gives 80 wide and 60 tall.
        const EditorRect r = g.CropRect(start, c.pointer);
        EXPECT_EQ(r, c.expected) << c.pointer.x() << "," << c.pointer.y();
        // The ratio is checked only on wider crops, where one pixel of rounding cannot move it
        // far.
        if (r.Width() >= 40) {
            EXPECT_NEAR(double(r.Width()) / r.Height(), 400.0 / 300.0, 0.02);
        }
    }
}

TEST(ImageEditorGeometry, WorkingAreaPointsMapToImagePixels)
{
    // The frame is centred at (120, 90) in the 640 x 480 area.
    ImageEditorGeometry g = Geometry(1600, 900, 400, 300, 640, 480); // frame at (120, 90)
    g.setZoom(25);
    g.setOffsets(0, 37);
    // 1600 and 900 at 25 % are 400 and 225. The image's top is the frame's 90 plus the offset 37.
    EXPECT_EQ(g.ImageRect(), QRectF(120, 127, 400, 225));
    EXPECT_EQ(g.ImageRectInFrame(), QRectF(0, 37, 400, 225));
    EXPECT_EQ(g.ToImagePixels({120, 127, 520, 352}), (EditorRect{0, 0, 1600, 900}));
    // Subtracting the image origin (120, 127) and dividing by 0.25 gives the pixels: (220 - 120) /
    // 0.25 = 400 and (152 - 127) / 0.25 = 100.
    EXPECT_EQ(g.ToImagePixels({220, 152, 320, 227}), (EditorRect{400, 100, 800, 400}));
}

TEST(ImageEditorGeometry, CentringKeepsTheOffsetsItGives)
{
    // What the preview shows centred is what Save writes.
    ImageEditorGeometry g = Geometry(1600, 900, 400, 300);
    g.FitToWidth();
    g.CentreImage();
    EXPECT_EQ(g.OffsetX(), 0);
    // 75 / 2 is 37.5, and the half pixel is dropped.
    EXPECT_EQ(g.OffsetY(), 37); // (300 - 225) / 2
    g = Geometry(800, 600, 400, 300);
    g.FitToWidth();
    g.CentreImage();
    EXPECT_EQ(g.OffsetX(), 0);
    EXPECT_EQ(g.OffsetY(), 0);
    g = Geometry(100, 100, 400, 300);
    g.setOffsets(-500, 900);
    // Centring ignores earlier offsets. At 100 % it gives (400 - 100) / 2 = 150 and (300 - 100) /
    // 2 = 100.
    g.CentreImage();
    EXPECT_EQ(g.OffsetX(), 150);
    EXPECT_EQ(g.OffsetY(), 100);
}

} // namespace
