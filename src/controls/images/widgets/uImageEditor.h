#pragma once
// Frames a picture for a story: the user zooms, pans, fits and crops the image
// inside an output frame of fixed pixel size, picks the colour of the parts
// the image does not cover, and Save writes exactly OutputWidth x OutputHeight
// pixels to OutputFile. It raises no events.
//
//   uImageEditor editor;
//   editor.SetOutputSize(800, 600);               // the site's picture size
//   editor.setOutputFile(dir + "/picture.jpg");   // the extension names the format
//   editor.LoadImage(path);                       // .jpg .jpeg .bmp .gif .ico .cur
//   ... the user frames it ...
//   editor.Save();
//
// The arithmetic is ImageEditorGeometry's. Drawing works from a cached copy of
// the picture scaled to the zoom (and from halved copies for zooms below 50%),
// with a faded copy of it for outside the frame, so a pan step paints the
// working area straight from them and rescales or blends nothing.
#include "controls/images/ImageEditorGeometry.h"
#include "core/Export.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QColorDialog;

namespace zeze {

class ZEZE_EXPORT uImageEditor : public QWidget {
    Q_OBJECT
public:
    explicit uImageEditor(QWidget* parent = nullptr);
    ~uImageEditor() override;

    void FitToHeight();
    void FitToWidth();
    void SetOutputSize(qint16 WidthOut, qint16 HeightOut);
    // Leaves the picking and crop modes, reloads the image file and centres it.
    void Reset();
    void Redraw(bool AutoCentre = false);
    // False (and a report saying why) for a file that cannot be opened.
    bool LoadImage(const QString& sPath);
    // False (and a report saying why) when nothing could be written.
    bool Save();

    QColor CanvasBackColour() const { return m_backColour; }
    void setCanvasBackColour(const QColor& colour);
    qint16 OutputWidth() const { return static_cast<qint16>(m_geometry.OutputWidth()); }
    void setOutputWidth(qint16 value);
    qint16 OutputHeight() const { return static_cast<qint16>(m_geometry.OutputHeight()); }
    void setOutputHeight(qint16 value);
    QString ImageFile() const { return m_imageFile; }
    double Zoom() const { return m_geometry.Zoom(); }
    void setZoom(double value);
    void ZoomAroundImageCentre(double Zoom);
    QString OutputFile() const { return m_outputFile; }
    void setOutputFile(const QString& value) { m_outputFile = value; }
    bool FixedImageSize() const { return m_fixedImageSize; }
    void setFixedImageSize(bool value) { m_fixedImageSize = value; }

    void SetCropMode(bool flag);
    void SetColourPickingMode(bool flag);
    bool CropMode() const { return m_cropMode; }
    bool ColourPickingMode() const { return m_pickingMode; }
    bool Preview() const { return m_preview; }
    // The last failure's text (LoadImage, Save); empty after a success.
    QString LastError() const { return m_lastError; }

    // The arithmetic as it stands (offsets, canvas position, fit flag).
    const ImageEditorGeometry& Geometry() const { return m_geometry; }
    // The working area as it is drawn (without a crop rectangle being dragged).
    QImage RenderedArea() const;
    // The output picture as Save would write it.
    QImage RenderOutput() const;
    // The fading alpha read from the registry (0 ... 255).
    int FadeAlpha() const { return m_fadeAlpha; }

    QWidget* picPreview() const { return m_previewArea; }
    QSlider* sliderZoom() const { return m_slider; }
    QLabel* lblZoom() const { return m_zoomLabel; }
    QLabel* lblBackColour() const { return m_backLabel; }
    QPushButton* cmdFitHeight() const { return m_fitHeight; }
    QPushButton* cmdFitWidth() const { return m_fitWidth; }
    QPushButton* cmdCrop() const { return m_crop; }
    QPushButton* cmdPickColour() const { return m_pick; }
    QPushButton* cmdSelectColour() const { return m_selectColour; }
    QPushButton* cmdReset() const { return m_reset; }
    QCheckBox* chkPreview() const { return m_previewCheck; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Pan, Crop };

    void fail(const QString& what, const QString& why);
    void showZoom();
    void showBackColour();
    // The geometry for the working area's size, the image centred when asked.
    void placeImage(bool autoCentre);
    // The working area (all: its rectangle) as the user sees it.
    void paintArea(QPainter& painter, const QRect& all) const;
    // The scaled picture for the part of it in view, made ready; returns that
    // part in working-area pixels (empty when nothing of the picture shows).
    QRect preparePreview(const QRect& all) const;
    // The prepared picture, opaque: as inside the frame (over the background
    // colour) or as outside it (over white, faded); m_shownOrigin places it.
    const QImage& shownPicture(bool faded) const;
    // Draws the output picture (whole image at dest) clipped to clip, from the original.
    void drawOutput(QPainter& painter, const QRectF& dest, const QRect& clip) const;
    const QImage& level(int level) const;
    // The smallest halved copy still at least as detailed as the scale asks.
    static int levelFor(double scale);
    // Part of the picture scaled by scale (rect in scaled-picture pixels), from source.
    QImage scaledPart(const QImage& source, double scale, const QRect& rect) const;
    void paintPreview();
    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void selectColour();

    ImageEditorGeometry m_geometry;
    QImage m_original;
    // Halved copies of the original (index 1 = half size, ...), made when needed.
    mutable std::vector<QImage> m_levels;
    // The picture scaled to m_cacheZoom, when that is small enough to keep.
    mutable QImage m_cache;
    mutable double m_cacheZoom = 0;
    // Beyond that size: the part in view and half a view around it, scaled.
    mutable QImage m_region;
    mutable QRect m_regionRect; // where m_region lies in the scaled picture
    mutable double m_regionZoom = 0;
    // Which of the two the preview shows, where its top-left pixel lies in the
    // working area, and its opaque copies (empty until needed).
    mutable bool m_showsRegion = false;
    mutable QPoint m_shownOrigin;
    mutable QImage m_shownPlain;
    mutable QColor m_shownPlainBack;
    mutable QImage m_shownFaded;
    QColor m_backColour = Qt::white;
    QPen m_cropPen;
    QString m_imageFile;
    QString m_outputFile;
    QString m_lastError;
    bool m_fixedImageSize = false;
    bool m_cropMode = false;
    bool m_pickingMode = false;
    bool m_preview = false;
    int m_fadeAlpha = 75;
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragLast;
    EditorRect m_cropRect;

    QWidget* m_previewArea;
    QSlider* m_slider;
    QLabel* m_zoomLabel;
    QLabel* m_backLabel;
    QPushButton* m_fitHeight;
    QPushButton* m_fitWidth;
    QPushButton* m_crop;
    QPushButton* m_pick;
    QPushButton* m_selectColour;
    QPushButton* m_reset;
    QCheckBox* m_previewCheck;
    QColorDialog* m_colourDialog = nullptr;
};

} // namespace zeze
