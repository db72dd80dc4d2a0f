// The story images strip and its tiles, driven with real mouse, key and drop events.
#include "ImagesWidgetTest.h"

#include "controls/images/ImageFileRules.h"
#include "controls/images/StoryImagesLayout.h"
#include "controls/images/StreamQt.h"
#include "controls/images/widgets/uStoryImage.h"
#include "controls/images/widgets/uStoryImages.h"
#include "core/PrintQt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// Each test gets its own uStoryImages strip, sized 260 by 420, shown and made the active window
// before the body runs. Real mouse clicks, key presses and focus moves only land on an exposed,
// active window, so SetUp stops the test with ASSERT if either wait fails.
class StoryImagesStrip : public ImagesFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so its file and log helpers are ready before the strip is
        // shown.
        ImagesFixture::SetUp();
        strip.resize(260, 420);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        strip.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
    }
    // A good picture file of its own name.
    QString Picture(const QString& name, int w = 160, int h = 90)
    {
        // The format follows the name: a name ending in ".png" is written as PNG, and every other
        // name is written as JPEG, including ".gif". The Quadrants pattern is what the drawing
        // test samples at its quarter points.
        return WriteImage(name, Quadrants(w, h), name.endsWith(QStringLiteral(".png")) ? "PNG" : "JPEG");
    }
    // isVisibleTo(parent) reports the button's own shown or hidden state as if the parent were
    // visible. The answer therefore does not depend on whether the whole window happens to be on
    // screen.
    static bool Shown(QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

    // Each TEST_F builds a fresh fixture object, so every test starts with an empty strip.
    uStoryImages strip;
};

