// The image editor driven as a user drives it: buttons, the zoom slider, mouse
// drags on the working area, keys, the colour dialog; and what Save writes.
#include "ImagesWidgetTest.h"

#include "controls/images/StreamQt.h"
#include "controls/images/widgets/uImageEditor.h"
#include "core/PrintQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace zeze;
using namespace zeze::test;

namespace {

// Compares red, green and blue each within the tolerance. Alpha is not compared.
bool Near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The same four colours Quadrants paints, in the same order.
const QColor Red(220, 30, 30), Green(30, 200, 40), Blue(30, 60, 220), Yellow(240, 220, 20);

// The quadrant colour of Quadrants(w, h) at a source pixel.
QColor QuadrantAt(double x, double y, int w, int h)
{
    // Uses the same integer halves as Quadrants, so a source x of exactly w / 2 already belongs to
    // the right-hand quadrant.
    if (y < h / 2)
        return x < w / 2 ? Red : Green;
    return x < w / 2 ? Blue : Yellow;
}

class ImageEditor : public ImagesFixture {
protected:
    void SetUp() override
    {
        ImagesFixture::SetUp();
        Show();
    }
    // Also used to rebuild the editor after the registry changes. The new editor replaces the old
    // one through the unique_ptr.
    void Show()
    {
        editor = std::make_unique<uImageEditor>();
        editor->resize(760, 600);
        editor->show();
        // The window must be exposed before geometry, grabs and mouse positions mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // Every test measures against this 400 x 300 output frame. For example, 800 x 600 fits it
        // at exactly 50 %.
        editor->SetOutputSize(400, 300);
    }
    QString Bmp(const QString& name, int w, int h) { return WriteImage(name, Quadrants(w, h), "BMP"); }
    QPoint CanvasTopLeft() const
    {
        // The frame's position inside the working area. Mouse events and pixel reads add offsets
        // to its top-left corner.
        const EditorRect c = editor->Geometry().CanvasPosition();
        return QPoint(c.left, c.top);
    }

    std::unique_ptr<uImageEditor> editor;
};

TEST_F(ImageEditor, ZoomIsHeldToItsLimitsAndShownInTheLabelAndSlider)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 800, 600)));
    // Zoom is held to 1–5000 %: 0 becomes 1 and 10000 becomes 5000. The label rounds 33.6 to 34 %.
    editor->setZoom(0);
    EXPECT_DOUBLE_EQ(editor->Zoom(), 1);
    EXPECT_EQ(editor->lblZoom()->text(), QStringLiteral("1%"));
    EXPECT_EQ(editor->sliderZoom()->value(), 1);
    editor->setZoom(10000);
    EXPECT_DOUBLE_EQ(editor->Zoom(), 5000);
    EXPECT_EQ(editor->lblZoom()->text(), QStringLiteral("5000%"));
    EXPECT_EQ(editor->sliderZoom()->value(), 5000);
    editor->setZoom(33.6);
    EXPECT_EQ(editor->lblZoom()->text(), QStringLiteral("34%"));

    // Moving the slider zooms around the image's centre.
    editor->setZoom(50);
    editor->FitToWidth();
    // The geometry is copied before the key press, so ZoomAroundImageCentre applied to the copy
    // predicts the offsets. The test expects one PageUp to take the slider from 50 to 60.
    ImageEditorGeometry expected = editor->Geometry();
    editor->sliderZoom()->setFocus();
    QTest::keyClick(editor->sliderZoom(), Qt::Key_PageUp);
    expected.ZoomAroundImageCentre(60);
    EXPECT_DOUBLE_EQ(editor->Zoom(), 60);
    EXPECT_EQ(editor->Geometry().OffsetX(), expected.OffsetX());
    EXPECT_EQ(editor->Geometry().OffsetY(), expected.OffsetY());
    EXPECT_EQ(editor->lblZoom()->text(), QStringLiteral("60%"));
}

