/*
 * Presents a bulletin's items as a table and carries every change the editor makes to them.
 * m_items mirrors the bulletin's list. Each mutator first resyncs, then runs the bulletin change
 * and its row signals inside change(). change() silences the bulletin's edited events, marks it
 * edited, reports the length and the on-air timing, and passes the earlier snapshot to
 * ItemsChanged for undo; Restore replays such a snapshot. Timing is recomputed when BulletinEdited
 * shows a new bulletin time or target.
 */
#include "controls/bulletin/BulletinItemsModel.h"

#include "controls/bulletin/BulletinTiming.h"

#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <algorithm>

namespace zeze {

namespace {

QString iconKeyOf(enZezeItemType type)
{
    switch (type) {
    case nitAdvert:
        return QStringLiteral("pound");
    case nitStory:
        return QStringLiteral("page");
    case nitAudio:
        return QStringLiteral("waveform");
    case nitBulletin:
        return QStringLiteral("clipboardclock");
    default:
        return QString();
    }
}

// The "Audio" column: an advert's duration, an audio item's cart, a story's
// one cart or "n carts".
QString cartsText(const iZezeItem& item)
{
    // The column depends on the item's class: an advert shows a duration, an audio item its cart
    // and a story its carts; anything else shows nothing.
    if (const auto* advert = dynamic_cast<const cZezeAdvert*>(&item))
        return FormatDuration(advert->AudioDuration());
    if (const auto* audio = dynamic_cast<const cZezeAudio*>(&item))
        return audio->HDReference();
    if (const auto* story = dynamic_cast<const cZezeStory*>(&item)) {
        const clsHDItems* carts = story->HDItems();
        const qint32 n = carts ? carts->Count() : 0;
        if (n == 0)
            return QString();
        if (n == 1)
            return carts->Item(1)->HDReference();
        return QString::number(n) + QStringLiteral(" carts");
    }
    return QString();
}

// Seconds of the "Aud. Dur" column; negative when it stays empty.
double durationOf(const iZezeItem& item)
{
    if (const auto* advert = dynamic_cast<const cZezeAdvert*>(&item))
        return advert->AudioDuration();
    if (const auto* audio = dynamic_cast<const cZezeAudio*>(&item))
        return audio->AudioDuration();
    if (const auto* story = dynamic_cast<const cZezeStory*>(&item)) {
        const clsHDItems* carts = story->HDItems();
        // A story shows a duration only with exactly one cart. A lone cart without audio reports a
        // negative duration, so the column stays empty then too.
        if (carts && carts->Count() == 1)
            return carts->Item(1)->Duration();
    }
    return -1;
}

// What an item adds to the running length, counted as cZezeBulletin::UpdateLength does.
double secondsOf(const iZezeItem* item)
{
    if (!item)
        return 0;
    // A story adds its TotalDuration over all its carts, not only the single cart the column
    // shows. Bulletins and unknown types add 0.
    switch (item->ItemType()) {
    case nitAdvert:
        if (const auto* advert = dynamic_cast<const cZezeAdvert*>(item))
            return advert->AudioDuration();
        break;
    case nitStory:
        if (const auto* story = dynamic_cast<const cZezeStory*>(item))
            return story->TotalDuration();
        break;
    case nitAudio:
        if (const auto* audio = dynamic_cast<const cZezeAudio*>(item))
            return audio->AudioDuration();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

BulletinItemsModel::BulletinItemsModel(QObject* parent) : QAbstractTableModel(parent) {}

BulletinItemsModel::~BulletinItemsModel() = default;

void BulletinItemsModel::setBulletin(std::shared_ptr<cZezeBulletin> bulletin)
{
    // The old bulletin's connections to this model are cut first, so its later edits cannot reach
    // the timing lambda, which reads m_bulletin.
    if (m_bulletin)
        disconnect(m_bulletin.get(), nullptr, this, nullptr);
    // The model resets around the swap, since the old and new row lists are unrelated.
    beginResetModel();
    m_bulletin = std::move(bulletin);
    m_items.clear();
    if (m_bulletin) {
        for (qint32 i = 1; i <= m_bulletin->NumberItems(); ++i)
            m_items.push_back(m_bulletin->ZezeItem(i));
        connect(m_bulletin.get(), &cZezeBulletin::BulletinEdited, this, &BulletinItemsModel::BulletinEdited);
        // A new BulletinTime or target marks the bulletin edited: the times follow.
        connect(m_bulletin.get(), &cZezeBulletin::BulletinEdited, this, [this] {
            // These are compared with the values cached at the last refresh, so ordinary item
            // edits do not repaint the column.
            if (m_bulletin->BulletinTime() != m_lastTime || m_bulletin->MaxRecordingLength() != m_lastTarget)
                RefreshTiming();
        });
    }
    endResetModel();
    m_lastLength = Length();
    // -1 stands for no bulletin time, matching the >= 0 test in HasBulletinTime.
    m_lastTime = m_bulletin ? m_bulletin->BulletinTime() : -1;
    m_lastTarget = m_bulletin ? m_bulletin->MaxRecordingLength() : 0;
    // Both signals fire even when the length and time match the old bulletin's.
    emit LengthChanged(m_lastLength);
    emit TimingChanged();
}

bool BulletinItemsModel::inStep() const
{
    // Without a bulletin, the model is in step only when it has no rows.
    if (!m_bulletin)
        return m_items.empty();
    if (m_bulletin->NumberItems() != NumberItems())
        return false;
    for (qint32 i = 0; i < NumberItems(); ++i) {
        // Items are compared by pointer, position by position, so an item replaced elsewhere
        // counts as a difference even at the same count.
        if (m_bulletin->ZezeItem(i + 1) != m_items[size_t(i)])
            return false;
    }
    return true;
}

void BulletinItemsModel::Resync()
{
    // Each mutator calls Resync before checking its index, so indexes are judged against the
    // bulletin's current list.
    if (inStep())
        return;
    WriteDebugLog(QStringLiteral("BulletinItemsModel: the bulletin's items changed elsewhere; shown again"), 5);
    // The model does a full reset, since which rows changed is unknown.
    beginResetModel();
    m_items.clear();
    if (m_bulletin) {
        for (qint32 i = 1; i <= m_bulletin->NumberItems(); ++i)
            m_items.push_back(m_bulletin->ZezeItem(i));
    }
    endResetModel();
}

template <typename Fn> void BulletinItemsModel::change(Fn fn, bool markEdited)
{
    // Nothing is recorded during Restore, so applying an undo step does not push another one.
    const bool record = markEdited && !m_restoring;
    BulletinItemsSnapshot before;
    if (record)
        before = Snapshot();
    // The bulletin's edited events are held off while fn runs, and the earlier setting is put back
    // afterwards rather than forced on.
    const bool raise = m_bulletin->RaiseEditedEvents();
    m_bulletin->setRaiseEditedEvents(false);
    fn();
    m_bulletin->setRaiseEditedEvents(raise);
    // setEdited runs after the earlier event setting is back, outside the silenced span.
    if (markEdited)
        m_bulletin->setEdited(true);
    const float length = Length();
    // LengthChanged fires only when the length actually differs.
    if (length != m_lastLength) {
        m_lastLength = length;
        emit LengthChanged(length);
    }
    // Without a bulletin time the column stays empty whatever the order.
    if (HasBulletinTime() && NumberItems() > 0)
        emit dataChanged(index(0, ColOnAir), index(NumberItems() - 1, ColOnAir));
    emit TimingChanged();
    // A change that leaves the items and their locks as they were emits no undo step.
    if (record && before != Snapshot())
        emit ItemsChanged(before);
}

bool BulletinItemsModel::SetItemLocked(qint32 index, bool locked)
{
    if (!m_bulletin)
        return false;
    Resync();
    if (index < 1 || index > NumberItems() || !m_items[size_t(index - 1)])
        return false;
    // Setting the lock a row already has succeeds without a change, an edited mark or an undo
    // step.
    if (m_items[size_t(index - 1)]->Locked() == locked)
        return true;
    // The lock goes through change, so it marks the bulletin edited and can be undone like a move.
    change([&] { m_items[size_t(index - 1)]->setLocked(locked); });
    // Only the title cell holds the check box.
    emit dataChanged(this->index(index - 1, ColTitle), this->index(index - 1, ColTitle));
    return true;
}

BulletinItemsSnapshot BulletinItemsModel::Snapshot() const
{
    BulletinItemsSnapshot s;
    s.items = m_items;
    s.locked.reserve(m_items.size());
    for (const auto& item : m_items)
        s.locked.push_back(item && item->Locked());
    return s;
}

bool BulletinItemsModel::Restore(const BulletinItemsSnapshot& snapshot)
{
    // The two lists must match in length, and 32767 is the same item cap that InsertItem enforces.
    if (!m_bulletin || snapshot.items.size() != snapshot.locked.size() || snapshot.items.size() > 32767)
        return false;
    m_restoring = true;
    change([&] {
        beginResetModel();
        // The bulletin is emptied from its last item backward, then refilled in snapshot order.
        while (m_bulletin->NumberItems() > 0)
            m_bulletin->RemoveItem(m_bulletin->NumberItems());
        for (size_t i = 0; i < snapshot.items.size(); ++i) {
            // Locks are written back onto the shared item objects, since a snapshot holds the same
            // pointers the rows use.
            if (snapshot.items[i])
                snapshot.items[i]->setLocked(snapshot.locked[i]);
            m_bulletin->AppendItem(snapshot.items[i]);
        }
        // m_items is rebuilt from the bulletin rather than from the snapshot, so it mirrors what
        // the bulletin kept.
        m_items.clear();
        for (qint32 i = 1; i <= m_bulletin->NumberItems(); ++i)
            m_items.push_back(m_bulletin->ZezeItem(i));
        endResetModel();
    });
    m_restoring = false;
    return true;
}

bool BulletinItemsModel::HasBulletinTime() const
{
    return m_bulletin && m_bulletin->BulletinTime() >= 0;
}

double BulletinItemsModel::ItemSeconds(qint32 index) const
{
    if (index < 1 || index > NumberItems())
        return 0;
    return secondsOf(m_items[size_t(index - 1)].get());
}

double BulletinItemsModel::OnAirSeconds(qint32 index) const
{
    // On-air time is the start time plus every earlier item's seconds. With a start of 3600 and
    // items of 30 and 45 seconds, row 3 airs at 3675. Without a start time the sum begins at 0.
    double t = HasBulletinTime() ? double(m_bulletin->BulletinTime()) : 0.0;
    // An index past the list sums every item.
    const qint32 end = std::min(index, NumberItems() + 1);
    for (qint32 i = 1; i < end; ++i)
        t += ItemSeconds(i);
    return t;
}

void BulletinItemsModel::RefreshTiming()
{
    // Caching the new time and target stops the lambda refreshing until they change again.
    m_lastTime = m_bulletin ? m_bulletin->BulletinTime() : -1;
    m_lastTarget = m_bulletin ? m_bulletin->MaxRecordingLength() : 0;
    if (NumberItems() > 0)
        emit dataChanged(index(0, ColOnAir), index(NumberItems() - 1, ColOnAir));
    emit TimingChanged();
}

bool BulletinItemsModel::InsertItem(std::shared_ptr<iZezeItem> item, qint32 index)
{
    if (!m_bulletin || !item)
        return false;
    Resync();
    // An index below 1 inserts at the top, and NumberItems() + 1 appends; 32767 items is the cap.
    if (index < 1)
        index = 1;
    if (index > NumberItems() + 1 || NumberItems() >= 32767)
        return false;
    // The views read this model's list, so the bulletin may change first.
    bool ok = false;
    change([&] {
        // Rows go in only after the bulletin accepts the item, so a refusal leaves both lists
        // equal.
        ok = m_bulletin->InsertItem(item, index);
        if (!ok)
            return;
        beginInsertRows(QModelIndex(), index - 1, index - 1);
        m_items.insert(m_items.begin() + (index - 1), item);
        endInsertRows();
    });
    return ok;
}

bool BulletinItemsModel::AppendItem(std::shared_ptr<iZezeItem> item)
{
    return InsertItem(std::move(item), NumberItems() + 1);
}

bool BulletinItemsModel::RemoveItem(qint32 index)
{
    if (!m_bulletin)
        return false;
    Resync();
    if (index < 1 || index > NumberItems())
        return false;
    change([&] {
        // As in the other mutators, the bulletin changes first, then the rows.
        m_bulletin->RemoveItem(index);
        beginRemoveRows(QModelIndex(), index - 1, index - 1);
        m_items.erase(m_items.begin() + (index - 1));
        endRemoveRows();
    });
    return true;
}

bool BulletinItemsModel::ReplaceItem(qint32 index, std::shared_ptr<iZezeItem> item)
{
    if (!m_bulletin || !item)
        return false;
    Resync();
    if (index < 1 || index > NumberItems())
        return false;
    change([&] {
        m_bulletin->ReplaceItem(index, item);
        m_items[size_t(index - 1)] = item;
    });
    // The whole row repaints, since every column depends on the item.
    emit dataChanged(this->index(index - 1, 0), this->index(index - 1, ColumnCount - 1));
    return true;
}

bool BulletinItemsModel::RefreshItem(qint32 index, std::shared_ptr<iZezeItem> item)
{
    if (!m_bulletin || !item)
        return false;
    Resync();
    if (index < 1 || index > NumberItems())
        return false;
    change(
        [&] {
            m_bulletin->setZezeItem(index, item);
            m_items[size_t(index - 1)] = item;
        },
        false);
    emit dataChanged(this->index(index - 1, 0), this->index(index - 1, ColumnCount - 1));
    return true;
}

bool BulletinItemsModel::MoveItem(qint32 from, qint32 to)
{
    if (!m_bulletin)
        return false;
    Resync();
    const qint32 n = NumberItems();
    if (from < 1 || from > n || to < 1 || to > n + 1)
        return false;
    // Onto itself, or just below itself: the order would not change.
    if (to == from || to == from + 1)
        return false;
    // landing is the 1-based slot after removal. Moving 2 to 5 lands at 4; moving 5 to 2 lands at
    // 2.
    const qint32 landing = from > to ? to : to - 1;
    change([&] {
        // The new order is built on a copy, so the bulletin can be updated before the rows
        // announce their move.
        std::vector<std::shared_ptr<iZezeItem>> items = m_items;
        std::shared_ptr<iZezeItem> moved = items[size_t(from - 1)];
        items.erase(items.begin() + (from - 1));
        // Only positions between from and landing shift: landing 2 at 4 rewrites positions 2, 3
        // and 4.
        items.insert(items.begin() + (landing - 1), moved);
        // The bulletin has no move: set every position of the moved span.
        for (qint32 i = std::min(from, landing); i <= std::max(from, landing); ++i)
            m_bulletin->setZezeItem(i, items[size_t(i - 1)]);
        // Qt's move: the row goes before row to - 1 of the old order.
        beginMoveRows(QModelIndex(), from - 1, from - 1, QModelIndex(), to - 1);
        // m_items is replaced between beginMoveRows and endMoveRows, as Qt requires.
        m_items = std::move(items);
        endMoveRows();
    });
    return true;
}

std::shared_ptr<iZezeItem> BulletinItemsModel::ItemAt(qint32 index) const
{
    if (index < 1 || index > NumberItems())
        return nullptr;
    return m_items[size_t(index - 1)];
}

float BulletinItemsModel::Length() const
{
    return m_bulletin ? m_bulletin->Length() : 0;
}

bool BulletinItemsModel::Edited() const
{
    return m_bulletin && m_bulletin->Edited();
}

int BulletinItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : NumberItems();
}

int BulletinItemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags BulletinItemsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColTitle)
        f |= Qt::ItemIsUserCheckable;
    // Rows are dragged out; whether one may go is the editor's rule (locks).
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QVariant BulletinItemsModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and child indexes are rejected before m_items is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const std::shared_ptr<iZezeItem>& item = m_items[size_t(index.row())];
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColTitle:
            // An untitled item shows a placeholder.
            return item->Title().isEmpty() ? QStringLiteral("<--Empty-->") : item->Title();
        case ColCarts:
            return cartsText(*item);
        case ColOnAir:
            // The view's rows are 0-based and items 1-based, so view row 0 is item 1.
            return HasBulletinTime() ? FormatOnAirTime(OnAirSeconds(index.row() + 1)) : QString();
        default: {
            const double seconds = durationOf(*item);
            return seconds < 0 ? QString() : FormatDuration(seconds);
        }
        }
    case Qt::CheckStateRole:
        if (index.column() == ColTitle)
            return item->Locked() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case ReferenceRole:
        return item->Reference();
    case ItemTypeRole:
        return int(item->ItemType());
    case LockedRole:
        return item->Locked();
    case IconKeyRole:
        return iconKeyOf(item->ItemType());
    case DurationRole:
        // DurationRole turns the empty-column value of -1 into 0.
        return std::max(0.0, durationOf(*item));
    case OnAirRole:
        return HasBulletinTime() ? QVariant(OnAirSeconds(index.row() + 1)) : QVariant();
    case ItemSecondsRole:
        return secondsOf(item.get());
    case Qt::TextAlignmentRole:
        if (index.column() == ColOnAir || index.column() == ColCartDuration)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

bool BulletinItemsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != ColTitle)
        return false;
    // Any state other than Checked unlocks, including partly checked.
    return SetItemLocked(index.row() + 1, value.toInt() == Qt::Checked);
}

QVariant BulletinItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // texts and keys are indexed by section, which is checked against ColumnCount above.
    static const char* const texts[] = {"Item Title", "Audio", "Aud. Dur", "On Air"};
    static const char* const keys[] = {"TITLE", "AUDIO", "AUDIODURATION", "ONAIR"};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(texts[section]);
    if (role == ColumnKeyRole)
        return QString::fromLatin1(keys[section]);
    return QVariant();
}

} // namespace zeze