// Each unreadable input must still add a tile and make AddImage return true. The tile holds no
// picture, its error text contains the listed fragment, its tooltip is the bare file name, a
// newline and the error, and the log records the error.
TEST_F(StoryImagesStrip, HostileFilesStillAddATileThatStaysEmpty)
{
    // The first case keeps only the first half of a valid JPEG, so the header is real but the
    // image data runs out.
    const QByteArray jpeg = Encode(Quadrants(400, 300), "JPEG");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"truncated.jpg", jpeg.left(jpeg.size() / 2), "incomplete"},
        {"bomb.png", PngClaiming(100000, 100000), "too large to open (100000 x 100000"},
        {"bomb named.jpg", PngClaiming(70000, 70000), "too large"},
        {"notes.jpg", QByteArray("These are the reporter's notes, not a picture.\n"), "not a picture"},
        {"empty.gif", QByteArray(), "empty"},
    };
    // Tiles are appended and numbered from 1, so ctlImages(ImageCount()) is always the tile that
    // was just added.
    for (const auto& c : cases) {
        const QString path = WriteFile(QString::fromUtf8(c.name), c.bytes);
        ASSERT_TRUE(strip.AddImage(path));
        uStoryImage* tile = strip.ctlImages(strip.ImageCount());
        ASSERT_TRUE(tile);
        EXPECT_FALSE(tile->HasPicture()) << c.name;
        EXPECT_TRUE(tile->LoadError().contains(QLatin1String(c.error))) << c.name << ": " << tile->LoadError();
        EXPECT_EQ(tile->Filename(), path);
        // c.name is the bare name, while path includes the folder. The tooltip therefore shows the
        // file name, not the full path.
        EXPECT_EQ(tile->toolTip(), QString::fromUtf8(c.name) + QLatin1Char('\n') + tile->LoadError());
        EXPECT_TRUE(LogText().contains(QStringLiteral("Error loading story image :") + tile->LoadError()));
    }
    // Not regular files: a folder, a pipe nobody writes to, a device that never ends.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("folder.jpg"))));
    // The pipe has no writer, so a reader that opened it and waited for data would block. The
    // check that follows expects it reported as "not a picture file", which means the strip must
    // reject it without reading from it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
    // The link points at a device that returns zeros without end, so it can only pass if it is
    // refused as not being a regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("zero.jpg"))));
    // These three become tiles 6, 7 and 8, after the five byte cases.
    for (const char* name : {"folder.jpg", "pipe.jpg", "zero.jpg"}) {
        ASSERT_TRUE(strip.AddImage(Path(QLatin1String(name))));
        EXPECT_FALSE(strip.ctlImages(strip.ImageCount())->HasPicture()) << name;
        EXPECT_TRUE(strip.ctlImages(strip.ImageCount())->LoadError().contains(QStringLiteral("not a picture file")))
            << name << ": " << strip.ctlImages(strip.ImageCount())->LoadError();
    }
    // The missing file is the ninth tile (5 byte cases + 3 special files + 1), so index 9 is
    // addressed directly here.
    ASSERT_TRUE(strip.AddImage(Path(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(strip.ctlImages(9)->HasPicture());
    EXPECT_EQ(strip.ctlImages(9)->LoadError(), QStringLiteral("There is no such file."));
    EXPECT_EQ(strip.ImageCount(), 9);
    // The caption counts every tile, including tiles whose load failed.
    EXPECT_EQ(strip.lblCaption()->text(), QStringLiteral("Images (9)"));

    const QString log = LogText();
    const QString missing = Path(QStringLiteral("missing.jpg"));
    // Each AddImage writes a Start and Finish pair, and so does the tile's open step. The missing
    // file is the last one added, which is why its lines are the ones checked.
    for (const QString& line : {QStringLiteral("Start uStoryImages.AddImage(") + missing + QLatin1Char(')'),
                                QStringLiteral("Start uStoryImage open image filename:") + missing,
                                QStringLiteral("Finish uStoryImage open image filename"),
                                QStringLiteral("Finish uStoryImages.AddImage(") + missing + QLatin1Char(')')})
        EXPECT_TRUE(log.contains(line)) << line;
    // Each tile's lines nest inside its AddImage.
    EXPECT_LT(log.lastIndexOf(QStringLiteral("Start uStoryImages.AddImage(") + missing),
              log.lastIndexOf(QStringLiteral("Start uStoryImage open image filename:") + missing));
    // lastIndexOf picks the latest pair. Together with the check above, this proves the tile's
    // open lines sit between the strip's Start and Finish for the same file.
    EXPECT_LT(log.lastIndexOf(QStringLiteral("Finish uStoryImage open image filename")),
              log.lastIndexOf(QStringLiteral("Finish uStoryImages.AddImage(") + missing));
}

// A wide picture must be scaled down to fit the tile while keeping its 4:1 shape. A small picture
// must be drawn at its own size. Refresh must read the files from disk again.
TEST_F(StoryImagesStrip, PicturesAreDrawnScaledKeepingTheirProportion)
{
    // The name mixes quotes, an apostrophe and non-ASCII text, so the path goes through every file
    // and log call unescaped.
    const QString name = QString::fromUtf8("Flood \"river\" l'eau Überschwemmung 洪水.jpg");
    const QString wide = Picture(name, 1200, 300);
    ASSERT_TRUE(strip.AddImage(wide));
    ASSERT_TRUE(strip.AddImage(Picture(QStringLiteral("small one.png"), 40, 30)));
    uStoryImage* tile = strip.ctlImages(1);
    ASSERT_TRUE(tile->HasPicture()) << tile->LoadError();
    EXPECT_EQ(tile->PictureSize(), QSize(1200, 300)) << "the file's own size, though the tile keeps a small copy";
    const QRect r = tile->PictureRect();
    // The file is 1200 by 300, so the drawn rect must keep a ratio of 4.0. The 0.05 tolerance
    // absorbs rounding when the scaled width and height become whole pixels.
    EXPECT_NEAR(double(r.width()) / r.height(), 4.0, 0.05);
    EXPECT_LE(r.width(), tile->width());

    // grab() renders the tile as it would paint on screen, so the sampled pixels are the drawn
    // result, not the source file.
    const QImage shot = tile->grab().toImage();
    // A tolerance of 40 per channel absorbs JPEG artefacts and smoothing from the scaling.
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
    };
    // q1 is the middle of the top-left quarter of the drawn rect and q4 the middle of the
    // bottom-right quarter. Each falls well inside one colour block, away from the borders.
    const QPoint q1(r.left() + r.width() / 4, r.top() + r.height() / 4);
    const QPoint q4(r.left() + 3 * r.width() / 4, r.top() + 3 * r.height() / 4);
    EXPECT_TRUE(near(shot.pixelColor(q1), QColor(220, 30, 30))) << shot.pixelColor(q1).name();
    EXPECT_TRUE(near(shot.pixelColor(q4), QColor(240, 220, 20))) << shot.pixelColor(q4).name();
    // Small pictures are not blown up.
    EXPECT_EQ(strip.ctlImages(2)->PictureRect().size(), QSize(40, 30));

    // Refresh reads the files again.
    QImage blue(600, 600, QImage::Format_RGB32);
    // The same file name is overwritten with a 600 by 600 blue square. A tile that kept its old
    // picture would still report 1200 by 300 after the refresh.
    blue.fill(QColor(0, 0, 255));
    WriteImage(name, blue, "JPEG");
    QTest::mouseClick(strip.cmdRefresh(), Qt::LeftButton);
    EXPECT_EQ(tile->PictureSize(), QSize(600, 600));
    const QRect square = tile->PictureRect();
    // A square source must stay square when scaled.
    EXPECT_EQ(square.width(), square.height());
    EXPECT_TRUE(near(tile->grab().toImage().pixelColor(square.center()), QColor(0, 0, 255)));
}

// Up is hidden on the first tile and Down on the last, and Remove shows on every tile. Locking
// hides all three buttons and disables Add, and unlocking brings back the buttons for each
// position.
TEST_F(StoryImagesStrip, ButtonsFollowThePositionAndTheLock)
{
    ASSERT_TRUE(strip.AddImage(Picture(QStringLiteral("one.jpg"))));
    uStoryImage* only = strip.ctlImages(1);
    // A lone tile is both first and last, so neither arrow shows.
    EXPECT_EQ(only->UIIndex(), 1);
    EXPECT_TRUE(only->IsLast());
    EXPECT_FALSE(Shown(only->imgUp()));
    EXPECT_FALSE(Shown(only->imgDown()));
    EXPECT_TRUE(Shown(only->imgRemove()));

    strip.AddImage(Picture(QStringLiteral("two.jpg")));
    strip.AddImage(Picture(QStringLiteral("three.jpg")));
    // The row for tile i is expected[i - 1]: the first tile has no Up, the last has no Down, and
    // the middle tile has both.
    const struct {
        bool up, down;
    } expected[] = {{false, true}, {true, true}, {true, false}};
    for (qint16 i = 1; i <= 3; ++i) {
        uStoryImage* t = strip.ctlImages(i);
        EXPECT_EQ(t->UIIndex(), i);
        EXPECT_EQ(t->IsLast(), i == 3);
        EXPECT_EQ(Shown(t->imgUp()), expected[i - 1].up) << i;
        EXPECT_EQ(Shown(t->imgDown()), expected[i - 1].down) << i;
        EXPECT_TRUE(Shown(t->imgRemove())) << i;
    }

    // setLocked reaches every existing tile and also the Add button.
    strip.setLocked(true);
    EXPECT_FALSE(strip.cmdAdd()->isEnabled());
    for (qint16 i = 1; i <= 3; ++i) {
        EXPECT_TRUE(strip.ctlImages(i)->Locked());
        EXPECT_FALSE(Shown(strip.ctlImages(i)->imgUp()));
        EXPECT_FALSE(Shown(strip.ctlImages(i)->imgDown()));
        EXPECT_FALSE(Shown(strip.ctlImages(i)->imgRemove()));
    }
    // The spy is created after locking. A click on the disabled Add button must emit nothing.
    QSignalSpy add(&strip, &uStoryImages::AddImageClicked);
    QTest::mouseClick(strip.cmdAdd(), Qt::LeftButton);
    EXPECT_EQ(add.count(), 0);
    // A tile added while locked is locked too.
    strip.AddImage(Picture(QStringLiteral("four.jpg")));
    // Tile 4 was added while locked, so it hides its buttons like the others. Tile 3 is no longer
    // last, but its Down button stays hidden because of the lock.
    EXPECT_FALSE(Shown(strip.ctlImages(4)->imgRemove()));
    EXPECT_FALSE(Shown(strip.ctlImages(3)->imgDown()));

    strip.setLocked(false);
    EXPECT_TRUE(strip.cmdAdd()->isEnabled());
    // Unlocking recomputes each tile's position, so tile 3, which now has tile 4 below it, shows
    // Down.
    EXPECT_TRUE(Shown(strip.ctlImages(3)->imgDown())) << "no longer the last";
    QTest::mouseClick(strip.cmdAdd(), Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
}

// Tile buttons, mouse and keys only raise strip signals carrying the 1-based index and the file
// path. The host decides what changes.
TEST_F(StoryImagesStrip, TileButtonsAndMouseRaiseTheStripsEvents)
{
    QStringList paths;
    // The names hold a space, an apostrophe and a double quote. The paths are kept so the signal
    // arguments can be compared with them exactly.
    for (const char* n : {"a b.jpg", "c'd.jpg", "e\"f.jpg"}) {
        paths << Picture(QString::fromUtf8(n));
        strip.AddImage(paths.last());
    }
    QSignalSpy up(&strip, &uStoryImages::ImageUpClicked);
    QSignalSpy down(&strip, &uStoryImages::ImageDownClicked);
    QSignalSpy removed(&strip, &uStoryImages::RemoveImageClicked);
    QSignalSpy dbl(&strip, &uStoryImages::ImageDblClick);
    QSignalSpy edit(&strip, &uStoryImages::EditImage);

    QTest::mouseClick(strip.ctlImages(2)->imgUp(), Qt::LeftButton);
    QTest::mouseClick(strip.ctlImages(1)->imgDown(), Qt::LeftButton);
    QTest::mouseClick(strip.ctlImages(3)->imgRemove(), Qt::LeftButton);
    ASSERT_EQ(up.count(), 1);
    // The arguments are the tile index as a qint16, then the tile's file path.
    EXPECT_EQ(up[0][0].value<qint16>(), 2);
    EXPECT_EQ(up[0][1].toString(), paths[1]);
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].value<qint16>(), 1);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toString(), paths[2]);
    // Up, Down and Remove clicks change nothing in the strip. The count is still 3.
    EXPECT_EQ(strip.ImageCount(), 3) << "the strip moves nothing itself";

    // A mouse-down selects one tile at a time; a double-click opens the picture.
    QSignalSpy mouseDown(strip.ctlImages(2), &uStoryImage::MouseDown);
    // x and y are deliberately different (30 and 31), so swapped arguments in MouseDown would show
    // up. Shift is passed through as the modifiers argument.
    QTest::mouseClick(strip.ctlImages(2), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 31));
    ASSERT_EQ(mouseDown.count(), 1);
    EXPECT_EQ(mouseDown[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(mouseDown[0][1].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    EXPECT_EQ(mouseDown[0][2].toInt(), 30);
    EXPECT_EQ(mouseDown[0][3].toInt(), 31);
    EXPECT_EQ(strip.SelectedIndex(), 2);
    // Selecting tile 3 must clear tile 2: only one tile is selected at a time.
    QTest::mouseClick(strip.ctlImages(3), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(strip.SelectedIndex(), 3);
    EXPECT_FALSE(strip.ctlImages(2)->Selected());
    QTest::mouseDClick(strip.ctlImages(1), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(dbl.count(), 1);
    // A double-click reports only the path of the tile.
    EXPECT_EQ(dbl[0][0].toString(), paths[0]);

    // The right button opens the menu for that tile; Edit names it.
    QTest::mouseClick(strip.ctlImages(2), Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_EQ(strip.SelectedIndex(), 2);
    QMenu* menu = strip.Menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The click goes to the middle of the Edit item's rectangle, as a user would click it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(strip.mnuEdit()).center());
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit[0][0].value<qint16>(), 2);
    EXPECT_EQ(edit[0][1].toString(), paths[1]);

    // Keys on a tile: arrows move the selection, Delete asks for removal, Return opens.
    strip.ctlImages(2)->setFocus();
    // Down moves both the selection and keyboard focus to the next tile. That is why the next key
    // is sent to tile 3.
    QTest::keyClick(strip.ctlImages(2), Qt::Key_Down);
    EXPECT_EQ(strip.SelectedIndex(), 3);
    EXPECT_TRUE(strip.ctlImages(3)->hasFocus());
    QTest::keyClick(strip.ctlImages(3), Qt::Key_Down);
    EXPECT_EQ(strip.SelectedIndex(), 3) << "stays on the last";
    QTest::keyClick(strip.ctlImages(3), Qt::Key_Up);
    EXPECT_EQ(strip.SelectedIndex(), 2);
    // Delete only raises RemoveImageClicked for the selected tile (index 2). This is the second
    // removal request, after the button click earlier.
    QTest::keyClick(strip.ctlImages(2), Qt::Key_Delete);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][0].value<qint16>(), 2);
    // Return raises the same ImageDblClick signal as a double-click, bringing its count to 2.
    QTest::keyClick(strip.ctlImages(2), Qt::Key_Return);
    EXPECT_EQ(dbl.count(), 2);
    strip.setLocked(true);
    // While locked, Delete raises nothing.
    QTest::keyClick(strip.ctlImages(2), Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 2) << "nothing is removed from a locked story";

    // A host that rebuilds the strip from inside a tile's event is safe.
    strip.setLocked(false);
    // The handler clears and refills the strip while the remove click on tile 2 is still being
    // handled, so the tile that emitted the signal goes away inside its own event.
    QObject::connect(&strip, &uStoryImages::RemoveImageClicked, &strip, [&](qint16, const QString&) {
        strip.Clear();
        strip.AddImage(paths[0]);
    });
    QTest::mouseClick(strip.ctlImages(2)->imgRemove(), Qt::LeftButton);
    // processEvents flushes queued work, so the final count and caption are checked after all of
    // it has run.
    QApplication::processEvents();
    EXPECT_EQ(strip.ImageCount(), 1);
    EXPECT_EQ(strip.lblCaption()->text(), QStringLiteral("Images (1)"));
}

// The scroll range equals the content height minus the visible container height, and the tiles sit
// at minus the scroll value. Resizes recompute the range and keep the value inside it.
TEST_F(StoryImagesStrip, TheScrollBarCoversTheOverflowAndFollowsResizes)
{
    QScrollBar* bar = strip.fsbMain();
    // An empty strip has nothing to scroll, so the bar starts disabled.
    EXPECT_FALSE(bar->isEnabled());
    const QString pic = Picture(QStringLiteral("p.jpg"));
    for (int i = 0; i < 6; ++i)
        strip.AddImage(pic);
    // Six tiles are added, and ContentHeight(6) is their total laid-out height. The ASSERT makes
    // sure they really overflow the 420-pixel-high strip before the range is checked.
    const int container = strip.picContainer()->height();
    const int content = StoryImagesLayout::ContentHeight(6);
    ASSERT_GT(content, container);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), content - container);

    // Dragging the scroll bar's handle moves the tiles.
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(strip.picImages()->y(), -bar->value());
    EXPECT_TRUE(strip.ctlImages(6)->visibleRegion().boundingRect().height() > 0);

    // Taller: the range shrinks and the value is held inside it.
    strip.resize(260, 420 + 200);
    QApplication::processEvents();
    const int taller = strip.picContainer()->height();
    EXPECT_EQ(bar->maximum(), content - taller);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(strip.picImages()->y(), -bar->value());

    // Tall enough for every tile: nothing to scroll.
    strip.resize(260, content + 200);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(strip.picImages()->y(), 0);

    strip.resize(260, 300);
    QApplication::processEvents();
    // Selecting the last tile by keys scrolls it into view.
    QTest::mouseClick(strip.ctlImages(1), Qt::LeftButton, {}, QPoint(20, 20));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(strip.ctlImages(strip.SelectedIndex()), Qt::Key_Down);
    EXPECT_EQ(strip.SelectedIndex(), 6);
    // Reaching tile 6 by keys must scroll the bar to its end to bring that tile into view.
    EXPECT_EQ(bar->value(), bar->maximum());

    // Clear empties the strip, resets the caption to 0 and disables the bar at value 0.
    strip.Clear();
    EXPECT_EQ(strip.ImageCount(), 0);
    EXPECT_EQ(strip.lblCaption()->text(), QStringLiteral("Images (0)"));
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);
}