TEST_F(ImageEditor, FitButtonsFitTheImageToTheFrame)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("twice.bmp"), 800, 600)));
    editor->setZoom(130);
    QTest::mouseClick(editor->cmdFitWidth(), Qt::LeftButton);
    // 800 px into a 400 px wide frame gives 50 %, and the 300 px high result fills the frame, so
    // both offsets are 0.
    EXPECT_DOUBLE_EQ(editor->Zoom(), 50);
    EXPECT_EQ(editor->Geometry().OffsetX(), 0);
    EXPECT_EQ(editor->Geometry().OffsetY(), 0);
    EXPECT_TRUE(editor->Geometry().FitFlag());
    EXPECT_EQ(editor->lblZoom()->text(), QStringLiteral("50%"));

    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("tall.bmp"), 300, 1200)));
    QTest::mouseClick(editor->cmdFitHeight(), Qt::LeftButton);
    // 1200 px into a 300 px high frame gives 25 %. That makes the picture 75 px wide, centred at
    // (400 - 75) / 2 = 162.
    EXPECT_DOUBLE_EQ(editor->Zoom(), 25);
    EXPECT_EQ(editor->Geometry().OffsetX(), (400 - 75) / 2) << "centred across";
    EXPECT_EQ(editor->Geometry().OffsetY(), 0);
}

TEST_F(ImageEditor, SaveWritesExactlyTheFrameAsFramed)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("wide.bmp"), 1600, 900)));
    const QColor back(10, 120, 90);
    editor->setCanvasBackColour(back);
    QTest::mouseClick(editor->cmdFitWidth(), Qt::LeftButton);
    // 1600 x 900 at 25 % is 400 x 225, leaving (300 - 225) / 2 = 37 rows of background above and
    // below.
    ASSERT_DOUBLE_EQ(editor->Zoom(), 25);
    const int top = editor->Geometry().OffsetY();
    ASSERT_EQ(top, 37);
    ASSERT_EQ(editor->Geometry().OffsetX(), 0);

    const struct {
        const char* name;
        const char* format;
        int tolerance;
        int margin; // pixels left out beside an edge (scaling and JPEG blocks blur them)
    } outputs[] = {{"out.png", "png", 6, 2}, {"out file's \"copy\".BMP", "bmp", 6, 2}, {"out.jpg", "jpeg", 24, 5}};
    for (const auto& o : outputs) {
        const QString path = Path(QString::fromUtf8(o.name));
        editor->setOutputFile(path);
        ASSERT_TRUE(editor->Save()) << editor->LastError();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(o.format));
        const QImage out = reader.read();
        ASSERT_EQ(out.size(), QSize(400, 300)) << o.name;
        int checked = 0, wrong = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Rows outside the 225-row picture band must be the background colour. Inside the
                // band, each output pixel maps back to source pixel 4x, 4(y - top).
                const bool band = y < top || y >= top + 225;
                const double sx = x / 0.25, sy = (y - top) / 0.25;
                // Pixels within the margin of the band's edges are skipped, and so are the
                // quadrant splits at x 200 and y top + 112, where scaling blends neighbouring
                // colours.
                const bool nearEdge = qAbs(y - top) < o.margin || qAbs(y - (top + 225)) < o.margin ||
                                      qAbs(x - 200) < o.margin || qAbs(y - (top + 112)) < o.margin;
                if (nearEdge)
                    continue;
                const QColor expected = band ? back : QuadrantAt(sx, sy, 1600, 900);
                ++checked;
                if (!Near(out.pixelColor(x, y), expected, o.tolerance) && ++wrong < 5)
                    ADD_FAILURE() << o.name << " pixel " << x << "," << y << " is " << out.pixelColor(x, y).name()
                                  << ", expected " << expected.name();
            }
        }
        EXPECT_EQ(wrong, 0) << o.name;
        // The frame has 120000 pixels. This check ensures the skips did not leave the comparison
        // nearly empty.
        EXPECT_GT(checked, 100000);
    }
    // JPEG at quality 90: the very bytes that encoding gives.
    QFile jpeg(Path(QStringLiteral("out.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // The saved JPEG must match RenderOutput encoded at quality 90 byte for byte, so Save writes
    // exactly that rendering.
    EXPECT_EQ(jpeg.readAll(), Encode(editor->RenderOutput(), "JPEG", 90));

    // Panned off to the left: the frame's right part is background.
    editor->setOutputFile(Path(QStringLiteral("panned.png")));
    // Dragging 100 px left moves the picture's offset from 0 to -100.
    QTest::mousePress(editor->picPreview(), Qt::LeftButton, {}, CanvasTopLeft() + QPoint(200, 150));
    QTest::mouseMove(editor->picPreview(), CanvasTopLeft() + QPoint(100, 150));
    QTest::mouseRelease(editor->picPreview(), Qt::LeftButton, {}, CanvasTopLeft() + QPoint(100, 150));
    EXPECT_EQ(editor->Geometry().OffsetX(), -100);
    ASSERT_TRUE(editor->Save());
    const QImage panned(Path(QStringLiteral("panned.png")));
    // At offset -100, frame x 50 maps to source (50 + 100) * 4 = 600, which is red. Frame x 250
    // maps to 1400, which is green. The 400 px wide picture now ends at frame x 300, so x 350 is
    // background. Row 10 lies in the 37-row band above the picture.
    EXPECT_TRUE(Near(panned.pixelColor(50, 100), Red, 6));    // source x 600
    EXPECT_TRUE(Near(panned.pixelColor(250, 100), Green, 6)); // source x 1400
    EXPECT_TRUE(Near(panned.pixelColor(350, 100), back, 0));  // past the picture's right edge
    EXPECT_TRUE(Near(panned.pixelColor(350, 10), back, 0));
}

TEST_F(ImageEditor, SaveRefusesWhatItCannotWriteAndSaysWhy)
{
    // Messages the editor shows are collected in ui.messages while scoped is alive, so the test
    // can read their text.
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    editor->setOutputFile(Path(QStringLiteral("x.jpg")));
    EXPECT_FALSE(editor->Save()) << "no picture loaded";
    EXPECT_TRUE(editor->LastError().contains(QStringLiteral("No picture")));
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 100, 100)));
    // GIF, WMF and names without an extension are refused before anything is written, with a
    // message listing the allowed endings.
    for (const QString& name : {QStringLiteral("x.gif"), QStringLiteral("x.wmf"), QStringLiteral("x")}) {
        editor->setOutputFile(Path(name));
        EXPECT_FALSE(editor->Save()) << name;
        EXPECT_FALSE(QFileInfo::exists(Path(name)));
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.messages.last().text.contains(QStringLiteral("must end in .jpg, .jpeg, .png or .bmp")))
            << ui.messages.last().text;
    }
    editor->setOutputFile(Path(QStringLiteral("no such folder/x.png")));
    EXPECT_FALSE(editor->Save());
    EXPECT_TRUE(editor->LastError().contains(QStringLiteral("could not be written"))) << editor->LastError();
    // A picture already there stays as it was when the new one cannot be made.
    editor->setOutputFile(Path(QStringLiteral("keep.png")));
    ASSERT_TRUE(editor->Save());
    // A zero width makes the next render fail. The earlier keep.png must still be the 400 x 300
    // picture from before.
    editor->SetOutputSize(0, 300);
    EXPECT_FALSE(editor->Save());
    EXPECT_TRUE(QImage(Path(QStringLiteral("keep.png"))).size() == QSize(400, 300));
}

