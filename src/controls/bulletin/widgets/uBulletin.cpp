/*
 * Shows one bulletin's running order in a tree view over the editor's items model. Around it sit a
 * title bar (date, bulletin chooser, state label), an optional button bar, and a footer with the
 * length, end time and over/under text. Drags, drops, keys and menu entries go to the
 * BulletinEditor, wrapped in edit(), so the model's ItemsChanged raised during the change becomes
 * a named command on the QUndoStack. Undo and redo put whole snapshots back through restore(),
 * with m_restoring keeping those changes off the stack and out of the ItemSelected events. Model
 * signals drive the buttons, state label and footer.
 */
#include "controls/bulletin/widgets/uBulletin.h"

#include "controls/bulletin/BulletinEditor.h"
#include "controls/bulletin/BulletinItemsModel.h"
#include "controls/bulletin/BulletinTiming.h"
#include "controls/common/DragText.h"
#include "controls/common/widgets/CategoryIcons.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "db/cZezeDB.h"
#include "model/cZezeBulletin.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace zeze {

namespace {

// A small picture of a glyph, for item kinds without a picture of their own.
QIcon glyphIcon(const QString& glyph, const QColor& colour)
{
    // Draws a 28-pixel rounded square in the colour on a transparent 32-pixel canvas, with the
    // glyph centred in bold white; the view scales it to its 18-pixel icon size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QIcon itemIcon(const cZezeDB* db, const QString& key)
{
    // Icons are kept per key for the life of the program. Only those made with a database go in,
    // plus the pound glyph, which never has a picture. An icon drawn before a database is set is
    // therefore built again once one is.
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // Keys that have a category picture, mapped to the name CategoryIcons looks them up by.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("page"), QStringLiteral("Page")},
        {QStringLiteral("waveform"), QStringLiteral("Waveform")},
        {QStringLiteral("clipboardclock"), QStringLiteral("ClipboardClock")}};
    QIcon icon;
    if (db && pictures.contains(key))
        icon = CategoryIcons::ByKey(*db, pictures.value(key));
    // Without a database, or when the lookup gives a null icon, a glyph is drawn instead. Any
    // other non-empty key gets the grey "B", and an empty key leaves the icon null.
    if (icon.isNull()) {
        if (key == QLatin1String("pound"))
            icon = glyphIcon(QString(QChar(0x00A3)), QColor(0xb0, 0x5a, 0x00));
        else if (key == QLatin1String("waveform"))
            icon = glyphIcon(QStringLiteral("~"), QColor(0x2e, 0x7d, 0x32));
        else if (key == QLatin1String("page"))
            icon = glyphIcon(QStringLiteral("S"), QColor(0x15, 0x65, 0xc0));
        else if (!key.isEmpty())
            icon = glyphIcon(QStringLiteral("B"), QColor(0x55, 0x55, 0x55));
    }
    if (db || key == QLatin1String("pound"))
        cache.insert(key, icon);
    return icon;
}

} // namespace

// Runs one editor call with what as the name of its undo step: the model's ItemsChanged, raised
// while fn runs, reaches itemsChanged, which reads m_pendingUndoText. Clearing it afterwards means
// a change made outside edit, such as a lock tick in the view, is named "Lock". The result of fn
// is handed back as it came.
template <typename Fn> auto uBulletin::edit(const QString& what, Fn fn)
{
    m_pendingUndoText = what;
    auto result = fn();
    m_pendingUndoText.clear();
    return result;
}

