#pragma once
// The playout system's carts (title, duration, cart) as a list that carts are
// dragged from as "!VXHardDiskItem" texts.
#include <QTreeWidget>

namespace zeze {
class cFolderCartStore;
}

namespace zezeedit {

class CartBrowser : public QTreeWidget {
    Q_OBJECT
public:
    explicit CartBrowser(QWidget* parent = nullptr);
    void setCartStore(zeze::cFolderCartStore* carts);
    void Refresh();
    QString CurrentCart() const;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;

private:
    zeze::cFolderCartStore* m_carts = nullptr;
};

} // namespace zezeedit