TEST_F(ImageEditor, ACropDragEndsWhereZoomToFitPutsIt)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("big.bmp"), 1600, 1200)));
    // 1600 x 1200 at 25 % fills the 400 x 300 frame exactly, with both offsets 0.
    EXPECT_DOUBLE_EQ(editor->Zoom(), 25) << "a large picture opens whole";
    QTest::mouseClick(editor->cmdCrop(), Qt::LeftButton);
    ASSERT_TRUE(editor->CropMode());
    EXPECT_TRUE(editor->cmdCrop()->isChecked());

    ImageEditorGeometry expected = editor->Geometry();
    // A 120 x 70 drag starting at frame point (210, 160). The intermediate move exercises drawing
    // while the drag is in progress.
    const QPoint start = CanvasTopLeft() + QPoint(210, 160);
    const QPoint end = start + QPoint(120, 70);
    QWidget* area = editor->picPreview();
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    QTest::mouseMove(area, start + QPoint(40, 20));
    QTest::mouseMove(area, end);
    // The crop rectangle is drawn with the dotted red pen while dragging.
    const EditorRect crop = expected.CropRect(start, end);
    const QImage during = area->grab().toImage();
    int red = 0;
    // Counts pure red pixels along the crop rectangle's top edge. More than 20 shows it is drawn,
    // and fewer than its width shows it is dotted.
    for (int x = crop.left; x < crop.right; ++x)
        red += during.pixelColor(x, crop.top) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, 20);
    EXPECT_LT(red, crop.Width()) << "dotted, not solid";
    QTest::mouseRelease(area, Qt::LeftButton, {}, end);

    expected.ZoomToFit(expected.ToImagePixels(crop));
    EXPECT_DOUBLE_EQ(editor->Zoom(), expected.Zoom());
    EXPECT_EQ(editor->Geometry().OffsetX(), expected.OffsetX());
    EXPECT_EQ(editor->Geometry().OffsetY(), expected.OffsetY());
    // At 25 %, the crop covers 480 x 280 image pixels. Fitting it in 400 x 300 takes the smaller
    // ratio, 400 / 480, which is 83.33 % or 400 / 120 * 25.
    EXPECT_NEAR(editor->Zoom(), 400.0 / 120 * 25, 0.01);
    EXPECT_FALSE(editor->CropMode()) << "a crop ends crop mode";
    EXPECT_FALSE(editor->cmdCrop()->isChecked());
    // The crop's top-left image pixel (840, 640) is now at the frame's top-left corner.
    const EditorRect corner = editor->Geometry().ToImagePixels(
        {CanvasTopLeft().x(), CanvasTopLeft().y(), CanvasTopLeft().x() + 1, CanvasTopLeft().y() + 1});
    // Frame point (210, 160) at 25 % with no offset was image pixel (840, 640). After the crop,
    // that pixel sits at the frame's top-left corner.
    EXPECT_NEAR(corner.left, 840, 1);
    EXPECT_NEAR(corner.top, 640, 1);

    // Escape leaves crop mode without cropping.
    QTest::mouseClick(editor->cmdCrop(), Qt::LeftButton);
    area->setFocus();
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    QTest::mouseMove(area, end);
    // Escape during the drag leaves crop mode, so the release afterwards crops nothing and the
    // zoom stays where the first crop left it.
    QTest::keyClick(area, Qt::Key_Escape);
    QTest::mouseRelease(area, Qt::LeftButton, {}, end);
    EXPECT_FALSE(editor->CropMode());
    EXPECT_DOUBLE_EQ(editor->Zoom(), expected.Zoom());
}

