// uStoryList: the row menu, the new-item buttons, keys, dragging rows out and
// dropping items on the tree and carts on story rows.
#include "controls/storylist/widgets/uStoryList.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "controls/storylist/CategoryTreeModel.h"
#include "controls/storylist/StoryListCommands.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/widgets/CategoryTreeProxy.h"
#include "controls/storylist/widgets/StoryListGridProxy.h"
#include "core/Log.h"
#include "core/UiServices.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace zeze {

namespace {

// Adds a menu entry whose object name is the command name, so the entry can be found by name (as
// the mnuOpen and mnuDelete hookups at the end of showItemMenu do, and as hosts can through
// ItemMenu).
QAction* addCommand(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// Wires the grid's menu, double-click and event filter, the three new-item buttons and both drag
// directions; it dereferences the grid, its proxy, the tree and the buttons, so they must already
// exist when it runs.
void uStoryList::buildCommands()
{
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showItemMenu(pos, false); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { openSelected(); });
    // Routes the grid's own events, such as keys, through this control's eventFilter.
    m_grid->installEventFilter(this);

    connect(m_newItem, &QToolButton::clicked, this, [this] { newItemClicked(0); });
    connect(m_addExisting, &QToolButton::clicked, this, [this] { newItemClicked(1); });
    connect(m_importNew, &QToolButton::clicked, this, [this] { newItemClicked(2); });

    // Dragging rows out: the proxy writes the drag texts, the allowed effects follow the locks.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Extended selection lets selectedReferences and DragData cover several rows at once.
    m_grid->setDragEnabled(true);
    m_grid->setDragDropMode(QAbstractItemView::DragDrop);
    m_grid->setDefaultDropAction(Qt::CopyAction);
    // The proxy calls back into DragData and DragActions when a drag starts, so the payload and
    // allowed effects are computed from the selection at that moment.
    m_gridProxy->setDragHooks([this] { return DragData(); }, [this] { return DragActions(); });
    m_grid->viewport()->setAcceptDrops(true);
    // Drag events arrive at a scroll area's viewport, not the view itself, so the tree's filter is
    // installed on its viewport.
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
}

// Reads the item through the type of the listed category, so the reference must belong to that
// type; nullptr without a database, for references of 0 or below (0 meaning no row), or for any
// other type.
std::shared_ptr<iZezeItem> uStoryList::readItem(qint32 reference) const
{
    if (!m_db || reference <= 0)
        return nullptr;
    switch (m_categoryType) {
    case nitStory:
        return m_db->GetStory(reference);
    case nitAudio:
        return m_db->GetAudio(reference);
    case nitBulletin:
        return m_db->GetBulletin(reference);
    default:
        return nullptr;
    }
}

// selectedRows gives one index per fully selected row; when none are, the current row's reference
// is used instead. For example, with no selection and current row 42 the result is {42}; with
// neither it is empty.
QList<qint32> uStoryList::selectedReferences() const
{
    QList<qint32> refs;
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows(StoryListModel::ColTitle);
    for (const QModelIndex& i : rows)
        refs.append(i.data(StoryListModel::ReferenceRole).toInt());
    if (refs.isEmpty() && SelectedReference() > 0)
        refs.append(SelectedReference());
    return refs;
}

// The flag starts true, so with no slot connected the change is allowed; a slot connected directly
// can set it false to veto.
bool uStoryList::canAlterStory(qint32 reference)
{
    bool allowed = true;
    emit CanAlterStory(reference, allowed);
    return allowed;
}

void uStoryList::openSelected()
{
    if (auto item = readItem(SelectedReference()))
        emit OpenItem(item);
}

void uStoryList::deleteSelected()
{
    if (auto item = readItem(SelectedReference()))
        emit DeleteItem(item);
}

// which is 0 for New, 1 for Add Existing and 2 for Import New; any type other than audio or
// bulletin gets a new story.
void uStoryList::newItemClicked(int which)
{
    if (!m_db)
        return;
    // A new item of the listed type, in the selected category when there is one.
    std::shared_ptr<iZezeItem> item;
    switch (m_categoryType) {
    case nitAudio:
        item = m_db->GetNewAudio();
        break;
    case nitBulletin:
        item = m_db->GetNewBulletin();
        break;
    default:
        item = m_db->GetNewStory();
        break;
    }
    if (!item)
        return;
    // Category 0 is the type's root, meaning all categories, so only a real category is copied
    // onto the new item.
    if (m_selectedCategory > 0)
        item->setCategory(m_selectedCategory);
    if (which == 1)
        emit AddExistingItem(item);
    else if (which == 2)
        emit ImportNewItem(item);
    else
        emit NewItem(item);
}

// Rebuilds the row menu on every open, with the clicked row's reference captured in each command,
// and deletes the previous menu first.
void uStoryList::showItemMenu(const QPoint& viewportPos, bool fromKeyboard)
{
    const QModelIndex at = m_grid->indexAt(viewportPos);
    if (!at.isValid() || !m_db)
        return;
    // The row under the pointer becomes the selected item (kept among several selected).
    if (!m_grid->selectionModel()->isRowSelected(at.row(), QModelIndex()))
        m_grid->setCurrentIndex(at);
    const qint32 reference = at.data(StoryListModel::ReferenceRole).toInt();
    // A row without a positive reference gets no menu.
    if (reference <= 0)
        return;
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mnuStoryList"));
    QMenu* menu = m_menu;
    // While the archive itself is listed, the Archive command is left out.
    const bool archiveShown = m_selectedCategory == dscArchive;

    switch (m_categoryType) {
    case nitStory: {
        // Open is created without a handler here and is connected by name at the end of the story
        // branch, as is Delete.
        addCommand(menu, "mnuOpen", QStringLiteral("&Open"));
        connect(addCommand(menu, "mnuCopy", QStringLiteral("&Copy")), &QAction::triggered, this, [this, reference] {
            if (auto item = readItem(reference))
                emit CopyItem(item);
        });
        connect(addCommand(menu, "mnuPrintStory", QStringLiteral("&Print")), &QAction::triggered, this,
                [this, reference] {
                    if (auto item = readItem(reference))
                        emit PrintItem(item);
                });
        addCommand(menu, "mnuDelete", QStringLiteral("&Delete"));
        menu->addSeparator();
        QAction* locked = addCommand(menu, "mnuLocked", QStringLiteral("&Locked"));
        locked->setCheckable(true);
        locked->setChecked(at.data(StoryListModel::LockedRole).toBool());
        connect(locked, &QAction::triggered, this, [this, reference] { toggleLock(reference); });
        QMenu* priorities = menu->addMenu(QStringLiteral("P&riority"));
        priorities->setObjectName(QStringLiteral("mnuPriorities"));
        // Priority entries come from the database's priority list, children 1 through
        // NumberChildren, skipping missing ones; the entry matching the row's priority is checked,
        // and each entry captures its own number.
        if (const clsCategories* list = m_db->StoryPriorities()) {
            const qint16 current = qint16(at.data(StoryListModel::PriorityRole).toInt());
            for (qint32 i = 1; i <= list->NumberChildren(); ++i) {
                const auto p = list->Child(i);
                if (!p)
                    continue;
                QAction* a = addCommand(priorities, "mnuPriority", p->Description());
                a->setData(p->ItemNumber());
                a->setCheckable(true);
                a->setChecked(p->ItemNumber() == current);
                const qint16 number = p->ItemNumber();
                connect(a, &QAction::triggered, this, [this, reference, number] { setPriority(reference, number); });
            }
        }
        menu->addSeparator();
        connect(addCommand(menu, "mnuMarkAsRead", QStringLiteral("Mark as &Read")), &QAction::triggered, this,
                [this] { markRead(selectedReferences(), true); });
        connect(addCommand(menu, "mnuMarkasUnread", QStringLiteral("Mark as &Unread")), &QAction::triggered, this,
                [this] { markRead(selectedReferences(), false); });
        connect(addCommand(menu, "mnuMarkAllRead", QStringLiteral("Mark &All Read")), &QAction::triggered, this,
                [this] { markAllRead(); });
        menu->addSeparator();
        connect(addCommand(menu, "mnuFindAuthor", QStringLiteral("Find &Author")), &QAction::triggered, this,
                [this, reference] { findAuthor(reference); });
        // Quotes are stripped from the row's carts. One cart gives three flat commands naming it;
        // several give Jump, Play and Find submenus with one entry per cart; none gives no cart
        // commands.
        QStringList carts = at.data(StoryListModel::CartsRole).toStringList();
        for (QString& c : carts)
            c.remove(QLatin1Char('"'));
        if (carts.size() == 1) {
            const QString cart = carts.first();
            connect(addCommand(menu, "mnuJumpToSingleCart", QStringLiteral("Jump to Cart ") + cart),
                    &QAction::triggered, this, [this, cart] { emit JumpToHDRef(cart); });
            connect(addCommand(menu, "mnuPlaySingleCart", QStringLiteral("Play Cart ") + cart), &QAction::triggered,
                    this, [this, cart] { emit PlayHDRef(cart); });
            connect(addCommand(menu, "mnuFindSingleCart", QStringLiteral("Find Cart ") + cart), &QAction::triggered,
                    this, [this, cart] { findCart(cart); });
        } else if (carts.size() > 1) {
            QMenu* jump = menu->addMenu(QStringLiteral("&Jump to Cart"));
            QMenu* play = menu->addMenu(QStringLiteral("Pla&y Cart"));
            QMenu* find = menu->addMenu(QStringLiteral("F&ind Cart"));
            for (const QString& cart : carts) {
                connect(addCommand(jump, "mnuJumpToCart", QStringLiteral("Cart: ") + cart), &QAction::triggered, this,
                        [this, cart] { emit JumpToHDRef(cart); });
                connect(addCommand(play, "mnuPlayCart", QStringLiteral("Cart: ") + cart), &QAction::triggered, this,
                        [this, cart] { emit PlayHDRef(cart); });
                connect(addCommand(find, "mnuFindCart", QStringLiteral("Cart: ") + cart), &QAction::triggered, this,
                        [this, cart] { findCart(cart); });
            }
        }
        if (!archiveShown) {
            menu->addSeparator();
            connect(addCommand(menu, "mnuArchiveStory", QStringLiteral("Arc&hive")), &QAction::triggered, this,
                    [this] { archiveSelected(); });
        }
        menu->addSeparator();
        // Sort order 1 means by creation date and anything else is shown as last modified; without
        // a current user the menu shows the created order checked but disabled.
        const qint32 sort = m_currentUser ? m_currentUser->StoriesListSortOrder() : 1;
        QAction* byCreated = addCommand(menu, "mnuSortCreated", QStringLiteral("Sort by &Created"));
        QAction* byModified = addCommand(menu, "mnuSortLastModified", QStringLiteral("Sort by Last &Modified"));
        byCreated->setCheckable(true);
        byModified->setCheckable(true);
        byCreated->setChecked(sort == 1);
        byModified->setChecked(sort != 1);
        byCreated->setEnabled(m_currentUser != nullptr);
        byModified->setEnabled(m_currentUser != nullptr);
        // The choice is stored on the user as 1 or 0; nothing here rebuilds the list.
        connect(byCreated, &QAction::triggered, this, [this] {
            if (m_currentUser)
                m_currentUser->setStoriesListSortOrder(1);
        });
        connect(byModified, &QAction::triggered, this, [this] {
            if (m_currentUser)
                m_currentUser->setStoriesListSortOrder(0);
        });
        // findChild searches the submenus too, but only the top-level entries carry these names,
        // so the earlier Open and Delete entries are found.
        connect(menu->findChild<QAction*>(QStringLiteral("mnuOpen")), &QAction::triggered, this,
                [this] { openSelected(); });
        connect(menu->findChild<QAction*>(QStringLiteral("mnuDelete")), &QAction::triggered, this,
                [this] { deleteSelected(); });
        break;
    }
    case nitAudio: {
        connect(addCommand(menu, "mnuOpenAudio", QStringLiteral("&Open")), &QAction::triggered, this,
                [this] { openSelected(); });
        connect(addCommand(menu, "mnuEditAudio", QStringLiteral("&Edit")), &QAction::triggered, this,
                [this, reference] {
                    if (auto item = readItem(reference))
                        emit EditItem(item);
                });
        connect(addCommand(menu, "mnuDeleteAudio", QStringLiteral("&Delete")), &QAction::triggered, this,
                [this] { deleteSelected(); });
        menu->addSeparator();
        // Audio uses only the row's first cart; Play and Find Stories do nothing when it is empty.
        const QString cart = at.data(StoryListModel::CartsRole).toStringList().value(0);
        connect(addCommand(menu, "mnuPlayAudio", QStringLiteral("&Play")), &QAction::triggered, this, [this, cart] {
            if (!cart.isEmpty())
                emit PlayHDRef(cart);
        });
        connect(addCommand(menu, "mnuAudioFindStories", QStringLiteral("Find &Stories")), &QAction::triggered, this,
                [this, cart] {
                    if (!cart.isEmpty())
                        findCart(cart);
                });
        connect(addCommand(menu, "mnuFindAudioAuthor", QStringLiteral("Find &Author")), &QAction::triggered, this,
                [this, reference] {
                    auto audio = m_db ? m_db->GetAudio(reference) : nullptr;
                    if (audio)
                        setSearchText(QStringLiteral("Author:") + audio->Author());
                });
        QMenu* send = menu->addMenu(QStringLiteral("Se&nd To"));
        send->setObjectName(QStringLiteral("mnuSendTo"));
        // Each Send To entry captures the location reference and fetches both the audio and the
        // location again when triggered; SendItem is raised only if both still exist.
        for (const auto& location : m_db->GetSendToLocations(nitAudio)) {
            QAction* a = addCommand(send, "mnuSendAudio", location->Description());
            a->setData(location->Reference());
            const qint32 where = location->Reference();
            connect(a, &QAction::triggered, this, [this, reference, where] {
                auto audio = m_db ? m_db->GetAudio(reference) : nullptr;
                auto to = m_db ? m_db->GetSendToLocation(where) : nullptr;
                if (audio && to)
                    emit SendItem(audio, to);
            });
        }
        // With no locations for audio the submenu stays visible but disabled.
        send->setEnabled(!send->isEmpty());
        connect(addCommand(menu, "mnuUpdateAudio", QStringLiteral("&Update from the Playout System")),
                &QAction::triggered, this, [this, reference] { updateAudio(reference); });
        if (!archiveShown)
            connect(addCommand(menu, "mnuArchiveAudio", QStringLiteral("Arc&hive")), &QAction::triggered, this,
                    [this] { archiveSelected(); });
        break;
    }
    case nitBulletin: {
        connect(addCommand(menu, "mnuOpenBulletin", QStringLiteral("&Open")), &QAction::triggered, this,
                [this] { openSelected(); });
        connect(addCommand(menu, "mnuDeleteBulletin", QStringLiteral("&Delete")), &QAction::triggered, this,
                [this] { deleteSelected(); });
        QAction* locked = addCommand(menu, "mnuBulletinLocked", QStringLiteral("&Locked"));
        locked->setCheckable(true);
        locked->setChecked(at.data(StoryListModel::LockedRole).toBool());
        connect(locked, &QAction::triggered, this, [this, reference] { toggleBulletinLock(reference); });
        break;
    }
    default:
        break;
    }
    // customContextMenuRequested reports the position in viewport coordinates, so it is mapped
    // from the viewport, not the grid.
    const QPoint global = m_grid->viewport()->mapToGlobal(viewportPos);
    // Opened from the keyboard, the first entry is highlighted so arrows and Enter work at once.
    if (fromKeyboard)
        menu->setActiveAction(menu->actions().value(0));
    // popup does not block; the menu stays in m_menu, reachable through ItemMenu, until the next
    // open deletes it.
    menu->popup(global);
}

void uStoryList::archiveSelected()
{
    if (!m_db)
        return;
    bool any = false;
    // any comes after the call in the OR, so Archive runs for every selected reference even after
    // one succeeds; with three references where only the first succeeds, all three are still
    // tried. The list is rebuilt once, and only if one succeeded.
    for (const qint32 reference : selectedReferences())
        any = StoryListCommands::Archive(*m_db, m_categoryType, reference) || any;
    if (any)
        UpdateDisplay();
}

void uStoryList::toggleLock(qint32 reference)
{
    // The host is asked first; a successful lock toggle rebuilds the whole list.
    if (!m_db || !canAlterStory(reference))
        return;
    if (StoryListCommands::ToggleStoryLock(*m_db, reference))
        UpdateDisplay();
}

void uStoryList::setPriority(qint32 reference, qint16 priority)
{
    if (!m_db || !canAlterStory(reference))
        return;
    // A priority change only reloads the one row.
    if (m_db->ChangeStoryPriority(reference, priority))
        m_model->ReloadRow(reference);
}

// Bulletin locks do not ask the host through CanAlterStory. They ask the user instead, and the
// current state comes from the database rather than the row.
void uStoryList::toggleBulletinLock(qint32 reference)
{
    if (!m_db)
        return;
    const bool locked = m_db->IsZezeItemLocked(nitBulletin, reference);
    const QString question = locked ? QStringLiteral("Are you sure you want un-lock this Bulletin?")
                                    : QStringLiteral("Are you sure you want lock this Bulletin?");
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question, QString(), 2) != MsgResult::Yes)
        return;
    if (m_db->SetBulletinLock(reference, !locked))
        m_model->ReloadRow(reference);
}

