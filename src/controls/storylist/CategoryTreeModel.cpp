/*
 * Provides a one-column tree model over the story, audio and bulletin category collections of a
 * cZezeDB. UpdateCategories rebuilds the whole Node tree inside a model reset, and each setter
 * whose value changes calls it. The top rows are one root per shown branch with number 0, and the
 * categories nest below them. Every QModelIndex carries a raw Node pointer that the tree owns, so
 * indexes from before a reset must not be used after it. A node's key is its branch letter plus
 * its number (for example "s12"), and KeyOf, ParseKey and IndexOfKey convert between keys, nodes
 * and indexes.
 */
#include "controls/storylist/CategoryTreeModel.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "core/Log.h"
#include "db/cZezeDB.h"

#include <algorithm>

namespace zeze {

struct CategoryTreeModel::Node {
    Node* parent = nullptr;
    int row = 0;
    enZezeItemType type = nitUnknown;
    qint16 number = 0;
    QString text;
    QString iconKey;
    qint32 foreColour = kSystemColourWindowText;
    qint32 sortOrder = csmDefault;
    std::vector<std::unique_ptr<Node>> children;

    // Stores the child's position as row, so parent() and IndexOfKey can make an index without
    // searching. Children are only appended, which keeps the stored rows correct.
    Node* add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

namespace {

QChar letterOf(enZezeItemType type)
{
    switch (type) {
    case nitStory:
        return QLatin1Char('s');
    case nitAudio:
        return QLatin1Char('a');
    case nitBulletin:
        return QLatin1Char('b');
    default:
        // An unknown type gives a null QChar, so KeyOf returns an empty string for it.
        return QChar();
    }
}

} // namespace

CategoryTreeModel::CategoryTreeModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

CategoryTreeModel::~CategoryTreeModel() = default;

void CategoryTreeModel::setZezeDatabase(cZezeDB* db)
{
    m_db = db;
    // Rebuilds even when the same database is set again; the display setters below rebuild only on
    // change.
    UpdateCategories();
}

void CategoryTreeModel::setDisplayStories(bool value)
{
    if (m_displayStories != value) {
        m_displayStories = value;
        UpdateCategories();
    }
}

void CategoryTreeModel::setDisplayAudio(bool value)
{
    if (m_displayAudio != value) {
        m_displayAudio = value;
        UpdateCategories();
    }
}

void CategoryTreeModel::setDisplayBulletins(bool value)
{
    if (m_displayBulletins != value) {
        m_displayBulletins = value;
        UpdateCategories();
    }
}

void CategoryTreeModel::setSortCategories(bool value)
{
    if (m_sortCategories != value) {
        m_sortCategories = value;
        UpdateCategories();
    }
}

void CategoryTreeModel::UpdateCategories()
{
    LogTrace trace(QStringLiteral("CategoryTreeModel:UpdateCategories"), 10);
    beginResetModel();
    // The old nodes are freed between beginResetModel and endResetModel, after views have dropped
    // their indexes.
    m_root = std::make_unique<Node>();
    build();
    endResetModel();
    emit CategoriesReloaded();
}

void CategoryTreeModel::build()
{
    // Without a database the model has no rows.
    if (!m_db)
        return;
    struct Branch {
        bool shown;
        enZezeItemType type;
        const clsCategories* collection;
        const char* picture;
        const char* caption;
    };
    const Branch branches[] = {
        {m_displayStories, nitStory, m_db->StoryCategories(), "Page", "Stories"},
        {m_displayAudio, nitAudio, m_db->AudioCategories(), "Waveform", "Audio"},
        {m_displayBulletins, nitBulletin, m_db->BulletinCategories(), "ClipboardClock", "Bulletins"},
    };
    for (const Branch& b : branches) {
        // A branch is skipped when it is hidden or its collection is null, so the top-level row of
        // a branch can change from rebuild to rebuild.
        if (!b.shown || !b.collection)
            continue;
        auto root = std::make_unique<Node>();
        root->type = b.type;
        root->number = 0;
        // An empty RootCaption falls back to the fixed English caption.
        root->text =
            b.collection->RootCaption().isEmpty() ? QString::fromLatin1(b.caption) : b.collection->RootCaption();
        root->iconKey = QString::fromLatin1(b.picture);
        Node* r = m_root->add(std::move(root));
        addChildren(r, *b.collection, nullptr);
    }
}

void CategoryTreeModel::addChildren(Node* parent, const clsCategories& collection,
                                    const std::shared_ptr<clsCategory>& of)
{
    std::vector<std::shared_ptr<clsCategory>> children;
    // With of null, the collection's top-level categories are read; otherwise the children of of
    // are read. Children are numbered from 1.
    const qint32 count = of ? of->NumberChildren() : collection.NumberChildren();
    for (qint32 i = 1; i <= count; ++i) {
        // Null children are skipped, so the row count can be smaller than count.
        if (auto c = of ? of->Child(i) : collection.Child(i))
            children.push_back(std::move(c));
    }
    if (m_sortCategories) {
        // The stable, case-insensitive sort keeps categories with equal descriptions in their
        // collection order.
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return QString::compare(a->Description(), b->Description(), Qt::CaseInsensitive) < 0;
        });
    }
    const QString prefix = QString(letterOf(parent->type)) + QStringLiteral("cat");
    for (const auto& c : children) {
        auto node = std::make_unique<Node>();
        node->type = parent->type;
        node->number = c->ItemNumber();
        node->text = c->Description();
        // Story category 12 gets the icon key "scat12".
        node->iconKey = prefix + QString::number(c->ItemNumber());
        node->foreColour = c->ForeColour();
        node->sortOrder = c->SortOrder();
        Node* n = parent->add(std::move(node));
        // The recursion goes as deep as the categories nest.
        addChildren(n, collection, c);
    }
}

