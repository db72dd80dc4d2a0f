#pragma once
// The story list's category tree as an item model over the database's category
// collections: one branch per item type (stories, audio, bulletins, in this
// order, each when switched on), each category under its parent. A node's key
// is the type letter and the category number ("s100", "a200", "b1"); a branch
// root has the number 0 ("s0"). No widgets: uStoryList draws it.
//
// The model holds a copy of the tree as it was read: UpdateCategories reads the
// collections again (after cZezeDB::UpdateCategoryTree, or when the switches
// change) and raises CategoriesReloaded.
#include "core/Export.h"
#include "db/cZezeDB.h"
#include "model/ZezeTypes.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace zeze {

class clsCategories;
class clsCategory;

class ZEZE_EXPORT CategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // "s100"; a root "s0"
        ItemTypeRole,               // enZezeItemType as int
        CategoryRole,               // qint16 category number; 0 for a root
        IconKeyRole,                // "scat100"; roots "Page", "Waveform", "ClipboardClock"
        ForeColourRole,             // qint32 colour (kSystemColourWindowText: the default)
        SortOrderRole,              // enCatSortOrder as int
    };

    explicit CategoryTreeModel(QObject* parent = nullptr);
    ~CategoryTreeModel() override;

    cZezeDB* ZezeDatabase() const { return m_db; }
    // Reads the database's collections (UpdateCategories).
    void setZezeDatabase(cZezeDB* db);

    bool DisplayStories() const { return m_displayStories; }
    void setDisplayStories(bool value);
    bool DisplayAudio() const { return m_displayAudio; }
    void setDisplayAudio(bool value);
    bool DisplayBulletins() const { return m_displayBulletins; }
    void setDisplayBulletins(bool value);
    // Children of every node ordered by their text (case-insensitive).
    bool SortCategories() const { return m_sortCategories; }
    void setSortCategories(bool value);

    // Reads the collections again and raises CategoriesReloaded.
    void UpdateCategories();

    // "s100" -> nitStory, 100; false for a key of no known type or number.
    static bool ParseKey(const QString& key, enZezeItemType& type, qint16& number);
    static QString KeyOf(enZezeItemType type, qint16 number);
    // The node of a key; invalid when the tree has none.
    QModelIndex IndexOfKey(const QString& key) const;
    QModelIndex IndexOf(enZezeItemType type, qint16 number) const { return IndexOfKey(KeyOf(type, number)); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The tree was read again; views re-select their node by key.
    void CategoriesReloaded();

private:
    struct Node;
    void build();
    void addChildren(Node* parent, const clsCategories& collection, const std::shared_ptr<clsCategory>& of);
    Node* nodeOf(const QModelIndex& index) const;

    QPointer<cZezeDB> m_db;
    bool m_displayStories = true;
    bool m_displayAudio = true;
    bool m_displayBulletins = true;
    bool m_sortCategories = true;
    std::unique_ptr<Node> m_root;
};

} // namespace zeze