TEST_F(ImageEditor, PanningByMouseAndKeys)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 800, 600)));
    const int x0 = editor->Geometry().OffsetX(), y0 = editor->Geometry().OffsetY();
    QWidget* area = editor->picPreview();
    // Panning moves the offset by the whole drag, (+30, -20) from the press, whatever intermediate
    // moves there are. A drag outside crop mode needs no frame-relative start.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(area, QPoint(310, 205));
    QTest::mouseMove(area, QPoint(330, 180));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(330, 180));
    EXPECT_EQ(editor->Geometry().OffsetX(), x0 + 30);
    EXPECT_EQ(editor->Geometry().OffsetY(), y0 - 20);
    area->setFocus();
    // In the test, the Left arrow moves 1 px, giving x0 + 29. Shift+Down moves 10 px, taking y
    // from y0 - 20 to y0 - 10.
    QTest::keyClick(area, Qt::Key_Left);
    QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(editor->Geometry().OffsetX(), x0 + 29);
    EXPECT_EQ(editor->Geometry().OffsetY(), y0 - 10);
}

TEST_F(ImageEditor, ALargePictureZoomedInShowsWhatSaveWritesWhereverItIsPanned)
{
    // 6 megapixels at 100 % and more: drawn from the part in view, not a whole scaled copy.
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("large.bmp"), 3000, 2000)));
    QWidget* area = editor->picPreview();
    for (const double zoom : {100.0, 230.0}) {
        editor->setZoom(zoom);
        for (int drag = 0; drag < 4; ++drag) {
            const QPoint from(area->width() - 20, area->height() - 20);
            QTest::mousePress(area, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 6; ++step)
                QTest::mouseMove(area, from - QPoint(70, 45) * step);
            QTest::mouseRelease(area, Qt::LeftButton, {}, from - QPoint(70, 45) * 6);
            const QImage shown = editor->RenderedArea();
            const QImage out = editor->RenderOutput();
            const QPoint corner = CanvasTopLeft();
            const QRectF image = editor->Geometry().ImageRectInFrame();
            int wrong = 0;
            for (int y = 0; y < 300; y += 3) {
                for (int x = 0; x < 400; x += 3) {
                    // Maps a frame pixel back to a source pixel through the picture's rectangle in
                    // the frame and the zoom factor.
                    const double sx = (x - image.left()) / (zoom / 100), sy = (y - image.top()) / (zoom / 100);
                    // Skips pixels near the picture's edges and its quadrant splits, where the
                    // colour is either background or a blend.
                    if (sx < 2 || sy < 2 || sx > 2998 || sy > 1998 || qAbs(sx - 1500) < 3 || qAbs(sy - 1000) < 3)
                        continue; // edges: background or blended
                    const QColor expected = QuadrantAt(sx, sy, 3000, 2000);
                    if ((!Near(shown.pixelColor(corner + QPoint(x, y)), expected, 4) ||
                         !Near(out.pixelColor(x, y), expected, 4)) &&
                        ++wrong < 4)
                        ADD_FAILURE() << "zoom " << zoom << " drag " << drag << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    // Eight drags of 420 px took the picture's offset past -1500, so its far parts were checked
    // too.
    EXPECT_LT(editor->Geometry().OffsetX(), -1500) << "the drags went past the picture's middle";
}

TEST_F(ImageEditor, PickingTakesTheColourUnderThePointer)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 800, 600)));
    QTest::mouseClick(editor->cmdPickColour(), Qt::LeftButton);
    ASSERT_TRUE(editor->ColourPickingMode());
    // Picking mode disables every other control except the pick button itself, which turns the
    // mode off again.
    for (QWidget* w : {static_cast<QWidget*>(editor->cmdCrop()), static_cast<QWidget*>(editor->cmdFitWidth()),
                       static_cast<QWidget*>(editor->cmdFitHeight()), static_cast<QWidget*>(editor->cmdReset()),
                       static_cast<QWidget*>(editor->cmdSelectColour()), static_cast<QWidget*>(editor->chkPreview())})
        EXPECT_FALSE(w->isEnabled()) << w->objectName();
    EXPECT_TRUE(editor->cmdPickColour()->isEnabled());
    EXPECT_EQ(editor->picPreview()->property("cursorName").toString(), QStringLiteral("DROPPER"));
    EXPECT_EQ(editor->picPreview()->cursor().shape(), Qt::BitmapCursor);

    // The picture fills the frame at 50 %: its yellow quadrant is at the frame's lower right.
    const QPoint at = CanvasTopLeft() + QPoint(300, 225);
    const QColor shown = editor->RenderedArea().pixelColor(at);
    ASSERT_TRUE(Near(shown, Yellow, 4)) << shown.name();
    QTest::mouseClick(editor->picPreview(), Qt::LeftButton, {}, at);
    // The background becomes exactly the rendered colour under the pointer, and the colour label's
    // palette shows it too.
    EXPECT_EQ(editor->CanvasBackColour(), shown);
    EXPECT_EQ(editor->lblBackColour()->palette().color(QPalette::Window), shown);
    // Outside the frame the colour is the faded one shown there.
    const QPoint outside(3, 3);
    QTest::mouseClick(editor->picPreview(), Qt::LeftButton, {}, outside);
    EXPECT_EQ(editor->CanvasBackColour(), editor->RenderedArea().pixelColor(outside));

    QTest::mouseClick(editor->cmdPickColour(), Qt::LeftButton);
    EXPECT_FALSE(editor->ColourPickingMode());
    // Leaving picking mode enables the other controls again and restores the ordinary cursor.
    EXPECT_TRUE(editor->cmdReset()->isEnabled());
    EXPECT_TRUE(editor->cmdCrop()->isEnabled());
    EXPECT_NE(editor->picPreview()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(ImageEditor, TheColourDialogSetsTheBackground)
{
    QTest::mouseClick(editor->cmdSelectColour(), Qt::LeftButton);
    // The colour dialog is a child of the editor. Return accepts it and applies the colour chosen.
    auto* dialog = editor->findChild<QColorDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->setCurrentColor(QColor(1, 2, 3));
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(editor->CanvasBackColour(), QColor(1, 2, 3));
    const EditorRect c = editor->Geometry().CanvasPosition();
    EXPECT_EQ(editor->RenderedArea().pixelColor(c.left + 10, c.top + 10), QColor(1, 2, 3))
        << "no picture: all background";
}

TEST_F(ImageEditor, OutsideTheFrameThePictureIsFadedByTheRegistrysAlpha)
{
    // The cases are: no setting gives 75, "200" gives 200, a non-number gives 75, and 999 is held
    // to 255. Show rebuilds the editor after each registry write, so each value is read by a fresh
    // editor.
    for (const auto& [setting, alpha] : std::initializer_list<std::pair<QString, int>>{{QString(), 75},
                                                                                       {QStringLiteral("200"), 200},
                                                                                       {QStringLiteral("lots"), 75},
                                                                                       {QStringLiteral("999"), 255}}) {
        WriteRegistry(setting.isNull() ? QString()
                                       : QStringLiteral("[SOFTWARE\\Tarvex\\EditorAlpha]\nAlpha=") + setting);
        Show();
        EXPECT_EQ(editor->FadeAlpha(), alpha) << setting;
    }
    WriteRegistry(QStringLiteral("[SOFTWARE\\Tarvex\\EditorAlpha]\nAlpha=200"));
    Show();
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 800, 600)));
    // 800 x 600 at 100 % is larger than the 400 x 300 frame, so a point 20 px right of the frame
    // still lies on the picture.
    editor->setZoom(100); // the picture runs past the frame's right and bottom edges
    editor->Redraw(false);
    const EditorRect c = editor->Geometry().CanvasPosition();
    const QPoint outside(c.right + 20, c.top + 10);
    const QRectF image = editor->Geometry().ImageRect();
    ASSERT_TRUE(image.contains(outside));
    const QColor source = QuadrantAt(outside.x() - image.left(), outside.y() - image.top(), 800, 600);
    // Blends each channel toward white by a / 255. For example, red 220 with alpha 200 gives 220 +
    // 35 * 200 / 255 = 247.
    auto faded = [](int v, int a) { return v + (255 - v) * a / 255; };
    const QColor expected(faded(source.red(), 200), faded(source.green(), 200), faded(source.blue(), 200));
    EXPECT_TRUE(Near(editor->RenderedArea().pixelColor(outside), expected, 3))
        << editor->RenderedArea().pixelColor(outside).name() << " vs " << expected.name();
    // Inside the frame the picture is as it is; the frame's edges are dotted red lines.
    EXPECT_TRUE(Near(editor->RenderedArea().pixelColor(c.left + 10, c.top + 10),
                     QuadrantAt(c.left + 10 - image.left(), c.top + 10 - image.top(), 800, 600), 4));
    int red = 0;
    // Scans the column just left of the frame. Red on over a quarter of the rows shows the frame's
    // edge is drawn the full height of the area.
    for (int y = 0; y < editor->picPreview()->height(); ++y)
        red += editor->RenderedArea().pixelColor(c.left - 1, y) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, editor->picPreview()->height() / 4) << "the left edge runs across the working area";

    // With preview on, everything outside the frame is plain white.
    QTest::mouseClick(editor->chkPreview(), Qt::LeftButton);
    EXPECT_TRUE(editor->Preview());
    EXPECT_EQ(editor->RenderedArea().pixelColor(outside), QColor(Qt::white)) << "preview shows only the frame";
}

