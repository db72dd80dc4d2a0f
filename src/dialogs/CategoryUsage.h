#pragma once
// Why a node of a category list cannot be deleted: the items, subscriptions
// or sub-categories that still use it, counted in the database (bound
// parameters). Used by the settings dialog when Delete is pressed and again
// when the lists are saved, as another workstation may have filed something
// in the category meanwhile.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze {

class cZezeDB;

class ZEZE_EXPORT CategoryUsage {
public:
    enum class List { Story, Audio, Bulletin, Priority, Destination };

    // The refusal text for a category still in use ("" when nothing uses it);
    // *failed is set when a count could not be read (the text then says so).
    static QString InUse(cZezeDB& db, List list, qint16 number, bool* failed = nullptr);
    // Stories marked for a destination; -1 when it cannot be read.
    static qint64 StoriesMarkedFor(cZezeDB& db, qint16 destination);
    // Rows of the list's table whose parent is the number; -1 when it cannot be read.
    static qint64 StoredChildren(cZezeDB& db, List list, qint16 number);

    static QString TableOf(List list);
};

} // namespace zeze
