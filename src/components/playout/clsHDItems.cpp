/*
 * Holds an ordered list of shared clsHDItem pointers addressed by 1-based index, and emits Changed
 * after each add, refresh, remove or non-empty clear. Item returns the stored pointer itself, so
 * changes made through it reach the list entry but emit no Changed.
 */
#include "components/playout/clsHDItems.h"

namespace zeze {

clsHDItems::clsHDItems(QObject* parent) : QObject(parent) {}

std::shared_ptr<clsHDItem> clsHDItems::Item(qint32 Index) const
{
    // Indices run from 1 to Count(), and anything outside that range gives nullptr.
    if (Index < 1 || Index > Count())
        return nullptr;
    return m_items[static_cast<size_t>(Index - 1)];
}

qint32 clsHDItems::Add(std::shared_ptr<clsHDItem> Item)
{
    // A null item is refused with 0. Otherwise the result is the new item's 1-based index, which
    // equals the new count.
    if (!Item)
        return 0;
    m_items.push_back(std::move(Item));
    emit Changed();
    return Count();
}

qint32 clsHDItems::Add(const QString& HDReference)
{
    return Add(std::make_shared<clsHDItem>(HDReference));
}

bool clsHDItems::Refresh(qint32 Index, const clsHDItem& From)
{
    const auto entry = Item(Index);
    if (!entry)
        return false;
    entry->CopyDetailsFrom(From);
    emit Changed();
    return true;
}

bool clsHDItems::Remove(qint32 Index)
{
    if (Index < 1 || Index > Count())
        return false;
    m_items.erase(m_items.begin() + (Index - 1));
    emit Changed();
    return true;
}

void clsHDItems::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    emit Changed();
}

float clsHDItems::TotalDuration() const
{
    float total = 0.0f;
    for (const auto& item : m_items) {
        // Negative durations mark carts without audio and zero adds nothing, so only positive
        // durations are summed.
        if (item->Duration() > 0.0f)
            total += item->Duration();
    }
    return total;
}

QStringList clsHDItems::HDReferences() const
{
    QStringList carts;
    for (const auto& item : m_items)
        carts << item->HDReference();
    return carts;
}

} // namespace zeze
