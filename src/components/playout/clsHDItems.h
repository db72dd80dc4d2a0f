#pragma once
// The ordered list of playout cuts that belongs to one story.
#include "components/playout/clsHDItem.h"
#include "core/Export.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

namespace zeze {

class ZEZE_EXPORT clsHDItems : public QObject {
    Q_OBJECT
public:
    explicit clsHDItems(QObject* parent = nullptr);

    qint32 Count() const { return static_cast<qint32>(m_items.size()); }
    // 1-based; nullptr out of range.
    std::shared_ptr<clsHDItem> Item(qint32 Index) const;

    // Appends the very object given; returns the new count (0 for nullptr).
    qint32 Add(std::shared_ptr<clsHDItem> Item);
    // Appends a new entry for a cart whose details are not known yet (duration 0).
    qint32 Add(const QString& HDReference);
    // Copies the details of From into the entry at Index (the entry's cart stays).
    bool Refresh(qint32 Index, const clsHDItem& From);
    bool Remove(qint32 Index);
    void Clear();

    // Sum of the entries' durations, negative ones (empty carts) left out.
    float TotalDuration() const;
    // The carts in list order.
    QStringList HDReferences() const;

signals:
    // Raised after every change made through this list.
    void Changed();

private:
    std::vector<std::shared_ptr<clsHDItem>> m_items;
};

} // namespace zeze
