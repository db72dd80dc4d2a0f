/*
 * Restyles StoryListModel's rows for the grid without changing them. The icon column gets cached
 * category pictures, with a padlock for locked rows. Fonts and colours come from each row's
 * highlight, read and priority roles and the database's settings. The title can carry the long
 * date on a second line, and tooltips join the title, date, carts and lock. Drags are left to
 * hooks the control sets; without a mime hook rows are not drag-enabled.
 */
#include "controls/storylist/widgets/StoryListGridProxy.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "controls/common/DragText.h"
#include "controls/common/widgets/CategoryIcons.h"
#include "controls/storylist/StoryListModel.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace zeze {

namespace {

// A small padlock drawn over the bottom-right corner of the category picture.
void drawLock(QPainter& p, const QRect& r)
{
    // Example for a 16×16 picture: the body is 9×7 in the bottom-right corner, and the shackle is
    // an arc 5 pixels wide (9 × 5 / 8) over its top edge.
    const int w = r.width() * 9 / 16;
    const int h = r.height() * 7 / 16;
    const QRect body(r.right() - w + 1, r.bottom() - h + 1, w, h);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::NoBrush);
    const int sw = w * 5 / 8;
    // Angles are in sixteenths of a degree, so 0 to 180 × 16 draws the upper half circle.
    p.drawArc(QRect(body.center().x() - sw / 2, body.top() - sw / 2 - 1, sw, sw), 0, 180 * 16);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(body.adjusted(0, 0, -1, -1));
}

} // namespace

StoryListGridProxy::StoryListGridProxy(QObject* parent) : QIdentityProxyModel(parent) {}

void StoryListGridProxy::setZezeDatabase(cZezeDB* db)
{
    m_db = db;
    m_icons.clear();
}

void StoryListGridProxy::setDoubleHeightRows(bool value)
{
    // Only the title column's display text depends on this switch, so only that column is reported
    // as changed; an unchanged value reports nothing.
    if (m_doubleHeight == value)
        return;
    m_doubleHeight = value;
    if (rowCount() > 0)
        emit dataChanged(index(0, StoryListModel::ColTitle), index(rowCount() - 1, StoryListModel::ColTitle));
}

void StoryListGridProxy::setBaseFont(const QFont& font)
{
    // No change is reported here; the font applies from the next FontRole request.
    m_baseFont = font;
}

void StoryListGridProxy::setDragHooks(std::function<QMimeData*()> mimeData, std::function<Qt::DropActions()> actions)
{
    m_mimeHook = std::move(mimeData);
    m_actionsHook = std::move(actions);
}

Qt::ItemFlags StoryListGridProxy::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (index.isValid() && m_mimeHook)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList StoryListGridProxy::mimeTypes() const
{
    return {QStringLiteral("text/plain"), DragText::MimeType};
}

QMimeData* StoryListGridProxy::mimeData(const QModelIndexList&) const
{
    // The indexes are ignored: the hook builds the data from the control's own selection.
    return m_mimeHook ? m_mimeHook() : nullptr;
}

Qt::DropActions StoryListGridProxy::supportedDragActions() const
{
    return m_actionsHook ? m_actionsHook() : Qt::CopyAction;
}

// Example: 0x000000FF gives red (255, 0, 0) and 0x00FF0000 gives blue. Any negative value gives an
// invalid colour, and bits 24 to 30 are ignored.
QColor StoryListGridProxy::ColourOf(qint32 value)
{
    if (value < 0) // system colours have the high bit set
        return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QIcon StoryListGridProxy::rowIcon(const QString& key, bool locked) const
{
    // Locked and unlocked pictures of one key are cached apart, as "scat12" and "scat12+lock".
    const QString cacheKey = locked ? key + QStringLiteral("+lock") : key;
    if (auto it = m_icons.constFind(cacheKey); it != m_icons.constEnd())
        return *it;
    QIcon icon = m_db ? CategoryIcons::ByKey(*m_db, key) : QIcon();
    // A locked row gets a 16×16 picture even when the key has no picture, which then shows the
    // padlock alone.
    if (locked) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        if (!icon.isNull())
            icon.paint(&p, pm.rect());
        drawLock(p, pm.rect());
        p.end();
        icon = QIcon(pm);
    }
    m_icons.insert(cacheKey, icon);
    return icon;
}

