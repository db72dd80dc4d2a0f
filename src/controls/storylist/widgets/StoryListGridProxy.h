#pragma once
// How the story list's rows look in the grid: category icon with the lock,
// bold for unread stories, the highlight font, the priority's colour, the
// double-height title and tooltips with the full title and the carts. The rows
// themselves come from StoryListModel below.
#include "core/Export.h"
#include "db/cZezeDB.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QPointer>

#include <functional>

namespace zeze {

class ZEZE_EXPORT StoryListGridProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit StoryListGridProxy(QObject* parent = nullptr);

    // Icons, priorities and the highlight font come from the database.
    void setZezeDatabase(cZezeDB* db);
    // The title cell gets a second line with the long date.
    void setDoubleHeightRows(bool value);
    bool DoubleHeightRows() const { return m_doubleHeight; }
    // The list's own font; unread rows and highlighted stories derive from it.
    void setBaseFont(const QFont& font);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Dragging rows: the control says what a drag of its selection carries and allows.
    void setDragHooks(std::function<QMimeData*()> mimeData, std::function<Qt::DropActions()> actions);
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // A 0x00BBGGRR colour; invalid for a system colour (high bit set).
    static QColor ColourOf(qint32 value);

private:
    QIcon rowIcon(const QString& key, bool locked) const;

    QPointer<cZezeDB> m_db;
    bool m_doubleHeight = false;
    QFont m_baseFont;
    mutable QHash<QString, QIcon> m_icons;
    std::function<QMimeData*()> m_mimeHook;
    std::function<Qt::DropActions()> m_actionsHook;
};

} // namespace zeze