// Draws each row's icon from the model's icon key, and advert rows apart.
class BulletinItemDelegate : public QStyledItemDelegate {
public:
    BulletinItemDelegate(uBulletin* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

protected:
    // A lock tick changes the bulletin: refused, as a drop is, while the
    // bulletin is locked (perhaps on another workstation).
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Only a mouse release, or Space/Select on the title column, counts, as those are what
        // toggle its check box.
        const bool toggles =
            index.column() == BulletinItemsModel::ColTitle &&
            (event->type() == QEvent::MouseButtonRelease ||
             (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_Select)));
        // Returning true swallows the event, so the check state never reaches the model's setData.
        if (toggles && m_owner->Editor().BulletinLocked()) {
            WriteDebugLog(QStringLiteral("Exit uBulletin:lvwItems_ItemCheck - Bulletin is Locked"), 5);
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == BulletinItemsModel::ColTitle) {
            // The decoration comes from the icon key rather than a decoration role, and
            // ZezeDatabase is read at each paint, so pictures appear on the next repaint after a
            // database is set.
            option->icon = itemIcon(m_owner->ZezeDatabase(), index.data(BulletinItemsModel::IconKeyRole).toString());
            option->features |= QStyleOptionViewItem::HasDecoration;
            if (index.data(BulletinItemsModel::ItemTypeRole).toInt() == nitAdvert)
                option->font.setItalic(true);
        }
        // A fixed-width font keeps the times in the On Air column lined up.
        if (index.column() == BulletinItemsModel::ColOnAir) {
            option->font.setFamily(QStringLiteral("monospace"));
            option->font.setStyleHint(QFont::Monospace);
        }
    }

private:
    uBulletin* m_owner;
};

// lvwItems: the list, with the control's own drag and drop and keys.
class BulletinItemsView : public QTreeView {
public:
    explicit BulletinItemsView(uBulletin* owner) : QTreeView(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("lvwItems"));
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(false);
        setDragDropMode(QAbstractItemView::DragDrop);
        setIconSize(QSize(18, 18));
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    qint32 dropRow() const { return m_dropRow; }

protected:
    // Rows are 1-based; 0 for the empty area below the rows.
    qint32 rowAt(const QPoint& pos) const
    {
        const QModelIndex index = indexAt(pos);
        return index.isValid() ? index.row() + 1 : 0;
    }

    void setDropRow(qint32 row)
    {
        // Repaints only when the outlined row really changes, since move events arrive with every
        // pointer move.
        if (row == m_dropRow)
            return;
        m_dropRow = row;
        viewport()->update();
    }

    void startDrag(Qt::DropActions) override
    {
        // The editor decides what may be dragged from the current row (0 when none), and a null
        // text means no drag starts. exec blocks until the drop ends, with Move as the default
        // action, and BulletinEditingFinished follows whatever the outcome.
        const qint32 row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
        const QString text = m_owner->m_editor->StartDrag(row);
        if (text.isNull())
            return;
        auto* data = new QMimeData;
        DragText::SetMimeData(*data, text);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        WriteDebugLog(QStringLiteral("RaisingEvent BulletinEditingFinished"), 5);
        emit m_owner->BulletinEditingFinished();
    }

    BulletinEditor::DropEffect judge(QDragMoveEvent* event, qint32* row)
    {
        bool highlight = false;
        const qint32 under = rowAt(event->position().toPoint());
        // The editor rates the dragged text over the row under the pointer (0 below the rows) and
        // says whether to outline it. Only then does that row come back in *row; otherwise *row is
        // 0.
        const auto effect = m_owner->m_editor->DragOver(DragText::FromMimeData(event->mimeData()), under, &highlight);
        *row = highlight ? under : 0;
        return effect;
    }

