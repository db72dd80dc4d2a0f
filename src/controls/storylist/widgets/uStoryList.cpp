/*
 * Lists stories, audio items and bulletins in a widget with a category tree on one side and a
 * searchable, date-limited grid with an optional HTML preview pane on the other. Choosing a tree
 * node goes through SetCategory, which records the type and category and calls UpdateDisplay. That
 * builds a StoryListQuery from the search box, scope and date range, hands it to the model and
 * runs a StoryListFillJob whose Finished signal ends in onFillFinished. Only one fill runs at a
 * time: a request made during a fill cancels it and sets m_refreshPending, so onFillFinished lists
 * again. A timer and database signals trigger new listings, and the tree and layout are left alone
 * until InitProperties or ReadProperties sets m_initialised.
 */
#include "controls/storylist/widgets/uStoryList.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "controls/storylist/CategoryTreeModel.h"
#include "controls/storylist/StoryListFillJob.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/widgets/CategoryTreeProxy.h"
#include "controls/storylist/widgets/StoryListGridProxy.h"
#include "core/HtmlSanitizer.h"
#include "core/Log.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAudio.h"
#include "model/cZezeStory.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zeze {

// Shown in the empty search box as a placeholder; SearchText and updateScopeEnabled treat it as no
// search at all.
const QString uStoryList::AllItemsText = QStringLiteral("<All Items>");
// Put in the empty-list label when a bulletin search uses a scope without the title bit, in which
// case no query is run.
const QString uStoryList::NoBulletinFieldsText = QStringLiteral("No searchable fields for bulletins in this scope");

namespace {

// The three item types watched by checkNewContent and onTimer, in slot order 0, 1, 2.
constexpr int kTypes[] = {nitStory, nitAudio, nitBulletin};
// Around the previewed text: flush against the frame it is hard to read.
constexpr int kPreviewMargin = 8;

// Maps an item type to its index in the three-slot arrays (m_lastFiled, m_lastReference and the
// local found and filed arrays); any other type gives -1, which onTimer treats as nothing to
// watch.
int slotOf(enZezeItemType type)
{
    switch (type) {
    case nitStory:
        return 0;
    case nitAudio:
        return 1;
    case nitBulletin:
        return 2;
    default:
        return -1;
    }
}

// Picks the database's category collection for a type; a null result makes SetCategory refuse the
// category.
const clsCategories* categoriesOf(const cZezeDB& db, enZezeItemType type)
{
    switch (type) {
    case nitStory:
        return db.StoryCategories();
    case nitAudio:
        return db.AudioCategories();
    case nitBulletin:
        return db.BulletinCategories();
    default:
        return nullptr;
    }
}

// The find button's two pictures: a magnifier, and a stop square.
QIcon searchIcon()
{
    // Drawn at 32 by 32 and shown on the find button at its 20 by 20 icon size.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 130), 3.5));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.setPen(QPen(QColor(40, 70, 130), 5.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
    return QIcon(pm);
}

QIcon stopIcon()
{
    // Shown on the find button while a fill runs, when the same button cancels it.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawRoundedRect(QRectF(5, 5, 22, 22), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 11, 10, 10));
    return QIcon(pm);
}

QIcon clearIcon()
{
    // A grey disc with a white cross for the clear-search button, drawn at 16 by 16.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
    return QIcon(pm);
}

// Makes a flat (auto-raised) tool button whose accessible name and description repeat its text and
// tooltip, so screen readers announce the words the user sees.
QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(text);
    b->setAccessibleDescription(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

uStoryList::uStoryList(QWidget* parent) : QWidget(parent)
{
    // The models and proxies must exist before buildUi, which attaches them to the views.
    m_model = new StoryListModel(this);
    // The control decides about saves and deletes itself (it may be filling).
    m_model->setUpdateOnItemChange(false);
    m_gridProxy = new StoryListGridProxy(this);
    m_gridProxy->setSourceModel(m_model);
    m_treeModel = new CategoryTreeModel(this);
    m_treeProxy = new CategoryTreeProxy(this);
    m_treeProxy->setSourceModel(m_treeModel);
    // Drives the new-content checks in onTimer; it starts at one minute, is changed by
    // setAutoUpdateInterval, and only runs between fills because UpdateDisplay stops it and
    // onFillFinished restarts it.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("timerUpdateList"));
    m_timer->setInterval(60000);
    connect(m_timer, &QTimer::timeout, this, &uStoryList::onTimer);
    buildUi();
}

uStoryList::~uStoryList()
{
    // The job is disconnected first so its Finished signal cannot reach onFillFinished on a widget
    // being destroyed, then it is told to stop.
    if (m_fillJob) {
        disconnect(m_fillJob, nullptr, this, nullptr);
        m_fillJob->Cancel();
    }
}

// Creates each child widget once: the category tree, the search bar, the grid and preview
// splitter, the progress row and the new-item buttons, then tab order and shortcuts. The
// placeholder, button captions and commands come last because they use widgets made above.
void uStoryList::buildUi()
{
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeCategories"));
    m_tree->setAccessibleName(QStringLiteral("Categories"));
    m_tree->setHeaderHidden(true);
    m_tree->setModel(m_treeProxy);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true);
    // Tree selection drives the listing; onTreeCurrentChanged ignores changes made while
    // m_syncingTree is set.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onTreeCurrentChanged(current); });

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);

