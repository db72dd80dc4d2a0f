// A story's pictures in the images strip, and the image editor framing one of
// them to the site's picture size.
#include "Shot.h"

#include "controls/images/StoryImageList.h"
#include "controls/images/widgets/uImageEditor.h"
#include "controls/images/widgets/uStoryImage.h"
#include "controls/images/widgets/uStoryImages.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeStory.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace zeze;

namespace {

// A flooded high street: sky, terraced shops, brown water and a bus up to its wheels.
QImage FloodedStreet(int w, int h)
{
    // Draws a fixed test picture scaled to w×h. All positions are fractions of w and h, so any
    // size gives the same scene.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(96, 140, 190));
    sky.setColorAt(1, QColor(214, 224, 232));
    p.fillRect(image.rect(), sky);
    // A fixed seed gives the same buildings and ripples on every run, so the pictures do not
    // change between runs.
    QRandomGenerator rng(7);
    const QColor bricks[] = {QColor(150, 72, 58), QColor(182, 160, 120), QColor(120, 110, 104), QColor(196, 120, 80)};
    // The street line sits at 62% of the height; for h 2250 that is y 1395.
    const int street = int(h * 0.62);
    // x starts at -20 so the first building runs off the left edge. Buildings are laid side by
    // side until one starts at or past w, and their colours cycle through the four bricks by i.
    for (int x = -20, i = 0; x < w; ++i) {
        // Each building is 12% to 17.9% of w wide (480 to 716 px at w 4000) and 28% to 47.9% of h
        // tall.
        const int bw = int(w * (0.12 + rng.bounded(60) / 1000.0));
        const int bh = int(h * (0.28 + rng.bounded(200) / 1000.0));
        // The extra 10 px take the wall below the street line so no gap shows there. The next fill
        // adds a darker roof strip h/60 tall on top.
        p.fillRect(x, street - bh, bw, bh + 10, bricks[i % 4]);
        p.fillRect(x, street - bh - h / 60, bw, h / 60, bricks[i % 4].darker(130));
        // Window rows start h/30 below the roof and step h/9, stopping above street − h/8. Columns
        // step bw/4 while the window's right part stays inside the building.
        for (int wy = street - bh + h / 30; wy < street - h / 8; wy += h / 9)
            for (int wx = x + bw / 10; wx + bw / 6 < x + bw; wx += bw / 4)
                p.fillRect(wx, wy, bw / 7, h / 16, QColor(230, 236, 240));
        p.fillRect(x + bw / 8, street - h / 9, bw * 3 / 4, h / 14, QColor(40, 70, 60)); // shop front
        x += bw;
    }
    // The bus, then the water over its lower half.
    const QRectF bus(w * 0.52, street - h * 0.2, w * 0.3, h * 0.24);
    p.setBrush(QColor(200, 30, 36));
    p.setPen(Qt::NoPen);
    // The bus is painted before the water, so the water fill covers everything of it below street
    // − 0.05h.
    p.drawRoundedRect(bus, h * 0.02, h * 0.02);
    p.setBrush(QColor(40, 50, 60));
    for (int k = 0; k < 6; ++k)
        p.drawRect(QRectF(bus.left() + bus.width() * (0.04 + k * 0.16), bus.top() + bus.height() * 0.12,
                          bus.width() * 0.13, bus.height() * 0.3));
    // The water gradient runs from just above the street line to the bottom edge.
    QLinearGradient water(0, street - h * 0.05, 0, h);
    water.setColorAt(0, QColor(132, 108, 72));
    water.setColorAt(1, QColor(92, 74, 50));
    p.fillRect(QRectF(0, street - h * 0.05, w, h), water);
    p.setPen(QPen(QColor(170, 150, 112), h / 300.0 + 1));
    // Forty short ripple lines, each 5% of w long, land in the band from the street line down 36%
    // of h. The pen width h/300 + 1 is 8.5 px at h 2250.
    for (int k = 0; k < 40; ++k) {
        const double y = street + rng.bounded(int(h * 0.36));
        const double x = rng.bounded(w);
        p.drawLine(QPointF(x, y), QPointF(x + w * 0.05, y));
    }
    return image;
}

// A bar chart of the week's rainfall.
QImage RainfallChart(int w, int h)
{
    // Seven fixed values drawn as bars, with a title and day labels.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 246));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double mm[] = {4, 9, 22, 48, 61, 17, 6};
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QFont f = p.font();
    f.setPixelSize(h / 14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(0, h / 40, w, h / 10), Qt::AlignCenter, QStringLiteral("Rainfall this week (mm)"));
    f.setBold(false);
    f.setPixelSize(h / 20);
    p.setFont(f);
    // Bars stand on base (86% of h) and are scaled so 64 mm would reach top. At h 600 the span is
    // 408 px, so Friday's 61 mm is about 389 px tall.
    const double base = h * 0.86, top = h * 0.18, slot = w / 7.0;
    for (int i = 0; i < 7; ++i) {
        const double bh = (base - top) * mm[i] / 64.0;
        // Each bar covers the middle 64% of its slot (0.18 on each side). Values over 40 mm,
        // Thursday and Friday, get the darker blue.
        p.fillRect(QRectF(slot * i + slot * 0.18, base - bh, slot * 0.64, bh),
                   mm[i] > 40 ? QColor(30, 90, 170) : QColor(110, 160, 210));
        p.drawText(QRectF(slot * i, base + h * 0.01, slot, h * 0.1), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(days[i]));
    }
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawLine(QPointF(0, base), QPointF(w, base));
    return image;
}

// A head-and-shoulders portrait against a studio backdrop.
QImage Portrait(int w, int h)
{
    // Simple shapes only. They are drawn back to front: shoulders, neck, face, hair, collar.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient backdrop(w / 2.0, h / 3.0, w * 0.8);
    backdrop.setColorAt(0, QColor(120, 150, 160));
    backdrop.setColorAt(1, QColor(40, 60, 70));
    p.fillRect(image.rect(), backdrop);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 44, 70));
    // The ellipse reaches 1.32 h, below the image, so only its upper curve shows as shoulders.
    p.drawEllipse(QRectF(w * 0.12, h * 0.62, w * 0.76, h * 0.7)); // shoulders
    p.setBrush(QColor(224, 186, 160));
    p.drawRect(QRectF(w * 0.43, h * 0.52, w * 0.14, h * 0.14));  // neck
    p.drawEllipse(QRectF(w * 0.32, h * 0.2, w * 0.36, h * 0.4)); // face
    p.setBrush(QColor(70, 44, 30));
    QPainterPath hair;
    hair.moveTo(w * 0.3, h * 0.42);
    // The two cubics form a closed band over the top of the face: out around the crown, then back
    // along a lower curve.
    hair.cubicTo(w * 0.26, h * 0.08, w * 0.74, h * 0.08, w * 0.7, h * 0.42);
    hair.cubicTo(w * 0.68, h * 0.24, w * 0.36, h * 0.22, w * 0.3, h * 0.42);
    p.drawPath(hair);
    p.setBrush(QColor(250, 250, 250));
    QPainterPath collar;
    collar.moveTo(w * 0.42, h * 0.64);
    collar.lineTo(w * 0.5, h * 0.76);
    collar.lineTo(w * 0.58, h * 0.64);
    p.drawPath(collar);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        // The pictures live in a temporary folder that is removed with drop when the lambda
        // returns.
        QTemporaryDir drop;
        const QString street = QDir(drop.path()).filePath(QStringLiteral("Flooded high street.jpg"));
        const QString chart = QDir(drop.path()).filePath(QStringLiteral("Rainfall chart.bmp"));
        const QString mayor = QDir(drop.path()).filePath(QString::fromUtf8("Mayor Siân O'Neil.jpg"));
        // Three formats and sizes: a 4000×2250 JPEG, a 900×600 BMP and a 600×800 JPEG. If any
        // write fails, the program fails.
        if (!FloodedStreet(4000, 2250).save(street, "JPEG", 90) || !RainfallChart(900, 600).save(chart, "BMP") ||
            !Portrait(600, 800).save(mayor, "JPEG", 90))
            return false;
        // A damaged upload: the strip still shows a tile for it.
        const QString damaged = QDir(drop.path()).filePath(QStringLiteral("Upload from reporter.jpg"));
        {
            // The inner block closes both files when it ends, so the truncated copy is fully
            // written before the strip reads it.
            QFile in(mayor), out(damaged);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return false;
            // Only the first 9000 bytes of the portrait JPEG are kept, which leaves a cut-off
            // image file.
            out.write(in.readAll().left(9000));
        }

        // The pictures go into a demo story as a host does it.
        cZezeDB& db = s.Db();
        // The story is saved before StoryImageList is built over it and the files are added.
        auto story = db.GetNewStory();
        story->setTitle(QStringLiteral("Flood warning for the town centre"));
        story->setBody(QStringLiteral("The river is expected to peak tonight."));
        if (!db.SaveStory(story))
            return false;
        StoryImageList images(db, story);
        // Exactly three files must be accepted; any other count fails the program.
        if (images.AddFiles({street, chart, mayor}) != 3)
            return false;

        // The strip lists the files StoryImageList reports, then the damaged file, which is added
        // directly and never passes through AddFiles.
        uStoryImages strip;
        for (const QString& f : images.ImageFiles())
            strip.AddImage(f);
        strip.AddImage(damaged);
        strip.resize(300, 540);
        strip.show();
        // Settling after show lets the strip build its tiles before the tile at index 2 is
        // selected.
        zeze::shots::Shots::Settle(100);
        strip.ctlImages(2)->setSelected(true);
        if (!s.Save(strip, QStringLiteral("uStoryImages"), 300, 540))
            return false;

        uImageEditor editor;
        // The editor frames to the output size from the database settings, narrowed to qint16.
        const cZezeDBSettings* settings = db.Settings();
        editor.resize(1120, 860);
        editor.show();
        // Size and show come before the output size and image are set, so the editor lays out at
        // its final size first.
        editor.SetOutputSize(static_cast<qint16>(settings->ImageWidth()), static_cast<qint16>(settings->ImageHeight()));
        editor.setCanvasBackColour(QColor(24, 24, 24));
        editor.LoadImage(images.ImageFiles().first());
        editor.ZoomAroundImageCentre(32);
        editor.Redraw(true);
        return s.Save(editor, QStringLiteral("uImageEditor"), 1120, 860);
    });
}
