/*
 * The editor's main window: story editors as tabs in the middle, docks for the story list, the
 * bulletin and the carts with their player, and menus for files, bulletins and settings.
 * OpenDatabase is the one way in. It first closes every editor and detaches each dock from the old
 * database. After a successful open it attaches them all to m_database's handles. Item commands
 * (edit audio, delete, copy, print, carts) are handed to ItemCommands, which acts back through
 * this window. Publishing prepares pages in the database's cZezeTSW and runs a PublishJob. Notice
 * e-mails run on threads kept in m_noticeSenders, which are waited for before the window goes.
 */
#include "MainWindow.h"

#include "CartBrowser.h"
#include "CartPlayer.h"
#include "ConnectDialog.h"
#include "ItemCommands.h"
#include "StoryEditor.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "controls/bulletin/widgets/uBulletin.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/widgets/uStoryList.h"
#include "core/Clock.h"
#include "core/Job.h"
#include "core/PasswordCodec.h"
#include "core/SqlText.h"
#include "core/UiServices.h"
#include "db/HousekeepingJob.h"
#include "db/SettingsTable.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "dialogs/QtUiServices.h"
#include "dialogs/frmDatabaseSettings.h"
#include "dialogs/frmGoodInputBox.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/PublishJob.h"
#include "publish/PublishNotice.h"
#include "publish/ShippedTemplates.h"
#include "publish/cFilePublisher.h"
#include "publish/cZezeTSW.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>

namespace zezeedit {

using namespace zeze;

namespace {
// The recent-database list in the settings is cut to this many keys, newest first, by addRecent.
constexpr int kRecentCount = 8;

// The store gives sizes in whole MB and whole GB, each stopping at 32767; the
// MB figure is only trusted below that stop.
QString sizeText(qint16 mb, qint16 gb)
{
    // 32767, the stop for both figures. For example, mb 500 gives "500 MB"; mb 32767 with gb 40
    // gives "40 GB"; both at 32767 gives "more than 32767 GB".
    constexpr qint16 kStop = std::numeric_limits<qint16>::max();
    // Zero or negative in both figures counts as under one megabyte, not as an error.
    if (mb <= 0 && gb <= 0)
        return QStringLiteral("less than 1 MB");
    if (mb < kStop)
        return QStringLiteral("%1 MB").arg(mb);
    if (gb < kStop)
        return QStringLiteral("%1 GB").arg(gb);
    return QStringLiteral("more than %1 GB").arg(gb);
}
} // namespace

// m_ui is made in the initialiser list so that it exists before SetUi hands it out below.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<QtUiServices>(this))
{
    setObjectName(QStringLiteral("frmMain"));
    // Registered before any step that may ask or report; the destructor unregisters it as its very
    // last step.
    SetUi(m_ui.get());
    frmDatabaseSettings::RegisterWithSettings();
    setWindowTitle(QStringLiteral("Zeze Edit"));
    tabEditors = new QTabWidget;
    tabEditors->setObjectName(QStringLiteral("tabEditors"));
    tabEditors->setTabsClosable(true);
    tabEditors->setMovable(true);
    tabEditors->setDocumentMode(true);
    // Closing a tab goes through closeEditor, so an editor with unsaved changes can still refuse.
    connect(tabEditors, &QTabWidget::tabCloseRequested, this, [this](int i) { closeEditor(i); });
    setCentralWidget(tabEditors);
    // buildDocks must run before ItemCommands is made, because it creates ctlCartPlayer, which is
    // handed over below.
    buildDocks();
    // buildMenus creates m_recentMenu, which updateRecent fills further down.
    buildMenus();
    m_items = new ItemCommands(this, ctlCartPlayer);
    // Attached after buildMenus, so the Item menu comes after File, Bulletin and Settings in the
    // menu bar.
    m_items->Attach(menuBar());
    lblDatabase = new QLabel;
    lblUser = new QLabel;
    lblConnection = new QLabel;
    lblDatabase->setObjectName(QStringLiteral("lblDatabase"));
    lblUser->setObjectName(QStringLiteral("lblUser"));
    lblConnection->setObjectName(QStringLiteral("lblConnection"));
    statusBar()->addWidget(lblDatabase, 1);
    statusBar()->addPermanentWidget(lblUser);
    statusBar()->addPermanentWidget(lblConnection);
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    // False when no layout was saved (first run) or the saved one did not fit; showEvent then
    // sizes the docks itself.
    m_layoutRestored = restoreState(settings.value(QStringLiteral("window/state")).toByteArray());
    // Default size only when no geometry was ever saved, so a saved size is never overridden.
    if (!settings.contains(QStringLiteral("window/geometry")))
        resize(1600, 900);
    updateRecent();
    updateStatus();
}

MainWindow::~MainWindow()
{
    // false: waits without running events, since the window is already being torn down.
    waitForNotices(false);
    // Editors hold stories of the database; they go first.
    while (tabEditors->count() > 0) {
        // Each editor is taken out of the tab widget before it is deleted, so the widget never
        // points at a dead page.
        QWidget* w = tabEditors->widget(0);
        tabEditors->removeTab(0);
        delete w;
    }
    // The views are cut loose from the database before m_database closes it, so none of them is
    // left holding a closed database.
    if (ctlBulletin)
        ctlBulletin->setZezeDatabase(nullptr);
    if (ctlStoryList)
        ctlStoryList->setZezeDatabase(nullptr);
    m_database.Close();
    // Unregistered last, since the steps above may still report through it.
    SetUi(nullptr);
}

void MainWindow::buildDocks()
{
    ctlStoryList = new uStoryList;
    ctlStoryList->setObjectName(QStringLiteral("ctlStoryList"));
    {
        QSettings bag;
        bag.beginGroup(QStringLiteral("StoryList"));
        // An empty group means no properties were ever written (see closeEvent), so the list's
        // defaults are set here instead of read.
        if (bag.childKeys().isEmpty()) {
            ctlStoryList->InitProperties();
            // In a dock beside the editor the list is narrow: the tree goes above it.
            ctlStoryList->setWideMode(false);
            // The editor works on audio items and bulletins too (edit, delete, open).
            ctlStoryList->setDisplayAudio(true);
            ctlStoryList->setDisplayBulletins(true);
        } else
            ctlStoryList->ReadProperties(bag);
    }
    // New stories come from the File menu and the tool bar.
    ctlStoryList->setDisplayNewItemButton(false);
    // Enter and double-click raise OpenItem with the item already read.
    connect(ctlStoryList, &uStoryList::OpenItem, this, [this](std::shared_ptr<iZezeItem> item) {
        // A null item (nothing read) is ignored; otherwise openItem picks what to do by item type.
        if (item)
            openItem(item->ItemType(), item->Reference());
    });
    connect(ctlStoryList, &uStoryList::NewItem, this, [this](std::shared_ptr<iZezeItem> item) {
        // A null item or a story item makes a new story; any other type asks for nothing here.
        if (!item || item->ItemType() == nitStory)
            NewStory();
    });
    connect(ctlStoryList, &uStoryList::SendItem, this, &MainWindow::sendItem);
    auto* listDock = new QDockWidget(QStringLiteral("Stories"), this);
    listDock->setObjectName(QStringLiteral("dockStories"));
    listDock->setWidget(ctlStoryList);
    // Only moved or floated, never closed, since the features leave out DockWidgetClosable; the
    // other two docks keep Qt's default features.
    listDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, listDock);