    // Date range, search box, scope and the find button.
    auto* bar = new QHBoxLayout();
    bar->setSpacing(4);
    m_whenDesc = new QLabel(QStringLiteral("Show:"), right);
    m_whenDesc->setObjectName(QStringLiteral("lblWhenDesc"));
    m_dateRange = new QComboBox(right);
    m_dateRange->setObjectName(QStringLiteral("comboDateRange"));
    m_dateRange->setAccessibleName(QStringLiteral("Date range"));
    m_dateRange->setToolTip(QStringLiteral("How far back the list goes"));
    m_whenDesc->setBuddy(m_dateRange);
    // Default entries until applyUserPreferences replaces them with the current user's three
    // ranges; the hour count is kept as each entry's item data.
    setDateRanges({{QStringLiteral("Last 12 Hours"), 12},
                   {QStringLiteral("Last 48 Hours"), 48},
                   {QStringLiteral("All Items"), 0}});
    // m_quietDateRange is set while the combo is refilled or reset, so those programmatic changes
    // do not start a fill.
    connect(m_dateRange, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quietDateRange)
            UpdateDisplay();
    });
    m_search = new QLineEdit(right);
    m_search->setObjectName(QStringLiteral("txtBasicSearch"));
    m_search->setAccessibleName(QStringLiteral("Search for"));
    m_search->setToolTip(QStringLiteral("Words to find; \"Cart:\" or \"Author:\" before a cart or a name"));
    m_search->setMinimumWidth(120);
    // The filter swaps the placeholder in and out on focus changes and makes Enter search; see
    // eventFilter.
    m_search->installEventFilter(this);
    // Typing only enables or disables the scope combo; the list is not refilled until Enter or
    // Find.
    connect(m_search, &QLineEdit::textChanged, this, [this] { updateScopeEnabled(); });
    m_clearSearch = button(right, "cmdClearSearchFor", QStringLiteral("Clear search"),
                           QStringLiteral("Clear the search and list everything again"));
    m_clearSearch->setIcon(clearIcon());
    m_clearSearch->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // After clearing, the placeholder returns only if the box is not being edited, and everything
    // is listed again.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_search->clear();
        showPlaceholder(!m_search->hasFocus());
        UpdateDisplay();
    });
    auto* inLabel = new QLabel(QStringLiteral("in"), right);
    m_scope = new QComboBox(right);
    m_scope->setObjectName(QStringLiteral("comboIn"));
    m_scope->setAccessibleName(QStringLiteral("Search in"));
    m_scope->setToolTip(QStringLiteral("Which parts of the items are searched"));
    inLabel->setBuddy(m_scope);
    // The item data is the scope value passed to StoryListQuery; UpdateDisplay tests it as bits
    // (slsTitle) for bulletins.
    m_scope->addItem(QStringLiteral("Title"), slsTitle);
    m_scope->addItem(QStringLiteral("Title+Body"), slsTitleBody);
    m_scope->addItem(QStringLiteral("Title+Body+Web"), slsTitleBodyWeb);
    m_scope->addItem(QStringLiteral("Author"), slsAuthor);
    m_scope->addItem(QStringLiteral("Entire story"), slsEntireStory);
    // The scope is disabled while there is no search text, so a change then starts no fill.
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this] {
        if (m_scope->isEnabled())
            UpdateDisplay();
    });
    m_find =
        button(right, "hovFind", QStringLiteral("Find"), QStringLiteral("Search now (Enter); stop a search (Esc)"));
    m_find->setIcon(searchIcon());
    m_find->setIconSize(QSize(20, 20));
    m_find->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One button both starts and stops: during a fill it cancels, and onFillFinished turns it back
    // into Find.
    connect(m_find, &QToolButton::clicked, this, [this] {
        if (m_updating)
            CancelUpdate();
        else
            UpdateDisplay();
    });
    bar->addWidget(m_whenDesc);
    bar->addWidget(m_dateRange);
    bar->addSpacing(6);
    bar->addWidget(m_search, 1);
    bar->addWidget(m_clearSearch);
    bar->addWidget(inLabel);
    bar->addWidget(m_scope);
    bar->addWidget(m_find);
    rightLayout->addLayout(bar);

    // The list and the preview pane.
    m_previewSep = new QSplitter(Qt::Vertical, right);
    m_previewSep->setObjectName(QStringLiteral("imgPreviewSep"));
    m_previewSep->setChildrenCollapsible(false);
    m_grid = new QTableView(m_previewSep);
    m_grid->setObjectName(QStringLiteral("grdItems"));
    m_grid->setAccessibleName(QStringLiteral("Items"));
    m_grid->setModel(m_gridProxy);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(false);
    m_grid->setWordWrap(false);
    m_grid->setAlternatingRowColors(true);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // Reference and date-serial columns stay in the model but are hidden; the reference is read
    // through ReferenceRole instead.
    m_grid->setColumnHidden(StoryListModel::ColReference, true);
    m_grid->setColumnHidden(StoryListModel::ColDateSerial, true);
    m_grid->horizontalHeader()->setSectionResizeMode(StoryListModel::ColTitle, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(StoryListModel::ColIcon, QHeaderView::Fixed);
    m_grid->setColumnWidth(StoryListModel::ColIcon, 24);
    // Fixed columns are sized from sample text in the current font plus padding, so they fit their
    // usual widest content.
    m_grid->setColumnWidth(StoryListModel::ColDate, fontMetrics().horizontalAdvance(QStringLiteral("Wed 00:00")) + 16);
    m_grid->setColumnWidth(StoryListModel::ColCut, fontMetrics().horizontalAdvance(QStringLiteral("Cut 00")) + 12);
    m_grid->setColumnWidth(StoryListModel::ColCart, fontMetrics().horizontalAdvance(QStringLiteral("12 carts")) + 16);
    // Row height is the font height plus 6 pixels; setDoubleHeightRows and applyUserPreferences
    // recompute it the same way.
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The viewport filter keeps the empty-list label placed on resize and routes drag and drop to
    // gridDragEvent.
    m_grid->viewport()->installEventFilter(this);
    m_gridProxy->setBaseFont(m_grid->font());
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onGridCurrentChanged(current); });
    // Laid over the grid's viewport rather than added as a row; onFillFinished shows it when the
    // list is empty.
    m_noItems = new QLabel(m_grid->viewport());
    m_noItems->setObjectName(QStringLiteral("picNoItems"));
    m_noItems->setAlignment(Qt::AlignCenter);
    m_noItems->setWordWrap(true);
    m_noItems->setEnabled(false); // drawn in the grey-text colour
    m_noItems->setText(QStringLiteral("No items"));
    m_noItems->hide();

    m_preview = new QTextBrowser(m_previewSep);
    m_preview->setObjectName(QStringLiteral("wbPreview"));
    m_preview->setAccessibleName(QStringLiteral("Preview"));
    // Stories are the station's copy, not a web page: nothing is followed or fetched.
    m_preview->setOpenLinks(false);
    m_preview->setOpenExternalLinks(false);
    m_preview->document()->setDocumentMargin(kPreviewMargin);
    m_preview->hide();
    m_previewSep->addWidget(m_grid);
    m_previewSep->addWidget(m_preview);
    m_previewSep->setStretchFactor(0, 3);
    m_previewSep->setStretchFactor(1, 2);
    // Saves the preview height 400 ms after the last divider move, so a drag writes one value
    // instead of one per step; heights are kept per layout name from previewLayout.
    auto* saveHeight = new QTimer(this);
    saveHeight->setSingleShot(true);
    saveHeight->setInterval(400);
    connect(saveHeight, &QTimer::timeout, this, [this] {
        if (m_currentUser && m_preview->isVisible())
            m_currentUser->setPreviewPaneHeight(previewLayout(), m_previewSep->sizes().value(1));
    });
    connect(m_previewSep, &QSplitter::splitterMoved, saveHeight, qOverload<>(&QTimer::start));
    rightLayout->addWidget(m_previewSep, 1);

    // Loading picture and progress bar.
    auto* status = new QHBoxLayout();
    m_loading = new QLabel(QStringLiteral("Loading items..."), right);
    m_loading->setObjectName(QStringLiteral("picLoading"));
    m_loading->hide();
    m_progress = new QProgressBar(right);
    m_progress->setObjectName(QStringLiteral("prgUpdate"));
    m_progress->setAccessibleName(QStringLiteral("Listing progress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    // A thin bar one text line high; UpdateDisplay shows it only for queries that ask for
    // progress.
    m_progress->setMaximumHeight(fontMetrics().height());
    m_progress->hide();
    status->addWidget(m_loading);
    status->addWidget(m_progress, 1);
    rightLayout->addLayout(status);

    // New-item buttons.
    m_newItems = new QFrame(right);
    m_newItems->setObjectName(QStringLiteral("fraNewItems"));
    auto* nl = new QHBoxLayout(m_newItems);
    nl->setContentsMargins(0, 0, 0, 0);
    m_newItem = button(m_newItems, "hovNewItem", QStringLiteral("New Story"), QStringLiteral("Write a new story"));
    m_addExisting = button(m_newItems, "hovAddExisting", QStringLiteral("Add Existing"),
                           QStringLiteral("Add an existing cart of the playout system as an audio item"));
    m_importNew = button(m_newItems, "hovImportNew", QStringLiteral("Import New"),
                         QStringLiteral("Import an audio file as a new audio item"));
    for (QToolButton* b : {m_newItem, m_addExisting, m_importNew}) {
        b->setAutoRaise(false);
        nl->addWidget(b);
    }
    // Add Existing and Import New are only for audio; updateButtons shows them when an audio
    // category is chosen.
    m_addExisting->hide();
    m_importNew->hide();
    nl->addStretch(1);
    rightLayout->addWidget(m_newItems);

    m_main = new QSplitter(Qt::Horizontal, this);
    // Once the user drags the divider, resizeEvent stops refitting the tree to the width.
    connect(m_main, &QSplitter::splitterMoved, this, [this] { m_treeSizedByUser = true; });
    m_main->setObjectName(QStringLiteral("picItems"));
    m_main->setChildrenCollapsible(false);
    m_main->addWidget(m_tree);
    m_main->addWidget(right);
    m_main->setStretchFactor(0, 0);
    m_main->setStretchFactor(1, 1);
    // Starting sizes only; fitTree replaces them on first show and on relayout.
    m_main->setSizes({200, 600});
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_main);

    // Tab order follows the visual order across the bar, then down to the grid and preview.
    setTabOrder(m_tree, m_dateRange);
    setTabOrder(m_dateRange, m_search);
    setTabOrder(m_search, m_clearSearch);
    setTabOrder(m_clearSearch, m_scope);
    setTabOrder(m_scope, m_find);
    setTabOrder(m_find, m_grid);
    setTabOrder(m_grid, m_preview);

    // Both shortcuts work only while focus is inside this control, not from other widgets of the
    // window.
    auto* findKey = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(findKey, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // Esc stops a running fill; with no fill it does nothing.
    connect(escape, &QShortcut::activated, this, [this] { CancelUpdate(); });

    // The search box starts with the placeholder, and the buttons take the captions for stories.
    showPlaceholder(true);
    updateButtons();
    buildCommands();
}

// Replaces the date-range entries, keeping the chosen position when it still exists and falling
// back to the first entry otherwise.
void uStoryList::setDateRanges(const QList<QPair<QString, qint32>>& ranges)
{
    m_dateRanges = ranges;
    const int index = m_dateRange->currentIndex();
    m_quietDateRange = true;
    m_dateRange->clear();
    // Any "stories" in a caption becomes "Items", matched without regard to case; e.g. "All
    // Stories" is shown as "All Items".
    static const QRegularExpression stories(QStringLiteral("stories"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& r : ranges)
        m_dateRange->addItem(QString(r.first).replace(stories, QStringLiteral("Items")), r.second);
    // e.g. with the third entry chosen and three new ranges the third stays chosen; with only two
    // new ranges the choice goes back to index 0.
    m_dateRange->setCurrentIndex(index >= 0 && index < m_dateRange->count() ? index : 0);
    m_quietDateRange = false;
}

// ---- Database and user ------------------------------------------------------------------

void uStoryList::setZezeDatabase(cZezeDB* db)
{
    LogTrace trace(QStringLiteral("uStoryList:ZezeDatabase"), 10);
    // A fill of the old database ends here (its job finishes, unsuccessful).
    m_refreshPending = false;
    // The old rows belong to the old database, so they are dropped before anything is switched.
    m_model->Clear();
    // Signals of the previous database and user are cut off so they no longer trigger listings
    // here.
    if (m_db)
        disconnect(m_db, nullptr, this, nullptr);
    if (m_currentUser)
        disconnect(m_currentUser.get(), nullptr, this, nullptr);
    m_db = db;
    m_currentUser.reset();
    m_model->setZezeDatabase(db);
    m_gridProxy->setZezeDatabase(db);
    m_treeProxy->setZezeDatabase(db);
    clearPreview();
    // With no database only the tree is emptied; no signals, user or preferences are set up.
    if (!db) {
        m_treeModel->setZezeDatabase(nullptr);
        return;
    }
    // Saves and deletes go through itemSaved and onItemDeleted, which react only to the listed
    // type and only while m_updateOnItemChange is set.
    connect(db, &cZezeDB::StorySaved, this, [this](qint32 reference) { itemSaved(nitStory, reference); });
    connect(db, &cZezeDB::AudioSaved, this, [this](qint32 reference) { itemSaved(nitAudio, reference); });
    connect(db, &cZezeDB::BulletinSaved, this, [this](qint32 reference) { itemSaved(nitBulletin, reference); });
    connect(db, &cZezeDB::ItemDeleted, this, &uStoryList::onItemDeleted);
    // Another workstation changed something the database cannot name: list again.
    connect(db, &cZezeDB::ChangedElsewhere, this, [this] {
        if (m_updateOnItemChange)
            UpdateDisplay();
    });
    m_currentUser = db->CurrentUser();
    if (m_currentUser)
        connect(m_currentUser.get(), &clsCurrentUser::PreferencesChanged, this, &uStoryList::onPreferencesChanged);
    // Preferences are applied without a relist; UpdateCategories then reloads the tree and selects
    // a node with tree signals ignored, so no fill starts here.
    applyUserPreferences(false);
    UpdateCategories();
}

// Copies the current user's list preferences into the control: three date ranges, the unread
// period, category sorting, preview display and list font. With refresh set, a change to the
// ranges or unread period relists from the story root node.
void uStoryList::applyUserPreferences(bool refresh)
{
    if (!m_currentUser)
        return;
    QList<QPair<QString, qint32>> ranges;
    // Preference slots are numbered 1 to 3.
    for (qint32 i = 1; i <= 3; ++i)
        ranges.append({m_currentUser->DateRangeText(i), m_currentUser->DateRangeHours(i)});
    const bool rangesChanged = ranges != m_dateRanges;
    if (rangesChanged)
        setDateRanges(ranges);
    // The unread period is only stored here; a change to it counts as a reason to relist at the
    // end.
    const bool unreadChanged = m_currentUser->UnreadPeriod() != m_unreadPeriod;
    m_unreadPeriod = m_currentUser->UnreadPeriod();
    if (m_currentUser->SortCategories() != m_sortCategories)
        setSortCategories(m_currentUser->SortCategories());
    if (m_currentUser->DisplayPreview() != m_displayPreview)
        setDisplayPreview(m_currentUser->DisplayPreview());
    QFont font = this->font();
    // An empty font preference means the control's own font; otherwise the stored string is parsed
    // by QFont::fromString.
    if (!m_currentUser->ListFont().isEmpty())
        font.fromString(m_currentUser->ListFont());
    if (font != m_grid->font()) {
        m_grid->setFont(font);
        m_gridProxy->setBaseFont(font);
        // e.g. a 15-pixel font with double-height rows gives 15 × 2 + 6 = 36 pixels.
        m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() * (m_doubleHeightRows ? 2 : 1) + 6);
    }
    if (refresh && (unreadChanged || rangesChanged))
        SetCategory(nitStory, 0, true);
}

// An empty name means all preferences changed; the list sort-order preference, matched without
// regard to case, needs only a relist.
void uStoryList::onPreferencesChanged(const QString& name)
{
    if (name.isEmpty())
        applyUserPreferences(true);
    else if (name.toLower() == QStringLiteral("storieslistsortorder"))
        UpdateDisplay();
}

// ---- Tree -----------------------------------------------------------------------------------

void uStoryList::UpdateCategories()
{
    LogTrace trace(QStringLiteral("uStoryList:UpdateCategories"), 10);
    // Before InitProperties or ReadProperties finishes the tree is left alone; both call this
    // again at their end.
    if (!m_initialised)
        return;
    // Resetting the tree model moves the tree's current index; the flag keeps onTreeCurrentChanged
    // from treating that as a user choice.
    m_syncingTree = true;
    m_treeModel->setDisplayStories(m_displayStories);
    m_treeModel->setDisplayAudio(m_displayAudio);
    m_treeModel->setDisplayBulletins(m_displayBulletins);
    m_treeModel->setSortCategories(m_sortCategories);
    m_treeModel->setZezeDatabase(m_db);
    if (m_wideMode)
        m_tree->expandAll();
    // Top-level type nodes are always expanded, in narrow mode as well.
    for (int r = 0; r < m_treeProxy->rowCount(); ++r)
        m_tree->expand(m_treeProxy->index(r, 0));
    // Falls back from the chosen category to the story root (reference 0) and then to the first
    // row, for when the chosen node is no longer in the tree.
    QModelIndex current = m_treeProxy->mapFromSource(m_treeModel->IndexOf(m_categoryType, m_selectedCategory));
    if (!current.isValid())
        current = m_treeProxy->mapFromSource(m_treeModel->IndexOf(nitStory, 0));
    if (!current.isValid())
        current = m_treeProxy->index(0, 0);
    selectTreeNode(current);
    m_syncingTree = false;
}

void uStoryList::selectTreeNode(const QModelIndex& index)
{
    // The previous flag value is restored rather than cleared, so a call from UpdateCategories
    // leaves that method's flag set.
    const bool was = m_syncingTree;
    m_syncingTree = true;
    if (index.isValid()) {
        m_tree->setCurrentIndex(index);
        m_tree->expand(index);
        m_tree->scrollTo(index);
    }
    m_syncingTree = was;
}

void uStoryList::onTreeCurrentChanged(const QModelIndex& current)
{
    if (m_syncingTree || !current.isValid())
        return;
    enZezeItemType type = nitUnknown;
    qint16 number = 0;
    // The node's key string names its type and number; a node whose key does not parse is ignored.
    if (CategoryTreeModel::ParseKey(current.data(CategoryTreeModel::KeyRole).toString(), type, number))
        SetCategory(type, number, true);
}

// Selects a category and, when asked, lists it. CategoryRef 0 means the type's root node and needs
// no clsCategory; a positive one must exist in the type's collection. Returns false, changing
// nothing, when there is no database, tree node, collection or such category.
bool uStoryList::SetCategory(enZezeItemType CategoryType, qint16 CategoryRef, bool UpdateDisplay)
{
    LogTrace trace(QStringLiteral("uStoryList:SetCategory"), 10);
    if (!m_db)
        return false;
    const QModelIndex node = m_treeProxy->mapFromSource(m_treeModel->IndexOf(CategoryType, CategoryRef));
    const clsCategories* collection = categoriesOf(*m_db, CategoryType);
    std::shared_ptr<clsCategory> category;
    if (collection && CategoryRef > 0)
        category = collection->Item(CategoryRef);
    if (!node.isValid() || !collection || (CategoryRef > 0 && !category)) {
        trace.Exit(QStringLiteral("No such category"));
        return false;
    }
    selectTreeNode(node);
    m_categoryType = CategoryType;
    m_selectedCategory = CategoryRef;
    // A category sorted by title hides the date-range controls; a root node has no category and is
    // never title-sorted.
    m_sortByTitle = category && category->SortOrder() == csmTitle;
    m_whenDesc->setVisible(!m_sortByTitle);
    m_dateRange->setVisible(!m_sortByTitle);
    updateButtons();
    // The parameter shadows the method, hence the call through this.
    if (UpdateDisplay)
        this->UpdateDisplay();
    return true;
}

// ---- Search box -------------------------------------------------------------------------------

void uStoryList::showPlaceholder(bool on)
{
    // Shows AllItemsText in grey italics when asked and the box holds only blanks; otherwise
    // restores normal text. The text is set with signals blocked, and the scope state is updated
    // once at the end, which the placeholder text disables.
    QFont f = m_search->font();
    QPalette pal = m_search->palette();
    if (on && m_search->text().trimmed().isEmpty()) {
        m_placeholder = true;
        const QSignalBlocker block(m_search);
        m_search->setText(AllItemsText);
        f.setItalic(true);
        // Grey is taken from this widget's disabled window-text colour, so it follows the palette.
        pal.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::WindowText));
    } else {
        m_placeholder = false;
        f.setItalic(false);
        pal.setColor(QPalette::Text, palette().color(QPalette::Active, QPalette::Text));
    }
    m_search->setFont(f);
    m_search->setPalette(pal);
    updateScopeEnabled();
}

