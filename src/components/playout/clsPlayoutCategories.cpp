/*
 * Keeps a 1-based list of trimmed category names, matched case-insensitively, so that Add never
 * stores the same name twice.
 */
#include "components/playout/clsPlayoutCategories.h"

namespace zeze {

QString clsPlayoutCategories::Item(qint32 Index) const
{
    if (Index < 1 || Index > Count())
        return QString();
    return m_names.at(Index - 1);
}

qint32 clsPlayoutCategories::Find(const QString& Name) const
{
    const QString wanted = Name.trimmed();
    for (qint32 i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

qint32 clsPlayoutCategories::Add(const QString& Name)
{
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return 0;
    // If "News" is at position 2, adding " news " returns 2 and stores nothing; a blank name
    // returns 0.
    if (const qint32 at = Find(name))
        return at;
    m_names << name;
    return Count();
}

} // namespace zeze