    // A QDragEnterEvent is a QDragMoveEvent, so entering is judged the same way as moving; if the
    // enter event is not accepted, no move or drop events follow.
    void dragEnterEvent(QDragEnterEvent* event) override { dragMoveEvent(event); }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        qint32 row = 0;
        const auto effect = judge(event, &row);
        setDropRow(row);
        // Ignoring the event marks this spot as refusing the drop.
        if (effect == BulletinEditor::DropEffect::None) {
            event->ignore();
            return;
        }
        event->setDropAction(effect == BulletinEditor::DropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }

    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        setDropRow(0);
        event->accept();
    }

    void dropEvent(QDropEvent* event) override
    {
        // A QDropEvent has no row of its own, so a move event at the same point is built only to
        // run judge and learn which row the editor would outline. The drop goes to that row, or to
        // 0 when none is outlined. The outline is cleared before the editor changes the rows.
        QDragMoveEvent over(event->position().toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                            event->modifiers());
        qint32 row = 0;
        judge(&over, &row);
        setDropRow(0);
        const QString text = DragText::FromMimeData(event->mimeData());
        const auto effect = m_owner->edit(QStringLiteral("Drop"), [&] { return m_owner->m_editor->Drop(text, row); });
        // With IgnoreAction the drag source sees the drop as refused and does not treat it as a
        // move.
        if (effect == BulletinEditor::DropEffect::None) {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
        event->setDropAction(effect == BulletinEditor::DropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys act on the selected row, 0 when none. Alt+Up/Down moves it one place and Delete
        // removes it, each as a named undo step; the editor is handed row 0 as it is.
        const qint32 row = m_owner->SelectedIndex();
        const bool alt = event->modifiers() & Qt::AltModifier;
        if (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            const int direction = event->key() == Qt::Key_Up ? -1 : 1;
            m_owner->edit(QStringLiteral("Move"), [&] { return m_owner->m_editor->MoveRow(row, direction); });
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            m_owner->edit(QStringLiteral("Remove"), [&] { return m_owner->m_editor->RemoveItem(row); });
            event->accept();
            return;
        }
        // Enter needs a selected row and is reported exactly as a double click on it.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row > 0) {
            m_owner->raiseDoubleClicked(row);
            event->accept();
            return;
        }
        // Undo and redo go straight to the stack. Ctrl+Shift+Z also counts as redo where the
        // platform's Redo sequence is a different one.
        if (event->matches(QKeySequence::Undo)) {
            m_owner->m_undo->undo();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Redo) ||
            (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))) {
            m_owner->m_undo->redo();
            event->accept();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Right-clicking a row makes it current, so the menu actions, which read SelectedIndex,
        // act on it. Over the empty area the current row stays.
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            setCurrentIndex(index);
        m_owner->m_menu->popup(event->globalPos());
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The outline is drawn after the rows so it sits on top. m_dropRow is 1-based, hence model
        // row m_dropRow - 1, and an invalid rect draws nothing.
        QTreeView::paintEvent(event);
        if (m_dropRow <= 0 || !model())
            return;
        const QRect rect = visualRect(model()->index(m_dropRow - 1, 0));
        if (!rect.isValid())
            return;
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The rectangle spans the whole viewport width, not just the first column, and is one
        // pixel short so its right and bottom edges stay visible.
        p.drawRect(QRect(0, rect.top(), viewport()->width() - 1, rect.height() - 1));
    }

private:
    uBulletin* m_owner;
    qint32 m_dropRow = 0;
};

// The chooser fills its list each time it opens, so new bulletins show.
class BulletinChooser : public QComboBox {
public:
    BulletinChooser(uBulletin* owner) : QComboBox(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("comboTitle"));
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(24);
    }
    void showPopup() override
    {
        // Refilling before the list opens picks up bulletins stored since the last fill.
        m_owner->fillChooser();
        QComboBox::showPopup();
    }

private:
    uBulletin* m_owner;
};

// One change of the running order: the order before and after it.
class BulletinItemsCommand : public QUndoCommand {
public:
    BulletinItemsCommand(uBulletin* owner, const QString& text, BulletinItemsSnapshot before,
                         BulletinItemsSnapshot after)
        : QUndoCommand(text), m_owner(owner), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // Both directions put a whole snapshot back rather than reversing a single step.
    void undo() override { m_owner->restore(m_before); }
    // QUndoStack::push calls redo at once. The first call is skipped because the change it records
    // is already in the model; later calls, after an undo, put the after-order back.
    void redo() override
    {
        // Pushed after the change was made.
        if (m_first) {
            m_first = false;
            return;
        }
        m_owner->restore(m_after);
    }

private:
    uBulletin* m_owner;
    BulletinItemsSnapshot m_before;
    BulletinItemsSnapshot m_after;
    bool m_first = true;
};