    ctlBulletin = new uBulletin;
    ctlBulletin->setObjectName(QStringLiteral("ctlBulletin"));
    ctlBulletin->setEditorMode(true);
    // New, open, save, save as and view: the bulletin's own commands, beside it.
    ctlBulletin->setShowButtons(true);
    connect(ctlBulletin, &uBulletin::LoadBulletin, this, &MainWindow::loadBulletin);
    connect(ctlBulletin, &uBulletin::SaveBulletin, this, &MainWindow::saveBulletin);
    connect(ctlBulletin, &uBulletin::ViewBulletin, this, &MainWindow::viewBulletin);
    auto* bulletinDock = new QDockWidget(QStringLiteral("Bulletin"), this);
    bulletinDock->setObjectName(QStringLiteral("dockBulletin"));
    bulletinDock->setWidget(ctlBulletin);
    addDockWidget(Qt::RightDockWidgetArea, bulletinDock);

    lvwCarts = new CartBrowser;
    ctlCartPlayer = new CartPlayer;
    auto* cartPane = new QWidget;
    auto* cartLayout = new QVBoxLayout(cartPane);
    cartLayout->setContentsMargins(0, 0, 0, 0);
    cartLayout->addWidget(lvwCarts, 1);
    cartLayout->addWidget(ctlCartPlayer);
    auto* cartDock = new QDockWidget(QStringLiteral("Carts"), this);
    cartDock->setObjectName(QStringLiteral("dockCarts"));
    cartDock->setWidget(cartPane);
    addDockWidget(Qt::RightDockWidgetArea, cartDock);
    // Kept for showEvent, which sizes these two docks on the first run.
    m_listDock = listDock;
    m_bulletinDock = bulletinDock;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A restored layout already has dock sizes; only the first run needs the sizes set below.
    if (m_layoutRestored)
        return;
    m_layoutRestored = true;
    // First run: docks only take sizes once the window has its own. The running
    // order needs room for its titles beside the times and carts.
    const int w = width();
    // Each dock gets 30 percent of the width; a 1600-pixel window gives 480 pixels each, leaving
    // about 640 for the editors.
    resizeDocks({m_listDock, m_bulletinDock}, {w * 30 / 100, w * 30 / 100}, Qt::Horizontal);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Each story action gets an object name, so the loop below can find it and put it on the tool
    // bar.
    QAction* a = file->addAction(QStringLiteral("&New Story"), this, [this] { NewStory(); });
    a->setObjectName(QStringLiteral("mnuNewStory"));
    a->setShortcut(QKeySequence::New);
    a = file->addAction(QStringLiteral("&Save Story"), this, [this] {
        if (StoryEditor* e = CurrentEditor())
            e->Save();
    });
    a->setObjectName(QStringLiteral("mnuSaveStory"));
    a->setShortcut(QKeySequence::Save);
    a = file->addAction(QStringLiteral("&Close Story"), this, [this] {
        if (tabEditors->currentIndex() >= 0)
            closeEditor(tabEditors->currentIndex());
    });
    a->setObjectName(QStringLiteral("mnuCloseStory"));
    a->setShortcut(QKeySequence::Close);
    QToolBar* bar = addToolBar(QStringLiteral("Story"));
    bar->setObjectName(QStringLiteral("tbrStory"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The three actions are found again by the object names given above, so they appear on the
    // tool bar in this order.
    for (const char* name : {"mnuNewStory", "mnuSaveStory", "mnuCloseStory"}) {
        QAction* act = findChild<QAction*>(QString::fromLatin1(name));
        bar->addAction(act);
        // cmdNewStory, cmdSaveStory, cmdCloseStory
        bar->widgetForAction(act)->setObjectName(QStringLiteral("cmd") + QString::fromLatin1(name + 3));
    }
    a = file->addAction(QStringLiteral("&Publish Story"), this, &MainWindow::publishStory);
    a->setObjectName(QStringLiteral("mnuPublishStory"));
    file->addSeparator();
    file->addAction(QStringLiteral("&Open Database Folder..."), this, &MainWindow::chooseFolder);
    file->addAction(QStringLiteral("Connect to &Server..."), this, &MainWindow::connectToServer);
    // Left empty here; updateRecent fills it from the settings.
    m_recentMenu = file->addMenu(QStringLiteral("&Recent Databases"));
    file->addSeparator();
    a = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    a->setShortcut(QKeySequence::Quit);

    QMenu* bulletin = menuBar()->addMenu(QStringLiteral("&Bulletin"));
    bulletin->addAction(QStringLiteral("&New Bulletin"), this, &MainWindow::newBulletin)
        ->setObjectName(QStringLiteral("mnuNewBulletin"));
    bulletin->addAction(QStringLiteral("&Open Bulletin..."), this, &MainWindow::loadBulletin)
        ->setObjectName(QStringLiteral("mnuOpenBulletin"));
    bulletin->addAction(QStringLiteral("&Save Bulletin"), this, [this] { saveBulletin(false); })
        ->setObjectName(QStringLiteral("mnuSaveBulletin"));
    bulletin->addAction(QStringLiteral("Save Bulletin &As..."), this, [this] { saveBulletin(true); })
        ->setObjectName(QStringLiteral("mnuSaveBulletinAs"));
    bulletin->addAction(QStringLiteral("&View Bulletin"), this, &MainWindow::viewBulletin)
        ->setObjectName(QStringLiteral("mnuViewBulletin"));
    bulletin->addAction(QStringLiteral("&Lock or Unlock Bulletin..."), this, &MainWindow::lockBulletin)
        ->setObjectName(QStringLiteral("mnuLockBulletin"));
    bulletin->addAction(QStringLiteral("&Publish Bulletin"), this, &MainWindow::publishBulletin)
        ->setObjectName(QStringLiteral("mnuPublishBulletin"));

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    a = settings->addAction(QStringLiteral("&Database Settings..."), this, &MainWindow::databaseSettings);
    a->setObjectName(QStringLiteral("mnuDatabaseSettings"));
    settings->addAction(QStringLiteral("&Housekeeping"), this, &MainWindow::housekeeping);
    settings->addAction(QStringLiteral("Database &Health and Size"), this, &MainWindow::health);
    settings->addAction(QStringLiteral("&Reload Settings"), this, [this] {
        // Reading settings is only possible on an open database; otherwise the action does
        // nothing.
        if (m_database.IsOpen())
            m_database.Db()->ReadDatabaseSettings();
    });
}

bool MainWindow::OpenDatabase(const DatabaseChoice& choice, const QString& login, const QString& password)
{
    // If any editor refuses to close, nothing is changed and the current database stays open and
    // attached.
    if (!closeAllEditors())
        return false;
    // Every view is detached before the open is tried; when the open fails, they stay detached and
    // no database is shown.
    ctlBulletin->setZezeDatabase(nullptr);
    ctlStoryList->setZezeDatabase(nullptr);
    lvwCarts->setCartStore(nullptr);
    ctlCartPlayer->setCartStore(nullptr);
    QString error;
    // A copy, so that a password typed at the prompt below replaces the one given for the retry.
    QString given = password;
    // The wait cursor is set only for the blocking open, and restored whether it worked or not.
    auto open = [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool opened = m_database.Open(choice, login, given, &error);
        QApplication::restoreOverrideCursor();
        return opened;
    };
    bool ok = open();
    // A server that wants a password libpq has not got (PGPASSWORD, the pgpass
    // file): asked for, used for this connection only and kept nowhere.
    while (!ok && choice.IsServer() && m_database.PasswordWanted()) {
        const QString who = choice.serverUser.isEmpty()
                                ? choice.Label()
                                : QStringLiteral("%1 (user %2)").arg(choice.Label(), choice.serverUser);
        QString typed;
        // The first prompt is plain when no password was given; after a refusal the prompt says
        // so. Cancelling or typing nothing ends the open with a status-bar note, not a message
        // box.
        if (!Ui().PasswordBox((given.isEmpty() ? QStringLiteral("Password for %1:")
                                               : QStringLiteral("The server refused the password. Password for %1:"))
                                  .arg(who),
                              QStringLiteral("Open database"), typed) ||
            typed.isEmpty()) {
            updateStatus();
            statusBar()->showMessage(QStringLiteral("%1 was not opened: no password was given.").arg(choice.Label()),
                                     10000);
            return false;
        }
        given = typed;
        ok = open();
    }
    // Any other failure, or a folder database, ends here with the error text that Open filled in.
    if (!ok) {
        updateStatus();
        ShowMessage(error, MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Open database"));
        return false;
    }
    cZezeDB* db = m_database.Db();
    // Connected afresh to each opened database, so the window hears when a save had to make a new
    // story, with the old and new references in the message.
    connect(db, &cZezeDB::StorySavedAsNew, this, [this](qint32 oldRef, qint32 newRef, std::shared_ptr<cZezeStory>) {
        ShowMessage(QStringLiteral("Story %1 had been deleted on another workstation. Your text was saved as a "
                                   "new story, reference %2.")
                        .arg(oldRef)
                        .arg(newRef),
                    MsgButtons::OK, MsgIcon::Information, QStringLiteral("Save story"));
    });
    connect(db, &cZezeDB::SettingsChangedElsewhere, this, &MainWindow::settingsChangedElsewhere);
    // The story list is attached first and shown on stories, then the bulletin and the carts.
    ctlStoryList->setZezeDatabase(db);
    ctlStoryList->SetCategory(nitStory, 0, true);
    ctlBulletin->setZezeDatabase(db);
    lvwCarts->setCartStore(m_database.Carts());
    ctlCartPlayer->setCartStore(m_database.Carts());
    // Only a database that really opened is added to the recent list.
    addRecent(choice);
    updateStatus();
    return true;
}

void MainWindow::refreshList()
{
    if (m_database.IsOpen())
        ctlStoryList->UpdateDisplay();
}

void MainWindow::openItem(enZezeItemType type, qint32 ref)
{
    // A reference of zero or below is never read; the request is ignored.
    if (!m_database.IsOpen() || ref <= 0)
        return;
    if (type == nitStory)
        OpenStory(ref);
    else if (type == nitAudio)
        m_items->EditAudio(m_database.Db()->GetAudio(ref));
    else if (type == nitBulletin) {
        if (auto b = m_database.Db()->GetBulletin(ref))
            ctlBulletin->setBulletin(b);
    }
}

void MainWindow::databaseSettings()
{
    if (!m_database.IsOpen())
        return;
    // Only when the dialog reports a change are open editors told to reapply the settings and the
    // list redrawn.
    if (frmDatabaseSettings::Show(this, m_database.Db()->Settings())) {
        for (int i = 0; i < tabEditors->count(); ++i)
            if (auto* e = qobject_cast<StoryEditor*>(tabEditors->widget(i)))
                e->ApplySettings();
        refreshList();
    }
}

bool MainWindow::publishPrepared(const QString& what)
{
    // Called only after a page was prepared (publishStory, publishBulletin), with the database
    // open.
    cZezeTSW* tsw = m_database.Db()->TSW();
    TSWSettings& s = tsw->Settings();
    // A server login with no stored password: asked for, as zezetool does, and
    // held for this publish only unless the user has it stored (sealed).
    const bool keyLogin = s.DestinationLocation.trimmed().startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive) &&
                          !s.SSHPrivateKeyFile.isEmpty();
    QString asked;
    // A prompt only for the sotftp type, with no password in memory, a stored password that does
    // not report CannotBeRead, and no key login; cancelling publishes nothing.
    if (s.DestinationType == sotftp && s.Password.isEmpty() && !s.PasswordStored.CannotBeRead() && !keyLogin) {
        if (!Ui().PasswordBox(QStringLiteral("Password for %1@%2:").arg(s.Username, s.DestinationLocation),
                              QStringLiteral("Publish"), asked)) {
            statusBar()->showMessage(QStringLiteral("%1 was not published: no password was given.").arg(what), 10000);
            return false;
        }
        // Placed in the live settings, so the job below logs in with it.
        s.Password = asked;
    }
    PublishJob job(*tsw);
    JobUiDelegate delegate(&job);
    // Exec runs the whole publish and returns only when it has finished, failed or been cancelled.
    const bool ok = job.Exec();
    // A typed password stays in the settings only for this one job; it is wiped whether the job
    // worked or not.
    if (!asked.isEmpty())
        s.Password.clear();
    // Three outcomes: a real error gets a message box; success, and a cancel (told apart by
    // CancelledText), only get a status-bar line.
    if (!ok && job.ErrorText() != Job::CancelledText)
        ShowMessage(QStringLiteral("%1 was not published: %2").arg(what, job.ErrorText()), MsgButtons::OK,
                    MsgIcon::Exclamation, QStringLiteral("Publish"));
    else if (ok)
        statusBar()->showMessage(QStringLiteral("%1 published.").arg(what), 5000);
    else
        statusBar()->showMessage(QStringLiteral("%1 was not published: publishing was cancelled.").arg(what), 10000);
    // Only a password the server took is worth keeping.
    if (ok && !asked.isEmpty() &&
        ShowMessage(QStringLiteral("Store the password for %1@%2, so that publishing does not ask for it again? "
                                   "It is stored sealed with the station key.")
                        .arg(s.Username, s.DestinationLocation),
                    MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Publish"), 2) == MsgResult::Yes)
        storePublishPassword(asked);
    return ok;
}

void MainWindow::storePublishPassword(const QString& password)
{
    cZezeDBSettings& settings = *m_database.Db()->Settings();
    const std::shared_ptr<Connection> connection = m_database.Db()->ADOConnection();
    // An empty sealed text means sealing failed, and nothing is written.
    const QString sealed = EncodePassword(password);
    bool stored = false;
    if (connection && !sealed.isEmpty()) {
        // The password and the change stamp together: the other workstations reload both.
        Transaction tx(*connection);
        // The && chain stops at the first failure, so no write is tried without an active
        // transaction and no commit after a failed write.
        stored = tx.IsActive() &&
                 WriteSettingToTableADO(connection.get(), QStringLiteral("TSW.Password"), sealed, QString(), true) &&
                 WriteSettingToTableADO(connection.get(), QStringLiteral("Settings.LastChanged"),
                                        XMLDateText(Clock::Now()), QString()) &&
                 tx.Commit();
    }
    if (!stored) {
        ShowMessage(QStringLiteral("The password could not be stored; publishing will ask for it again."),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Publish"));
        return;
    }
    // Read back, so this workstation takes its own change as seen.
    settings.ReadSettings();
    statusBar()->showMessage(QStringLiteral("The publishing password was stored."), 5000);
}

void MainWindow::publishStory()
{
    StoryEditor* editor = CurrentEditor();
    cZezeTSW* tsw = m_database.IsOpen() ? m_database.Db()->TSW() : nullptr;
    if (!editor || !tsw)
        return;
    // Unsaved changes are saved first; a failed save stops the publish, so the page never shows
    // text the database does not hold.
    if (editor->IsModified() && !editor->Save())
        return;
    // Cleared first, so the publish carries only this story's page.
    tsw->Clear();
    InstallShippedTemplates(tsw->TemplatePath());
    // An empty path means no page was made; nothing is published then.
    if (tsw->GenerateIndividualStory(editor->Story(), true).isEmpty()) {
        ShowMessage(QStringLiteral("The story page could not be made; check the web templates in the settings."),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Publish"));
        return;
    }
    publishPrepared(QStringLiteral("The story"));
}

void MainWindow::publishBulletin()
{
    auto b = ctlBulletin->Bulletin();
    cZezeTSW* tsw = m_database.IsOpen() ? m_database.Db()->TSW() : nullptr;
    if (!b || !tsw)
        return;
    tsw->Clear();
    InstallShippedTemplates(tsw->TemplatePath());
    const QString generated = tsw->GenerateBulletin(b);
    if (generated.isEmpty()) {
        ShowMessage(QStringLiteral("The bulletin pages could not be made; check the web templates in the settings."),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Publish"));
        return;
    }
    // Counted before publishing, for the notice e-mail below.
    const int files = int(tsw->FilePublisher().PreparedFiles().size());
    if (!publishPrepared(QStringLiteral("The bulletin")))
        return;
    // The notice e-mail: the settings are read here, the server is talked to on a
    // thread of its own, so a slow or silent mail server never holds the window.
    const PreparedPublishNotice notice = PreparePublishNotice(
        *m_database.Db()->Settings(), *b, QDir(tsw->PreparationPath()).relativeFilePath(generated), files);
    // When the settings ask for no notice, nothing more is done.
    if (!notice.result.wanted)
        return;
    // The notice goes by value and the window by QPointer. The result is posted to qApp, so the
    // status bar is only touched on the main thread, and only while the window still exists.
    QThread* sender = QThread::create([notice, window = QPointer<MainWindow>(this)] {
        const PublishNoticeResult r = SendPreparedPublishNotice(notice);
        QMetaObject::invokeMethod(qApp, [r, window] {
            if (window)
                window->statusBar()->showMessage(r.sent ? QStringLiteral("The publish notice was sent.") : r.report,
                                                 10000);
        });
    });
    // Each thread deletes itself once it has finished; its QPointer in m_noticeSenders then
    // becomes null.
    connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    // Kept so that waitForNotices can wait for it when the window closes or is destroyed.
    m_noticeSenders.append(sender);
    sender->start();
}

void MainWindow::waitForNotices(bool showing)
{
    // A notice still on its way when the window closes is finished, not dropped;
    // the sender gives up after its own timeout.
    for (const QPointer<QThread>& t : std::as_const(m_noticeSenders))
        if (t && t->isRunning()) {
            // From the destructor: a plain blocking wait, with no events run.
            if (!showing) {
                t->wait();
                continue;
            }
            statusBar()->showMessage(QStringLiteral("Sending the publish notice..."));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // From closeEvent: waits in 100 ms steps, running non-input events so the window still
            // paints; t is checked each round in case the thread object has gone.
            while (t && !t->wait(100))
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QApplication::restoreOverrideCursor();
        }
    // Emptied after the waits, so a later call never waits for the same threads twice.
    m_noticeSenders.clear();
}

void MainWindow::lockBulletin()
{
    auto b = ctlBulletin->Bulletin();
    if (!m_database.IsOpen() || !b)
        return;
    // A bulletin never saved has no reference to lock by, so the user is asked to save it first.
    if (b->Reference() <= 0) {
        ShowMessage(QStringLiteral("Save the bulletin before locking it."), MsgButtons::OK, MsgIcon::Information,
                    QStringLiteral("Lock bulletin"));
        return;
    }
    cZezeDB* db = m_database.Db();
    // The stored state decides: another workstation may have changed it.
    const bool locked = db->IsZezeItemLocked(nitBulletin, b->Reference());
    const QString question = locked ? QStringLiteral("Are you sure you want un-lock this Bulletin?")
                                    : QStringLiteral("Are you sure you want lock this Bulletin?");
    // Nothing changes unless the user says Yes.
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question, QString(), 2) != MsgResult::Yes)
        return;
    // If the stored lock could not be changed, the shown bulletin is left as it is.
    if (!db->SetBulletinLock(b->Reference(), !locked))
        return;
    // A bulletin with unsaved edits only gets its lock flag flipped; an unedited one is read
    // again, so the view matches what is stored.
    if (b->Edited())
        b->setLocked(!locked); // the running order being edited stays as it is
    else if (auto again = db->GetBulletin(b->Reference()))
        ctlBulletin->setBulletin(again);
}

void MainWindow::updateStatus()
{
    // With no database open, all three labels and the title show the closed state.
    if (!m_database.IsOpen()) {
        lblDatabase->setText(QStringLiteral("No database open"));
        lblUser->clear();
        lblConnection->setText(QStringLiteral("Not connected"));
        setWindowTitle(QStringLiteral("Zeze Edit"));
        return;
    }
    const DatabaseChoice& c = m_database.Choice();
    lblDatabase->setText((c.IsServer() ? QStringLiteral("Server: ") : QStringLiteral("Database: ")) + c.Label());
    lblUser->setText(QStringLiteral("User: ") + m_database.Login());
    const QString ro = m_database.Db()->ReadOnlyReason();
    // A read-only reason wins over "live", so "Connected, live" only shows on a writable database
    // whose changes are pushed.
    lblConnection->setText(!ro.isEmpty()                      ? QStringLiteral("Read only")
                           : m_database.Db()->ChangesPushed() ? QStringLiteral("Connected, live")
                                                              : QStringLiteral("Connected"));
    // The reason is shown as a tooltip; it is empty when the database is writable.
    lblConnection->setToolTip(ro);
    setWindowTitle(QStringLiteral("Zeze Edit - ") + c.Label());
}

void MainWindow::addRecent(const DatabaseChoice& choice)
{
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("recent")).toStringList();
    // Any older entry for the key goes first, so a database shows once and moves to the top. For
    // example, [A, B, C] with B opened gives [B, A, C].
    recent.removeAll(choice.Key());
    recent.prepend(choice.Key());
    // At most kRecentCount keys; the oldest drop off the end.
    while (recent.size() > kRecentCount)
        recent.removeLast();
    settings.setValue(QStringLiteral("recent"), recent);
    updateRecent();
}

void MainWindow::updateRecent()
{
    m_recentMenu->clear();
    const QStringList recent = QSettings().value(QStringLiteral("recent")).toStringList();
    for (const QString& key : recent) {
        const DatabaseChoice c = DatabaseChoice::FromKey(key);
        // Keys that no longer make a valid choice are skipped, not removed.
        if (!c.IsValid())
            continue;
        // Each entry opens its database with the current login and an empty password; a server
        // that wants one is prompted for it in OpenDatabase.
        m_recentMenu->addAction(c.Label(), this, [this, c] {
            QString password;
            OpenDatabase(c, m_database.Login(), password);
        });
    }
    // Greyed out when every key was skipped or none were stored.
    m_recentMenu->setEnabled(!m_recentMenu->isEmpty());
}

void MainWindow::chooseFolder()
{
    // The dialog starts in the open database's folder, if any; cancelling gives an empty path.
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("News database folder"), m_database.Choice().folder);
    if (dir.isEmpty())
        return;
    // A choice with only a folder set, used to open a folder database.
    DatabaseChoice c;
    c.folder = dir;
    OpenDatabase(c, m_database.Login());
}

void MainWindow::connectToServer()
{
    // The dialog starts from the open server connection, or from a blank choice.
    DatabaseChoice start = m_database.Choice().IsServer() ? m_database.Choice() : DatabaseChoice();
    ConnectDialog dialog(start, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    OpenDatabase(dialog.Choice(), m_database.Login(), dialog.Password());
}

StoryEditor* MainWindow::addEditor(std::shared_ptr<cZezeStory> story)
{
    // Every editor shares m_drafts; the database key set below keeps each editor's drafts apart
    // per database.
    auto* editor = new StoryEditor(m_database.Db(), m_database.Carts(), &m_drafts);
    editor->setDatabaseKey(m_database.Choice().Key());
    editor->setStory(std::move(story));
    const int index = tabEditors->addTab(editor, editor->Caption());
    // The tab is found by indexOf each time, because tabs can be moved and their index changes.
    connect(editor, &StoryEditor::CaptionChanged, this, [this, editor] {
        const int i = tabEditors->indexOf(editor);
        if (i >= 0)
            tabEditors->setTabText(i, editor->Caption());
    });
    tabEditors->setCurrentIndex(index);
    // Focus goes to the title, so typing can start at once.
    editor->edtTitle->setFocus();
    return editor;
}

StoryEditor* MainWindow::NewStory()
{
    if (!m_database.IsOpen())
        return nullptr;
    auto story = m_database.Db()->GetNewStory();
    if (!story)
        return nullptr;
    // The station's usual destinations are ticked to start with.
    m_database.Db()->AddDefaultDestinationsToStory(story);
    // A priority the station knows: its lowest number ("Normal" unless renamed), as zezetool gives.
    if (clsCategories* priorities = m_database.Db()->StoryPriorities();
        priorities && !priorities->Exists(story->Priority())) {
        qint16 lowest = -1;
        // Finds the lowest item number in the tree. For example, priorities numbered 3, 1 and 5
        // give 1; with no nodes it stays -1 and the story is left unchanged.
        for (const auto& node : priorities->DepthFirst())
            if (node && (lowest < 0 || node->ItemNumber() < lowest))
                lowest = node->ItemNumber();
        if (lowest >= 0)
            story->setPriority(lowest);
    }
    // The defaults set above do not count as edits made by the user.
    story->setEdited(false);
    return addEditor(story);
}

StoryEditor* MainWindow::OpenStory(qint32 reference)
{
    if (!m_database.IsOpen())
        return nullptr;
    // A story already open gets its tab brought forward, so it never has two editors at once.
    for (int i = 0; i < tabEditors->count(); ++i) {
        auto* e = qobject_cast<StoryEditor*>(tabEditors->widget(i));
        if (e && e->Story() && e->Story()->Reference() == reference) {
            tabEditors->setCurrentIndex(i);
            return e;
        }
    }
    auto story = m_database.Db()->GetStory(reference);
    // Nothing is read for a deleted or unreadable reference; the user is told and no tab opens.
    if (!story) {
        ShowMessage(QStringLiteral("Story %1 could not be read; it may have been deleted.").arg(reference),
                    MsgButtons::OK, MsgIcon::Exclamation);
        return nullptr;
    }
    return addEditor(story);
}

StoryEditor* MainWindow::CurrentEditor() const
{
    return qobject_cast<StoryEditor*>(tabEditors->currentWidget());
}

void MainWindow::OfferDrafts()
{
    if (!m_database.IsOpen())
        return;
    // Only drafts left for this database's key are offered, one question each.
    for (const Draft& draft : m_drafts.Orphans(m_database.Choice().Key())) {
        const QJsonObject& o = draft.content;
        QString title = o.value(QStringLiteral("Title")).toString().trimmed();
        if (title.isEmpty())
            title = QStringLiteral("New story");
        const QDateTime when = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
        const MsgResult answer =
            ShowMessage(QStringLiteral("Zeze Edit did not close properly. The story '%1' has changes from %2 that were "
                                       "not saved.\n\nRestore them?")
                            .arg(title, QLocale().toString(when, QLocale::ShortFormat)),
                        MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Restore draft"));
        // A No throws the draft away for good.
        if (answer != MsgResult::Yes) {
            m_drafts.Forget(draft);
            continue;
        }
        const qint32 ref = o.value(QStringLiteral("Reference")).toInt();
        // A reference of zero or below means the story was never saved, so no read is tried.
        std::shared_ptr<cZezeStory> story = ref > 0 ? m_database.Db()->GetStory(ref) : nullptr;
        if (!story)
            story = m_database.Db()->GetNewStory(); // never saved, or deleted since: a new story
        // When not even a new story can be made, the draft is kept, because Forget is not reached.
        if (!story)
            continue;
        StoryEditor* editor = addEditor(story);
        // The draft's content is laid over the story just read, and then the draft is dropped.
        editor->RestoreDraft(o);
        m_drafts.Forget(draft);
    }
}

bool MainWindow::closeEditor(int index)
{
    auto* editor = qobject_cast<StoryEditor*>(tabEditors->widget(index));
    // A missing widget (such as an index of -1) or one that is not a story editor counts as
    // closed.
    if (!editor)
        return true;
    // MayClose may ask the user; a refusal keeps the tab.
    if (!editor->MayClose())
        return false;
    tabEditors->removeTab(tabEditors->indexOf(editor));
    // deleteLater, because this can run from inside the tab widget's own signal.
    editor->deleteLater();
    return true;
}

bool MainWindow::closeAllEditors()
{
    while (tabEditors->count() > 0) {
        // Closes from the last tab down and stops at the first refusal, leaving the tabs before it
        // open.
        if (!closeEditor(tabEditors->count() - 1))
            return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window open and saves nothing.
    if (!closeAllEditors()) {
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/state"), saveState());
    settings.beginGroup(QStringLiteral("StoryList"));
    // The list's properties are written under StoryList, the group buildDocks reads at the next
    // start.
    ctlStoryList->WriteProperties(settings);
    settings.endGroup();
    // A notice still being sent is waited for with the window still painting; the destructor's
    // wait then finds nothing left.
    waitForNotices(true);
    event->accept();
}

void MainWindow::settingsChangedElsewhere()
{
    // The flag stops a second question from being asked while the first is up, since more change
    // signals can arrive in its event loop.
    if (m_askingSettings || !m_database.IsOpen())
        return;
    m_askingSettings = true;
    const MsgResult answer = ShowMessage(
        QStringLiteral("The news database settings were changed on another workstation.\n\nReload them now?"),
        MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Settings changed"));
    // The database is checked again, since it can close while the question is up.
    if (answer == MsgResult::Yes && m_database.IsOpen()) {
        m_database.Db()->Settings()->CheckSettingsUpdated();
        for (int i = 0; i < tabEditors->count(); ++i)
            if (auto* e = qobject_cast<StoryEditor*>(tabEditors->widget(i)))
                e->ApplySettings();
    }
    m_askingSettings = false;
}

void MainWindow::housekeeping()
{
    if (!m_database.IsOpen())
        return;
    // The job works on the open database; JobUiDelegate is made on &job.
    HousekeepingJob job(*m_database.Db());
    JobUiDelegate delegate(&job);
    if (job.Exec())
        statusBar()->showMessage(QStringLiteral("Housekeeping finished."), 10000);
    else if (job.ErrorText() != Job::CancelledText)
        ShowMessage(QStringLiteral("Housekeeping did not finish: ") + job.ErrorText(), MsgButtons::OK,
                    MsgIcon::Exclamation, QStringLiteral("Housekeeping"));
    // The list is redrawn whatever the outcome, since housekeeping may have changed items before
    // it stopped.
    refreshList();
}

void MainWindow::health()
{
    if (!m_database.IsOpen())
        return;
    cZezeDB* db = m_database.Db();
    const bool healthy = db->CheckDatabaseHealthy();
    QString text = healthy ? QStringLiteral("The news database is healthy.")
                           : QStringLiteral("The news database reported a problem; see the log.");
    qint16 dataMb = 0, logMb = 0, dataGb = 0, logGb = 0;
    // A server database is asked for by its own name; a folder database by the name "News".
    const QString name = m_database.Choice().IsServer() ? m_database.Choice().name : QStringLiteral("News");
    // The sizes are added only when the call succeeds; each pair is made into text by sizeText.
    if (db->GetSQLServerDBSize(name, dataMb, logMb, dataGb, logGb))
        text += QStringLiteral("\n\nData: %1\nLog: %2").arg(sizeText(dataMb, dataGb), sizeText(logMb, logGb));
    ShowMessage(text, MsgButtons::OK, healthy ? MsgIcon::Information : MsgIcon::Exclamation,
                QStringLiteral("Database health"));
}

void MainWindow::newBulletin()
{
    if (!m_database.IsOpen())
        return;
    // A new bulletin is only shown in the dock; it is stored when the user saves it.
    if (auto b = m_database.Db()->GetNewBulletin())
        ctlBulletin->setBulletin(b);
}

void MainWindow::loadBulletin()
{
    if (!m_database.IsOpen())
        return;
    // Bulletins come ordered by title; references and titles are collected in the same order, so
    // index i of each list belongs to the same bulletin.
    RecordsetPtr rs = m_database.Db()->GetBulletinsDisplayRS(QString(), QStringLiteral("[Title]"));
    QStringList titles;
    QList<qint32> refs;
    while (rs && !rs->IsEOF()) {
        refs << rs->Value(QStringLiteral("Reference")).toInt();
        titles << rs->Value(QStringLiteral("Title")).toString();
        rs->MoveNext();
    }
    if (titles.isEmpty()) {
        ShowMessage(QStringLiteral("There are no bulletins yet."), MsgButtons::OK, MsgIcon::Information);
        return;
    }
    // Two bulletins of one title are told apart by their reference.
    for (int i = 0; i < titles.size(); ++i)
        if (titles.count(titles[i]) > 1)
            for (int j = titles.size() - 1; j >= 0; --j)
                if (j != i && titles[j] == titles[i])
                    titles[j] += QStringLiteral(" (%1)").arg(refs[j]);
    QString chosen = titles.first();
    // The first title is chosen at the start; cancelling opens nothing.
    if (!GoodInputCombo(this, QStringLiteral("Bulletin"), QStringLiteral("Open bulletin"), titles, chosen))
        return;
    // The chosen title is looked up in the list, and its index gives its reference.
    if (auto b = m_database.Db()->GetBulletin(refs.value(titles.indexOf(chosen))))
        ctlBulletin->setBulletin(b);
}

void MainWindow::saveBulletin(bool saveAs)
{
    auto b = ctlBulletin->Bulletin();
    if (!m_database.IsOpen() || !b)
        return;
    // A title is asked for on Save As and whenever the title is blank; cancelling or giving a
    // blank title saves nothing.
    if (saveAs || b->Title().trimmed().isEmpty()) {
        QString title = b->Title();
        if (!Ui().InputBox(QStringLiteral("Title of the bulletin"), QStringLiteral("Save bulletin"), title) ||
            title.trimmed().isEmpty())
            return;
        // Save As drops the reference, so the save makes a new bulletin and leaves the old one as
        // it was.
        if (saveAs)
            b->ClearReference();
        b->setTitle(title.trimmed());
    }
    // The dock is refreshed only after a save that worked.
    if (m_database.Db()->SaveBulletin(b))
        ctlBulletin->RefreshBulletin();
}

void MainWindow::viewBulletin()
{
    auto b = ctlBulletin->Bulletin();
    cZezeTSW* tsw = m_database.IsOpen() ? m_database.Db()->TSW() : nullptr;
    if (!b || !tsw)
        return;
    // The shipped templates are installed first, so the page can be made.
    InstallShippedTemplates(tsw->TemplatePath());
    const QString page = tsw->GenerateBulletin(b);
    QFile f(page);
    // No path, or a file that will not open, counts as no page.
    if (page.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("The bulletin page could not be made; check the web templates in the settings."),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("View bulletin"));
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(b->Title());
    auto* browser = new QTextBrowser;
    browser->setObjectName(QStringLiteral("brwBulletin"));
    // The page's own folder is a search path, so relative links such as images are found.
    browser->setSearchPaths({QFileInfo(page).absolutePath()});
    browser->setHtml(QString::fromUtf8(f.readAll()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(browser);
    layout->addWidget(buttons);
    dialog.resize(800, 700);
    // Modal: the viewer is gone before the user goes on.
    dialog.exec();
}

} // namespace zezeedit
