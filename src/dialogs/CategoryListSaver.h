#pragma once
// Saves what the settings dialog did to its copies of the category lists:
// nodes added, removed and changed since the window opened. A changed node is
// written field by field over what its row holds now, so a field another
// workstation changed meanwhile (or a node it added) is kept, not overwritten
// with what this window read when it opened.
#include "core/Export.h"
#include "dialogs/CategoryUsage.h"

#include <QList>
#include <QString>

namespace zeze {

class cZezeDB;
class clsCategories;

class ZEZE_EXPORT CategoryListSaver {
public:
    struct Edits {
        CategoryUsage::List list;
        const clsCategories* original; // as the window read it
        const clsCategories* edited;   // as the user left it
    };

    // Every list in one transaction: all saved, or nothing (false, with the
    // reason in *error). The database's collections are read again afterwards.
    static bool Save(cZezeDB& db, const QList<Edits>& lists, QString* error);
};

} // namespace zeze