void uStoryList::updateScopeEnabled()
{
    const QString x = m_search->text().trimmed();
    // Blank text and the placeholder, in any letter case, both disable the scope.
    m_scope->setEnabled(!x.isEmpty() && x.toLower() != AllItemsText.toLower());
}

QString uStoryList::SearchText() const
{
    // The placeholder is never passed on as search words.
    return m_placeholder ? QString() : m_search->text();
}

void uStoryList::setSearchText(const QString& text)
{
    m_search->setText(text);
    // Empty text brings back the placeholder unless the user is typing in the box; the list is
    // refilled either way.
    showPlaceholder(text.isEmpty() && !m_search->hasFocus());
    UpdateDisplay();
}

bool uStoryList::eventFilter(QObject* watched, QEvent* event)
{
    // Search box: the placeholder is cleared on focus in, restored on focus out when the box is
    // blank, and Enter searches.
    if (watched == m_search) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (m_placeholder) {
                // Signals are blocked so removing the placeholder does not count as a text change.
                const QSignalBlocker block(m_search);
                m_search->clear();
                showPlaceholder(false);
            }
            break;
        case QEvent::FocusOut:
            if (m_search->text().trimmed().isEmpty())
                showPlaceholder(true);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Searches, and goes no further (a dialog's default button stays put).
                UpdateDisplay();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == m_grid->viewport()) {
        // Grid viewport: keeps the empty-list label sized and passes drag and drop to
        // gridDragEvent, whose result decides whether the event stops here.
        switch (event->type()) {
        case QEvent::Resize:
            placeNoItems();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return gridDragEvent(event);
        default:
            break;
        }
    } else if (watched == m_tree->viewport()) {
        // Tree viewport: drag and drop go to treeDragEvent in the same way.
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return treeDragEvent(event);
        default:
            break;
        }
    } else if (watched == m_grid && event->type() == QEvent::KeyPress) {
        // Grid keys: the row menu, Enter to open and Delete to delete; Enter or Delete with other
        // modifiers fall through to the grid.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The menu key, or Shift+F10, opens the row menu at the current row.
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            showItemMenu(m_grid->visualRect(m_grid->currentIndex()).center(), true);
            return true;
        }
        // KeypadModifier is accepted so keypad Enter works like Return.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                openSelected();
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                deleteSelected();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void uStoryList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeNoItems();
    // A control first shown narrow (a dock still being laid out) would keep a
    // sliver of a tree; it follows the width until the user moves the divider.
    if (m_fitted && !m_treeSizedByUser)
        fitTree();
}