QVariant StoryListGridProxy::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == StoryListModel::ColTitle && m_doubleHeight) {
            const QString longDate = QIdentityProxyModel::data(index, StoryListModel::LongDateRole).toString();
            const QString title = QIdentityProxyModel::data(index, role).toString();
            return longDate.isEmpty() ? title : title + QLatin1Char('\n') + longDate;
        }
        break;
    case Qt::DecorationRole:
        if (column == StoryListModel::ColIcon)
            return rowIcon(QIdentityProxyModel::data(index, StoryListModel::IconKeyRole).toString(),
                           QIdentityProxyModel::data(index, StoryListModel::LockedRole).toBool());
        return QVariant();
    // When neither highlight nor unread applies the role is empty, and the view falls back to its
    // own font rather than m_baseFont.
    case Qt::FontRole: {
        QFont font = m_baseFont;
        bool changed = false;
        if (m_db && m_db->Settings() && QIdentityProxyModel::data(index, StoryListModel::HighlightRole).toBool()) {
            // The highlight font's face and style; the list keeps its own size.
            const cStoryFont& hf = m_db->Settings()->StoryHighlightFont();
            if (!hf.Name().isEmpty())
                font.setFamily(hf.Name());
            font.setBold(hf.Bold());
            font.setItalic(hf.Italic());
            font.setUnderline(hf.Underline());
            font.setStrikeOut(hf.StrikeThru());
            changed = true;
        }
        // Applied after the highlight font, so an unread row is bold even when the highlight style
        // is not.
        if (!QIdentityProxyModel::data(index, StoryListModel::ReadRole).toBool()) {
            font.setBold(true);
            changed = true;
        }
        return changed ? QVariant(font) : QVariant();
    }
    case Qt::ForegroundRole: {
        // The highlight colour wins unless it is a system colour or black; next comes the story's
        // priority colour, and otherwise the view's default.
        if (m_db && m_db->Settings() && QIdentityProxyModel::data(index, StoryListModel::HighlightRole).toBool()) {
            const QColor c = ColourOf(m_db->Settings()->StoryHighlightFont().Colour());
            if (c.isValid() && c != Qt::black)
                return c;
        }
        const int type = QIdentityProxyModel::data(index, StoryListModel::ItemTypeRole).toInt();
        if (type == nitStory && m_db && m_db->StoryPriorities()) {
            const qint16 priority = qint16(QIdentityProxyModel::data(index, StoryListModel::PriorityRole).toInt());
            if (auto p = m_db->StoryPriorities()->Item(priority)) {
                const QColor c = ColourOf(p->ForeColour());
                if (c.isValid())
                    return c;
            }
        }
        return QVariant();
    }
    case Qt::ToolTipRole: {
        // Title and cart come from the source model's cells of the same row, so the title never
        // carries the double-height date a second time.
        QString tip = sourceModel()->index(index.row(), StoryListModel::ColTitle).data().toString().toHtmlEscaped();
        const QString carts = sourceModel()->index(index.row(), StoryListModel::ColCart).data().toString();
        const QString longDate = QIdentityProxyModel::data(index, StoryListModel::LongDateRole).toString();
        if (!longDate.isEmpty())
            tip += QStringLiteral("<br>") + longDate.toHtmlEscaped();
        const QStringList all = QIdentityProxyModel::data(index, StoryListModel::CartsRole).toStringList();
        // The full cart list is preferred; otherwise the single cart text is shown unless it is
        // the bulletins' "(n/a)".
        if (!all.isEmpty())
            tip += QStringLiteral("<br>Carts: ") + all.join(QStringLiteral(", ")).toHtmlEscaped();
        else if (!carts.isEmpty() && carts != QStringLiteral("(n/a)"))
            tip += QStringLiteral("<br>Cart: ") + carts.toHtmlEscaped();
        if (QIdentityProxyModel::data(index, StoryListModel::LockedRole).toBool())
            tip += QStringLiteral("<br><i>Locked</i>");
        return tip;
    }
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}

} // namespace zeze
