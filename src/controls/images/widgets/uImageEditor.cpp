/*
 * Implements the framing editor widget. The constructor builds the tool row, the zoom row and the
 * working area, and sends the working area's events through eventFilter to the paint, mouse, key
 * and wheel handlers. Each change of zoom, offsets or output size goes into m_geometry first;
 * showZoom then syncs the slider and label, and Redraw passes the area's size to the geometry and
 * asks for a repaint. Painting calls preparePreview for a scaled copy of the visible picture (a
 * whole cache or a region, built from halved levels) and shownPicture for its opaque plain or
 * faded form. Save renders from the original through drawOutput, so the output does not depend on
 * the preview caches.
 */
#include "controls/images/widgets/uImageEditor.h"

#include "controls/images/ImageFileRules.h"
#include "controls/images/widgets/ImageFileReader.h"
#include "core/Log.h"
#include "core/Registry.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace zeze {

namespace {

// Pictures scaled to the zoom are kept whole up to this many pixels; beyond it
// only the part in view is scaled on each redraw.
constexpr qint64 CachePixels = qint64(4096) * 1024;

// The colour picker's pointer: a pipette whose tip (bottom left) is the hot spot.
QCursor DropperCursor()
{
    // Drawn on a transparent 32x32 pixmap. The origin moves to (2,30) and the axes turn by -45
    // degrees, so the tube drawn along +x runs from the bottom left towards the top right.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(2, 30);
    p.rotate(-45);
    QPainterPath body;
    body.moveTo(0, 0);
    body.lineTo(6, -3);
    body.lineTo(24, -3);
    body.lineTo(24, 3);
    body.lineTo(6, 3);
    body.closeSubpath();
    // The body is stroked twice: first with a wide white pen, then with a thin black pen and a
    // grey fill. This keeps the outline visible over both dark and light pictures.
    p.setPen(QPen(Qt::white, 3));
    p.drawPath(body);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(200, 200, 200));
    p.drawPath(body);
    p.setBrush(Qt::black);
    // The rounded bulb at the far end of the tube.
    p.drawRoundedRect(QRectF(22, -5, 9, 10), 3, 3);
    p.end();
    // The hot spot (2,29) lies one pixel above the translated origin, at the pipette's tip.
    return QCursor(pixmap, 2, 29);
}

} // namespace