void uStoryList::placeNoItems()
{
    const QRect r = m_grid->viewport()->rect();
    // Spans the viewport less 12 pixels on each side but never goes below the top 80 pixels; e.g.
    // a 400 × 300 viewport gives a label at (12, 12) sized 376 × 68.
    m_noItems->setGeometry(r.adjusted(12, 12, -12, -12).intersected(QRect(r.left(), r.top(), r.width(), 80)));
}

// ---- Filling --------------------------------------------------------------------------------

void uStoryList::UpdateDisplay()
{
    LogTrace trace(QStringLiteral("uStoryList:UpdateDisplay"), 10);
    // Nothing is listed before initialisation, without an open connection, or while the date combo
    // is empty.
    if (!m_initialised || !m_db || !m_db->ADOConnection() || m_dateRange->currentIndex() < 0) {
        trace.Exit(QStringLiteral("Not ready"));
        return;
    }
    if (m_updating) {
        // The fill under way lists what was chosen before: stop it and list again.
        m_refreshPending = true;
        if (m_fillJob)
            m_fillJob->Cancel();
        trace.Exit(QStringLiteral("Already updating"));
        return;
    }
    // From here the control is busy: the timer is paused, the preview emptied and the find button
    // becomes a stop button until onFillFinished.
    m_updating = true;
    m_refreshPending = false;
    m_timer->stop();
    clearPreview();
    m_find->setIcon(stopIcon());
    m_find->setText(QStringLiteral("Stop"));
    m_find->setAccessibleName(QStringLiteral("Stop"));
    m_grid->setCursor(Qt::BusyCursor);
    // The current row's reference is kept so onFillFinished can select the same item again if it
    // is still listed.
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid())
        m_rememberedReference = current.data(StoryListModel::ReferenceRole).toInt();

    // The query combines category, user, search words, scope and date range; Build turns it into
    // the SQL and the display hints used below.
    StoryListQuery q = StoryListQuery::ForDatabase(*m_db, m_categoryType, m_selectedCategory);
    q.setCurrentUser(m_currentUser);
    q.setSearchText(SearchText());
    // With no scope chosen, scope 0 is passed.
    q.setSearchScope(m_scope->currentIndex() >= 0 ? m_scope->currentData().toInt() : 0);
    const qint32 hours = m_dateRange->currentData().toInt();
    q.setDateRangeHours(hours);
    const StoryListSql sql = q.Build();

    m_noItems->hide();
    m_progress->setValue(0);
    m_progress->setVisible(sql.ShowProgress);
    // The loading label is shown only for long ranges: e.g. a 48-hour range shows just the bar, a
    // 72-hour range also shows the label, and a range of 0 never does.
    m_loading->setVisible(sql.ShowProgress && !sql.SortByTitle && hours > 48);
    // The pause count is read anew on each fill, so a changed value takes effect on the next
    // listing.
    m_model->setPauseEveryItemCount(StoryListModel::RegistryPauseEveryItemCount());

    // A bulletin has only its title to search: a scope without it cannot find anything.
    if (m_categoryType == nitBulletin && q.IsSearching() && q.SearchScope() != 0 && !(q.SearchScope() & slsTitle)) {
        // The model is emptied and the fill ends at once through onFillFinished, which shows the
        // message in the empty-list label.
        m_model->Clear();
        m_noItems->setText(NoBulletinFieldsText);
        onFillFinished();
        return;
    }
    // Resets the label text that the bulletin case above may have changed.
    m_noItems->setText(QStringLiteral("No items"));
    m_model->setQuery(q);
    auto* job = new StoryListFillJob(m_model, this);
    m_fillJob = job;
    // Progress is only drawn while the bar is shown, that is when the query asked for it.
    connect(job, &Job::PercentChanged, m_progress, [this](int percent) {
        if (m_progress->isVisible())
            m_progress->setValue(percent);
    });
    // Each job deletes itself when it finishes; only the job still recorded in m_fillJob ends the
    // fill, so a superseded job cannot end a newer one.
    connect(job, &Job::Finished, this, [this, job] {
        job->deleteLater();
        if (m_fillJob == job)
            onFillFinished();
    });
    job->Start();
}

