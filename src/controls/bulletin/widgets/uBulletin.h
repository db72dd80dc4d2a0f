#pragma once
// uBulletin: the bulletin editor control. A running order of stories, audio
// and advert breaks, built by dragging items in and timed against the clock.
// The rules live in BulletinEditor (QtCore); this widget draws them, turns
// mouse, keyboard and drag events into them, and keeps the undo stack.
//
// It does not save by itself: it raises SaveBulletin and the host saves,
// except in the bulletin chooser, which asks and then saves directly.
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QToolBar;
class QTreeView;
class QUndoStack;

namespace zeze {

class BulletinEditor;
class BulletinItemsModel;
struct BulletinItemsSnapshot;
class cZezeBulletin;
class cZezeDB;

class ZEZE_EXPORT uBulletin : public QWidget {
    Q_OBJECT
    // Kept by the host with its window's other settings.
    Q_PROPERTY(bool EditorMode READ EditorMode WRITE setEditorMode STORED true)
    Q_PROPERTY(bool ShowHeader READ ShowHeader WRITE setShowHeader STORED true)
    Q_PROPERTY(bool ShowButtons READ ShowButtons WRITE setShowButtons STORED true)
public:
    explicit uBulletin(QWidget* parent = nullptr);
    ~uBulletin() override;

    cZezeDB* ZezeDatabase() const;
    void setZezeDatabase(cZezeDB* db); // not owned
    std::shared_ptr<cZezeBulletin> Bulletin() const;
    void setBulletin(std::shared_ptr<cZezeBulletin> bulletin);

    void UpdateBulletinType();
    void UpdateDisplay();
    // Redraws one row (1-based), or every row for 0.
    void RefreshDisplay(qint32 Index = 0);
    void RefreshBulletin();
    void ScrollToTop();
    void ScrollToBottom();
    qint32 SelectedIndex() const; // 0 when no row is selected
    void SelectItem(qint32 Index);
    std::shared_ptr<iZezeItem> SelectedItem() const;

    bool EditorMode() const { return m_editorMode; }
    void setEditorMode(bool value) { m_editorMode = value; }
    bool ShowHeader() const { return m_showHeader; }
    void setShowHeader(bool value);
    bool ShowButtons() const { return m_showButtons; }
    void setShowButtons(bool value);

    // For hosts and tests: the pieces this control is made of.
    BulletinEditor& Editor() { return *m_editor; }
    QTreeView* lvwItems() const;
    QComboBox* comboTitle() const;
    QToolBar* toolButtons() const { return m_toolButtons; }
    QUndoStack* UndoStack() const { return m_undo; }
    QMenu* ItemMenu() const { return m_menu; }

signals:
    void ItemSelected(qint32 ItemIndex);
    void ItemDoubleClicked(qint32 ItemIndex);
    void EditItem(std::shared_ptr<zeze::iZezeItem> ZezeItem);
    void BulletinEdited(bool Edited);
    void BulletinEditingStarted();
    void BulletinEditingFinished();
    void LoadBulletin();
    void SaveBulletin(bool SaveAs);
    void ViewBulletin();

private:
    friend class BulletinItemsView;
    friend class BulletinItemsCommand;
    friend class BulletinChooser;
    void buildToolbars();
    void buildMenu();
    void toolButtonClicked(const QString& key);
    void fillChooser();
    void chooserActivated(int index);
    void bulletinReplaced();
    void updateButtons();
    void updateFooter();
    void raiseItemSelected(qint32 index);
    void raiseDoubleClicked(qint32 index);
    void itemsChanged(const BulletinItemsSnapshot& before);
    void restore(const BulletinItemsSnapshot& snapshot);
    // Runs an edit with the undo text it is recorded under.
    template <typename Fn> auto edit(const QString& what, Fn fn);

    std::unique_ptr<BulletinEditor> m_editor;
    class BulletinItemsView* m_view = nullptr;
    class BulletinChooser* m_combo = nullptr;
    QToolBar* m_toolTitle = nullptr;
    QToolBar* m_toolButtons = nullptr;
    QLabel* m_lblDate = nullptr;
    QLabel* m_lblState = nullptr;
    QLabel* m_lblBulletinLength = nullptr;
    QLabel* m_lblEnd = nullptr;
    QLabel* m_lblOverUnder = nullptr;
    QWidget* m_picBulletinLength = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QUndoStack* m_undo = nullptr;
    QString m_pendingUndoText;
    bool m_loading = false; // the chooser is being filled
    bool m_restoring = false;
    bool m_editorMode = false;
    bool m_showHeader = true;
    bool m_showButtons = false;
};

} // namespace zeze