uImageEditor::uImageEditor(QWidget* parent) : QWidget(parent)
{
    LogTrace trace(QStringLiteral("uImageEditor.UserControl_Initialize"));
    m_cropPen = QPen(QColor(255, 0, 0), 1, Qt::DotLine);
    bool ok = false;
    // The fade alpha is read as text with "75" as the default. A non-number falls back to 75, and
    // a number is clamped to 0..255, so "300" gives 255 and "-4" gives 0.
    const int alpha =
        RegistryValue(QStringLiteral("SOFTWARE\\Tarvex\\EditorAlpha"), QStringLiteral("Alpha"), QStringLiteral("75"))
            .trimmed()
            .toInt(&ok);
    m_fadeAlpha = ok ? qBound(0, alpha, 255) : 75;

    // Makes one tool button parented to this widget. With TabFocus, a mouse click on a button does
    // not take focus from the working area, so the arrow keys keep panning.
    auto button = [this](const char* name, const QString& text, const QString& tip, bool checkable = false) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    m_fitHeight = button("cmdFitHeight", tr("Fit &Height"), tr("Zoom so that the picture's height fills the frame"));
    m_fitWidth = button("cmdFitWidth", tr("Fit &Width"), tr("Zoom so that the picture's width fills the frame"));
    // Crop and Pick Colour are checkable buttons. Their checked state follows m_cropMode and
    // m_pickingMode, which SetCropMode and SetColourPickingMode write back with setChecked.
    m_crop = button("cmdCrop", tr("&Crop"), tr("Drag a rectangle over the part of the picture to keep"), true);
    m_pick = button("cmdPickColour", tr("&Pick Colour"), tr("Click the picture to take the background colour from it"),
                    true);
    m_selectColour = button("cmdSelectColour", tr("Back&ground..."), tr("Choose the background colour"));
    m_reset = button("cmdReset", tr("&Reset"), tr("Start again with the picture as it was loaded"));
    m_backLabel = new QLabel(this);
    m_backLabel->setObjectName(QStringLiteral("lblBackColour"));
    m_backLabel->setFixedSize(28, 22);
    m_backLabel->setFrameShape(QFrame::Box);
    // autoFillBackground lets the palette Window colour set by showBackColour show as a colour
    // swatch.
    m_backLabel->setAutoFillBackground(true);
    m_previewCheck = new QCheckBox(tr("Pre&view"), this);
    m_previewCheck->setObjectName(QStringLiteral("chkPreview"));
    m_previewCheck->setToolTip(tr("Show only what will be saved"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("sliderZoom"));
    // The slider works in whole percents between the geometry's zoom limits; 100 means 100%.
    m_slider->setRange(int(ImageEditorGeometry::MinZoom), int(ImageEditorGeometry::MaxZoom));
    m_slider->setPageStep(10);
    m_slider->setValue(100);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("lblZoom"));
    // Sized for the text "5000%" plus 6 pixels, so the row does not shift as the number changes.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("5000%")) + 6);
    m_zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_previewArea = new QWidget(this);
    m_previewArea->setObjectName(QStringLiteral("picPreview"));
    // paintArea fills every pixel itself, so Qt need not clear the area before each paint.
    m_previewArea->setAttribute(Qt::WA_OpaquePaintEvent);
    m_previewArea->setFocusPolicy(Qt::StrongFocus);
    m_previewArea->setMinimumSize(160, 120);
    // From here on every event of the area passes through eventFilter, which paints the area and
    // handles its mouse, key and wheel events.
    m_previewArea->installEventFilter(this);

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_fitHeight);
    tools->addWidget(m_fitWidth);
    tools->addWidget(m_crop);
    tools->addSpacing(8);
    tools->addWidget(m_pick);
    tools->addWidget(m_selectColour);
    tools->addWidget(m_backLabel);
    tools->addSpacing(8);
    tools->addWidget(m_reset);
    tools->addStretch(1);
    tools->addWidget(m_previewCheck);
    auto* zoom = new QHBoxLayout;
    auto* zoomCaption = new QLabel(tr("Zoom"), this);
    zoom->addWidget(zoomCaption);
    zoom->addWidget(m_slider, 1);
    zoom->addWidget(m_zoomLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tools);
    layout->addLayout(zoom);
    layout->addWidget(m_previewArea, 1);

    connect(m_fitHeight, &QPushButton::clicked, this, &uImageEditor::FitToHeight);
    connect(m_fitWidth, &QPushButton::clicked, this, &uImageEditor::FitToWidth);
    // The clicked signal carries the new checked state, which becomes the requested mode; the
    // setter may still refuse it.
    connect(m_crop, &QPushButton::clicked, this, [this](bool on) { SetCropMode(on); });
    connect(m_pick, &QPushButton::clicked, this, [this](bool on) { SetColourPickingMode(on); });
    connect(m_selectColour, &QPushButton::clicked, this, &uImageEditor::selectColour);
    connect(m_reset, &QPushButton::clicked, this, &uImageEditor::Reset);
    // Preview only changes what is drawn outside the frame, so a redraw without centring is
    // enough.
    connect(m_previewCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_preview = on;
        Redraw(false);
    });
    // Programmatic changes block the slider's signals, so this is the user.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { ZoomAroundImageCentre(value); });

    // Crop stays disabled until LoadImage has a picture.
    m_crop->setEnabled(false);
    showZoom();
    showBackColour();
}

uImageEditor::~uImageEditor()
{
    WriteDebugLog(QStringLiteral("Start uImageEditor.UserControl_Terminate"), 5, liStart);
    WriteDebugLog(QStringLiteral("Finish uImageEditor.UserControl_Terminate"), 5, liEnd);
}

void uImageEditor::fail(const QString& what, const QString& why)
{
    // Stores the reason for LastError before reporting it.
    m_lastError = why;
    ReportProblem(what, why, false);
}

void uImageEditor::showZoom()
{
    // The label and slider show whole percents, so 123.6% shows as 124.
    const int whole = qRound(m_geometry.Zoom());
    m_zoomLabel->setText(QString::number(whole) + QLatin1Char('%'));
    // The blocker stops valueChanged from calling ZoomAroundImageCentre again and moving the
    // geometry a second time.
    if (m_slider->value() != whole) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(whole);
    }
}

