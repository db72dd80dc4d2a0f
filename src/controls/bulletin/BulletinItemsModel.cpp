#include "controls/bulletin/BulletinItemsModel.h"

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
        if (carts && carts->Count() == 1)
            return carts->Item(1)->Duration();
    }
    return -1;
}

} // namespace

BulletinItemsModel::BulletinItemsModel(QObject* parent) : QAbstractTableModel(parent) {}

BulletinItemsModel::~BulletinItemsModel() = default;

void BulletinItemsModel::setBulletin(std::shared_ptr<cZezeBulletin> bulletin)
{
    if (m_bulletin)
        disconnect(m_bulletin.get(), nullptr, this, nullptr);
    beginResetModel();
    m_bulletin = std::move(bulletin);
    m_items.clear();
    if (m_bulletin) {
        for (qint32 i = 1; i <= m_bulletin->NumberItems(); ++i)
            m_items.push_back(m_bulletin->ZezeItem(i));
        connect(m_bulletin.get(), &cZezeBulletin::BulletinEdited, this, &BulletinItemsModel::BulletinEdited);
    }
    endResetModel();
    m_lastLength = Length();
    emit LengthChanged(m_lastLength);
}

bool BulletinItemsModel::inStep() const
{
    if (!m_bulletin)
        return m_items.empty();
    if (m_bulletin->NumberItems() != NumberItems())
        return false;
    for (qint32 i = 0; i < NumberItems(); ++i) {
        if (m_bulletin->ZezeItem(i + 1) != m_items[size_t(i)])
            return false;
    }
    return true;
}

void BulletinItemsModel::Resync()
{
    if (inStep())
        return;
    WriteDebugLog(QStringLiteral("BulletinItemsModel: the bulletin's items changed elsewhere; shown again"), 5);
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
    const bool raise = m_bulletin->RaiseEditedEvents();
    m_bulletin->setRaiseEditedEvents(false);
    fn();
    m_bulletin->setRaiseEditedEvents(raise);
    if (markEdited)
        m_bulletin->setEdited(true);
    const float length = Length();
    if (length != m_lastLength) {
        m_lastLength = length;
        emit LengthChanged(length);
    }
}

bool BulletinItemsModel::InsertItem(std::shared_ptr<iZezeItem> item, qint32 index)
{
    if (!m_bulletin || !item)
        return false;
    Resync();
    if (index < 1)
        index = 1;
    if (index > NumberItems() + 1 || NumberItems() >= 32767)
        return false;
    // The views read this model's list, so the bulletin may change first.
    bool ok = false;
    change([&] {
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
    const qint32 landing = from > to ? to : to - 1;
    change([&] {
        std::vector<std::shared_ptr<iZezeItem>> items = m_items;
        std::shared_ptr<iZezeItem> moved = items[size_t(from - 1)];
        items.erase(items.begin() + (from - 1));
        items.insert(items.begin() + (landing - 1), moved);
        // The bulletin has no move: set every position of the moved span.
        for (qint32 i = std::min(from, landing); i <= std::max(from, landing); ++i)
            m_bulletin->setZezeItem(i, items[size_t(i - 1)]);
        // Qt's move: the row goes before row to - 1 of the old order.
        beginMoveRows(QModelIndex(), from - 1, from - 1, QModelIndex(), to - 1);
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
    return f;
}

QVariant BulletinItemsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const std::shared_ptr<iZezeItem>& item = m_items[size_t(index.row())];
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColTitle:
            return item->Title().isEmpty() ? QStringLiteral("<--Empty-->") : item->Title();
        case ColCarts:
            return cartsText(*item);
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
        return std::max(0.0, durationOf(*item));
    default:
        return QVariant();
    }
}

QVariant BulletinItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const texts[] = {"Item Title", "Audio", "Aud. Dur"};
    static const char* const keys[] = {"TITLE", "AUDIO", "AUDIODURATION"};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(texts[section]);
    if (role == ColumnKeyRole)
        return QString::fromLatin1(keys[section]);
    return QVariant();
}

} // namespace zeze