TEST_F(ImageEditor, LoadImageRefusesWhatItCannotOpenWithAClearReport)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    // The name has quotes, an accent, CJK characters, an apostrophe and an upper-case .JPG, and it
    // must load unchanged.
    const QString good =
        WriteImage(QString::fromUtf8("Flood \"river\" café 東京 it's.JPG"), Quadrants(320, 240), "JPEG");
    ASSERT_TRUE(editor->LoadImage(good)) << editor->LastError();
    EXPECT_EQ(editor->ImageFile(), good);
    EXPECT_TRUE(ui.messages.isEmpty());

    const QByteArray jpeg = Encode(Quadrants(400, 300), "JPEG");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"chart.wmf", QByteArray("\xD7\xCD\xC6\x9A\x00\x00", 6), "cannot be opened on this computer"},
        {"logo.EMF", Encode(Quadrants(10, 10), "PNG"), "cannot be opened on this computer"},
        {"photo.png", Encode(Quadrants(10, 10), "PNG"), "is not one of them"},
        {"notes.jpg", QByteArray("not a picture at all"), "not a picture"},
        {"cut short.jpg", jpeg.left(jpeg.size() * 2 / 3), "incomplete"},
        {"bomb.jpg", PngClaiming(100000, 100000), "too large to open"},
        {"missing dir/none.jpg", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        // Paths starting with "missing" are never written, so their folder does not exist.
        const QString path = QString::fromUtf8(c.name).startsWith(QStringLiteral("missing"))
                                 ? Path(QString::fromUtf8(c.name))
                                 : WriteFile(QString::fromUtf8(c.name), c.bytes);
        ui.messages.clear();
        EXPECT_FALSE(editor->LoadImage(path)) << c.name;
        // A failed load keeps the earlier picture, as the 320 px width at the end confirms.
        EXPECT_EQ(editor->ImageFile(), good) << "the picture loaded before stays";
        ASSERT_EQ(ui.messages.size(), 1) << c.name;
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem loading the image")));
        EXPECT_TRUE(ui.messages[0].text.contains(QLatin1String(c.says))) << ui.messages[0].text;
        EXPECT_TRUE(editor->LastError().contains(QLatin1String(c.says))) << editor->LastError();
    }
    EXPECT_TRUE(editor->Geometry().ImageWidth() == 320);
}

