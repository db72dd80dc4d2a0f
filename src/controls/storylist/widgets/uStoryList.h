#pragma once
// The story list control that hosts put on their windows to browse the news
// database: the category tree (stories, audio, bulletins), the date range, the
// search box with its scope, the list of the selected category's items, a
// preview pane and the find and new-item buttons.
//
// The rows come from StoryListModel (paged, filled as a StoryListFillJob so
// that the window stays responsive; the find/stop button and Escape cancel
// it), the tree from CategoryTreeModel. The control reacts to the database's
// saved and deleted events of this workstation, and polls the last-filed dates
// (timerUpdateList) for what other workstations file.
//
//   uStoryList list;
//   QSettings bag; bag.beginGroup("StoryList");
//   list.ReadProperties(bag);          // or InitProperties() for the defaults
//   list.setZezeDatabase(&db);         // builds the tree
//   list.SetCategory(nitStory, 100, true);
//   ...
//   list.WriteProperties(bag);
#include "controls/storylist/StoryListFillJob.h"
#include "core/Export.h"
#include "db/cZezeDB.h"
#include "model/ZezeTypes.h"

#include <QDateTime>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QSettings;
class QSplitter;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolButton;
class QTreeView;

namespace zeze {

class CategoryTreeModel;
class CategoryTreeProxy;
class StoryListGridProxy;
class StoryListModel;
class clsCurrentUser;
class cZezeAudio;
class cZezeBulletin;
class cSendTo;
class cZezeStory;

class ZEZE_EXPORT uStoryList : public QWidget {
    Q_OBJECT
public:
    // The placeholder the search box shows when empty and not focused.
    static const QString AllItemsText; // "<All Items>"
    // Shown instead of an empty list when a bulletin search has no title bit.
    static const QString NoBulletinFieldsText;

    explicit uStoryList(QWidget* parent = nullptr);
    ~uStoryList() override;

    cZezeDB* ZezeDatabase() const { return m_db; }
    // Keeps the database (not owned), takes its current user and the user's
    // preferences and builds the tree; nullptr clears the list.
    void setZezeDatabase(cZezeDB* db);

    // Rebuilds the list. Does nothing before the properties are loaded, without
    // a database or an open connection. During a fill the running fill stops
    // and the list is rebuilt once it has, so the list always follows the last
    // choice.
    void UpdateDisplay();
    void UpdateStoriesReadDisplay();
    void UpdateCategories();
    void ScrollToTop();
    void ScrollToBottom();
    // Selects a category (0 = the type's root: all its categories). False, and
    // nothing changes, when the tree has no such node or the database no such category.
    bool SetCategory(enZezeItemType CategoryType, qint16 CategoryRef, bool UpdateDisplay);
    qint16 SelectedCategory() const { return m_selectedCategory; }
    enZezeItemType SelectedCategoryType() const { return m_categoryType; }
    // Reference of the selected row; 0 when none.
    qint32 SelectedReference() const;
    // Puts the text in the search box ("" shows the placeholder) and searches.
    void setSearchText(const QString& text);
    // The search as typed; "" while the placeholder shows.
    QString SearchText() const;
    std::shared_ptr<clsCurrentUser> CurrentUser() const { return m_currentUser; }
    // The first date range, then the story root with all its categories.
    void ResetDisplay();
    // Data rows listed.
    qint32 NumberItems() const;
    bool IsUpdating() const { return m_updating; }
    // The running fill; null when idle.
    StoryListFillJob* FillJob() const { return m_fillJob; }
    // Stops a running fill (the find/stop button and Escape do the same).
    void CancelUpdate();

    // Persisted properties.
    bool DoubleHeightRows() const { return m_doubleHeightRows; }
    void setDoubleHeightRows(bool value);
    bool SortCategories() const { return m_sortCategories; }
    void setSortCategories(bool value);
    bool DisplayStories() const { return m_displayStories; }
    void setDisplayStories(bool value);
    bool DisplayAudio() const { return m_displayAudio; }
    void setDisplayAudio(bool value);
    bool DisplayBulletins() const { return m_displayBulletins; }
    void setDisplayBulletins(bool value);
    bool AutoUpdate() const { return m_autoUpdate; }
    void setAutoUpdate(bool value);
    // Seconds between checks for new items, held to 0..60 (0 = no checks).
    float AutoUpdateInterval() const;
    void setAutoUpdateInterval(float value);
    bool UpdateOnItemChange() const { return m_updateOnItemChange; }
    void setUpdateOnItemChange(bool value);
    bool DisplayPreview() const { return m_displayPreview; }
    void setDisplayPreview(bool value);
    bool DisplayNewItemButton() const { return m_displayNewItemButton; }
    void setDisplayNewItemButton(bool value);
    bool BrowserMode() const { return m_browserMode; }
    void setBrowserMode(bool value);
    bool WideMode() const { return m_wideMode; }
    void setWideMode(bool value);
    // Not persisted: category pictures at 32 pixels.
    bool DisplayLargeCategories() const { return m_displayLargeCategories; }
    void setDisplayLargeCategories(bool value);

    // The property bag (a QSettings group the host has opened): reading sets
    // every property, missing keys taking their defaults, and makes the control
    // initialised. InitProperties does the same for a new control.
    void ReadProperties(QSettings& bag);
    void WriteProperties(QSettings& bag) const;
    void InitProperties();
    bool IsInitialised() const { return m_initialised; }

