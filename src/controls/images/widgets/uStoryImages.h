#pragma once
// The story's pictures as a scrolling strip of tiles (uStoryImage), with Add and
// Refresh buttons and a menu with Edit. It holds file paths and their order
// only: every user action is an event, and the host changes its list (see
// StoryImageList) and rebuilds the strip with Clear and AddImage.
//
// Tiles are numbered from 1 (UIIndex), as the story numbers its pictures.
// Drops on the strip, files from a file manager (text/uri-list) among them,
// reach the host through OLEDragOver and OLEDragDrop with the QMimeData as it
// came (DroppedLocalFiles reads the files from it); the host may set Effect to
// Qt::IgnoreAction to refuse a drag.
#include "core/Export.h"
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QAction;
class QMimeData;
class QPushButton;
class QScrollBar;

namespace zeze {

class uStoryImage;

class ZEZE_EXPORT uStoryImages : public QWidget {
    Q_OBJECT
public:
    // OLEDragOver's State.
    enum DragState { vbEnter = 0, vbLeave = 1, vbOver = 2 };

    explicit uStoryImages(QWidget* parent = nullptr);
    ~uStoryImages() override;

    // Appends a tile for the file; a file that cannot be read still gets an (empty) tile.
    bool AddImage(const QString& Filepath);
    // Unloads every tile.
    void Clear();
    // Reads every tile's picture again from its file.
    void Refresh();
    // Lays the tiles out again.
    void Redraw();

    bool Locked() const { return m_locked; }
    void setLocked(bool value);
    qint16 ImageCount() const { return static_cast<qint16>(m_tiles.size()); }
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool value);

    // The tile with that UIIndex (from 1); nullptr when there is none.
    uStoryImage* ctlImages(qint16 UIIndex) const;
    // UIIndex of the selected tile; 0 when none.
    qint16 SelectedIndex() const;

    QLabel* lblCaption() const { return m_caption; }
    QPushButton* cmdAdd() const { return m_add; }
    QPushButton* cmdRefresh() const { return m_refresh; }
    QScrollBar* fsbMain() const { return m_scroll; }
    QWidget* picContainer() const { return m_container; }
    QWidget* picImages() const { return m_images; }
    QMenu* Menu() const { return m_menu; }
    QAction* mnuEdit() const { return m_edit; }

signals:
    void ImageDblClick(const QString& ImagePath);
    void AddImageClicked();
    void EditImage(qint16 UIIndex, const QString& ImagePath);
    void RemoveImageClicked(qint16 UIIndex, const QString& ImagePath);
    void ImageDownClicked(qint16 UIIndex, const QString& ImagePath);
    void ImageUpClicked(qint16 UIIndex, const QString& ImagePath);
    void OLEDragDrop(const QMimeData* Data, Qt::DropAction& Effect, Qt::MouseButtons Button,
                     Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    void OLEDragOver(const QMimeData* Data, Qt::DropAction& Effect, Qt::MouseButtons Button,
                     Qt::KeyboardModifiers Shift, qint32 X, qint32 Y, qint32 State);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCaption();
    void layoutTiles();
    void updateScroll();
    void select(uStoryImage* tile);
    void tileMouseDown(uStoryImage* tile, Qt::MouseButton button, qint32 x, qint32 y);
    void tileKeyUp(uStoryImage* tile, int key, Qt::KeyboardModifiers shift);

    QList<uStoryImage*> m_tiles;
    bool m_locked = false;
    bool m_autoRedraw = true;
    uStoryImage* m_menuTile = nullptr;
    QLabel* m_caption;
    QPushButton* m_add;
    QPushButton* m_refresh;
    QWidget* m_container;
    QWidget* m_images;
    QScrollBar* m_scroll;
    QMenu* m_menu;
    QAction* m_edit;
};

} // namespace zeze
