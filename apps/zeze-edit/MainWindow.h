#pragma once
// zeze-edit's window: the story list on the left, the story editors in the
// centre, the bulletin and the carts in docks, and the status bar with the
// database, the user and the connection state.
#include "Database.h"
#include "Drafts.h"
#include "model/ZezeTypes.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QLineEdit;
class QComboBox;
class QThread;
class QDockWidget;
class QModelIndex;

namespace zeze {
class QtUiServices;
class uStoryList;
class uBulletin;
class cZezeStory;
class cSendTo;
class iZezeItem;
} // namespace zeze

namespace zezeedit {

class CartBrowser;
class CartPlayer;
class ItemCommands;
class StoryEditor;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens the database (asking nothing); false with the reason shown.
    bool OpenDatabase(const DatabaseChoice& choice, const QString& login, const QString& password = QString());
    Database& Db() { return m_database; }

    StoryEditor* OpenStory(qint32 reference);
    StoryEditor* NewStory();
    StoryEditor* CurrentEditor() const;
    // Offers the drafts that a crashed or killed zeze-edit left for this database.
    void OfferDrafts();

    QTabWidget* tabEditors = nullptr;
    zeze::uStoryList* ctlStoryList = nullptr;
    zeze::uBulletin* ctlBulletin = nullptr;
    CartBrowser* lvwCarts = nullptr;
    CartPlayer* ctlCartPlayer = nullptr;
    ItemCommands* Items() const { return m_items; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildDocks();
    void updateStatus();
    void updateRecent();
    void addRecent(const DatabaseChoice& choice);
    bool closeAllEditors();
    bool closeEditor(int index);
    StoryEditor* addEditor(std::shared_ptr<zeze::cZezeStory> story);
    void chooseFolder();
    void connectToServer();
    void refreshList();
    void housekeeping();
    void health();
    void settingsChangedElsewhere();
    void openItem(zeze::enZezeItemType type, qint32 ref);
    void databaseSettings();
    void publishStory();
    void publishBulletin();
    // Waits for notice e-mails still being sent (at close); showing: with the
    // status line and events drawn meanwhile.
    void waitForNotices(bool showing);
    void lockBulletin();
    // Runs the prepared files' publishing as a job with progress and cancel.
    bool publishPrepared(const QString& what);
    void storePublishPassword(const QString& password);
    void newBulletin();
    void loadBulletin();
    void saveBulletin(bool saveAs);
    void viewBulletin();
    // SendItem of the story list (SendItem.cpp).
    void sendItem(std::shared_ptr<zeze::iZezeItem> item, std::shared_ptr<zeze::cSendTo> sendTo);

    Database m_database;
    Drafts m_drafts;
    std::unique_ptr<zeze::QtUiServices> m_ui;
    QMenu* m_recentMenu = nullptr;
    QLabel* lblDatabase = nullptr;
    QLabel* lblUser = nullptr;
    QLabel* lblConnection = nullptr;
    bool m_askingSettings = false;
    QList<QPointer<QThread>> m_noticeSenders;
    bool m_layoutRestored = false; // a saved layout was found; else the first show sizes the docks
    QDockWidget* m_listDock = nullptr;
    QDockWidget* m_bulletinDock = nullptr;
    ItemCommands* m_items = nullptr;
};

} // namespace zezeedit
