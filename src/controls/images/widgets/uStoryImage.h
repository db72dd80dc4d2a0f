#pragma once
// One tile of the story images strip: the picture, scaled to fit and keeping its
// proportion, with the buttons to move it up or down or remove it. The buttons
// move nothing themselves: they raise events for the strip to pass on.
#include "core/Export.h"
#include <QImage>
#include <QString>
#include <QWidget>

class QToolButton;

namespace zeze {

class ZEZE_EXPORT uStoryImage : public QWidget {
    Q_OBJECT
public:
    explicit uStoryImage(QWidget* parent = nullptr);

    QString Filename() const { return m_filename; }
    // Loads and draws the picture; a file that cannot be read leaves the tile empty.
    void setFilename(const QString& path);
    // Position in the strip, from 1; the first tile has no up button.
    qint16 UIIndex() const { return m_uiIndex; }
    void setUIIndex(qint16 value);
    bool IsLast() const { return m_isLast; }
    void setIsLast(bool value);
    // Hides every button.
    bool Locked() const { return m_locked; }
    void setLocked(bool value);
    bool Selected() const { return m_selected; }
    void setSelected(bool value);
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool value);
    void Redraw();

    // Whether a picture is shown, and why not when it is not.
    bool HasPicture() const { return !m_picture.isNull(); }
    QString LoadError() const { return m_loadError; }
    // The picture's own size (the tile keeps only a small copy).
    QSize PictureSize() const { return m_pictureSize; }
    // Where the picture is drawn inside the tile.
    QRect PictureRect() const;

    QToolButton* imgUp() const { return m_up; }
    QToolButton* imgDown() const { return m_down; }
    QToolButton* imgRemove() const { return m_remove; }

signals:
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    void ImageDblClick(const QString& ImagePath);
    void RemoveImageClick(qint16 UIIndex, const QString& ImagePath);
    void UpClicked(qint16 UIIndex, const QString& ImagePath);
    void DownClicked(qint16 UIIndex, const QString& ImagePath);
    void KeyUp(int KeyCode, Qt::KeyboardModifiers Shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void loadPicture();
    void updateButtons();
    void layoutButtons();
    void changed();

    QString m_filename;
    QImage m_picture;
    QSize m_pictureSize;
    QString m_loadError;
    qint16 m_uiIndex = 0;
    bool m_isLast = false;
    bool m_locked = false;
    bool m_selected = false;
    bool m_autoRedraw = true;
    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_remove;
};

} // namespace zeze
