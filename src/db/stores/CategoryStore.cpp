#include "db/stores/CategoryStore.h"

#include "db/DbContext.h"

namespace zeze {

bool CategoryStore::UpdateCategoryTree() { return false; }
bool CategoryStore::UpdatePriorityTree() { return false; }
QString CategoryStore::TableOf(const clsCategories*) const { return {}; }
bool CategoryStore::SaveNode(const QString&, const clsCategory&) { return false; }
bool CategoryStore::AddCategory(clsCategories&, qint16, const QString&, qint16, qint32, qint32, const QString&)
{
    return false;
}
QStringList CategoryStore::IconKeys() { return {}; }
qint32 CategoryStore::NumberCategoryIcons() { return 0; }
CategoryIconPicture CategoryStore::CategoryIcon(qint32) { return {}; }
CategoryIconPicture CategoryStore::CategoryIconByKey(const QString&) { return {}; }
bool CategoryStore::loadList(clsCategories&, const QString&, const QString&) { return false; }
bool CategoryStore::loadAndSeed(Kind) { return false; }
void CategoryStore::seed(Kind) {}

} // namespace zeze