bool CategoryTreeModel::ParseKey(const QString& key, enZezeItemType& type, qint16& number)
{
    if (key.size() < 2)
        return false;
    switch (key.at(0).toLatin1()) {
    case 's':
        type = nitStory;
        break;
    case 'a':
        type = nitAudio;
        break;
    case 'b':
        type = nitBulletin;
        break;
    default:
        return false;
    }
    bool ok = false;
    const int n = QStringView(key).mid(1).toInt(&ok);
    // The value must lie in 0..32767 and start with a digit, which rejects a sign. "a7" gives
    // audio 7, "s0" gives the story root, and "s40000" fails.
    if (!ok || n < 0 || n > 32767 || !key.at(1).isDigit())
        return false;
    // type may already have been set when false is returned, but number changes only on success.
    number = qint16(n);
    return true;
}

QString CategoryTreeModel::KeyOf(enZezeItemType type, qint16 number)
{
    const QChar letter = letterOf(type);
    return letter.isNull() ? QString() : QString(letter) + QString::number(number);
}

QModelIndex CategoryTreeModel::IndexOfKey(const QString& key) const
{
    enZezeItemType type = nitUnknown;
    qint16 number = 0;
    if (!ParseKey(key, type, number))
        return QModelIndex();
    for (const auto& root : m_root->children) {
        if (root->type != type)
            continue;
        // Number 0 means the branch root itself.
        if (number == 0)
            return createIndex(root->row, 0, root.get());
        // The search is depth-first with an explicit stack and returns the first node in the
        // branch with that number. A hidden branch yields an invalid index.
        std::vector<Node*> todo{root.get()};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            for (const auto& c : n->children) {
                if (c->number == number)
                    return createIndex(c->row, 0, c.get());
                todo.push_back(c.get());
            }
        }
    }
    return QModelIndex();
}

CategoryTreeModel::Node* CategoryTreeModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the invisible m_root.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount before children[row] is
    // used.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Node* p = nodeOf(parent);
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    Node* p = nodeOf(child)->parent;
    // Branch roots hang off m_root, and they must report an invalid parent, as top-level items do
    // in Qt.
    if (!p || p == m_root.get())
        return QModelIndex();
    return createIndex(p->row, 0, p);
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int CategoryTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const Node* n = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case KeyRole:
        // The key is built from type and number, so a branch root gives "s0", "a0" or "b0".
        return KeyOf(n->type, n->number);
    case ItemTypeRole:
        return int(n->type);
    case CategoryRole:
        return n->number;
    case IconKeyRole:
        return n->iconKey;
    case ForeColourRole:
        return n->foreColour;
    case SortOrderRole:
        return n->sortOrder;
    default:
        return QVariant();
    }
}

} // namespace zeze
