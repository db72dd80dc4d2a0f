/*
 * A row of Play and Stop buttons with a status label. It plays a cart's audio file through Qt
 * Multimedia when the build has it; otherwise it only explains that playback is missing. The
 * player lives in Impl, made on the first successful Play by ensurePlayer, so d stays null until
 * then, and Stop, Source and updateState do nothing without it. Play looks the cart up in the
 * store given to setCartStore before loading and starting the file. All of the player's signals
 * land in updateState, which keeps the label and the Stop button in step.
 */
#include "CartPlayer.h"

#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "core/DateText.h"
#include "core/Log.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#ifdef ZEZE_HAVE_MULTIMEDIA
#include <QAudioOutput>
#include <QMediaPlayer>
#endif

namespace zezeedit {

using namespace zeze;

// Only ensurePlayer creates this, and without multimedia nothing does, so d stays null in such a
// build.
struct CartPlayer::Impl {
#ifdef ZEZE_HAVE_MULTIMEDIA
    // The player goes first: it holds the output.
    QAudioOutput output;
    QMediaPlayer player;
#endif
};

// Decided when the code is compiled, not by probing the sound system.
bool CartPlayer::Available()
{
#ifdef ZEZE_HAVE_MULTIMEDIA
    return true;
#else
    return false;
#endif
}

CartPlayer::CartPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlCartPlayer"));
    cmdPlayCart = new QPushButton(QStringLiteral("&Play"));
    cmdPlayCart->setObjectName(QStringLiteral("cmdPlayCart"));
    cmdStopCart = new QPushButton(QStringLiteral("S&top"));
    cmdStopCart->setObjectName(QStringLiteral("cmdStopCart"));
    lblPlayer = new QLabel;
    lblPlayer->setObjectName(QStringLiteral("lblPlayer"));
    lblPlayer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPlayer->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->addWidget(cmdPlayCart);
    row->addWidget(cmdStopCart);
    row->addWidget(lblPlayer, 1);
    connect(cmdPlayCart, &QPushButton::clicked, this, &CartPlayer::PlayClicked);
    connect(cmdStopCart, &QPushButton::clicked, this, &CartPlayer::Stop);
#ifdef ZEZE_HAVE_MULTIMEDIA
    // With multimedia, Play starts enabled and Stop waits until a cart has been loaded.
    cmdStopCart->setEnabled(false);
    show(QStringLiteral("Double-click a cart, or select it and press Play."));
#else
    cmdPlayCart->setEnabled(false);
    cmdStopCart->setEnabled(false);
    show(QStringLiteral("No playback: zeze-edit was built without Qt Multimedia (qt6-multimedia-dev)."));
#endif
}

CartPlayer::~CartPlayer()
{
    // d is null if nothing was ever played, and deleting null does nothing.
    delete d;
}

void CartPlayer::ensurePlayer()
{
#ifdef ZEZE_HAVE_MULTIMEDIA
    // Made on first use: the sound system is not touched until a cart is played.
    if (d)
        return;
    d = new Impl;
    // Position changes are routed to updateState too, so the label's elapsed time keeps moving
    // while a cart plays.
    d->player.setAudioOutput(&d->output);
    connect(&d->player, &QMediaPlayer::playbackStateChanged, this, &CartPlayer::updateState);
    connect(&d->player, &QMediaPlayer::mediaStatusChanged, this, &CartPlayer::updateState);
    connect(&d->player, &QMediaPlayer::positionChanged, this, &CartPlayer::updateState);
    // An error is logged and shown. From then on updateState leaves the label alone, because the
    // player's error is set.
    connect(&d->player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        WriteDebugLog(QStringLiteral("Cart ") + m_cart + QStringLiteral(" could not be played: ") + text, 5);
        show(QStringLiteral("Cart %1 could not be played: %2").arg(m_cart, text));
    });
#endif
}

void CartPlayer::setCartStore(cFolderCartStore* carts)
{
    // Any cart playing from the old store is stopped and its file released before the store
    // changes.
    Stop();
    m_carts = carts;
}