void uStoryList::CancelUpdate()
{
    // Does nothing when no fill is running.
    if (m_fillJob)
        m_fillJob->Cancel();
}

void uStoryList::onFillFinished()
{
    // Runs at the end of each fill and on the bulletin shortcut in UpdateDisplay, undoing the busy
    // state set there.
    m_fillJob = nullptr;
    // The auto-update timer resumes only between fills and only with a non-zero interval.
    if (m_autoUpdate && m_timer->interval() > 0)
        m_timer->start();
    m_progress->hide();
    m_loading->hide();
    const qint32 n = m_model->NumberItems();
    placeNoItems();
    m_noItems->setVisible(n == 0);
    // A row is chosen only when none is current: the remembered reference if it is still listed,
    // otherwise the first row.
    if (n > 0 && !m_grid->currentIndex().isValid()) {
        qint32 row = m_rememberedReference ? m_model->RowOfReference(m_rememberedReference) : -1;
        if (row < 0)
            row = 0;
        // The title column is the visible, stretched one, so the current cell lands there.
        m_grid->setCurrentIndex(m_gridProxy->index(row, StoryListModel::ColTitle));
    }
    m_find->setIcon(searchIcon());
    m_find->setText(QStringLiteral("Find"));
    m_find->setAccessibleName(QStringLiteral("Find"));
    m_grid->unsetCursor();
    m_updating = false;
    m_preview->document()->setDocumentMargin(kPreviewMargin);
    // New-content state is measured against this listing, so the next timer check sees only what
    // was filed after it.
    checkNewContent();
    // A choice made during the fill is listed now, without an idle moment between.
    if (m_refreshPending)
        UpdateDisplay();
}