TEST_F(ImageEditor, ResetLeavesTheModesAndReloadsTheFile)
{
    const QString path = Bmp(QStringLiteral("p.bmp"), 800, 600);
    ASSERT_TRUE(editor->LoadImage(path));
    QTest::mouseClick(editor->cmdCrop(), Qt::LeftButton);
    ASSERT_TRUE(editor->CropMode());
    // p.bmp is rewritten at 200 x 100 on disk. Reset reloads it at 100 % and centres it: (400 -
    // 200) / 2 = 100 and (300 - 100) / 2 = 100.
    Bmp(QStringLiteral("p.bmp"), 200, 100); // changed on disk meanwhile
    QTest::mouseClick(editor->cmdReset(), Qt::LeftButton);
    EXPECT_FALSE(editor->CropMode());
    EXPECT_EQ(editor->Geometry().ImageWidth(), 200);
    EXPECT_DOUBLE_EQ(editor->Zoom(), 100);
    EXPECT_EQ(editor->Geometry().OffsetX(), 100) << "centred";
    EXPECT_EQ(editor->Geometry().OffsetY(), 100);

    // Reset leaves colour picking mode as well as crop mode.
    editor->SetColourPickingMode(true);
    editor->Reset();
    EXPECT_FALSE(editor->ColourPickingMode());
}

TEST_F(ImageEditor, ProceduresAreTracedAtLevelFive)
{
    ASSERT_TRUE(editor->LoadImage(Bmp(QStringLiteral("p.bmp"), 80, 60)));
    editor->FitToWidth();
    const QString log = LogText();
    // SetOutputSize and CalculateCanvasPosition are expected to be traced as well as LoadImage,
    // Redraw and FitToWidth.
    for (const char* line :
         {"Start uImageEditor.LoadImage", "Finish uImageEditor.LoadImage", "Start uImageEditor.Redraw",
          "Finish uImageEditor.Redraw", "Start uImageEditor.FitToWidth", "Finish uImageEditor.FitToWidth",
          "Start uImageEditor.SetOutputSize", "Start uImageEditor.CalculateCanvasPosition"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    setDebugMode(4);
    // Below level 5, FitToHeight must not add anything to the log.
    const qsizetype before = LogText().size();
    editor->FitToHeight();
    EXPECT_EQ(LogText().size(), before) << "nothing below level 5";
}

} // namespace