// A file-manager drop sends a uri-list. The strip reports Enter and Over through OLEDragOver and
// the drop through OLEDragDrop, and the host adds the files itself.
TEST_F(StoryImagesStrip, FilesDroppedFromAFileManagerReachTheHost)
{
    // One file sits in a sub-folder with a space and quotes in its name. The other has non-ASCII
    // letters and an apostrophe, so the URL conversion back to local paths is exercised.
    const QStringList files = {Picture(QString::fromUtf8("My Pictures/flood \"river\" 1.jpg")),
                               Picture(QString::fromUtf8("café über 東京's.png"))};
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    QMimeData data;
    data.setUrls(urls);
    ASSERT_TRUE(data.formats().contains(QStringLiteral("text/uri-list")));

    QStringList dropped;
    QList<int> states;
    // This handler records the state argument of every OLEDragOver, in order.
    QObject::connect(&strip, &uStoryImages::OLEDragOver, &strip,
                     [&](const QMimeData*, Qt::DropAction&, Qt::MouseButtons, Qt::KeyboardModifiers, qint32, qint32,
                         qint32 state) { states << state; });
    // The drop handler checks that the effect offered to the host is Copy and the position is not
    // negative. It then turns the MIME data into local paths and adds each one, as a host would.
    QObject::connect(
        &strip, &uStoryImages::OLEDragDrop, &strip,
        [&](const QMimeData* d, Qt::DropAction& effect, Qt::MouseButtons, Qt::KeyboardModifiers, qint32 x, qint32 y) {
            EXPECT_EQ(effect, Qt::CopyAction);
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            dropped = DroppedLocalFiles(d);
            for (const QString& f : dropped)
                strip.AddImage(f);
        });

    QWidget* target = strip.picImages();
    const QPointF at(30, 30);
    // Enter, Move and Drop are sent in the order the window system uses, all to picImages at the
    // same point.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(dropped, files);
    // Only Enter and Over are reported through OLEDragOver. The drop itself goes through
    // OLEDragDrop alone.
    EXPECT_EQ(states, QList<int>({uStoryImages::vbEnter, uStoryImages::vbOver}));
    ASSERT_EQ(strip.ImageCount(), 2);
    EXPECT_TRUE(strip.ctlImages(1)->HasPicture()) << strip.ctlImages(1)->LoadError();
    EXPECT_TRUE(strip.ctlImages(2)->HasPicture()) << strip.ctlImages(2)->LoadError();

    // A host refusing the drag: the drop is not accepted.
    QObject::connect(&strip, &uStoryImages::OLEDragOver, &strip,
                     [&](const QMimeData* d, Qt::DropAction& effect, Qt::MouseButtons, Qt::KeyboardModifiers, qint32,
                         qint32, qint32) {
                         if (d && !d->hasUrls())
                             effect = Qt::IgnoreAction;
                     });
    QMimeData text;
    // Plain text with no URLs, so the second handler refuses it.
    text.setText(QStringLiteral("!VXZezeItem type=41"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.picContainer(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    // A drag that comes in and goes away again.
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.picContainer(), &again);
    EXPECT_TRUE(again.isAccepted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(strip.picContainer(), &leave);
    // The first two states came from the earlier drop. After that, the refused Enter is still
    // reported, then the accepted Enter, then Leave.
    EXPECT_EQ(states.mid(2), QList<int>({uStoryImages::vbEnter, uStoryImages::vbEnter, uStoryImages::vbLeave}));
}

// With AutoRedraw off, AddImage still counts tiles and updates the caption, but leaves layout
// until Redraw is called.
TEST_F(StoryImagesStrip, AutoRedrawOffWaitsForRedraw)
{
    strip.setAutoRedraw(false);
    const QString pic = Picture(QStringLiteral("p.jpg"));
    strip.AddImage(pic);
    strip.AddImage(pic);
    EXPECT_EQ(strip.ImageCount(), 2);
    EXPECT_EQ(strip.lblCaption()->text(), QStringLiteral("Images (2)"));
    // Before Redraw, tile 2 still sits at the top, unplaced.
    EXPECT_EQ(strip.ctlImages(2)->geometry().top(), 0) << "not laid out yet";
    strip.Redraw();
    // Layout slots start at 0, so tile 2 goes in slot 1. TileRect(1, width) gives its place for
    // the container's current width.
    EXPECT_EQ(strip.ctlImages(2)->geometry(), StoryImagesLayout::TileRect(1, strip.picContainer()->width()));
    // Tiles take the strip's AutoRedraw setting when they are added.
    EXPECT_FALSE(strip.ctlImages(1)->AutoRedraw());
}

} // namespace