void uStoryList::checkNewContent()
{
    // Records, per type, the latest filing time for onTimer, and signals NewContentAvailable for
    // each type whose last reference differs from the previous check.
    if (!m_db || !m_db->ADOConnection())
        return;
    bool found[3] = {false, false, false};
    for (const int t : kTypes) {
        const auto type = enZezeItemType(t);
        const int i = slotOf(type);
        // The filing time is stored on each check, even when the reference is unchanged, so
        // onTimer compares against the time seen at the last listing.
        m_lastFiled[size_t(i)] = m_db->GetLastItemFiled(type);
        const qint32 reference = m_db->GetLastItemReference(type);
        if (reference != m_lastReference[size_t(i)]) {
            found[i] = true;
            m_lastReference[size_t(i)] = reference;
        }
    }
    // One signal carries all three flags, in story, audio, bulletin order.
    if (found[0] || found[1] || found[2])
        emit NewContentAvailable(found[0], found[1], found[2]);
}

void uStoryList::onTimer()
{
    // No check while a fill runs or the database is not ready; onFillFinished restarts the timer
    // after a fill.
    if (!m_db || !m_db->DatabaseInfo() || !m_db->ADOConnection() || m_updating)
        return;
    QDateTime filed[3];
    for (const int t : kTypes) {
        const auto type = enZezeItemType(t);
        QDateTime d = m_db->GetLastItemFiled(type);
        if (!d.isValid()) {
            // Not known yet: from now on it is.
            m_db->SetLastItemFiled(type, QDateTime::currentDateTime());
            // Leaving the time invalid makes the comparison below fail, so an unknown filing time
            // always leads to a relist.
            d = QDateTime();
        }
        filed[slotOf(type)] = d;
    }
    // Only the listed type matters; e.g. new audio while stories are listed does not relist.
    const int shown = slotOf(m_categoryType);
    if (shown < 0)
        return;
    if (filed[shown].isValid() && filed[shown] == m_lastFiled[size_t(shown)])
        return; // nothing of the listed type filed since the last look
    UpdateDisplay();
}

qint32 uStoryList::NumberItems() const
{
    return m_model->NumberItems();
}

qint32 uStoryList::SelectedReference() const
{
    const QModelIndex current = m_grid->currentIndex();
    // 0 when no row is current.
    return current.isValid() ? current.data(StoryListModel::ReferenceRole).toInt() : 0;
}

void uStoryList::UpdateStoriesReadDisplay()
{
    m_model->UpdateStoriesReadDisplay();
}

void uStoryList::ScrollToTop()
{
    m_grid->scrollToTop();
}

void uStoryList::ScrollToBottom()
{
    m_grid->scrollToBottom();
}

void uStoryList::ResetDisplay()
{
    // Quiet so resetting the range does not list once before SetCategory lists the story root.
    m_quietDateRange = true;
    m_dateRange->setCurrentIndex(0);
    m_quietDateRange = false;
    SetCategory(nitStory, 0, true);
}

// ---- Database events ---------------------------------------------------------------------

void uStoryList::itemSaved(enZezeItemType type, qint32 reference)
{
    // Saves of other types, or with item-change updates off, are ignored.
    if (!m_updateOnItemChange || type != m_categoryType)
        return;
    // A listed item is reloaded in place and its preview redrawn if it is selected; an unlisted
    // one may now belong in the list, so the whole list is filled again.
    if (m_model->ReloadRow(reference)) {
        if (reference == SelectedReference() && m_displayPreview)
            showPreview(reference);
        return;
    }
    UpdateDisplay();
}

void uStoryList::onItemDeleted(enZezeItemType type, qint32 reference)
{
    if (!m_updateOnItemChange || type != m_categoryType)
        return;
    // A deletion only matters when the item is in the current list.
    if (m_model->RowOfReference(reference) >= 0)
        UpdateDisplay();
}

// ---- Preview ------------------------------------------------------------------------------

void uStoryList::onGridCurrentChanged(const QModelIndex& current)
{
    // With the preview off, moving between rows loads nothing.
    if (!m_displayPreview)
        return;
    if (!current.isValid()) {
        clearPreview();
        return;
    }
    showPreview(current.data(StoryListModel::ReferenceRole).toInt());
}

void uStoryList::clearPreview()
{
    m_preview->clear();
}