// The view shows the editor's model directly, so the editor is made in the initialiser list,
// before the view.
uBulletin::uBulletin(QWidget* parent) : QWidget(parent), m_editor(std::make_unique<BulletinEditor>())
{
    setObjectName(QStringLiteral("uBulletin"));
    m_undo = new QUndoStack(this);
    m_view = new BulletinItemsView(this);
    m_view->setModel(&m_editor->Model());
    m_view->setItemDelegate(new BulletinItemDelegate(this));
    QHeaderView* header = m_view->header();
    header->setStretchLastSection(false);
    // The title takes the spare width, while the other columns keep the pixel widths set below.
    header->setSectionResizeMode(BulletinItemsModel::ColTitle, QHeaderView::Stretch);
    header->setSectionResizeMode(BulletinItemsModel::ColCarts, QHeaderView::Interactive);
    header->setSectionResizeMode(BulletinItemsModel::ColCartDuration, QHeaderView::Interactive);
    header->setSectionResizeMode(BulletinItemsModel::ColOnAir, QHeaderView::Interactive);
    // Moving On Air to visual position 0 changes only the order on screen. Code still addresses it
    // by its logical number ColOnAir.
    header->resizeSection(BulletinItemsModel::ColCarts, 60);
    header->resizeSection(BulletinItemsModel::ColCartDuration, 64);
    header->resizeSection(BulletinItemsModel::ColOnAir, 92);
    // The time on air reads first, as on a running order.
    header->moveSection(BulletinItemsModel::ColOnAir, 0);

    buildToolbars();

    // The footer row: the bold length after its caption on the left, then the end time and the
    // over/under text on the right. updateFooter fills them and shows or hides them.
    m_picBulletinLength = new QWidget(this);
    m_picBulletinLength->setObjectName(QStringLiteral("picBulletinLength"));
    m_lblBulletinLength = new QLabel(m_picBulletinLength);
    m_lblBulletinLength->setObjectName(QStringLiteral("lblBulletinLength"));
    m_lblEnd = new QLabel(m_picBulletinLength);
    m_lblEnd->setObjectName(QStringLiteral("lblBulletinEnd"));
    m_lblOverUnder = new QLabel(m_picBulletinLength);
    m_lblOverUnder->setObjectName(QStringLiteral("lblOverUnder"));
    QFont bold = m_lblBulletinLength->font();
    bold.setBold(true);
    m_lblBulletinLength->setFont(bold);
    m_lblOverUnder->setFont(bold);
    auto* footer = new QHBoxLayout(m_picBulletinLength);
    footer->setContentsMargins(6, 3, 6, 3);
    auto* lengthCaption = new QLabel(QStringLiteral("Length"), m_picBulletinLength);
    footer->addWidget(lengthCaption);
    footer->addWidget(m_lblBulletinLength);
    footer->addStretch(1);
    footer->addWidget(m_lblEnd);
    footer->addSpacing(12);
    footer->addWidget(m_lblOverUnder);

    // Title bar, button bar, the list taking all spare height, then the footer.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolTitle);
    layout->addWidget(m_toolButtons);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_picBulletinLength);

    // The menu needs m_undo, made at the start of the constructor, for its undo and redo actions.
    buildMenu();

    BulletinItemsModel& model = m_editor->Model();
    // Each BulletinEdited from the model refreshes the Save buttons and state label before being
    // passed on.
    connect(&model, &BulletinItemsModel::BulletinEdited, this, [this](bool edited) {
        WriteDebugLog(QStringLiteral("BulletinEdited ") + (edited ? QStringLiteral("True") : QStringLiteral("False")),
                      5);
        updateButtons();
        emit BulletinEdited(edited);
    });
    // Timing and length changes both redraw the whole footer.
    connect(&model, &BulletinItemsModel::TimingChanged, this, &uBulletin::updateFooter);
    connect(&model, &BulletinItemsModel::LengthChanged, this, &uBulletin::updateFooter);
    connect(&model, &BulletinItemsModel::ItemsChanged, this, &uBulletin::itemsChanged);
    connect(m_editor.get(), &BulletinEditor::BulletinReplaced, this, &uBulletin::bulletinReplaced);
    connect(m_editor.get(), &BulletinEditor::SaveBulletin, this, &uBulletin::SaveBulletin);
    connect(m_editor.get(), &BulletinEditor::BulletinEditingStarted, this, &uBulletin::BulletinEditingStarted);
    // The editor names a row to select after a change; 0 selects nothing.
    connect(m_editor.get(), &BulletinEditor::RowToSelect, this, [this](qint32 row) {
        if (row > 0)
            SelectItem(row);
    });
    // Current-row changes by the user are reported as ItemSelected. Those made while m_restoring
    // is set (model refills, SelectItem, restore) are skipped, and those callers report the
    // selection themselves where they need to.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_restoring)
                    raiseItemSelected(current.isValid() ? current.row() + 1 : 0);
            });
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { raiseDoubleClicked(index.row() + 1); });

    // Starts with the title bar shown and the buttons hidden, then runs bulletinReplaced to fill
    // the chooser, state and footer for whatever bulletin the editor starts with.
    setShowHeader(true);
    setShowButtons(false);
    bulletinReplaced();
}