    // The row menu as it was last opened (null before); its actions are named
    // after the commands ("mnuArchiveStory", "mnuPriority", ...).
    QMenu* ItemMenu() const { return m_menu; }
    // What dragging the selected rows carries, and the effects it allows: copy,
    // and move unless an item is locked.
    QMimeData* DragData() const;
    Qt::DropActions DragActions() const;

    // The parts, for hosts that add to them (menus, shortcuts).
    QTreeView* CategoryTree() const { return m_tree; }
    QTableView* Grid() const { return m_grid; }
    QTextBrowser* Preview() const { return m_preview; }

signals:
    // Items of a type were filed since the list last looked (one flag per type).
    void NewContentAvailable(bool NewStories, bool NewAudio, bool NewBulletins);
    void StoryReadStatusChanged(std::shared_ptr<zeze::cZezeStory> Story, bool BeenRead);
    // Raised by the commands; the host decides what happens (open an editor, print, ...).
    void NewItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void AddExistingItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void ImportNewItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void OpenItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void CopyItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void PrintItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void DeleteItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void EditItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void SendItem(std::shared_ptr<zeze::iZezeItem> ZezeItem, std::shared_ptr<zeze::cSendTo> SendTo);
    void JumpToHDRef(const QString& HDReference);
    void PlayHDRef(const QString& HDReference);
    // Before the list changes a story (lock, priority, a dropped cart): the host may forbid it.
    void CanAlterStory(qint32 StoryReference, bool& Allowed);
    // A persisted property changed through its setter (its key).
    void PropertyChanged(const QString& Key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void relayout();
    void fitTree();
    void applyUserPreferences(bool refresh);
    void setDateRanges(const QList<QPair<QString, qint32>>& ranges);
    void onPreferencesChanged(const QString& name);
    void onTreeCurrentChanged(const QModelIndex& current);
    void onGridCurrentChanged(const QModelIndex& current);
    void onFillFinished();
    void onTimer();
    void checkNewContent();
    void itemSaved(enZezeItemType type, qint32 reference);
    void onItemDeleted(enZezeItemType type, qint32 reference);
    void showPlaceholder(bool on);
    void updateScopeEnabled();
    void updateButtons();
    void showPreview(qint32 reference);
    void clearPreview();
    void applyPreviewHeight();
    void placeNoItems();
    void selectTreeNode(const QModelIndex& index);
    void changed(const char* key);
    QString previewLayout() const;

    // Commands (uStoryListCommands.cpp).
    void buildCommands();
    void showItemMenu(const QPoint& viewportPos, bool fromKeyboard);
    std::shared_ptr<iZezeItem> readItem(qint32 reference) const;
    QList<qint32> selectedReferences() const;
    bool canAlterStory(qint32 reference);
    void openSelected();
    void deleteSelected();
    void newItemClicked(int which);
    void archiveSelected();
    void toggleLock(qint32 reference);
    void setPriority(qint32 reference, qint16 priority);
    void toggleBulletinLock(qint32 reference);
    void updateAudio(qint32 reference);
    void markRead(const QList<qint32>& references, bool read);
    void markAllRead();
    void findCart(const QString& cart);
    void findAuthor(qint32 reference);
    bool treeDragEvent(QEvent* event);
    bool gridDragEvent(QEvent* event);

    QPointer<cZezeDB> m_db;
    std::shared_ptr<clsCurrentUser> m_currentUser;

    StoryListModel* m_model = nullptr;
    StoryListGridProxy* m_gridProxy = nullptr;
    CategoryTreeModel* m_treeModel = nullptr;
    CategoryTreeProxy* m_treeProxy = nullptr;
    QPointer<StoryListFillJob> m_fillJob;

    // Constituent controls.
    QSplitter* m_main = nullptr; // tree | the rest
    QTreeView* m_tree = nullptr;
    QTableView* m_grid = nullptr;
    QComboBox* m_dateRange = nullptr;
    QLabel* m_whenDesc = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_scope = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QToolButton* m_find = nullptr;
    QToolButton* m_newItem = nullptr;
    QToolButton* m_addExisting = nullptr;
    QToolButton* m_importNew = nullptr;
    QFrame* m_newItems = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_noItems = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    QTextBrowser* m_preview = nullptr;
    QSplitter* m_previewSep = nullptr; // the list | the preview
    QPointer<QMenu> m_menu;

    // State.
    enZezeItemType m_categoryType = nitStory;
    qint16 m_selectedCategory = 0;
    bool m_sortByTitle = false;
    qint32 m_rememberedReference = 0;
    bool m_initialised = false;
    bool m_updating = false;
    bool m_refreshPending = false;
    bool m_placeholder = false;
    bool m_syncingTree = false;
    bool m_quietDateRange = false;
    bool m_fitted = false;          // the tree sized to its names once shown
    bool m_treeSizedByUser = false; // the user moved the tree's divider
    std::array<qint32, 3> m_lastReference{};
    std::array<QDateTime, 3> m_lastFiled{};
    qint32 m_unreadPeriod = 0;
    QList<QPair<QString, qint32>> m_dateRanges;

    // Properties.
    bool m_doubleHeightRows = false;
    bool m_sortCategories = true;
    bool m_displayStories = true;
    bool m_displayAudio = true;
    bool m_displayBulletins = true;
    bool m_autoUpdate = true;
    bool m_updateOnItemChange = true;
    bool m_displayPreview = false;
    bool m_displayNewItemButton = true;
    bool m_browserMode = false;
    bool m_wideMode = true;
    bool m_displayLargeCategories = false;
};

} // namespace zeze