void uStoryList::showPreview(qint32 reference)
{
    // Nothing is shown for references of 0 or below, which SelectedReference gives when no row is
    // current; the previous text stays.
    if (!m_db || !m_displayPreview || reference <= 0)
        return;
    QString html;
    // Stories show their escaped title as a heading above the sanitised body; audio shows title,
    // author and category; any other type clears the pane.
    if (m_categoryType == nitStory) {
        auto story = m_db->GetStory(reference);
        if (!story) {
            clearPreview();
            return;
        }
        // The body is the station's HTML; scripts and remote content are removed.
        html = QStringLiteral("<html><head></head><body><h3>") + story->Title().toHtmlEscaped() +
               QStringLiteral("</h3>") + SanitizeHtml(story->Body()) + QStringLiteral("</body></html>");
    } else if (m_categoryType == nitAudio) {
        auto audio = m_db->GetAudio(reference);
        if (!audio) {
            clearPreview();
            return;
        }
        QString category;
        // A missing audio category collection or category leaves the category line empty.
        if (auto c = m_db->AudioCategories() ? m_db->AudioCategories()->Item(audio->Category()) : nullptr)
            category = c->Description();
        html = audio->Title().toHtmlEscaped();
        // An audio item with no duration is marked "<No Audio>", written escaped so it shows as
        // text.
        if (audio->AudioDuration() <= 0)
            html += QStringLiteral(" &lt;No Audio&gt;");
        html += QStringLiteral("<BR>By: ") + audio->Author().toHtmlEscaped() + QStringLiteral("<BR>Category: ") +
                category.toHtmlEscaped();
        html = QStringLiteral("<html><head></head><body>") + html + QStringLiteral("</body></html>");
    } else {
        clearPreview();
        return;
    }
    // When the database has settings, the markup goes through their SetupHTMLDoc before it is
    // shown.
    if (m_db->Settings())
        m_db->Settings()->SetupHTMLDoc(html);
    m_preview->setHtml(html);
    m_preview->document()->setDocumentMargin(kPreviewMargin);
}

QString uStoryList::previewLayout() const
{
    // Key for the stored preview height, so browser and full layouts each keep their own height.
    return m_browserMode ? QStringLiteral("Browser") : QStringLiteral("Full");
}

void uStoryList::applyPreviewHeight()
{
    if (!m_displayPreview)
        return;
    // A stored height of 0 or less counts as none stored.
    const int stored = m_currentUser ? m_currentUser->PreviewPaneHeight(previewLayout()) : 0;
    const int total = std::max(m_previewSep->height(), 200);
    // Stored heights leave at least 60 pixels for the grid; without one the preview takes two
    // thirds in browser mode and two fifths otherwise. e.g. a 500-pixel splitter with nothing
    // stored gives {300, 200}; a stored 480 gives {60, 440}.
    const int height = stored > 0 ? std::min(stored, total - 60) : (m_browserMode ? total * 2 / 3 : total * 2 / 5);
    m_previewSep->setSizes({total - height, height});
}

// ---- Buttons and layout -----------------------------------------------------------------

void uStoryList::updateButtons()
{
    // Only audio categories show the two audio buttons; the caption follows the listed type, with
    // stories for any other.
    const bool audio = m_categoryType == nitAudio;
    m_addExisting->setVisible(audio);
    m_importNew->setVisible(audio);
    QString caption;
    switch (m_categoryType) {
    case nitAudio:
        caption = QStringLiteral("New Audio");
        break;
    case nitBulletin:
        caption = QStringLiteral("New Bulletin");
        break;
    default:
        caption = QStringLiteral("New Story");
        break;
    }
    m_newItem->setText(caption);
    m_newItem->setAccessibleName(caption);
}

void uStoryList::relayout()
{
    // Before initialisation the layout stays as built; InitProperties and ReadProperties call this
    // once at their end.
    if (!m_initialised)
        return;
    // Wide: the tree beside the list; narrow: above it.
    m_main->setOrientation(m_wideMode ? Qt::Horizontal : Qt::Vertical);
    fitTree();
    m_newItems->setVisible(m_displayNewItemButton);
    m_preview->setVisible(m_displayPreview);
    applyPreviewHeight();
}

// Sizes the main splitter for the mode: in wide mode the tree gets the width of its widest row,
// from 160 pixels up to a third of the control; in narrow mode the tree gets a quarter of the
// height, at least 100 pixels, and the list the rest, at least 200.
void uStoryList::fitTree()
{
    if (m_wideMode) {
        // Wide enough for the longest category name, up to a third of the control.
        int names = 0;
        const QFontMetrics fm(m_tree->font());
        const int icon = m_tree->iconSize().width() + 8;
        // Walks every row of the proxy, collapsed or not, adding one indentation step per depth
        // level and the icon width plus 8 to the text width.
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int r = 0; r < m_treeProxy->rowCount(parent); ++r) {
                const QModelIndex i = m_treeProxy->index(r, 0, parent);
                names = std::max(names, (depth + 1) * m_tree->indentation() + icon +
                                            fm.horizontalAdvance(i.data().toString()));
                walk(i, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
        // e.g. a widest row of 150 pixels, a 1-pixel frame and a 16-pixel scroll bar give 150 + 12
        // + 2 + 16 = 180; in a 900-pixel control the limit is 300, so the tree gets 180 and the
        // list 720.
        const int wanted = names + 12 + 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
        // The upper bound never drops below 160, so std::clamp keeps a valid range in controls
        // narrower than 480 pixels.
        const int tree = std::clamp(wanted, 160, std::max(160, width() / 3));
        m_main->setSizes({tree, std::max(200, width() - tree)});
    } else {
        // e.g. 800 pixels high: the tree gets 200 and the list 600.
        m_main->setSizes({std::max(100, height() / 4), std::max(200, height() - height() / 4)});
    }
}

void uStoryList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sizes depend on real geometry, so the first show after initialisation fits the tree and
    // preview once; later resizes go through resizeEvent.
    if (!m_fitted && m_initialised) {
        m_fitted = true;
        fitTree();
        applyPreviewHeight();
    }
}

void uStoryList::changed(const char* key)
{
    // Each property setter reports its name here, spelt as the keys of ReadProperties and
    // WriteProperties.
    emit PropertyChanged(QLatin1String(key));
}

// ---- Properties ----------------------------------------------------------------------------

void uStoryList::setDoubleHeightRows(bool value)
{
    m_doubleHeightRows = value;
    m_gridProxy->setDoubleHeightRows(value);
    m_grid->setWordWrap(value);
    // Height uses the grid's own font, as in applyUserPreferences: font height times one or two
    // plus 6.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() * (value ? 2 : 1) + 6);
    changed("DoubleHeightRows");
}