// Members, m_editor and the model it holds among them, are destroyed before QWidget's destructor
// deletes the child widgets. Without the early delete, the view would still refer to a destroyed
// model while being torn down.
uBulletin::~uBulletin()
{
    // The view goes before the model it shows.
    delete m_view;
    m_view = nullptr;
}

void uBulletin::buildToolbars()
{
    m_toolTitle = new QToolBar(this);
    m_toolTitle->setObjectName(QStringLiteral("toolTitle"));
    m_toolTitle->setMovable(false);
    // Today's date from Clock::Now, written when the bar is built.
    m_lblDate = new QLabel(FormatDate(Clock::Now(), QStringLiteral("dd mmm yyyy")), m_toolTitle);
    m_lblDate->setObjectName(QStringLiteral("picTitle"));
    m_lblDate->setContentsMargins(6, 0, 8, 0);
    m_toolTitle->addWidget(m_lblDate);
    m_combo = new BulletinChooser(this);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_toolTitle->addWidget(m_combo);
    m_lblState = new QLabel(m_toolTitle);
    m_lblState->setObjectName(QStringLiteral("lblBulletinState"));
    m_lblState->setContentsMargins(8, 0, 6, 0);
    m_toolTitle->addWidget(m_lblState);
    // activated is raised by user choices, not by setCurrentIndex, so filling the list does not
    // itself load a bulletin.
    connect(m_combo, &QComboBox::activated, this, &uBulletin::chooserActivated);

    m_toolButtons = new QToolBar(this);
    m_toolButtons->setObjectName(QStringLiteral("toolButtons"));
    m_toolButtons->setMovable(false);
    m_toolButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Button {
        const char* key;
        const char* text;
        QStyle::StandardPixmap icon;
    };
    // Each button's key becomes its action's object name, which updateButtons matches to find Save
    // and Save As, and is what toolButtonClicked receives.
    const Button buttons[] = {
        {"new", "New", QStyle::SP_FileIcon},
        {"open", "Open", QStyle::SP_DialogOpenButton},
        {"save", "Save", QStyle::SP_DialogSaveButton},
        {"saveas", "Save As", QStyle::SP_DriveFDIcon},
        {"bulletin", "Bulletin", QStyle::SP_FileDialogDetailedView},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* action = m_toolButtons->addAction(style()->standardIcon(b.icon), QString::fromLatin1(b.text));
        action->setObjectName(key);
        connect(action, &QAction::triggered, this, [this, key] { toolButtonClicked(key); });
    }
}