void uStoryList::updateAudio(qint32 reference)
{
    auto audio = m_db ? m_db->GetAudio(reference) : nullptr;
    if (!audio || audio->HDReference().isEmpty())
        return;
    // The cart is passed as both ends of the range, so only this one cart is updated; the message
    // shows only on success.
    if (m_db->UpdateAudioFromHDRange(audio->HDReference(), audio->HDReference(), true))
        ShowMessage(QStringLiteral("The Database was successfully updated"), MsgButtons::OK, MsgIcon::Information);
}

void uStoryList::markRead(const QList<qint32>& references, bool read)
{
    if (!m_currentUser || !m_db)
        return;
    // Each reference gets its read flag on the user and its own StoryReadStatusChanged; the read
    // marks are redrawn once after the loop.
    for (const qint32 reference : references) {
        m_currentUser->setStoryRead(reference, read);
        emit StoryReadStatusChanged(m_db->GetStory(reference), read);
    }
    UpdateStoriesReadDisplay();
}

void uStoryList::markAllRead()
{
    if (!m_currentUser || !m_db)
        return;
    // The current index is taken before marking and set again afterwards.
    const QModelIndex current = m_grid->currentIndex();
    QList<qint32> unread;
    // Walks the proxy's rows, so only rows the grid currently lists are marked.
    for (int r = 0; r < m_gridProxy->rowCount(); ++r) {
        const QModelIndex i = m_gridProxy->index(r, StoryListModel::ColTitle);
        if (!i.data(StoryListModel::ReadRole).toBool())
            unread.append(i.data(StoryListModel::ReferenceRole).toInt());
    }
    markRead(unread, true);
    if (current.isValid())
        m_grid->setCurrentIndex(current);
}

