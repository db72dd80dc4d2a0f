#pragma once
// How the category tree looks: each node's picture ("Page", "Waveform",
// "ClipboardClock" for the roots, "scat100" and so on below) and its category
// colour when that is not the default window-text colour.
#include "core/Export.h"
#include "db/cZezeDB.h"

#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QPointer>

namespace zeze {

class ZEZE_EXPORT CategoryTreeProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit CategoryTreeProxy(QObject* parent = nullptr);

    void setZezeDatabase(cZezeDB* db);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QPointer<cZezeDB> m_db;
    mutable QHash<QString, QIcon> m_icons;
};

} // namespace zeze
