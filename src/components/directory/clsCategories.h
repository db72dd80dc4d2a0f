#pragma once
// A category tree: a flat list of nodes, each hung under the node whose number is
// its ParentItemNumber. Nodes whose parent is missing (or that form a loop) show
// at the top level, so nothing loaded is ever hidden.
#include "components/directory/clsCategory.h"
#include "core/Export.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace zeze {

struct CategoryTreeState;

class ZEZE_EXPORT clsCategories {
public:
    explicit clsCategories(QString RootCaption = QString());
    ~clsCategories();
    clsCategories(const clsCategories&) = delete;
    clsCategories& operator=(const clsCategories&) = delete;

    QString RootCaption() const;
    void setRootCaption(const QString& value);
    // Icon key of nodes that have none of their own ("Page", "Waveform", ...).
    QString DefaultIconKey() const;
    void setDefaultIconKey(const QString& value);
    // Prefix of node keys ("scat", "acat", "bcat", "dcat").
    QString KeyPrefix() const;
    void setKeyPrefix(const QString& value);

    // All nodes, at every level.
    qint32 Count() const;
    // All nodes in collection order (parents are not necessarily first), 1-based.
    std::shared_ptr<clsCategory> ItemByIndex(qint32 Index) const;

    // Top-level nodes.
    qint32 NumberChildren() const;
    std::shared_ptr<clsCategory> Child(qint32 Index) const; // 1-based

    // Look-ups; nullptr when absent.
    std::shared_ptr<clsCategory> Item(qint16 ItemNumber) const;
    std::shared_ptr<clsCategory> ItemByKey(const QString& Key) const; // "scat100", or the bare number
    bool Exists(qint16 ItemNumber) const { return Item(ItemNumber) != nullptr; }

    // Adds a node; nullptr when the number is already used.
    std::shared_ptr<clsCategory> Add(qint16 ItemNumber, const QString& Description, qint16 ParentItemNumber = 0);
    // Adds the given node itself (its values as they are); nullptr when the number
    // is used or the node already belongs to a collection.
    std::shared_ptr<clsCategory> Add(std::shared_ptr<clsCategory> Node);
    // Removes one node; its children move up to its parent.
    bool Remove(qint16 ItemNumber);
    void Clear();

    // Orders the nodes of every level by SortKey, then number, and sets the key prefix.
    void Sort(const QString& KeyPrefix);

    // Nodes depth first (each node, then its children, then the next sibling).
    std::vector<std::shared_ptr<clsCategory>> DepthFirst() const;
    // The numbers of a node's descendants, depth first (the node itself excluded).
    std::vector<qint16> DescendantNumbers(qint16 ItemNumber) const;

    // Replaces this collection's nodes and captions with copies of another's.
    void CopyFrom(const clsCategories& Other);

private:
    std::shared_ptr<CategoryTreeState> m_state;
};

} // namespace zeze
