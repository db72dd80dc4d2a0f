#pragma once
// The category icon list as QIcon: the pictures the database layer holds (its
// resources) made into icons for trees, combo boxes and menus.
#include "core/Export.h"
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>

namespace zeze {

class cZezeDB;
struct CategoryIconPicture;

class ZEZE_EXPORT CategoryIcons {
public:
    // A null icon for a null or unreadable picture.
    static QIcon Icon(const CategoryIconPicture& picture);
    // By key ("Page", "Waveform", ...); a null icon for an unknown key.
    static QIcon ByKey(const cZezeDB& db, const QString& key);
    // Every icon with its key, in list order.
    static QList<QPair<QString, QIcon>> All(const cZezeDB& db);
};

} // namespace zeze