void uImageEditor::showBackColour()
{
    QPalette pal = m_backLabel->palette();
    pal.setColor(QPalette::Window, m_backColour);
    m_backLabel->setPalette(pal);
    // The tooltip shows the colour's hex name in upper case, for example #FF8000.
    m_backLabel->setToolTip(tr("Background colour %1").arg(m_backColour.name().toUpper()));
}

void uImageEditor::FitToHeight()
{
    LogTrace trace(QStringLiteral("uImageEditor.FitToHeight"));
    m_geometry.FitToHeight();
    showZoom();
    // Redraw(true) centres the picture after the new zoom.
    Redraw(true);
}

void uImageEditor::FitToWidth()
{
    LogTrace trace(QStringLiteral("uImageEditor.FitToWidth"));
    m_geometry.FitToWidth();
    showZoom();
    Redraw(true);
}

void uImageEditor::SetOutputSize(qint16 WidthOut, qint16 HeightOut)
{
    LogTrace trace(QStringLiteral("uImageEditor.SetOutputSize"));
    // Two separate steps, each with its own redraw. The first step sends the new width together
    // with the old height.
    setOutputWidth(WidthOut);
    setOutputHeight(HeightOut);
}

void uImageEditor::setOutputWidth(qint16 value)
{
    // Keeps the other dimension as the geometry has it.
    m_geometry.setOutputSize(value, m_geometry.OutputHeight());
    Redraw(false);
}

void uImageEditor::setOutputHeight(qint16 value)
{
    m_geometry.setOutputSize(m_geometry.OutputWidth(), value);
    Redraw(false);
}

void uImageEditor::setCanvasBackColour(const QColor& colour)
{
    // An invalid colour becomes white, and alpha is forced to 255, so the background is always
    // opaque.
    m_backColour = colour.isValid() ? colour.toRgb() : QColor(Qt::white);
    m_backColour.setAlpha(255);
    showBackColour();
    Redraw(false);
}

void uImageEditor::setZoom(double value)
{
    // The label and view change only when the geometry's setZoom returns true.
    if (m_geometry.setZoom(value)) {
        showZoom();
        Redraw(false);
    }
}

void uImageEditor::ZoomAroundImageCentre(double Zoom)
{
    LogTrace trace(QStringLiteral("uImageEditor.ZoomAroundImageCentre"));
    m_geometry.ZoomAroundImageCentre(Zoom);
    showZoom();
    Redraw(false);
}

void uImageEditor::Reset()
{
    LogTrace trace(QStringLiteral("uImageEditor.Reset"));
    // Picking is left first, because SetColourPickingMode(false) calls SetCropMode itself.
    // SetCropMode(false) then sets the final cursor and its cursorName.
    SetColourPickingMode(false);
    SetCropMode(false);
    // Reloading resets the zoom, the offsets and the fit flag. With no file loaded there is
    // nothing to reload, so the view is only redrawn and centred.
    if (!m_imageFile.isEmpty())
        LoadImage(m_imageFile);
    else
        Redraw(true);
}

bool uImageEditor::LoadImage(const QString& sPath)
{
    LogTrace trace(QStringLiteral("uImageEditor.LoadImage"));
    m_lastError.clear();
    // The format names of the installed Qt image plugins, lower-cased, become the list of readable
    // types for CheckEditorImageFile.
    QList<QByteArray> readable;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        readable << f.toLower();
    QString why;
    // The file rules are checked before anything is read. Any verdict other than Accepted stops
    // the load and leaves the current picture in place.
    if (CheckEditorImageFile(sPath, readable, &why) != EditorFileVerdict::Accepted) {
        trace.Exit(why);
        fail(QStringLiteral("loading the image"), why);
        return false;
    }
    // No bound is given, so the picture is decoded at full size.
    const QImage image = ReadImageFile(sPath, &why);
    if (image.isNull()) {
        trace.Exit(why);
        // The reader's reason is prefixed with the file name.
        fail(QStringLiteral("loading the image"), QFileInfo(sPath).fileName() + QStringLiteral(": ") + why);
        return false;
    }
    // The load has succeeded from this point. Every scaled copy belongs to the old picture and is
    // dropped, so the next paint rebuilds the cache or region from level 0.
    m_original = image;
    m_levels.clear();
    m_cache = QImage();
    m_cacheZoom = 0;
    m_region = QImage();
    m_regionZoom = 0;
    m_shownPlain = QImage();
    m_shownFaded = QImage();
    m_imageFile = sPath;
    m_geometry.setImageSize(image.width(), image.height());
    m_geometry.setFitFlag(false);
    m_geometry.setOffsets(0, 0);
    // Shown whole: at its own size, or smaller when it is bigger than the frame.
    double zoom = 100;
    // Fits the picture in the frame without enlarging it. With an 800x600 frame and a 4000x2000
    // picture, the ratios are 0.2 and 0.3, giving a zoom of 20%. A 400x300 picture gives 200%,
    // which is capped at 100%. Rounding down keeps the picture inside the frame: 25.67 becomes 25.
    if (m_geometry.OutputWidth() > 0 && m_geometry.OutputHeight() > 0)
        zoom = qMin(zoom, std::floor(qMin(double(m_geometry.OutputWidth()) / image.width(),
                                          double(m_geometry.OutputHeight()) / image.height()) *
                                     100.0));
    m_geometry.setZoom(zoom);
    // Crop becomes available now that a picture exists, unless picking is still on.
    m_crop->setEnabled(!m_pickingMode);
    showZoom();
    Redraw(true);
    return true;
}

