#pragma once
// What the bulletin editor does, without drawing it: the drag text of a row,
// the drag-over and drop rules, the menu commands, the bulletin chooser's list
// and its save question, and RefreshBulletin. uBulletin is a view over this;
// tests and zezetool drive it with drag texts directly.
//
// Every change of the shown bulletin's items goes through the items model, so
// the views, the length and the undo stack see each one. Questions go through
// the UI services (core/UiServices.h), so a test scripts the answers.
//
// Log lines carry uBulletin's procedure names ("Start uBulletin:lvwItems_OLEDragDrop",
// "Exit uBulletin:lvwItems_OLEDragDrop - Dropped onto self"): support staff
// read them as the control's.
#include "controls/bulletin/BulletinItemsModel.h"
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

namespace zeze {

class cZezeBulletin;
class cZezeDB;
class LogTrace;

class ZEZE_EXPORT BulletinEditor : public QObject {
    Q_OBJECT
public:
    enum class DropEffect { None, Copy, Move };

    explicit BulletinEditor(QObject* parent = nullptr);
    ~BulletinEditor() override;

    cZezeDB* ZezeDatabase() const { return m_db; }
    void setZezeDatabase(cZezeDB* db); // not owned
    std::shared_ptr<cZezeBulletin> Bulletin() const;
    // Shows the bulletin (nullptr: a new empty one) and raises BulletinReplaced.
    void setBulletin(std::shared_ptr<cZezeBulletin> bulletin);
    BulletinItemsModel& Model() { return m_model; }
    const BulletinItemsModel& Model() const { return m_model; }

    // 1 to 1,000,000, chosen once per control: tells this control's rows from
    // another's in a drag text.
    qint32 RandomBulletinBaseReference() const { return m_randomBase; }

    // Rows are the bulletin's positions, 1 to NumberItems; 0 = no row.

    // The drag text of a row, or a null text when the row may not be dragged
    // (a locked item). Raises BulletinEditingStarted when it may.
    QString StartDrag(qint32 row);
    // The effect a drag would have over a row; highlight says whether the row
    // becomes the drop highlight (a bulletin is dropped on the whole list).
    DropEffect DragOver(const QString& text, qint32 row, bool* highlight = nullptr) const;
    // Drops a drag text on the highlighted row (0: the empty area below the rows).
    DropEffect Drop(const QString& text, qint32 row);

    // Alt+Up / Alt+Down: the selected row as an internal drop one place up or
    // down. A locked row, or a locked neighbour, stays where it is.
    bool MoveRow(qint32 row, int direction);

    // The menu. Remove and reset leave a locked item alone.
    bool RemoveItem(qint32 row);
    bool ResetItem(qint32 row);
    bool RefreshStory(qint32 row);
    bool RefreshBulletin();

    // The chooser: every stored bulletin by title, and choosing one (asks to save
    // an edited bulletin first). False when the shown bulletin stays.
    QList<QPair<qint32, QString>> BulletinTitles() const;
    bool ChooseBulletin(qint32 reference);

    // The shown bulletin is locked: in the database (another workstation may
    // have locked it since it was read) or, while unsaved, on the object.
    bool BulletinLocked() const;

signals:
    // A different bulletin is shown (the chooser, a dropped bulletin, setBulletin).
    void BulletinReplaced();
    // The host is asked to save; SaveAs: under a new name.
    void SaveBulletin(bool SaveAs);
    void BulletinEditingStarted();
    // A row should be selected after a change (a move lands, an item goes in).
    void RowToSelect(qint32 row);

private:
    DropEffect dropInternal(LogTrace& trace, qint32 position, qint32 row);
    DropEffect dropBulletin(LogTrace& trace, qint32 reference);
    // The item at row when it may be removed or reset; else nullptr, the reason traced.
    std::shared_ptr<iZezeItem> editableItem(qint32 row, LogTrace& trace);
    DropEffect dropItem(LogTrace& trace, enZezeItemType type, qint32 reference, qint32 row,
                        const QString& templateReason);
    DropEffect dropCart(LogTrace& trace, const QString& cart, qint32 row);
    // A re-read copy of an item keeps what belongs to the bulletin: its lock
    // tick and a story's bulletin amendments.
    std::shared_ptr<iZezeItem> reread(const std::shared_ptr<iZezeItem>& item) const;
    void readCartDurations(iZezeItem* item) const;

    cZezeDB* m_db = nullptr;
    BulletinItemsModel m_model;
    qint32 m_randomBase = 0;
};

} // namespace zeze
