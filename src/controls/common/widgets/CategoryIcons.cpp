/*
 * Turns category pictures from the database into QIcons, decoding each picture once and serving
 * later requests for the same Key from a static cache; ByKey and All both go through Icon.
 */
#include "controls/common/widgets/CategoryIcons.h"

#include "db/cZezeDB.h"

#include <QHash>
#include <QPixmap>

namespace zeze {

QIcon CategoryIcons::Icon(const CategoryIconPicture& picture)
{
    if (picture.isNull())
        return {};
    // Made once per key: trees ask for the same few icons on every row.
    static QHash<QString, QIcon> cache;
    const auto found = cache.constFind(picture.Key);
    if (found != cache.constEnd())
        return *found;
    QPixmap pixmap;
    // The embedded PNG bytes are tried first and the resource path only when they do not decode; a
    // picture that yields neither is not cached, so it is tried again on the next call.
    if (!pixmap.loadFromData(picture.Png, "PNG") && !pixmap.load(picture.ResourcePath))
        return {};
    const QIcon icon(pixmap);
    cache.insert(picture.Key, icon);
    return icon;
}

QIcon CategoryIcons::ByKey(const cZezeDB& db, const QString& key)
{
    return Icon(db.CategoryIconByKey(key));
}

QList<QPair<QString, QIcon>> CategoryIcons::All(const cZezeDB& db)
{
    QList<QPair<QString, QIcon>> out;
    const qint32 n = db.NumberCategoryIcons();
    // Pictures are numbered from 1 to NumberCategoryIcons; null ones are skipped, so the list can
    // be shorter than the count.
    for (qint32 i = 1; i <= n; ++i) {
        const CategoryIconPicture picture = db.CategoryIcon(i);
        if (!picture.isNull())
            out.append({picture.Key, Icon(picture)});
    }
    return out;
}

} // namespace zeze