void uStoryList::setSortCategories(bool value)
{
    m_sortCategories = value;
    changed("SortCategories");
    // These tree-filter setters each reload the tree, which UpdateCategories skips until
    // initialisation.
    UpdateCategories();
}

void uStoryList::setDisplayStories(bool value)
{
    m_displayStories = value;
    changed("DisplayStories");
    UpdateCategories();
}

void uStoryList::setDisplayAudio(bool value)
{
    m_displayAudio = value;
    changed("DisplayAudio");
    UpdateCategories();
}

void uStoryList::setDisplayBulletins(bool value)
{
    m_displayBulletins = value;
    changed("DisplayBulletins");
    UpdateCategories();
}

void uStoryList::setAutoUpdate(bool value)
{
    m_autoUpdate = value;
    // Turning it on starts the timer only when no fill runs, the control is initialised, the
    // interval is non-zero and a database is set; otherwise onFillFinished starts it later.
    if (!value)
        m_timer->stop();
    else if (!m_updating && m_initialised && m_timer->interval() > 0 && m_db)
        m_timer->start();
    changed("AutoUpdate");
}

float uStoryList::AutoUpdateInterval() const
{
    // Stored in milliseconds, reported in seconds: e.g. 60000 ms gives 60.0.
    return float(m_timer->interval()) / 1000.0f;
}

void uStoryList::setAutoUpdateInterval(float value)
{
    // Seconds are clamped to 0 through 60: e.g. 2.5 becomes 2500 ms and 90 becomes 60000 ms.
    const float seconds = std::clamp(value, 0.0f, 60.0f);
    m_timer->setInterval(qint32(seconds * 1000.0f));
    // An interval of 0 switches the checks off rather than running them without pause.
    if (m_timer->interval() == 0)
        m_timer->stop();
    changed("AutoUpdateInterval");
}

void uStoryList::setUpdateOnItemChange(bool value)
{
    // Read by itemSaved, onItemDeleted and the ChangedElsewhere handler; the model's own updating
    // stays off.
    m_updateOnItemChange = value;
    changed("UpdateOnItemChange");
}

void uStoryList::setDisplayPreview(bool value)
{
    m_displayPreview = value;
    // Turning the preview on restores its height and shows the current row at once; turning it off
    // empties it.
    m_preview->setVisible(value);
    if (value) {
        applyPreviewHeight();
        showPreview(SelectedReference());
    } else {
        clearPreview();
    }
    changed("DisplayPreview");
}

void uStoryList::setDisplayNewItemButton(bool value)
{
    m_displayNewItemButton = value;
    changed("DisplayNewItemButton");
    // relayout shows or hides the button frame.
    relayout();
}

void uStoryList::setBrowserMode(bool value)
{
    m_browserMode = value;
    changed("BrowserMode");
    // relayout reapplies the preview height stored for the new layout.
    relayout();
}

void uStoryList::setWideMode(bool value)
{
    m_wideMode = value;
    changed("WideMode");
    relayout();
    // Wide mode shows the whole tree expanded.
    if (value)
        m_tree->expandAll();
}

void uStoryList::setDisplayLargeCategories(bool value)
{
    m_displayLargeCategories = value;
    // Only the tree's icon size changes.
    m_tree->setIconSize(value ? QSize(32, 32) : QSize(16, 16));
}

void uStoryList::InitProperties()
{
    // m_initialised is cleared while the defaults are set, so each setter skips tree reloads and
    // relayouts; one relayout and one tree update follow at the end.
    m_initialised = false;
    setDoubleHeightRows(false);
    setSortCategories(true);
    setDisplayStories(true);
    setDisplayAudio(true);
    setDisplayBulletins(true);
    setAutoUpdate(true);
    setAutoUpdateInterval(10000);
    setUpdateOnItemChange(true);
    setDisplayPreview(false);
    setDisplayNewItemButton(true);
    setBrowserMode(false);
    setWideMode(true);
    m_initialised = true;
    relayout();
    UpdateCategories();
}

void uStoryList::ReadProperties(QSettings& bag)
{
    // Each flag falls back to its default when the key is missing.
    auto flag = [&bag](const char* key, bool def) { return bag.value(QLatin1String(key), def).toBool(); };
    m_initialised = false;
    setDoubleHeightRows(flag("DoubleHeightRows", false));
    setSortCategories(flag("SortCategories", true));
    setDisplayStories(flag("DisplayStories", true));
    setDisplayAudio(flag("DisplayAudio", true));
    setDisplayBulletins(flag("DisplayBulletins", true));
    setAutoUpdate(flag("AutoUpdate", true));
    bool ok = false;
    // A value that does not convert to a number falls back to the default; the value is in
    // seconds, as WriteProperties writes it.
    const float interval = bag.value(QStringLiteral("AutoUpdateInterval"), 10000).toFloat(&ok);
    setAutoUpdateInterval(ok ? interval : 10000.0f);
    setUpdateOnItemChange(flag("UpdateOnItemChange", true));
    setDisplayPreview(flag("DisplayPreview", false));
    setDisplayNewItemButton(flag("DisplayNewItemButton", true));
    setBrowserMode(flag("BrowserMode", false));
    setWideMode(flag("WideMode", true));
    m_initialised = true;
    relayout();
    UpdateCategories();
}

void uStoryList::WriteProperties(QSettings& bag) const
{
    // Writes the same keys that ReadProperties reads, so the settings round-trip.
    bag.setValue(QStringLiteral("DoubleHeightRows"), m_doubleHeightRows);
    bag.setValue(QStringLiteral("SortCategories"), m_sortCategories);
    bag.setValue(QStringLiteral("DisplayStories"), m_displayStories);
    bag.setValue(QStringLiteral("DisplayAudio"), m_displayAudio);
    bag.setValue(QStringLiteral("DisplayBulletins"), m_displayBulletins);
    bag.setValue(QStringLiteral("AutoUpdate"), m_autoUpdate);
    // Written in seconds, the unit setAutoUpdateInterval reads back.
    bag.setValue(QStringLiteral("AutoUpdateInterval"), double(AutoUpdateInterval()));
    bag.setValue(QStringLiteral("UpdateOnItemChange"), m_updateOnItemChange);
    bag.setValue(QStringLiteral("DisplayPreview"), m_displayPreview);
    bag.setValue(QStringLiteral("DisplayNewItemButton"), m_displayNewItemButton);
    bag.setValue(QStringLiteral("BrowserMode"), m_browserMode);
    bag.setValue(QStringLiteral("WideMode"), m_wideMode);
}

} // namespace zeze
