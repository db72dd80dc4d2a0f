/*
 * Shows a vertical strip of uStoryImage tiles kept in m_tiles in strip order. The tiles are
 * children of m_images, which sits inside m_container; scrolling moves m_images up by the scroll
 * bar's value and lets the container clip it. AddImage appends a tile numbered position+1, and the
 * strip never reorders or removes a single tile. Every tile action is passed to the host as a
 * signal, and the host rebuilds with Clear and AddImage. An event filter on m_container and
 * m_images handles resizing, the wheel, clicks beside the tiles, and drag and drop. Drag and drop
 * are forwarded through OLEDragOver and OLEDragDrop, and the host's Effect decides acceptance.
 */
#include "controls/images/widgets/uStoryImages.h"

#include "controls/images/StoryImagesLayout.h"
#include "controls/images/widgets/uStoryImage.h"
#include "core/Log.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zeze {

uStoryImages::uStoryImages(QWidget* parent) : QWidget(parent)
{
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_add = new QPushButton(tr("&Add..."), this);
    m_add->setObjectName(QStringLiteral("cmdAdd"));
    m_add->setToolTip(tr("Add a picture to the story"));
    m_refresh = new QPushButton(tr("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_refresh->setToolTip(tr("Read the pictures again from their files"));

    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("picContainer"));
    // Both widgets are filtered. Resize events matter only from m_container, while m_images is
    // sized to cover the container and receives the pointer events over it.
    m_container->setAcceptDrops(true);
    m_container->setMinimumHeight(StoryImagesLayout::TileHeight / 2);
    m_container->installEventFilter(this);
    m_images = new QWidget(m_container);
    m_images->setObjectName(QStringLiteral("picImages"));
    m_images->setAcceptDrops(true);
    m_images->installEventFilter(this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("fsbMain"));
    // The wheel handler scrolls by this single step per notch.
    m_scroll->setSingleStep(StoryImagesLayout::TileHeight / 4);

    auto* top = new QHBoxLayout;
    top->addWidget(m_caption, 1);
    top->addWidget(m_add);
    top->addWidget(m_refresh);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(2);
    strip->addWidget(m_container, 1);
    strip->addWidget(m_scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addLayout(strip, 1);

    m_menu = new QMenu(this);
    m_edit = m_menu->addAction(tr("&Edit"));
    m_edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(m_edit, &QAction::triggered, this, [this] {
        // The menu may outlive the strip's contents. Only a tile still in m_tiles is reported, and
        // Clear resets m_menuTile.
        if (m_menuTile && m_tiles.contains(m_menuTile))
            emit EditImage(m_menuTile->UIIndex(), m_menuTile->Filename());
    });
    connect(m_add, &QPushButton::clicked, this, &uStoryImages::AddImageClicked);
    connect(m_refresh, &QPushButton::clicked, this, &uStoryImages::Refresh);
    // Scrolling down moves m_images up. A value of 100 puts it at y -100 inside the container.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) { m_images->move(0, -value); });

    updateCaption();
    updateScroll();
}

uStoryImages::~uStoryImages() = default;

bool uStoryImages::AddImage(const QString& Filepath)
{
    LogTrace trace(QStringLiteral("uStoryImages.AddImage(") + Filepath + QLatin1Char(')'));
    auto* tile = new uStoryImage(m_images);
    // Auto-redraw is set before setFilename, so the load's repaint follows the strip's setting.
    tile->setAutoRedraw(m_autoRedraw);
    tile->setFilename(Filepath);
    // The previous last tile loses its last flag, which shows its down button again.
    if (!m_tiles.isEmpty())
        m_tiles.last()->setIsLast(false);
    m_tiles << tile;
    // UIIndex is the count after appending, so the third tile gets 3.
    tile->setUIIndex(static_cast<qint16>(m_tiles.size()));
    tile->setIsLast(true);
    tile->setLocked(m_locked);
    connect(
        tile, &uStoryImage::MouseDown, this,
        [this, tile](Qt::MouseButton b, Qt::KeyboardModifiers, qint32 x, qint32 y) { tileMouseDown(tile, b, x, y); });
    connect(tile, &uStoryImage::KeyUp, this,
            [this, tile](int key, Qt::KeyboardModifiers shift) { tileKeyUp(tile, key, shift); });
    connect(tile, &uStoryImage::ImageDblClick, this, &uStoryImages::ImageDblClick);
    connect(tile, &uStoryImage::RemoveImageClick, this, &uStoryImages::RemoveImageClicked);
    connect(tile, &uStoryImage::UpClicked, this, &uStoryImages::ImageUpClicked);
    connect(tile, &uStoryImage::DownClicked, this, &uStoryImages::ImageDownClicked);
    tile->show();
    // With auto-redraw off, the new tile keeps its default geometry until Redraw or
    // setAutoRedraw(true) lays it out. The caption still updates.
    if (m_autoRedraw)
        layoutTiles();
    updateCaption();
    // Returns true even when the file could not be read; the tile then shows its placeholder.
    return true;
}

void uStoryImages::Clear()
{
    m_menuTile = nullptr;
    // Deleted later: Clear may be called from a tile's own event (the host
    // rebuilding the strip after a Remove click).
    for (uStoryImage* tile : std::as_const(m_tiles)) {
        tile->hide();
        // Disconnecting first stops a doomed tile's pending signals from reaching the strip before
        // deleteLater removes it.
        tile->disconnect(this);
        tile->deleteLater();
    }
    m_tiles.clear();
    // Laying out with no tiles shrinks m_images and the scroll range back to the empty strip.
    layoutTiles();
    updateCaption();
}

void uStoryImages::Refresh()
{
    for (uStoryImage* tile : std::as_const(m_tiles))
        tile->setFilename(tile->Filename());
}

void uStoryImages::Redraw()
{
    layoutTiles();
    for (uStoryImage* tile : std::as_const(m_tiles))
        tile->Redraw();
}

void uStoryImages::setLocked(bool value)
{
    m_locked = value;
    // Locking disables Add and hides each tile's buttons. Refresh stays enabled, and tileKeyUp
    // ignores Delete while locked.
    m_add->setEnabled(!value);
    for (uStoryImage* tile : std::as_const(m_tiles))
        tile->setLocked(value);
}

void uStoryImages::setAutoRedraw(bool value)
{
    m_autoRedraw = value;
    for (uStoryImage* tile : std::as_const(m_tiles))
        tile->setAutoRedraw(value);
    if (value)
        layoutTiles();
}

uStoryImage* uStoryImages::ctlImages(qint16 UIIndex) const
{
    // Indexes start at 1. With three tiles, 3 returns m_tiles[2], while 0 and 4 return nullptr.
    return UIIndex >= 1 && UIIndex <= m_tiles.size() ? m_tiles.at(UIIndex - 1) : nullptr;
}

qint16 uStoryImages::SelectedIndex() const
{
    // Returns the first selected tile; select keeps at most one selected.
    for (uStoryImage* tile : m_tiles) {
        if (tile->Selected())
            return tile->UIIndex();
    }
    return 0;
}

void uStoryImages::updateCaption()
{
    m_caption->setText(QStringLiteral("Images (") + QString::number(m_tiles.size()) + QLatin1Char(')'));
}

void uStoryImages::layoutTiles()
{
    const int width = m_container->width();
    // m_images is at least as tall as the container, so it covers the whole visible area even when
    // there are few tiles.
    m_images->resize(
        width, qMax(StoryImagesLayout::ContentHeight(static_cast<qint32>(m_tiles.size())), m_container->height()));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setGeometry(StoryImagesLayout::TileRect(i, width));
    updateScroll();
}

void uStoryImages::updateScroll()
{
    // StripScrollFor gives the range, value and enabled state from the visible height, the content
    // height and the current value.
    const StripScroll s =
        StripScrollFor(m_container->height(), StoryImagesLayout::ContentHeight(static_cast<qint32>(m_tiles.size())),
                       m_scroll->value());
    // The page step is kept at 1 or more, because the container can be 0 pixels high before it is
    // shown.
    m_scroll->setPageStep(qMax(1, m_container->height()));
    m_scroll->setRange(0, s.Range);
    m_scroll->setValue(s.Value);
    m_scroll->setEnabled(s.Enabled);
    // setValue emits valueChanged only when the value changes, so m_images is moved here as well
    // to keep it in step.
    m_images->move(0, -s.Value);
}

void uStoryImages::select(uStoryImage* tile)
{
    // Passing nullptr clears every tile's selection.
    for (uStoryImage* t : std::as_const(m_tiles))
        t->setSelected(t == tile);
    if (tile) {
        const qint32 position = static_cast<qint32>(m_tiles.indexOf(tile));
        // The scroll moves only as far as ValueToShow asks, to bring the 0-based position into
        // view.
        m_scroll->setValue(StoryImagesLayout::ValueToShow(position, m_container->height(), m_scroll->value()));
    }
}

void uStoryImages::tileMouseDown(uStoryImage* tile, Qt::MouseButton button, qint32 x, qint32 y)
{
    select(tile);
    // Any button selects the tile. A right press also remembers the tile for Edit and opens the
    // menu at the press point, mapped from tile to screen coordinates.
    if (button == Qt::RightButton) {
        m_menuTile = tile;
        m_menu->popup(tile->mapToGlobal(QPoint(x, y)));
    }
}

void uStoryImages::tileKeyUp(uStoryImage* tile, int key, Qt::KeyboardModifiers)
{
    const qsizetype position = m_tiles.indexOf(tile);
    // A tile no longer in m_tiles is ignored.
    if (position < 0)
        return;
    uStoryImage* next = nullptr;
    // Up on the first tile or Down on the last does nothing.
    if (key == Qt::Key_Up && position > 0)
        next = m_tiles.at(position - 1);
    else if (key == Qt::Key_Down && position + 1 < m_tiles.size())
        next = m_tiles.at(position + 1);
    else if (key == Qt::Key_Delete && !m_locked)
        emit RemoveImageClicked(tile->UIIndex(), tile->Filename());
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit ImageDblClick(tile->Filename());
    else if (key == Qt::Key_Menu) {
        m_menuTile = tile;
        m_menu->popup(tile->mapToGlobal(tile->rect().center()));
    }
    if (next) {
        select(next);
        // Focus follows the selection, so the next key release comes from the newly selected tile.
        next->setFocus(Qt::OtherFocusReason);
    }
}

bool uStoryImages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_container && watched != m_images)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_container)
            layoutTiles();
        break;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // One notch gives an angleDelta of 120, so one step per notch. With a step of 30, a notch
        // down (-120) adds 30, and QScrollBar keeps the value in its range.
        m_scroll->setValue(m_scroll->value() - wheel->angleDelta().y() * m_scroll->singleStep() / 120);
        // The wheel is consumed so it does not also reach a parent scroll area.
        return true;
    }
    case QEvent::MouseButtonPress:
        // A click beside the tiles leaves no tile selected.
        select(nullptr);
        // Only presses delivered to the container or m_images reach the filter, not presses on a
        // tile. The press is not consumed.
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Effect starts as the proposed action, and the host may change it during the emit. It is
        // read back right after, so only a directly run handler can change the outcome.
        Qt::DropAction effect = drag->proposedAction();
        const QPoint pos = drag->position().toPoint();
        emit OLEDragOver(drag->mimeData(), effect, drag->buttons(), drag->modifiers(), pos.x(), pos.y(),
                         event->type() == QEvent::DragEnter ? vbEnter : vbOver);
        // The drag is refused when the host sets IgnoreAction or picks an action the source does
        // not allow. Otherwise that action is accepted; Qt sends further move and drop events only
        // after DragEnter is accepted.
        if (effect == Qt::IgnoreAction || !(drag->possibleActions() & effect)) {
            drag->ignore();
        } else {
            drag->setDropAction(effect);
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave: {
        Qt::DropAction effect = Qt::IgnoreAction;
        // Leave carries no data or position; the Effect the host sets here is not used.
        emit OLEDragOver(nullptr, effect, Qt::NoButton, Qt::NoModifier, 0, 0, vbLeave);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        Qt::DropAction effect = drop->proposedAction();
        const QPoint pos = drop->position().toPoint();
        emit OLEDragDrop(drop->mimeData(), effect, drop->buttons(), drop->modifiers(), pos.x(), pos.y());
        // The drop is accepted on the same terms as the drag, with whatever Effect the host left.
        if (effect == Qt::IgnoreAction || !(drop->possibleActions() & effect)) {
            drop->ignore();
        } else {
            drop->setDropAction(effect);
            drop->accept();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zeze
