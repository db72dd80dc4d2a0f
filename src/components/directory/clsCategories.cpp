/*
 * Keeps a category tree as one flat node list in a state object that the collection owns and each
 * node points back to weakly. No child lists are stored: parent, children and top-level nodes are
 * worked out on every query from the parent numbers, by linear search. Children therefore come in
 * collection order, which is why one Sort orders every level. Removing or clearing detaches nodes,
 * so nodes held elsewhere stop navigating instead of reaching a dead tree.
 */
#include "components/directory/clsCategories.h"

#include <algorithm>
#include <set>

namespace zeze {

struct CategoryTreeState {
    QString rootCaption;
    QString defaultIconKey;
    QString keyPrefix;
    std::vector<std::shared_ptr<clsCategory>> nodes;

    // Returns the first match; Add refuses duplicate numbers, so there is at most one.
    std::shared_ptr<clsCategory> Find(qint16 number) const
    {
        for (const auto& node : nodes) {
            if (node->ItemNumber() == number)
                return node;
        }
        return nullptr;
    }

    // Whether following the parents from node ends at a real top node (parent 0 or
    // missing) rather than going round a loop.
    bool Rooted(const clsCategory* node) const
    {
        // The starting node goes into seen before its parent is checked. So for nodes 1 (parent 2)
        // and 2 (parent 1), starting at 1: seen={1}, go to 2, seen={1,2}, parent 1 is seen, giving
        // false. A node parented to itself, or hanging under such a loop, also gives false.
        std::set<const clsCategory*> seen;
        const clsCategory* current = node;
        while (true) {
            if (current->ParentItemNumber() == 0)
                return true;
            const auto parent = Find(current->ParentItemNumber());
            if (!parent)
                return true;
            seen.insert(current);
            if (seen.count(parent.get()))
                return false;
            current = parent.get();
        }
    }

    bool IsTop(const clsCategory* node) const
    {
        // A node is top-level when its parent is 0 or missing, or when its parent chain runs into
        // a loop. That puts every loop member, and everything under a loop, at the top.
        if (node->ParentItemNumber() == 0 || !Find(node->ParentItemNumber()))
            return true;
        return !Rooted(node);
    }

    std::vector<std::shared_ptr<clsCategory>> ChildrenOf(const clsCategory* parent) const
    {
        std::vector<std::shared_ptr<clsCategory>> children;
        for (const auto& node : nodes) {
            if (parent == nullptr) {
                if (IsTop(node.get()))
                    children.push_back(node);
            } else if (node.get() != parent && node->ParentItemNumber() == parent->ItemNumber() && !IsTop(node.get()) &&
                       Find(parent->ItemNumber()).get() == parent) {
                children.push_back(node);
            }
        }
        return children;
    }

