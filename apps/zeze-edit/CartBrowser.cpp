/*
 * A tree widget that lists every cart of a cFolderCartStore as flat rows of title, duration and
 * cart reference, sorted by reference. Carts can be dragged out of it but nothing can be dropped
 * in. Refresh rebuilds all rows from the store, and setCartStore swaps the store and refreshes. A
 * drag carries only the first selected row's cart, written by DragText.
 */
#include "CartBrowser.h"

#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "controls/common/DragText.h"

#include <QHeaderView>
#include <QMimeData>

namespace zezeedit {

using namespace zeze;

CartBrowser::CartBrowser(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lvwCarts"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Duration"), QStringLiteral("Cart")});
    setRootIsDecorated(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    sortByColumn(2, Qt::AscendingOrder);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setStretchLastSection(false);
}

void CartBrowser::setCartStore(cFolderCartStore* carts)
{
    m_carts = carts;
    Refresh();
}

void CartBrowser::Refresh()
{
    clear();
    if (!m_carts)
        return;
    // A reference the store cannot resolve still gets a row, with no title and a duration of 0:00.
    for (const QString& cart : m_carts->HDReferences()) {
        const auto item = m_carts->GetHDItem(cart);
        auto* row = new QTreeWidgetItem(this);
        const float seconds = item ? item->Duration() : 0;
        // The duration is rounded to whole seconds and shown as m:ss, so 125.6 s becomes 126 and
        // is shown as "2:06".
        const int s = int(seconds + 0.5f);
        row->setText(0, item ? item->Title() : QString());
        row->setText(1, QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
        row->setText(2, cart);
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    resizeColumnToContents(1);
    resizeColumnToContents(2);
}

QString CartBrowser::CurrentCart() const
{
    return currentItem() ? currentItem()->text(2) : QString();
}

QStringList CartBrowser::mimeTypes() const
{
    return {QStringLiteral("text/plain"), DragText::MimeType};
}

QMimeData* CartBrowser::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Only the first of the selected items is dragged, identified by the reference in column 2.
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    HardDiskItemDrag drag;
    drag.Reference = items.first()->text(2);
    // The payload is a HardDiskItemDrag holding only the reference, put into the mime data by
    // DragText.
    DragText::SetMimeData(*data, DragText::Write(drag));
    return data;
}

} // namespace zezeedit
