#pragma once
// One node of a category tree (a story, audio or bulletin category, a priority or
// a destination). Properties carry the category table's column names.
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace zeze {

struct CategoryTreeState;

// Colours from this value up are system colour indexes, not RGB.
inline constexpr qint32 kSystemColourWindow = static_cast<qint32>(0x80000005u);
inline constexpr qint32 kSystemColourWindowText = static_cast<qint32>(0x80000008u);

class ZEZE_EXPORT clsCategory {
public:
    clsCategory() = default;

    qint16 ItemNumber() const { return m_itemNumber; }
    void setItemNumber(qint16 value) { m_itemNumber = value; }
    // The category's name.
    QString Description() const { return m_description; }
    void setDescription(const QString& value) { m_description = value; }
    qint32 SortKey() const { return m_sortKey; }
    void setSortKey(qint32 value) { m_sortKey = value; }
    // 0 for a top-level node.
    qint16 ParentItemNumber() const { return m_parentItemNumber; }
    void setParentItemNumber(qint16 value) { m_parentItemNumber = value; }
    qint32 EndHours() const { return m_endHours; }
    void setEndHours(qint32 value) { m_endHours = value; }
    // Expiry period used by housekeeping; below 1 means none.
    qint32 KillHours() const { return m_killHours; }
    void setKillHours(qint32 value) { m_killHours = value; }
    qint32 AverageDuration() const { return m_averageDuration; }
    void setAverageDuration(qint32 value) { m_averageDuration = value; }
    qint32 BackColour() const { return m_backColour; }
    void setBackColour(qint32 value) { m_backColour = value; }
    qint32 ForeColour() const { return m_foreColour; }
    void setForeColour(qint32 value) { m_foreColour = value; }
    // Categories: the sort order (csmTitle = 1); destinations: 1 = added to new stories.
    qint32 UserLong() const { return m_userLong; }
    void setUserLong(qint32 value) { m_userLong = value; }
    QString UserString() const { return m_userString; }
    void setUserString(const QString& value) { m_userString = value; }
    // Icon key ("Page", "Waveform", ...); empty for none.
    QString IconReference() const { return m_iconReference; }
    void setIconReference(const QString& value) { m_iconReference = value; }

    enCatSortOrder SortOrder() const { return m_userLong == csmTitle ? csmTitle : csmDefault; }

    // The collection's key prefix followed by the number ("scat100").
    QString Key() const;

    // Tree navigation; works while the node belongs to a collection.
    qint32 NumberChildren() const;
    // 1-based; nullptr out of range.
    std::shared_ptr<clsCategory> Child(qint32 Index) const;
    // nullptr for a top-level node or a node outside any collection.
    std::shared_ptr<clsCategory> Parent() const;

    // Every value except the tree membership.
    void CopyValuesFrom(const clsCategory& other);

private:
    friend class clsCategories;
    qint16 m_itemNumber = 0;
    QString m_description;
    qint32 m_sortKey = 0;
    qint16 m_parentItemNumber = 0;
    qint32 m_endHours = 0;
    qint32 m_killHours = 0;
    qint32 m_averageDuration = 0;
    qint32 m_backColour = 0xFFFFFF;
    qint32 m_foreColour = kSystemColourWindowText;
    qint32 m_userLong = 0;
    QString m_userString;
    QString m_iconReference;
    std::weak_ptr<CategoryTreeState> m_tree;
};

} // namespace zeze
