/*
 * Decorates the category tree's nodes: pictures looked up by each node's icon key in the database
 * and cached per key, a colour converted from the node's colour value when it is not a system
 * colour, and the display text repeated as the tooltip; every other role passes through.
 */
#include "controls/storylist/widgets/CategoryTreeProxy.h"

#include "controls/common/widgets/CategoryIcons.h"
#include "controls/storylist/CategoryTreeModel.h"
#include "controls/storylist/widgets/StoryListGridProxy.h"
#include "db/cZezeDB.h"

namespace zeze {

CategoryTreeProxy::CategoryTreeProxy(QObject* parent) : QIdentityProxyModel(parent) {}

void CategoryTreeProxy::setZezeDatabase(cZezeDB* db)
{
    m_db = db;
    // The cached pictures come from the previous database, so they are dropped.
    m_icons.clear();
}

QVariant CategoryTreeProxy::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DecorationRole: {
        if (!m_db)
            return QVariant();
        const QString key = QIdentityProxyModel::data(index, CategoryTreeModel::IconKeyRole).toString();
        auto it = m_icons.constFind(key);
        // A key that finds no picture is cached too, so it is looked up only once; the null icon
        // then yields an empty value.
        if (it == m_icons.constEnd())
            it = m_icons.insert(key, CategoryIcons::ByKey(*m_db, key));
        return it->isNull() ? QVariant() : QVariant(*it);
    }
    case Qt::ForegroundRole: {
        const QColor c =
            StoryListGridProxy::ColourOf(QIdentityProxyModel::data(index, CategoryTreeModel::ForeColourRole).toInt());
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ToolTipRole:
        return QIdentityProxyModel::data(index, Qt::DisplayRole);
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

} // namespace zeze