void uBulletin::buildMenu()
{
    m_menu = new QMenu(this);
    QAction* editAction = m_menu->addAction(QStringLiteral("Edit..."));
    editAction->setObjectName(QStringLiteral("mnuBBEdit"));
    // Edit hands the selected item out through EditItem; with no selection nothing is raised.
    connect(editAction, &QAction::triggered, this, [this] {
        if (const auto item = SelectedItem())
            emit EditItem(item);
    });
    QAction* removeAction = m_menu->addAction(QStringLiteral("Remove"));
    removeAction->setObjectName(QStringLiteral("mnuRemove"));
    // Remove and Reset run through edit, so each becomes an undo step named after its menu entry.
    connect(removeAction, &QAction::triggered, this,
            [this] { edit(QStringLiteral("Remove"), [this] { return m_editor->RemoveItem(SelectedIndex()); }); });
    QAction* resetAction = m_menu->addAction(QStringLiteral("Reset"));
    resetAction->setObjectName(QStringLiteral("mnuReset"));
    connect(resetAction, &QAction::triggered, this,
            [this] { edit(QStringLiteral("Reset"), [this] { return m_editor->ResetItem(SelectedIndex()); }); });
    QAction* refreshAction = m_menu->addAction(QStringLiteral("Refresh Story"));
    refreshAction->setObjectName(QStringLiteral("mnuRefreshStory"));
    connect(refreshAction, &QAction::triggered, this, [this] { m_editor->RefreshStory(SelectedIndex()); });
    m_menu->addSeparator();
    // The stack's own actions keep their text and enabled state in step with it. Adding them to
    // the widget as well as the menu lets their shortcuts work whenever focus is inside the
    // control, not only while the menu is open.
    m_undoAction = m_undo->createUndoAction(this);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = m_undo->createRedoAction(this);
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo});
    for (QAction* a : {m_undoAction, m_redoAction}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        m_menu->addAction(a);
    }
}

// ---- Public members ------------------------------------------------------------------

cZezeDB* uBulletin::ZezeDatabase() const
{
    return m_editor->ZezeDatabase();
}

void uBulletin::setZezeDatabase(cZezeDB* db)
{
    m_editor->setZezeDatabase(db);
    // The delegate reads the database at each paint, so a repaint is enough for the category
    // pictures to appear.
    m_view->viewport()->update();
}

std::shared_ptr<cZezeBulletin> uBulletin::Bulletin() const
{
    return m_editor->Bulletin();
}

void uBulletin::setBulletin(std::shared_ptr<cZezeBulletin> bulletin)
{
    m_editor->setBulletin(std::move(bulletin));
}

void uBulletin::bulletinReplaced()
{
    // Another bulletin: the old one's changes cannot be undone into it.
    m_undo->clear();
    // Marking the emptied stack clean makes the newly shown bulletin the starting point. The
    // chooser is refilled before the display so its title matches the new bulletin.
    m_undo->setClean();
    updateButtons();
    fillChooser();
    UpdateBulletinType();
    UpdateDisplay();
}

void uBulletin::UpdateBulletinType()
{
    const auto bulletin = Bulletin();
    // A template gets its own tinted base and no alternating rows; other bulletins take the
    // widget's own base colour with alternating rows.
    const bool isTemplate = bulletin && bulletin->BulletinType() == btTemplate;
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, isTemplate ? QColor(0xff, 0xfb, 0xe6) : QWidget::palette().color(QPalette::Base));
    m_view->setPalette(palette);
    m_view->setAlternatingRowColors(!isTemplate);
    updateFooter();
}

void uBulletin::UpdateDisplay()
{
    LogTrace trace(QStringLiteral("uBulletin:UpdateDisplay"));
    BulletinItemsModel& model = m_editor->Model();
    // Handing the model its own bulletin again makes it read the items afresh. m_restoring keeps
    // the row changes from raising ItemSelected, and a single ItemSelected(0) follows because the
    // selection is gone.
    m_restoring = true;
    model.setBulletin(model.Bulletin());
    m_restoring = false;
    updateFooter();
    raiseItemSelected(0);
}

void uBulletin::RefreshDisplay(qint32 Index)
{
    BulletinItemsModel& model = m_editor->Model();
    const qint32 n = model.NumberItems();
    if (n == 0)
        return;
    // Index > 0 redraws that one row, anything else redraws all rows. Index 3 redraws model row 2
    // across every column, and an Index past the last row does nothing. Only this view is told,
    // not the model's other views.
    const int first = Index > 0 ? Index - 1 : 0;
    const int last = Index > 0 ? Index - 1 : n - 1;
    if (first >= n)
        return;
    m_view->dataChanged(model.index(first, 0), model.index(last, BulletinItemsModel::ColumnCount - 1));
    updateFooter();
}