QString CartPlayer::Source() const
{
#ifdef ZEZE_HAVE_MULTIMEDIA
    // The file now loaded, or empty when nothing is loaded or the player was never made.
    return d ? d->player.source().toLocalFile() : QString();
#else
    return QString();
#endif
}

void CartPlayer::show(const QString& text)
{
    lblPlayer->setText(text);
    lblPlayer->setToolTip(text);
}

bool CartPlayer::Play(const QString& cart)
{
    if (!Available()) {
        show(QStringLiteral("No playback: zeze-edit was built without Qt Multimedia (qt6-multimedia-dev)."));
        return false;
    }
    // The current cart is stopped and the old title cleared first, so a failed lookup leaves no
    // stale name behind.
    Stop();
    m_cart = cart.trimmed();
    m_title.clear();
    const auto item = m_carts ? m_carts->GetHDItem(m_cart) : nullptr;
    // A blank name and an unknown cart each get their own message, and neither touches the player.
    if (m_cart.isEmpty() || !item) {
        show(m_cart.isEmpty() ? QStringLiteral("Choose a cart to play.")
                              : QStringLiteral("There is no cart %1.").arg(m_cart));
        return false;
    }
    m_title = item->Title();
    const QString file = m_carts->AudioFilename(m_cart);
    // A cart whose audio filename is empty or not an existing regular file is refused before the
    // player is made.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        show(QStringLiteral("Cart %1 holds no audio.").arg(m_cart));
        return false;
    }
#ifdef ZEZE_HAVE_MULTIMEDIA
    show(QStringLiteral("Loading cart %1...").arg(m_cart));
    ensurePlayer();
    // Loading and playing are asynchronous, so the "Loading" text is replaced later by
    // updateState.
    d->player.setSource(QUrl::fromLocalFile(file));
    d->player.play();
    cmdStopCart->setEnabled(true);
    return true;
#else
    return false;
#endif
}

void CartPlayer::Stop()
{
#ifdef ZEZE_HAVE_MULTIMEDIA
    if (!d)
        return;
    // "Stopped" is shown only when something was loaded, so calling Stop while idle leaves the
    // label as it is.
    const bool loaded = !d->player.source().isEmpty();
    d->player.stop();
    // Let go of the file: the cart may be replaced or deleted next.
    d->player.setSource(QUrl());
    cmdStopCart->setEnabled(false);
    if (loaded)
        show(QStringLiteral("Stopped cart %1.").arg(m_cart));
#endif
}

void CartPlayer::updateState()
{
#ifdef ZEZE_HAVE_MULTIMEDIA
    // Status changes are ignored after Stop clears the source, after an error, or before the
    // player exists.
    if (!d || d->player.source().isEmpty() || d->player.error() != QMediaPlayer::NoError)
        return;
    // For example, cart A123 titled "News jingle" shows as "A123 News jingle", and an untitled
    // cart shows only its reference.
    const QString name = m_title.isEmpty() ? m_cart : m_cart + QStringLiteral(" ") + m_title;
    switch (d->player.mediaStatus()) {
    case QMediaPlayer::EndOfMedia:
        show(QStringLiteral("Played cart %1.").arg(name));
        cmdStopCart->setEnabled(false);
        return;
    case QMediaPlayer::InvalidMedia:
        show(QStringLiteral("Cart %1 could not be played: its audio file cannot be read.").arg(m_cart));
        return;
    default:
        break;
    }
    if (d->player.playbackState() != QMediaPlayer::PlayingState)
        return;
    // Position and duration arrive in milliseconds and go to FormatDuration as seconds. While the
    // duration is not yet known, only the cart is shown.
    if (d->player.duration() > 0)
        show(QStringLiteral("Playing cart %1  %2 / %3")
                 .arg(name, FormatDuration(d->player.position() / 1000.0),
                      FormatDuration(d->player.duration() / 1000.0)));
    else
        show(QStringLiteral("Playing cart %1").arg(name));
#endif
}

} // namespace zezeedit
