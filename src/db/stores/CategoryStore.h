#pragma once
// The five category trees (story, audio and bulletin categories, story priorities,
// destinations): loading from their tables, seeding the defaults of an empty
// table, saving one node, and the category icon list.
#include <QString>
#include <QStringList>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
struct CatalogColumn;

class CategoryStore {
public:
    explicit CategoryStore(DbContext& ctx) : m_ctx(ctx) {}

    // Story, audio, bulletin categories and destinations.
    bool UpdateCategoryTree();
    bool UpdatePriorityTree();
    // The table behind one of the context's five collections ("" for another).
    QString TableOf(const clsCategories* collection) const;
    bool SaveNode(const QString& table, const clsCategory& node);
    // Adds a node to a collection and its table (used by opening for the archive categories).
    bool AddCategory(clsCategories& collection, qint16 ItemNumber, const QString& Description,
                     qint16 ParentItemNumber, qint32 BackColour, qint32 ForeColour, const QString& IconReference);

    // The icon list, in list order.
    static qint32 NumberCategoryIcons();
    static CategoryIconPicture CategoryIcon(qint32 Index);
    static CategoryIconPicture CategoryIconByKey(const QString& Key);

private:
    enum class Kind { Story, Audio, Bulletin, Priority, Destination };
    bool loadList(clsCategories& collection, const QString& table, const QString& rootCaption);
    bool loadAndSeed(Kind kind);
    void seed(Kind kind);
    bool writeNode(const QString& table, const clsCategory& node, const QList<CatalogColumn>& columns);

    DbContext& m_ctx;
};

} // namespace zeze
