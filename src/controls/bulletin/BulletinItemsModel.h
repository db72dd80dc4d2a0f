#pragma once
// The items of a shown bulletin as a table model: one row per item in running
// order (row r is the bulletin's item r + 1), in the columns "Item Title",
// "Audio" and "Aud. Dur". No widgets: uBulletin draws it, tests drive it.
//
// While a control shows a bulletin, every change of its items goes through
// this model, so that each insert, remove, move and replace reaches the views
// as its own row signal. Each change marks the bulletin edited once (the
// bulletin's own per-call events are held back meanwhile) and reports the new
// length. A change made to the bulletin behind the model's back is noticed at
// the next change (or Resync) and answered with a reset, never a wrong row.
//
// Back-timing: when the bulletin has a BulletinTime, the "On Air" column gives
// each item's time on air (BulletinTime plus the running total before it).
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

namespace zeze {

class cZezeBulletin;

// The running order as it stood at one moment, for undo: the item objects in
// order and their lock ticks (a lock lives on the shared item object).
struct ZEZE_EXPORT BulletinItemsSnapshot {
    std::vector<std::shared_ptr<iZezeItem>> items;
    std::vector<bool> locked;
    bool operator==(const BulletinItemsSnapshot&) const = default;
};

class ZEZE_EXPORT BulletinItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTitle = 0, ColCarts = 1, ColCartDuration = 2, ColOnAir = 3, ColumnCount = 4 };
    enum Role {
        ReferenceRole = Qt::UserRole + 1, // qint32
        ItemTypeRole,                     // enZezeItemType as int
        LockedRole,                       // bool (also Qt::CheckStateRole of the title)
        IconKeyRole,                      // "pound", "page", "waveform", "clipboardclock"
        DurationRole,                     // double seconds of the "Aud. Dur" column (0 when none)
        ColumnKeyRole,                    // header: "TITLE", "AUDIO", "AUDIODURATION", "ONAIR"
        OnAirRole,                        // double seconds after midnight; invalid without a BulletinTime
        ItemSecondsRole,                  // double: what the item adds to the bulletin's Length
    };

    explicit BulletinItemsModel(QObject* parent = nullptr);
    ~BulletinItemsModel() override;

    std::shared_ptr<cZezeBulletin> Bulletin() const { return m_bulletin; }
    // Shows another bulletin (nullptr: none); its BulletinEdited is passed on.
    void setBulletin(std::shared_ptr<cZezeBulletin> bulletin);

    // Positions are the bulletin's, 1 to NumberItems. Each returns false (and
    // changes nothing) for a missing item or a position out of range.
    bool InsertItem(std::shared_ptr<iZezeItem> item, qint32 index);
    bool AppendItem(std::shared_ptr<iZezeItem> item);
    bool RemoveItem(qint32 index);
    bool ReplaceItem(qint32 index, std::shared_ptr<iZezeItem> item);
    // The internal drag: the item at from goes before the item now at to
    // (to = NumberItems + 1: the end), so it ends at to, or at to - 1 when it
    // came from above. False for from = to, or the last item to the end.
    bool MoveItem(qint32 from, qint32 to);
    // Puts a re-read copy of an item back at its position without marking the
    // bulletin edited (refreshing from the database).
    bool RefreshItem(qint32 index, std::shared_ptr<iZezeItem> item);
    // The lock tick of an item; marks the bulletin edited (item locks are stored
    // with the bulletin). Also reached through setData on the title's check box.
    bool SetItemLocked(qint32 index, bool locked);

    // Undo support: the running order now, and putting an earlier one back
    // (marks the bulletin edited; false without a bulletin).
    BulletinItemsSnapshot Snapshot() const;
    bool Restore(const BulletinItemsSnapshot& snapshot);

    // Back-timing, in seconds. The bulletin has a time when BulletinTime >= 0.
    bool HasBulletinTime() const;
    // What the item at index adds to the length (as the bulletin's Length counts it).
    double ItemSeconds(qint32 index) const;
    // BulletinTime plus the length of the items before index (index up to
    // NumberItems + 1, which gives the end). May pass midnight (above 86400).
    double OnAirSeconds(qint32 index) const;
    double EndSeconds() const { return OnAirSeconds(NumberItems() + 1); }
    // The bulletin's times or target changed outside the model: redraw the times.
    void RefreshTiming();

    qint32 NumberItems() const { return qint32(m_items.size()); }
    std::shared_ptr<iZezeItem> ItemAt(qint32 index) const;
    float Length() const;
    bool Edited() const;
    // Answers changes made to the bulletin without this model with a reset.
    void Resync();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void LengthChanged(float Length);
    // The bulletin's own BulletinEdited, passed on.
    void BulletinEdited(bool Edited);
    // After each change that marked the bulletin edited, with the order before it
    // (the undo stack records it). Not raised by Restore or RefreshItem.
    void ItemsChanged(const zeze::BulletinItemsSnapshot& before);
    // The times on air or the end time may have changed.
    void TimingChanged();

private:
    bool inStep() const;
    // Runs a change with the bulletin's events held, then marks it edited once.
    template <typename Fn> void change(Fn fn, bool markEdited = true);

    std::shared_ptr<cZezeBulletin> m_bulletin;
    // The items as the views know them.
    std::vector<std::shared_ptr<iZezeItem>> m_items;
    float m_lastLength = 0;
    bool m_restoring = false;
    // The times last drawn from: a BulletinEdited that changes neither redraws nothing.
    float m_lastTime = -1;
    float m_lastTarget = 0;
};

} // namespace zeze
