/*
 * Shows one picture tile. setFilename reads the file through ReadImageFile into a copy no bigger
 * than ThumbnailBound, and records the picture's full size or the read error. paintEvent then
 * draws the background, a border, the picture centred in PictureRect (or a dashed "cannot be
 * shown" frame) and the elided file name. Three tool buttons sit on the right edge, and
 * updateButtons shows them from m_locked, m_uiIndex and m_isLast. Button clicks, mouse presses,
 * double clicks and key releases are only re-emitted as signals with m_uiIndex and m_filename.
 * Repaints requested through changed() happen only while m_autoRedraw is set.
 */
#include "controls/images/widgets/uStoryImage.h"

#include "controls/images/StoryImageList.h"
#include "controls/images/widgets/ImageFileReader.h"
#include "core/Log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace zeze {

namespace {

constexpr int ButtonSize = 24;
constexpr int Margin = 4;
constexpr int NameHeight = 16;
// Tiles keep a copy this big at most: a strip of camera photos would otherwise
// hold hundreds of megabytes.
const QSize ThumbnailBound(480, 360);

// Buttons take no focus, so the arrow and Delete keys keep reaching the tile's own
// keyReleaseEvent.
QToolButton* tileButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(ButtonSize, ButtonSize);
    return b;
}

} // namespace

uStoryImage::uStoryImage(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect first, so Qt need not erase the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_up = tileButton(this, "imgUp", QStyle::SP_ArrowUp, tr("Move up"));
    m_down = tileButton(this, "imgDown", QStyle::SP_ArrowDown, tr("Move down"));
    m_remove = tileButton(this, "imgRemove", QStyle::SP_DialogDiscardButton, tr("Remove"));
    // Each lambda reads m_uiIndex and m_filename at click time, so the signals carry the values
    // set most recently, not those present at construction.
    connect(m_up, &QToolButton::clicked, this, [this] { emit UpClicked(m_uiIndex, m_filename); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit DownClicked(m_uiIndex, m_filename); });
    connect(m_remove, &QToolButton::clicked, this, [this] { emit RemoveImageClick(m_uiIndex, m_filename); });
    updateButtons();
}

void uStoryImage::setFilename(const QString& path)
{
    m_filename = path;
    loadPicture();
    // A tile that stays empty says why when the pointer rests on it.
    setToolTip(m_loadError.isEmpty() ? StoryImageList::DisplayName(path)
                                     : StoryImageList::DisplayName(path) + QLatin1Char('\n') + m_loadError);
    changed();
}

void uStoryImage::loadPicture()
{
    WriteDebugLog(QStringLiteral("Start uStoryImage open image filename:") + m_filename, 5, liStart);
    // Everything is cleared before the read, so a failed reload (Refresh) leaves no earlier
    // picture, size or error behind.
    m_picture = QImage();
    m_pictureSize = QSize();
    m_loadError.clear();
    QString error;
    QSize fullSize;
    QImage image = ReadImageFile(m_filename, &error, ThumbnailBound, &fullSize);
    if (image.isNull()) {
        m_loadError = error;
        WriteDebugLog(QStringLiteral("Error loading story image :") + error, 5);
    } else {
        // m_pictureSize keeps the file's full size reported by the reader, not the size of the
        // stored copy.
        m_pictureSize = fullSize;
        // The reader may still return more than the bound, so the copy is scaled down here. For
        // example, 960x720 becomes 480x360.
        if (image.width() > ThumbnailBound.width() || image.height() > ThumbnailBound.height())
            image = image.scaled(ThumbnailBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_picture = image;
    }
    WriteDebugLog(QStringLiteral("Finish uStoryImage open image filename"), 5, liEnd);
}

void uStoryImage::setUIIndex(qint16 value)
{
    m_uiIndex = value;
    updateButtons();
}

void uStoryImage::setIsLast(bool value)
{
    m_isLast = value;
    updateButtons();
}

void uStoryImage::setLocked(bool value)
{
    m_locked = value;
    updateButtons();
}

void uStoryImage::setSelected(bool value)
{
    if (m_selected == value)
        return;
    m_selected = value;
    changed();
}

void uStoryImage::setAutoRedraw(bool value)
{
    m_autoRedraw = value;
    // Turning redraw back on repaints once, to show changes that changed() skipped while it was
    // off.
    if (value)
        update();
}

void uStoryImage::Redraw()
{
    layoutButtons();
    // Unlike changed(), this lays out and repaints at once, even when m_autoRedraw is off.
    repaint();
}

void uStoryImage::changed()
{
    if (m_autoRedraw)
        update();
}

void uStoryImage::updateButtons()
{
    // The up button is hidden for index 1 and also for 0, the value before the strip numbers the
    // tile.
    m_up->setVisible(!m_locked && m_uiIndex > 1);
    m_down->setVisible(!m_locked && !m_isLast);
    m_remove->setVisible(!m_locked);
    layoutButtons();
}

void uStoryImage::layoutButtons()
{
    // For a 200-pixel-wide tile, x = 200 - 24 - 4 = 172. Up sits at y 4, down at y 30, and remove
    // sits 28 pixels above the bottom edge.
    const int x = width() - ButtonSize - Margin;
    m_up->move(x, Margin);
    m_down->move(x, Margin + ButtonSize + 2);
    m_remove->move(x, height() - ButtonSize - Margin);
}

QRect uStoryImage::PictureRect() const
{
    // The area leaves room for the button column on the right and the name row below. A 200x150
    // tile gives 164x126 at (4,4).
    const QRect area(Margin, Margin, width() - 3 * Margin - ButtonSize, height() - 2 * Margin - NameHeight);
    if (m_picture.isNull() || area.width() <= 0 || area.height() <= 0)
        return QRect();
    // A 480x360 copy in a 164x126 area is width-bound: it becomes 164x123 and is drawn at (4,5).
    QSize size = m_picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    // Small pictures are not blown up beyond their own size.
    if (m_picture.width() <= area.width() && m_picture.height() <= area.height())
        size = m_picture.size();
    // A 100x80 picture keeps its size and is centred at (36,27) in that same area.
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

void uStoryImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), m_selected ? pal.color(QPalette::Highlight).lighter(170) : pal.color(QPalette::Base));
    p.setPen(m_selected ? QPen(pal.color(QPalette::Highlight), 2) : QPen(pal.color(QPalette::Mid), 1));
    // The half-pixel inset keeps the whole 1-pixel border inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRect picture = PictureRect();
    if (!picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(picture, m_picture);
    } else if (!m_filename.isEmpty()) {
        const QRect area(Margin, Margin, width() - 3 * Margin - ButtonSize, height() - 2 * Margin - NameHeight);
        p.setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DashLine));
        p.drawRect(area.adjusted(0, 0, -1, -1));
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, tr("Picture cannot be shown"));
    }
    const QRect name(Margin, height() - Margin - NameHeight, width() - 3 * Margin - ButtonSize, NameHeight);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(StoryImageList::DisplayName(m_filename), Qt::ElideMiddle, name.width()));
}

void uStoryImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void uStoryImage::mousePressEvent(QMouseEvent* event)
{
    // Taking focus on press lets the tile receive the following key releases, which the strip uses
    // to move the selection.
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void uStoryImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit ImageDblClick(m_filename);
}

void uStoryImage::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases are dropped, so holding a key emits KeyUp once, when the key is really
    // released.
    if (event->isAutoRepeat())
        return;
    emit KeyUp(event->key(), event->modifiers());
}

} // namespace zeze
