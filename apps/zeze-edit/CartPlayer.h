#pragma once
// Listening to a cart in the newsroom: play and stop under the cart list, with
// what the player is doing in words. Qt Multimedia is optional at build time;
// without it the buttons stay disabled and say why.
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zeze {
class cFolderCartStore;
}

namespace zezeedit {

class CartPlayer : public QWidget {
    Q_OBJECT
public:
    explicit CartPlayer(QWidget* parent = nullptr);
    ~CartPlayer() override;

    // Whether this build can play audio at all.
    static bool Available();

    void setCartStore(zeze::cFolderCartStore* carts);
    // Loads the cart's audio and starts it; false (with the reason shown) for
    // an unknown or empty cart, or a build without playback.
    bool Play(const QString& cart);
    void Stop();
    // The cart loaded last (empty when none).
    QString Cart() const { return m_cart; }
    // The file handed to the player.
    QString Source() const;

    QPushButton* cmdPlayCart = nullptr;
    QPushButton* cmdStopCart = nullptr;
    QLabel* lblPlayer = nullptr;

signals:
    // The play button: the window plays the cart selected in the list.
    void PlayClicked();

private:
    void ensurePlayer();
    void show(const QString& text);
    void updateState();

    struct Impl;
    Impl* d = nullptr;
    zeze::cFolderCartStore* m_carts = nullptr;
    QString m_cart;
    QString m_title;
};

} // namespace zezeedit