void uStoryList::findCart(const QString& cart)
{
    // Switches to the story root without a rebuild, so the search that follows triggers the only
    // rebuild, for example searching "Cart:" plus the cart.
    SetCategory(nitStory, 0, false);
    setSearchText(QStringLiteral("Cart:") + cart);
}

void uStoryList::findAuthor(qint32 reference)
{
    auto story = m_db ? m_db->GetStory(reference) : nullptr;
    if (!story)
        return;
    // An author of only spaces counts as none, and the user is told instead of a search being
    // started.
    if (story->Author().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("This story does not have an 'Author'"), MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    setSearchText(QStringLiteral("Author:") + story->Author());
}

// ---- Drag and drop ----------------------------------------------------------------------------

QMimeData* uStoryList::DragData() const
{
    // One entry per fully selected row, each marked as carrying its lock state; with no such rows
    // no data is returned, so nothing is dragged.
    QList<ZezeItemDrag> items;
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows(StoryListModel::ColTitle);
    for (const QModelIndex& i : rows) {
        ZezeItemDrag d;
        d.Reference = i.data(StoryListModel::ReferenceRole).toInt();
        d.ItemType = m_categoryType;
        d.HasLocked = true;
        d.Locked = i.data(StoryListModel::LockedRole).toBool();
        items.append(d);
    }
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    DragText::SetMimeData(*data, StoryListCommands::WriteItems(items));
    return data;
}

Qt::DropActions uStoryList::DragActions() const
{
    // Copy is always allowed; move only when no selected row is locked, by the row's data or by
    // the database. For example, three rows with the second locked allow copy only. Without a
    // database only copy is offered.
    Qt::DropActions actions = Qt::CopyAction;
    if (!m_db)
        return actions;
    // Locked items may be copied (into a bulletin) but not moved.
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows(StoryListModel::ColTitle)) {
        const qint32 reference = i.data(StoryListModel::ReferenceRole).toInt();
        if (i.data(StoryListModel::LockedRole).toBool() || m_db->IsZezeItemLocked(m_categoryType, reference))
            return actions;
    }
    return actions | Qt::MoveAction;
}

