/*
 * Provides free functions that centre and clip integer rectangles, and the editor state: the zoom
 * in percent, the image's offsets in the frame, and the image, output frame and working-area
 * sizes. Sizes are set first; FitToWidth or FitToHeight then picks a zoom, and CentreImage sets
 * the offsets. ImageRect, CropRect and ToImagePixels then map between working-area points and
 * image pixels from that state. m_zoom is only stored through setZoom, so every division by it
 * sees at least MinZoom.
 */
#include "controls/images/ImageEditorGeometry.h"

#include <QtMath>

#include <cmath>

namespace zeze {

EditorRect CentreRect(const EditorRect& rect, const EditorRect& container)
{
    const qint32 width = rect.Width();
    const qint32 height = rect.Height();
    EditorRect out;
    // Integer division truncates toward zero, so an odd leftover puts the extra pixel after the
    // rect, and a rect larger than the container gets a start before the container's.
    out.left = container.left + (container.Width() - width) / 2;
    out.top = container.top + (container.Height() - height) / 2;
    out.right = out.left + width;
    out.bottom = out.top + height;
    return out;
}

EditorRect ClipRect(const EditorRect& rect, const EditorRect& bounds)
{
    const bool overlap =
        rect.left < bounds.right && bounds.left < rect.right && rect.top < bounds.bottom && bounds.top < rect.bottom;
    if (!overlap)
        return rect;
    return {qMax(rect.left, bounds.left), qMax(rect.top, bounds.top), qMin(rect.right, bounds.right),
            qMin(rect.bottom, bounds.bottom)};
}

bool ImageEditorGeometry::setZoom(double zoom)
{
    // NaN would pass both comparisons below.
    if (std::isnan(zoom))
        zoom = MinZoom;
    zoom = qBound(MinZoom, zoom, MaxZoom);
    if (zoom == m_zoom)
        return false;
    m_zoom = zoom;
    return true;
}

void ImageEditorGeometry::ZoomAroundImageCentre(double zoom)
{
    // The frame point under the image's centre is taken at the old zoom, then the offsets are
    // solved so that point stays put at the zoom setZoom actually stored; e.g. a 200 x 100 image
    // at 100 % with offsets 0, zoomed to 200 %, gets offsets -100, -50.
    const double centreX = m_offsetX + m_imageWidth * m_zoom / 100.0 / 2.0;
    const double centreY = m_offsetY + m_imageHeight * m_zoom / 100.0 / 2.0;
    setZoom(zoom);
    m_offsetX = qRound(centreX - m_imageWidth * m_zoom / 100.0 / 2.0);
    m_offsetY = qRound(centreY - m_imageHeight * m_zoom / 100.0 / 2.0);
}

void ImageEditorGeometry::setOffsets(qint32 x, qint32 y)
{
    m_offsetX = x;
    m_offsetY = y;
}

void ImageEditorGeometry::setImageSize(qint32 width, qint32 height)
{
    m_imageWidth = qMax(0, width);
    m_imageHeight = qMax(0, height);
}

void ImageEditorGeometry::setOutputSize(qint32 width, qint32 height)
{
    m_outputWidth = qMax(0, width);
    m_outputHeight = qMax(0, height);
}

void ImageEditorGeometry::setPreviewSize(qint32 width, qint32 height)
{
    m_previewWidth = qMax(0, width);
    m_previewHeight = qMax(0, height);
}

void ImageEditorGeometry::FitToHeight()
{
    m_fit = true;
    m_offsetX = 0;
    m_offsetY = 0;
    // With no image height the zoom stays as it was, though the offsets and fit flag are still
    // reset; e.g. a frame 300 high on a 900-high image gives 33.33, rounded to 33.
    if (m_imageHeight > 0)
        setZoom(qRound(double(m_outputHeight) / m_imageHeight * 100.0));
}

void ImageEditorGeometry::FitToWidth()
{
    m_fit = true;
    m_offsetX = 0;
    m_offsetY = 0;
    if (m_imageWidth > 0)
        setZoom(qRound(double(m_outputWidth) / m_imageWidth * 100.0));
}

EditorRect ImageEditorGeometry::CanvasPosition() const
{
    EditorRect r;
    const qint32 dx = m_previewWidth - m_outputWidth;
    const qint32 dy = m_previewHeight - m_outputHeight;
    r.left = dx / 2;
    // An odd difference adds one pixel to the right or bottom; e.g. a preview 641 wide and an
    // output 400 wide give left 120, right 521.
    r.right = r.left + m_outputWidth + (dx % 2 != 0 ? 1 : 0);
    r.top = dy / 2;
    r.bottom = r.top + m_outputHeight + (dy % 2 != 0 ? 1 : 0);
    return r;
}

QRectF ImageEditorGeometry::ImageRectInFrame() const
{
    return QRectF(m_offsetX, m_offsetY, m_imageWidth * m_zoom / 100.0, m_imageHeight * m_zoom / 100.0);
}

QRectF ImageEditorGeometry::ImageRect() const
{
    const EditorRect canvas = CanvasPosition();
    return ImageRectInFrame().translated(canvas.left, canvas.top);
}

void ImageEditorGeometry::CentreImage()
{
    // Centred in the frame itself, so the saved picture matches the preview.
    const EditorRect frame{0, 0, m_outputWidth, m_outputHeight};
    const QRectF image = ImageRectInFrame();
    const EditorRect imageRect{m_offsetX, m_offsetY, m_offsetX + qRound(image.width()),
                               m_offsetY + qRound(image.height())};
    const EditorRect centred = CentreRect(imageRect, frame);
    m_offsetX = centred.left;
    m_offsetY = centred.top;
}

void ImageEditorGeometry::ZoomToFit(const EditorRect& imageRect)
{
    double width = imageRect.Width() * m_zoom / 100.0;
    if (width <= 0)
        width = 1;
    // width is the rectangle's size in working-area pixels, so this reduces to output width /
    // rectangle width * 100; e.g. a 200-pixel crop on a frame 400 wide gives 200 %. The guard
    // keeps an empty rectangle from dividing by zero.
    setZoom(m_outputWidth / width * m_zoom);
    // Uses the zoom just stored, so the rectangle's top-left corner lands on the frame's origin.
    m_offsetX = -qRound(m_zoom / 100.0 * imageRect.left);
    m_offsetY = -qRound(m_zoom / 100.0 * imageRect.top);
}

EditorRect ImageEditorGeometry::CropRect(QPoint start, QPoint pointer) const
{
    const qint32 width = std::abs(pointer.x() - start.x());
    // e.g. a frame of 400 x 300 and a drag 80 wide give a height of 60; a frame of no width gives
    // no height.
    const qint32 height = m_outputWidth > 0 ? qRound(double(width) * m_outputHeight / m_outputWidth) : 0;
    EditorRect r;
    r.left = qMin(start.x(), pointer.x());
    r.right = r.left + width;
    if (pointer.y() >= start.y()) {
        r.top = start.y();
        r.bottom = start.y() + height;
    } else {
        r.bottom = start.y();
        r.top = start.y() - height;
    }
    return r;
}

EditorRect ImageEditorGeometry::ToImagePixels(const EditorRect& previewRect) const
{
    const EditorRect canvas = CanvasPosition();
    const double scale = 100.0 / m_zoom;
    // The inverse of ImageRect: remove the frame's place and the offsets, then undo the zoom; e.g.
    // at zoom 25, canvas left 120 and offset 0, x 220 maps to 400.
    auto x = [&](qint32 px) { return qRound((px - canvas.left - m_offsetX) * scale); };
    auto y = [&](qint32 py) { return qRound((py - canvas.top - m_offsetY) * scale); };
    return {x(previewRect.left), y(previewRect.top), x(previewRect.right), y(previewRect.bottom)};
}

} // namespace zeze