void uBulletin::RefreshBulletin()
{
    // The footer and the selection event are refreshed only when the editor reports that the
    // bulletin was re-read.
    if (m_editor->RefreshBulletin()) {
        updateFooter();
        raiseItemSelected(SelectedIndex());
    }
}

void uBulletin::ScrollToTop()
{
    m_view->scrollToTop();
}

void uBulletin::ScrollToBottom()
{
    m_view->scrollToBottom();
}

qint32 uBulletin::SelectedIndex() const
{
    const QModelIndex current = m_view->currentIndex();
    // The current index alone is not enough: it counts only while its row is also selected, so a
    // cleared selection gives 0.
    return current.isValid() && m_view->selectionModel()->isRowSelected(current.row(), QModelIndex())
               ? current.row() + 1
               : 0;
}

void uBulletin::SelectItem(qint32 Index)
{
    BulletinItemsModel& model = m_editor->Model();
    // Out-of-range indexes, 0 included, change nothing and raise no event. The selection change
    // runs under m_restoring so currentRowChanged does not report it, and ItemSelected is raised
    // once, after the row is scrolled into view.
    if (Index < 1 || Index > model.NumberItems())
        return;
    const QModelIndex index = model.index(Index - 1, 0);
    m_restoring = true;
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_restoring = false;
    m_view->scrollTo(index);
    raiseItemSelected(Index);
}

std::shared_ptr<iZezeItem> uBulletin::SelectedItem() const
{
    return m_editor->Model().ItemAt(SelectedIndex());
}

void uBulletin::setShowHeader(bool value)
{
    m_showHeader = value;
    // The layout is invalidated so the freed or needed height is shared out again at once.
    m_toolTitle->setVisible(value);
    if (layout())
        layout()->invalidate();
}

void uBulletin::setShowButtons(bool value)
{
    m_showButtons = value;
    m_toolButtons->setVisible(value);
    if (layout())
        layout()->invalidate();
}

QTreeView* uBulletin::lvwItems() const
{
    return m_view;
}

QComboBox* uBulletin::comboTitle() const
{
    return m_combo;
}

// ---- Events and state ----------------------------------------------------------------

void uBulletin::raiseItemSelected(qint32 index)
{
    WriteDebugLog(QStringLiteral("RaisingEvent ItemSelected(") + QString::number(index) + QLatin1Char(')'), 5);
    emit ItemSelected(index);
}

void uBulletin::raiseDoubleClicked(qint32 index)
{
    WriteDebugLog(QStringLiteral("ItemDoubleClicked (") + QString::number(index) + QLatin1Char(')'), 5);
    emit ItemDoubleClicked(index);
}

void uBulletin::toolButtonClicked(const QString& key)
{
    WriteDebugLog(QStringLiteral("toolButtons_Buttonclick ") + key, 5);
    if (key == QLatin1String("new"))
        setBulletin(nullptr);
    else if (key == QLatin1String("open"))
        emit LoadBulletin();
    else if (key == QLatin1String("save"))
        emit SaveBulletin(false);
    else if (key == QLatin1String("saveas"))
        emit SaveBulletin(true);
    else if (key == QLatin1String("bulletin"))
        emit ViewBulletin();
}

void uBulletin::updateButtons()
{
    const bool edited = m_editor->Model().Edited();
    // Save and Save As are found by object name and enabled only while the bulletin is edited. The
    // state label joins the flags that hold, for example "Template, Locked, Edited", and is empty
    // when none do.
    for (QAction* action : m_toolButtons->actions()) {
        if (action->objectName() == QLatin1String("save") || action->objectName() == QLatin1String("saveas"))
            action->setEnabled(edited);
    }
    const auto bulletin = Bulletin();
    QStringList state;
    if (bulletin && bulletin->BulletinType() == btTemplate)
        state << QStringLiteral("Template");
    if (bulletin && bulletin->Locked())
        state << QStringLiteral("Locked");
    if (edited)
        state << QStringLiteral("Edited");
    m_lblState->setText(state.join(QStringLiteral(", ")));
}