QImage uImageEditor::RenderOutput() const
{
    const int width = m_geometry.OutputWidth();
    const int height = m_geometry.OutputHeight();
    // When ImageSizeAcceptable refuses the output size, the result is a null image.
    if (!ImageSizeAcceptable(width, height))
        return QImage();
    // An opaque image filled with the background, so the parts the picture does not cover show
    // that colour. ImageRectInFrame places the picture in output pixels.
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(m_backColour);
    QPainter p(&out);
    drawOutput(p, m_geometry.ImageRectInFrame(), out.rect());
    return out;
}

QImage uImageEditor::RenderedArea() const
{
    const QSize size = m_previewArea->size();
    // An empty area gives a null image. Otherwise paintArea fills every pixel, so the image needs
    // no fill first.
    if (size.isEmpty())
        return QImage();
    QImage area(size, QImage::Format_RGB32);
    QPainter p(&area);
    paintArea(p, area.rect());
    return area;
}

bool uImageEditor::Save()
{
    LogTrace trace(QStringLiteral("uImageEditor.Save"));
    m_lastError.clear();
    const QString what = QStringLiteral("saving the image");
    QString why;
    // The checks run from cheapest to dearest, and rendering starts only when all of them have
    // passed.
    if (m_original.isNull()) {
        fail(what, QStringLiteral("No picture has been loaded."));
        return false;
    }
    if (m_outputFile.isEmpty()) {
        fail(what, QStringLiteral("No output file has been given."));
        return false;
    }
    // The writer format is chosen from the output file name. An empty result means the name was
    // refused, with the reason in why.
    const QByteArray format = SaveFormatForFile(m_outputFile, &why);
    if (format.isEmpty()) {
        fail(what, why);
        return false;
    }
    if (!ImageSizeAcceptable(m_geometry.OutputWidth(), m_geometry.OutputHeight(), &why)) {
        fail(what, QStringLiteral("The output size is not usable: ") + why);
        return false;
    }
    const QImage out = RenderOutput();
    // Written beside the target and renamed over it: a failed save keeps the old picture.
    QSaveFile file(m_outputFile);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(what, QStringLiteral("'%1' could not be written: %2").arg(m_outputFile, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, format);
    // Only JPEG gets an explicit quality setting.
    if (format == "JPEG")
        writer.setQuality(JpegSaveQuality);
    // The error text comes from the writer if it has one, otherwise from the file. cancelWriting
    // then discards the temporary file.
    if (!writer.write(out) || !file.commit()) {
        const QString error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
        file.cancelWriting();
        fail(what, QStringLiteral("'%1' could not be written: %2").arg(m_outputFile, error));
        return false;
    }
    Redraw(false);
    return true;
}

void uImageEditor::SetCropMode(bool flag)
{
    // Crop mode needs a picture. SetCropMode(true) with no picture leaves the mode off and
    // unchecks the button.
    m_cropMode = flag && !m_original.isNull();
    m_crop->setChecked(m_cropMode);
    // Leaving crop mode during a drag discards the dragged rectangle and repaints without it.
    if (!m_cropMode && m_drag == Drag::Crop) {
        m_drag = Drag::None;
        m_previewArea->update();
    }
    // While picking, the dropper cursor takes priority. SetColourPickingMode(false) calls back
    // here to set the cross cursor again or clear it. The cursorName property follows the cursor
    // as text.
    if (!m_pickingMode) {
        if (m_cropMode)
            m_previewArea->setCursor(Qt::CrossCursor);
        else
            m_previewArea->unsetCursor();
        m_previewArea->setProperty("cursorName", m_cropMode ? QStringLiteral("CROSS") : QString());
    }
}

void uImageEditor::SetColourPickingMode(bool flag)
{
    m_pickingMode = flag;
    m_pick->setChecked(flag);
    if (flag) {
        m_previewArea->setCursor(DropperCursor());
        m_previewArea->setProperty("cursorName", QStringLiteral("DROPPER"));
    } else {
        m_previewArea->unsetCursor();
        m_previewArea->setProperty("cursorName", QString());
        // Restores the crop cursor if crop mode was still on under picking.
        SetCropMode(m_cropMode);
    }
    // While picking, Crop, the fit buttons, Reset, Background and Preview are disabled. The Pick
    // button and the slider stay enabled, and the wheel is ignored in eventFilter.
    m_crop->setEnabled(!flag && !m_original.isNull());
    for (QWidget* w :
         {static_cast<QWidget*>(m_fitWidth), static_cast<QWidget*>(m_fitHeight), static_cast<QWidget*>(m_reset),
          static_cast<QWidget*>(m_selectColour), static_cast<QWidget*>(m_previewCheck)})
        w->setEnabled(!flag);
}

void uImageEditor::selectColour()
{
    // The dialog is made once and kept. open() returns at once, and colorSelected applies a colour
    // only when the user accepts the dialog.
    if (!m_colourDialog) {
        m_colourDialog = new QColorDialog(this);
        m_colourDialog->setObjectName(QStringLiteral("dlgColour"));
        m_colourDialog->setWindowTitle(tr("Background Colour"));
        connect(m_colourDialog, &QColorDialog::colorSelected, this,
                [this](const QColor& colour) { setCanvasBackColour(colour); });
    }
    m_colourDialog->setCurrentColor(m_backColour);
    m_colourDialog->open();
}

// Nothing is painted here. The geometry gets the area's size, the picture is centred when asked,
// and update schedules paintPreview.
void uImageEditor::Redraw(bool AutoCentre)
{
    LogTrace trace(QStringLiteral("uImageEditor.Redraw"));
    {
        LogTrace canvas(QStringLiteral("uImageEditor.CalculateCanvasPosition"));
        m_geometry.setPreviewSize(m_previewArea->width(), m_previewArea->height());
    }
    placeImage(AutoCentre);
    m_previewArea->update();
}

const QImage& uImageEditor::level(int level) const
{
    // Level 0 is the original. Each further level halves the one before with smooth scaling, never
    // below 1x1, so 3000x2000 gives 1500x1000 and then 750x500. Levels are built on demand and
    // kept until LoadImage clears them.
    if (m_levels.empty())
        m_levels.push_back(m_original);
    while (int(m_levels.size()) <= level) {
        const QImage& previous = m_levels.back();
        m_levels.push_back(previous.scaled(qMax(1, previous.width() / 2), qMax(1, previous.height() / 2),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return m_levels[level];
}

int uImageEditor::levelFor(double scale)
{
    int level = 0;
    // Goes to the next level while twice the current detail would still be at least enough. At
    // scale 0.3, 0.6 <= 1 gives level 1, then 1.2 > 1 stops, so half size is used for 30%. At
    // scale 0.25, the count reaches level 2, exactly quarter size. Twelve is the most.
    while (level < 12 && scale * double(qint64(1) << (level + 1)) <= 1.0)
        ++level;
    return level;
}

QImage uImageEditor::scaledPart(const QImage& source, double scale, const QRect& rect) const
{
    // Source pixels per scaled pixel.
    const double perDest = (double(source.width()) / m_original.width()) / scale;
    // The wanted rectangle is mapped into source pixels, widened to whole pixels and clipped to
    // the source.
    const QRect src =
        QRectF(rect.left() * perDest, rect.top() * perDest, rect.width() * perDest, rect.height() * perDest)
            .toAlignedRect() &
        source.rect();
    // Transparent where the source does not reach, so whatever the caller paints underneath shows
    // through.
    QImage part(rect.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    if (src.isEmpty())
        return part;
    // The whole source pixels are scaled to the size and place they cover in the result, so parts
    // scaled separately still line up.
    const QRectF exact(src.left() / perDest, src.top() / perDest, src.width() / perDest, src.height() / perDest);
    const QSize size(qMax(1, qRound(exact.width())), qMax(1, qRound(exact.height())));
    QPainter p(&part);
    p.drawImage(QPoint(qRound(exact.left()) - rect.left(), qRound(exact.top()) - rect.top()),
                source.copy(src).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return part;
}

void uImageEditor::drawOutput(QPainter& painter, const QRectF& dest, const QRect& clip) const
{
    if (m_original.isNull() || dest.isEmpty())
        return;
    const QRectF visible = dest & QRectF(clip);
    if (visible.isEmpty())
        return;
    // One scale for both axes, taken from the width.
    const double scale = dest.width() / m_original.width();
    const QPoint origin = dest.topLeft().toPoint();
    // The scaled picture's own rectangle, with each side capped at INT_MAX/2 so the int rectangle
    // cannot overflow at huge zooms.
    const QRect whole(0, 0, int(qMin<qint64>(qRound64(dest.width()), INT_MAX / 2)),
                      int(qMin<qint64>(qRound64(dest.height()), INT_MAX / 2)));
    // From the original, only the part inside the frame.
    const QRect view = (visible.toAlignedRect() & clip).translated(-origin) & whole;
    if (!view.isEmpty())
        painter.drawImage(view.topLeft() + origin, scaledPart(m_original, scale, view));
}

QRect uImageEditor::preparePreview(const QRect& all) const
{
    const QRectF dest = m_geometry.ImageRect();
    if (m_original.isNull() || dest.isEmpty())
        return QRect();
    const QRectF visible = dest & QRectF(all);
    if (visible.isEmpty())
        return QRect();
    const double scale = dest.width() / m_original.width();
    const QPoint origin = dest.topLeft().toPoint();
    // Kept in qint64 because width times height at high zoom can exceed the int range:
    // 100000x75000 is 7.5 billion.
    const qint64 width = qRound64(dest.width());
    const qint64 height = qRound64(dest.height());
    const QRect whole(0, 0, int(qMin<qint64>(width, INT_MAX / 2)), int(qMin<qint64>(height, INT_MAX / 2)));
    // The part in view, in scaled-picture pixels.
    const QRect view = (visible.toAlignedRect() & all).translated(-origin) & whole;
    if (view.isEmpty())
        return QRect();
    const double zoom = m_geometry.Zoom();
    // CachePixels is 4096x1024, about 4.2 million pixels. A picture scaled to 2048x2048 fits and
    // is kept whole; a larger one goes through the region path below.
    if (width * height <= CachePixels) {
        // A pan at the same zoom reuses the cache. Coming back from the region path keeps the
        // cache but drops the opaque copies made from the region.
        if (m_cacheZoom != zoom || m_cache.isNull() || m_showsRegion) {
            if (m_cacheZoom != zoom || m_cache.isNull())
                m_cache = level(levelFor(scale)).scaled(whole.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_cacheZoom = zoom;
            m_showsRegion = false;
            m_shownPlain = QImage();
            m_shownFaded = QImage();
        }
        // The cache starts at the picture's top-left corner, so its origin is the picture's
        // origin.
        m_shownOrigin = origin;
        return view.translated(origin);
    }
    // Too big to keep whole: a new zoom scales the view only (the slider stays quick);
    // a pan beyond it scales half a view around it, so further panning only copies.
    if (m_regionZoom != zoom || !m_regionRect.contains(view) || !m_showsRegion) {
        // With an 800x600 area, a pan grows the view by 400 pixels on each side and 300 above and
        // below, clipped to the picture.
        const QRect wanted =
            m_regionZoom != zoom
                ? view
                : view.adjusted(-all.width() / 2, -all.height() / 2, all.width() / 2, all.height() / 2) & whole;
        m_region = scaledPart(level(levelFor(scale)), scale, wanted);
        m_regionRect = wanted;
        m_regionZoom = zoom;
        m_showsRegion = true;
        m_shownPlain = QImage();
        m_shownFaded = QImage();
    }
    // The region's top-left corner, in working-area pixels.
    m_shownOrigin = origin + m_regionRect.topLeft();
    return view.translated(origin);
}

const QImage& uImageEditor::shownPicture(bool faded) const
{
    const QImage& source = m_showsRegion ? m_region : m_cache;
    // Composed once per scaled copy, in the order the area is painted, so a pan
    // step only copies pixels.
    auto compose = [&](const QColor& under, int fade) {
        // Opaque RGB32 image: the colour first, then the scaled picture, then the optional white
        // veil.
        QImage image(source.size(), QImage::Format_RGB32);
        image.fill(under);
        QPainter p(&image);
        p.drawImage(0, 0, source);
        // At the default alpha of 75 out of 255, the veil is about 29% white.
        if (fade > 0)
            p.fillRect(image.rect(), QColor(255, 255, 255, fade));
        return image;
    };
    if (faded) {
        // The faded copy depends only on the source and the fade alpha. It stays until
        // preparePreview replaces the source.
        if (m_shownFaded.isNull())
            m_shownFaded = compose(Qt::white, m_fadeAlpha);
        return m_shownFaded;
    }
    // An opaque source is shown as it is. Only a picture with alpha needs the background under it,
    // and that copy is remade when the colour changes.
    if (!source.hasAlphaChannel())
        return source;
    if (m_shownPlain.isNull() || m_shownPlainBack != m_backColour) {
        m_shownPlain = compose(m_backColour, 0);
        m_shownPlainBack = m_backColour;
    }
    return m_shownPlain;
}

void uImageEditor::placeImage(bool autoCentre)
{
    m_geometry.setPreviewSize(m_previewArea->width(), m_previewArea->height());
    // Centring is skipped when no picture is loaded.
    if (autoCentre && !m_original.isNull())
        m_geometry.CentreImage();
}

void uImageEditor::paintArea(QPainter& p, const QRect& all) const
{
    const EditorRect canvas = m_geometry.CanvasPosition();
    const QRect frame(canvas.left, canvas.top, canvas.Width(), canvas.Height());
    const QRect picture = preparePreview(all);
    // Each pixel once: the frame shows the picture over the background colour;
    // outside it the picture shows faded over white (in preview: not at all).
    auto paintPart = [&](const QRect& part, bool inFrame) {
        const QRect r = part & all;
        if (r.isEmpty())
            return;
        const QColor under = inFrame ? m_backColour : QColor(Qt::white);
        // In preview mode the picture is not drawn outside the frame, so those parts show plain
        // white.
        const QRect shown = inFrame || !m_preview ? r & picture : QRect();
        if (shown.isEmpty()) {
            p.fillRect(r, under);
            return;
        }
        // The four bands of r around the shown picture: above, below, left and right. A band with
        // zero height or width draws nothing. With r spanning 0..99 and shown spanning 20..79, the
        // left and right bands are each 20 pixels wide.
        p.fillRect(QRect(r.left(), r.top(), r.width(), shown.top() - r.top()), under);
        p.fillRect(QRect(r.left(), shown.bottom() + 1, r.width(), r.bottom() - shown.bottom()), under);
        p.fillRect(QRect(r.left(), shown.top(), shown.left() - r.left(), shown.height()), under);
        p.fillRect(QRect(shown.right() + 1, shown.top(), r.right() - shown.right(), shown.height()), under);
        // The source rectangle is shown moved into the prepared image's own pixels, because that
        // image's top-left sits at m_shownOrigin.
        p.drawImage(shown.topLeft(), shownPicture(!inFrame), shown.translated(-m_shownOrigin));
    };
    paintPart(frame, true);
    // Four strips around the frame: above it, below it, and to its left and right across the
    // frame's rows. qMax keeps a size at zero when the frame reaches past the area's edge.
    paintPart(QRect(all.left(), all.top(), all.width(), qMax(0, frame.top() - all.top())), false);
    paintPart(QRect(all.left(), frame.bottom() + 1, all.width(), qMax(0, all.bottom() - frame.bottom())), false);
    paintPart(QRect(all.left(), frame.top(), qMax(0, frame.left() - all.left()), frame.height()), false);
    paintPart(QRect(frame.right() + 1, frame.top(), qMax(0, all.right() - frame.right()), frame.height()), false);
    // The frame's edges as lines across the working area, just outside the frame.
    p.setPen(m_cropPen);
    p.drawLine(all.left(), frame.top() - 1, all.right(), frame.top() - 1);
    p.drawLine(all.left(), frame.bottom() + 1, all.right(), frame.bottom() + 1);
    p.drawLine(frame.left() - 1, all.top(), frame.left() - 1, all.bottom());
    p.drawLine(frame.right() + 1, all.top(), frame.right() + 1, all.bottom());
}

void uImageEditor::paintPreview()
{
    // Picks up any size change before painting. The crop rectangle is drawn last, on top of
    // everything else.
    placeImage(false);
    QPainter p(m_previewArea);
    paintArea(p, m_previewArea->rect());
    if (m_drag == Drag::Crop) {
        p.setPen(m_cropPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(m_cropRect.left, m_cropRect.top, m_cropRect.Width(), m_cropRect.Height()));
    }
}

void uImageEditor::mousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_pickingMode) {
        // The colour is taken from the area as drawn. A click outside the frame therefore takes
        // the faded colour over white, not the picture's own colour.
        const QImage shown = RenderedArea();
        if (shown.rect().contains(pos))
            setCanvasBackColour(shown.pixelColor(pos));
    } else if (m_cropMode) {
        m_drag = Drag::Crop;
        m_dragStart = pos;
        // Starts from a zero-size rectangle at the press point.
        m_cropRect = m_geometry.CropRect(pos, pos);
        m_previewArea->update();
    } else if (!m_original.isNull()) {
        // Panning needs a picture; the closed hand cursor shows while it lasts.
        m_drag = Drag::Pan;
        m_dragLast = pos;
        m_previewArea->setCursor(Qt::ClosedHandCursor);
    }
}

void uImageEditor::mouseMove(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Moves change nothing unless a drag started with a left press.
    if (m_drag == Drag::Pan) {
        const QPoint delta = pos - m_dragLast;
        m_dragLast = pos;
        if (!delta.isNull()) {
            // Dragging turns the fit flag off. A repaint is enough, because paintPreview reads the
            // new offsets from the geometry.
            m_geometry.MoveBy(delta.x(), delta.y());
            m_geometry.setFitFlag(false);
            m_previewArea->update();
        }
    } else if (m_drag == Drag::Crop) {
        m_cropRect = m_geometry.CropRect(m_dragStart, pos);
        m_previewArea->update();
    }
}

void uImageEditor::mouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_drag == Drag::Pan) {
        m_drag = Drag::None;
        m_previewArea->unsetCursor();
    } else if (m_drag == Drag::Crop) {
        // The final rectangle, in working-area pixels, is converted to picture pixels and passed
        // to ZoomToFit. Crop mode then ends, so each rectangle needs a new press of Crop.
        m_cropRect = m_geometry.CropRect(m_dragStart, event->position().toPoint());
        m_drag = Drag::None;
        LogTrace trace(QStringLiteral("uImageEditor.ZoomToFit"));
        m_geometry.ZoomToFit(m_geometry.ToImagePixels(m_cropRect));
        m_geometry.setFitFlag(false);
        SetCropMode(false);
        showZoom();
        Redraw(false);
    }
}

void uImageEditor::keyPressEvent(QKeyEvent* event)
{
    // Shift makes each arrow step 10 pixels instead of 1.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape leaves both modes. Outside them, it goes to QWidget like any other unhandled key.
        if (m_cropMode || m_pickingMode) {
            SetColourPickingMode(false);
            SetCropMode(false);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrows pan only with a picture loaded and no mouse drag in progress.
        if (!m_original.isNull() && m_drag == Drag::None) {
            const int dx = event->key() == Qt::Key_Left ? -step : event->key() == Qt::Key_Right ? step : 0;
            const int dy = event->key() == Qt::Key_Up ? -step : event->key() == Qt::Key_Down ? step : 0;
            m_geometry.MoveBy(dx, dy);
            Redraw(false);
            return;
        }
        break;
    default:
        break;
    }
    // QWidget ignores the key, and eventFilter then returns false, so the preview area gets normal
    // delivery.
    QWidget::keyPressEvent(event);
}

bool uImageEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Events of other objects are not touched.
    if (watched != m_previewArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // Consumed, so the area's own paint handler never runs over this drawing.
        paintPreview();
        return true;
    case QEvent::Resize:
        // Not consumed, so the area still handles its own resize.
        placeImage(false);
        break;
    case QEvent::MouseButtonPress:
        mousePress(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        keyPressEvent(key);
        // The key is consumed only when a handler above accepted it.
        return key->isAccepted();
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!m_original.isNull() && !m_pickingMode && wheel->angleDelta().y() != 0)
            ZoomAroundImageCentre(m_geometry.Zoom() * std::pow(1.1, wheel->angleDelta().y() / 120.0));
        // The wheel is always consumed, so it never scrolls a parent.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zeze