    void Walk(const clsCategory* parent, std::vector<std::shared_ptr<clsCategory>>& out) const
    {
        // Each node is either top-level or the child of exactly one node on an acyclic chain, so
        // the walk ends and lists each node once.
        for (const auto& child : ChildrenOf(parent)) {
            out.push_back(child);
            Walk(child.get(), out);
        }
    }
};

// ---- clsCategory ----

QString clsCategory::Key() const
{
    const auto tree = m_tree.lock();
    // Without a collection the key is just the number: "100" rather than "scat100".
    return (tree ? tree->keyPrefix : QString()) + QString::number(m_itemNumber);
}

qint32 clsCategory::NumberChildren() const
{
    const auto tree = m_tree.lock();
    return tree ? static_cast<qint32>(tree->ChildrenOf(this).size()) : 0;
}

std::shared_ptr<clsCategory> clsCategory::Child(qint32 Index) const
{
    const auto tree = m_tree.lock();
    if (!tree)
        return nullptr;
    const auto children = tree->ChildrenOf(this);
    if (Index < 1 || Index > static_cast<qint32>(children.size()))
        return nullptr;
    return children[static_cast<size_t>(Index - 1)];
}

std::shared_ptr<clsCategory> clsCategory::Parent() const
{
    const auto tree = m_tree.lock();
    // Parent is nullptr for loop members too, even though their parent number exists.
    if (!tree || tree->IsTop(this))
        return nullptr;
    return tree->Find(m_parentItemNumber);
}

void clsCategory::CopyValuesFrom(const clsCategory& other)
{
    // Plain assignment would copy the other node's tree pointer and make this node seem to belong
    // to that collection, so the pointer is kept and put back.
    const auto tree = m_tree;
    *this = other;
    m_tree = tree;
}

// ---- clsCategories ----

clsCategories::clsCategories(QString RootCaption) : m_state(std::make_shared<CategoryTreeState>())
{
    m_state->rootCaption = std::move(RootCaption);
}

clsCategories::~clsCategories()
{
    // Nodes held elsewhere outlive the tree; they just stop having one.
    for (const auto& node : m_state->nodes)
        node->m_tree.reset();
}

QString clsCategories::RootCaption() const
{
    return m_state->rootCaption;
}
void clsCategories::setRootCaption(const QString& value)
{
    m_state->rootCaption = value;
}
QString clsCategories::DefaultIconKey() const
{
    return m_state->defaultIconKey;
}
void clsCategories::setDefaultIconKey(const QString& value)
{
    m_state->defaultIconKey = value;
}
QString clsCategories::KeyPrefix() const
{
    return m_state->keyPrefix;
}
void clsCategories::setKeyPrefix(const QString& value)
{
    m_state->keyPrefix = value;
}

qint32 clsCategories::Count() const
{
    return static_cast<qint32>(m_state->nodes.size());
}

std::shared_ptr<clsCategory> clsCategories::ItemByIndex(qint32 Index) const
{
    if (Index < 1 || Index > Count())
        return nullptr;
    return m_state->nodes[static_cast<size_t>(Index - 1)];
}

qint32 clsCategories::NumberChildren() const
{
    return static_cast<qint32>(m_state->ChildrenOf(nullptr).size());
}

std::shared_ptr<clsCategory> clsCategories::Child(qint32 Index) const
{
    const auto top = m_state->ChildrenOf(nullptr);
    if (Index < 1 || Index > static_cast<qint32>(top.size()))
        return nullptr;
    return top[static_cast<size_t>(Index - 1)];
}

std::shared_ptr<clsCategory> clsCategories::Item(qint16 ItemNumber) const
{
    return m_state->Find(ItemNumber);
}

std::shared_ptr<clsCategory> clsCategories::ItemByKey(const QString& Key) const
{
    QString number = Key.trimmed();
    const QString& prefix = m_state->keyPrefix;
    // The prefix is stripped case-insensitively, so "SCAT100" works with prefix "scat". A bare
    // number is accepted as well.
    if (!prefix.isEmpty() && number.startsWith(prefix, Qt::CaseInsensitive))
        number = number.mid(prefix.size());
    bool ok = false;
    const int value = number.toInt(&ok);
    // Requiring a leading digit rejects signed forms such as "scat-3" or "+5".
    if (!ok || value < -32768 || value > 32767 || number.isEmpty() || !number.at(0).isDigit())
        return nullptr;
    return Item(static_cast<qint16>(value));
}

std::shared_ptr<clsCategory> clsCategories::Add(qint16 ItemNumber, const QString& Description, qint16 ParentItemNumber)
{
    auto node = std::make_shared<clsCategory>();
    node->setItemNumber(ItemNumber);
    node->setDescription(Description);
    node->setParentItemNumber(ParentItemNumber);
    return Add(std::move(node));
}

std::shared_ptr<clsCategory> clsCategories::Add(std::shared_ptr<clsCategory> Node)
{
    // A node from a collection that was destroyed or cleared has an expired pointer, so it can be
    // added again.
    if (!Node || !Node->m_tree.expired() || Exists(Node->ItemNumber()))
        return nullptr;
    Node->m_tree = m_state;
    m_state->nodes.push_back(Node);
    return Node;
}

bool clsCategories::Remove(qint16 ItemNumber)
{
    auto& nodes = m_state->nodes;
    const auto it =
        std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n->ItemNumber() == ItemNumber; });
    if (it == nodes.end())
        return false;
    const auto removed = *it;
    for (const auto& node : nodes) {
        if (node != removed && node->ParentItemNumber() == ItemNumber)
            node->setParentItemNumber(removed->ParentItemNumber() == ItemNumber ? 0 : removed->ParentItemNumber());
    }
    // The node is detached before it is erased, so callers still holding it see a node outside any
    // collection.
    removed->m_tree.reset();
    nodes.erase(it);
    return true;
}

void clsCategories::Clear()
{
    for (const auto& node : m_state->nodes)
        node->m_tree.reset();
    m_state->nodes.clear();
}

void clsCategories::Sort(const QString& KeyPrefix)
{
    m_state->keyPrefix = KeyPrefix;
    // ItemNumber breaks ties. Because children follow collection order, this orders siblings at
    // every level.
    std::stable_sort(m_state->nodes.begin(), m_state->nodes.end(), [](const auto& a, const auto& b) {
        if (a->SortKey() != b->SortKey())
            return a->SortKey() < b->SortKey();
        return a->ItemNumber() < b->ItemNumber();
    });
}

std::vector<std::shared_ptr<clsCategory>> clsCategories::DepthFirst() const
{
    std::vector<std::shared_ptr<clsCategory>> out;
    m_state->Walk(nullptr, out);
    return out;
}

std::vector<qint16> clsCategories::DescendantNumbers(qint16 ItemNumber) const
{
    std::vector<qint16> numbers;
    const auto node = Item(ItemNumber);
    if (!node)
        return numbers;
    std::vector<std::shared_ptr<clsCategory>> out;
    m_state->Walk(node.get(), out);
    for (const auto& n : out)
        numbers.push_back(n->ItemNumber());
    return numbers;
}

void clsCategories::CopyFrom(const clsCategories& Other)
{
    // Without this, Clear would empty the source before anything was copied.
    if (&Other == this)
        return;
    Clear();
    m_state->rootCaption = Other.m_state->rootCaption;
    m_state->defaultIconKey = Other.m_state->defaultIconKey;
    m_state->keyPrefix = Other.m_state->keyPrefix;
    for (const auto& node : Other.m_state->nodes) {
        auto copy = std::make_shared<clsCategory>();
        // Each copy is a new node, so Other's nodes keep their own tree.
        copy->CopyValuesFrom(*node);
        copy->m_tree = m_state;
        m_state->nodes.push_back(copy);
    }
}

} // namespace zeze