void uBulletin::fillChooser()
{
    // m_loading is set while the list is rebuilt, so chooserActivated ignores anything raised
    // meanwhile. Each entry shows its title and carries its reference as item data.
    m_loading = true;
    m_combo->clear();
    const auto bulletin = Bulletin();
    int current = -1;
    for (const auto& entry : m_editor->BulletinTitles()) {
        m_combo->addItem(entry.second, entry.first);
        // Only a stored bulletin (reference above 0) is looked for; otherwise current stays -1.
        if (bulletin && bulletin->Reference() > 0 && entry.first == bulletin->Reference())
            current = m_combo->count() - 1;
    }
    // A bulletin not stored yet shows its title without being in the list.
    m_combo->setPlaceholderText(bulletin ? bulletin->Title() : QString());
    // At index -1 the combo shows the placeholder, so the title of an unsaved or unlisted bulletin
    // still appears.
    m_combo->setCurrentIndex(current);
    m_loading = false;
}

void uBulletin::chooserActivated(int index)
{
    // Nothing is chosen without a database, while the list is being filled, or for index -1.
    if (m_loading || !ZezeDatabase() || index < 0)
        return;
    const qint32 reference = m_combo->itemData(index).toInt();
    if (!m_editor->ChooseBulletin(reference))
        fillChooser(); // the shown bulletin stays: so does its title
}

void uBulletin::updateFooter()
{
    // Does nothing until the length label exists. The On Air column and the end label show only
    // when the bulletin has a BulletinTime, and the over/under text only when the target is above
    // 0.
    if (!m_lblBulletinLength)
        return;
    const BulletinItemsModel& model = m_editor->Model();
    const auto bulletin = Bulletin();
    m_lblBulletinLength->setText(FormatDuration(model.Length()));
    const bool timed = model.HasBulletinTime();
    m_view->setColumnHidden(BulletinItemsModel::ColOnAir, !timed);
    m_lblEnd->setVisible(timed);
    if (timed)
        m_lblEnd->setText(QStringLiteral("Ends ") + FormatOnAirTime(model.EndSeconds()));
    const double target = bulletin ? bulletin->MaxRecordingLength() : 0;
    m_lblOverUnder->setVisible(target > 0);
    if (target > 0) {
        const QString text = FormatOverUnder(model.Length(), target);
        m_lblOverUnder->setText(text);
        // The colour follows the sign FormatOverUnder puts first: one colour for "+ … over",
        // another for "- … under" and "on time".
        const bool over = text.startsWith(QLatin1Char('+'));
        m_lblOverUnder->setStyleSheet(over ? QStringLiteral("color: #c00000;") : QStringLiteral("color: #1b5e20;"));
        m_lblOverUnder->setToolTip(QStringLiteral("Against a target of ") + FormatDuration(target));
    }
}

// ---- Undo ----------------------------------------------------------------------------

void uBulletin::itemsChanged(const BulletinItemsSnapshot& before)
{
    // Changes made by restore put an old snapshot back and must not become new undo steps. The
    // before-order comes with the signal and the after-order is read now, so the command holds
    // both ends of this one change.
    if (m_restoring)
        return;
    const QString text = m_pendingUndoText.isEmpty() ? QStringLiteral("Lock") : m_pendingUndoText;
    m_undo->push(new BulletinItemsCommand(this, text, before, m_editor->Model().Snapshot()));
}

void uBulletin::restore(const BulletinItemsSnapshot& snapshot)
{
    // The selection is kept by position and clamped to the new length: with row 5 selected, a
    // restored order of 3 items selects row 3. With no selection, nothing is selected or raised.
    // m_restoring keeps the model's changes off the undo stack and out of the selection events.
    const qint32 selected = SelectedIndex();
    m_restoring = true;
    m_editor->Model().Restore(snapshot);
    m_restoring = false;
    updateFooter();
    if (selected > 0)
        SelectItem(std::min(selected, m_editor->Model().NumberItems()));
}

} // namespace zeze
