#pragma once
// The image editor's arithmetic without a window: the output frame inside the
// working area, the zoom with its limits, the image offsets, fitting, cropping
// and the mapping between working-area points and image pixels. uImageEditor
// draws what this says; the tests check the rules here first.
//
//   ImageEditorGeometry g;
//   g.setImageSize(1600, 900);
//   g.setOutputSize(400, 300);
//   g.setPreviewSize(640, 480);    // CanvasPosition() is the frame there
//   g.FitToWidth();                // zoom 25, offsets 0
//   g.CentreImage();               // what Redraw(true) does: offsets 0, 37
//
// Offsets are the image's top-left corner relative to the frame's top-left
// corner, in working-area pixels (negative when scrolled left or up).
#include "core/Export.h"
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QtGlobal>

namespace zeze {

// A rectangle held as left, top, right, bottom; right and bottom are outside it.
struct ZEZE_EXPORT EditorRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
    qint32 Width() const { return right - left; }
    qint32 Height() const { return bottom - top; }
    bool operator==(const EditorRect&) const = default;
};

// Moves rect, keeping its size, to the middle of container.
ZEZE_EXPORT EditorRect CentreRect(const EditorRect& rect, const EditorRect& container);
// rect cut down to bounds; unchanged when the two do not overlap.
ZEZE_EXPORT EditorRect ClipRect(const EditorRect& rect, const EditorRect& bounds);

class ZEZE_EXPORT ImageEditorGeometry {
public:
    static constexpr double MinZoom = 1.0;
    static constexpr double MaxZoom = 5000.0;

    double Zoom() const { return m_zoom; }
    // Clamped to MinZoom ... MaxZoom; returns whether the stored zoom changed.
    bool setZoom(double zoom);
    // Sets the zoom keeping the point of the frame under the image's centre in place.
    void ZoomAroundImageCentre(double zoom);

    qint32 OffsetX() const { return m_offsetX; }
    qint32 OffsetY() const { return m_offsetY; }
    void setOffsets(qint32 x, qint32 y);
    void MoveBy(qint32 dx, qint32 dy) { setOffsets(m_offsetX + dx, m_offsetY + dy); }

    qint32 ImageWidth() const { return m_imageWidth; }
    qint32 ImageHeight() const { return m_imageHeight; }
    void setImageSize(qint32 width, qint32 height);
    qint32 OutputWidth() const { return m_outputWidth; }
    qint32 OutputHeight() const { return m_outputHeight; }
    void setOutputSize(qint32 width, qint32 height);
    void setPreviewSize(qint32 width, qint32 height);

    // Zoom to the whole percentage that makes the image's height (width) fill the
    // frame's, with both offsets 0. The caller centres afterwards.
    void FitToHeight();
    void FitToWidth();
    bool FitFlag() const { return m_fit; }
    void setFitFlag(bool fit) { m_fit = fit; }

    // The frame's rectangle inside the working area.
    EditorRect CanvasPosition() const;
    // The image's rectangle in working-area pixels at the zoom and offsets.
    QRectF ImageRect() const;
    // The image's rectangle in frame pixels (what Save draws).
    QRectF ImageRectInFrame() const;
    // Centres the image on the frame (CentreRect) and keeps the offsets that gives,
    // so that Save writes what the centred preview shows.
    void CentreImage();

    // Fits a rectangle given in image pixels to the frame's width, its top-left
    // corner at the frame's top-left corner (the end of a crop).
    void ZoomToFit(const EditorRect& imageRect);

    // The crop rectangle from the drag's start to the pointer, in working-area
    // pixels, with the frame's width-to-height proportion: the width follows the
    // pointer and the height is derived from it, on the side the pointer is.
    EditorRect CropRect(QPoint start, QPoint pointer) const;
    // A working-area rectangle in image pixels at the zoom and offsets.
    EditorRect ToImagePixels(const EditorRect& previewRect) const;

private:
    double m_zoom = 100.0;
    qint32 m_offsetX = 0;
    qint32 m_offsetY = 0;
    qint32 m_imageWidth = 0;
    qint32 m_imageHeight = 0;
    qint32 m_outputWidth = 0;
    qint32 m_outputHeight = 0;
    qint32 m_previewWidth = 0;
    qint32 m_previewHeight = 0;
    bool m_fit = false;
};

} // namespace zeze