bool uStoryList::treeDragEvent(QEvent* event)
{
    // Enter, move and drop events all derive from QDropEvent, which makes the cast hold for the
    // three cases handled here.
    auto* drag = static_cast<QDropEvent*>(event);
    if (event->type() == QEvent::DragEnter) {
        // On enter only the payload is checked, since the target node changes as the pointer
        // moves; data holding no items is refused.
        if (StoryListCommands::ReadItems(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        return true;
    }
    const QModelIndex node = m_tree->indexAt(drag->position().toPoint());
    enZezeItemType type = nitUnknown;
    qint16 number = 0;
    // A node counts as a target only if its key parses into a type and category number.
    const bool onNode =
        node.isValid() && CategoryTreeModel::ParseKey(node.data(CategoryTreeModel::KeyRole).toString(), type, number);
    const QList<ZezeItemDrag> items = onNode ? StoryListCommands::ReadItems(drag->mimeData()) : QList<ZezeItemDrag>();
    // The drop is allowed only if every item has some action on that node, and it moves only if
    // every item moves. For example, a mix where one item can only be copied gives the copy
    // effect.
    bool suitable = !items.isEmpty();
    bool moves = true;
    for (const ZezeItemDrag& item : items) {
        const auto action = StoryListCommands::DropActionFor(item, type, number);
        suitable = suitable && action != StoryListCommands::DropAction::None;
        moves = moves && (action == StoryListCommands::DropAction::Move ||
                          action == StoryListCommands::DropAction::MoveBulletin);
    }
    if (!suitable) {
        drag->setDropAction(Qt::IgnoreAction);
        drag->ignore();
        return true;
    }
    // Ctrl turns a move into a copy, as in any file manager.
    const bool copy = moves && (drag->modifiers() & Qt::ControlModifier);
    const Qt::DropAction effect = moves && !copy ? Qt::MoveAction : Qt::CopyAction;
    if (event->type() == QEvent::DragMove) {
        drag->setDropAction(effect);
        drag->accept();
        return true;
    }
    // The drop itself.
    drag->setDropAction(effect);
    drag->accept();
    bool changed = false;
    // Copies go to the category by number; otherwise each item is dropped on the node. New stories
    // and bulletins are handed to the host, while other successful actions mark the list for a
    // rebuild. Failed items are skipped.
    for (const ZezeItemDrag& item : items) {
        if (copy) {
            changed = StoryListCommands::CopyToCategory(*m_db, item, number) || changed;
            continue;
        }
        const auto result = StoryListCommands::DropOnCategory(*m_db, item, type, number);
        if (!result.Ok)
            continue;
        switch (result.Action) {
        case StoryListCommands::DropAction::NewStory:
            emit NewItem(result.Item);
            break;
        case StoryListCommands::DropAction::NewBulletin:
            emit OpenItem(result.Item);
            break;
        default:
            changed = true;
            break;
        }
    }
    // The list is rebuilt once for all items, and not while a fill is running.
    if (changed && !m_updating)
        UpdateDisplay();
    return true;
}

bool uStoryList::gridDragEvent(QEvent* event)
{
    auto* drag = static_cast<QDropEvent*>(event);
    const QModelIndex row = m_grid->indexAt(drag->position().toPoint());
    HardDiskItemDrag cart;
    const QString text = DragText::FromMimeData(drag->mimeData());
    // Carts are accepted only on a story list, from drag text that parses as a hard-disk item.
    const bool isCart = m_categoryType == nitStory && !text.isNull() && DragText::Read(text, cart);
    // On enter any cart is accepted, whatever is under the pointer; move and drop also need a row
    // there.
    if (event->type() == QEvent::DragEnter) {
        if (isCart)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (!isCart || !row.isValid()) {
        drag->setDropAction(Qt::IgnoreAction);
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (event->type() == QEvent::DragMove)
        return true;
    // The drop selects the target row, asks the host, adds the cart to that story and rebuilds the
    // list on success.
    m_grid->setCurrentIndex(row);
    const qint32 reference = row.data(StoryListModel::ReferenceRole).toInt();
    if (!canAlterStory(reference))
        return true;
    if (StoryListCommands::AddCartToStory(*m_db, reference, cart))
        UpdateDisplay();
    return true;
}

} // namespace zeze
