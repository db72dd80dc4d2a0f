/*
 * Turns database change notices from a ChangeChannel into cZezeDB signals, merging bursts of
 * changes. Start records the settings stamp and starts the channel on the watched tables. onNotice
 * and onChanged hold what arrived and schedule flush on the next event-loop turn. flush emits the
 * held changes, then runs a coalescing window, so anything arriving meanwhile waits until the
 * timer fires. A window that ends with nothing held closes the spell. While it emits, flush sets
 * the context's changeFromElsewhere and changeKind so receivers can tell these changes apart from
 * local saves.
 */
#include "db/ChangeWatch.h"

#include "db/DbContext.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/ZezeTypes.h"

#include <QTimer>

namespace zeze {

namespace {

const QString kSettingsStamp = QStringLiteral("Settings.LastChanged");

// The same list serves both trigger installation and listening. The Settings row uses nitUnknown,
// which onNotice treats as a settings change rather than an item.
QList<ChangeWatchedTable> newsTables()
{
    const QString ref = QStringLiteral("Reference");
    const QString moved = QStringLiteral("moved");
    return {
        {QStringLiteral("Stories"),
         nitStory,
         ref,
         QString(),
         {{QStringLiteral("Category"), moved},
          {QStringLiteral("Priority"), QStringLiteral("priority")},
          {QStringLiteral("Flags"), QStringLiteral("locked")}}},
        {QStringLiteral("Audio"), nitAudio, ref, QString(), {{QStringLiteral("Category"), moved}}},
        {QStringLiteral("Bulletins"),
         nitBulletin,
         ref,
         QString(),
         {{QStringLiteral("Category"), moved}, {QStringLiteral("Locked"), QStringLiteral("locked")}}},
        {QStringLiteral("Settings"), nitUnknown, QStringLiteral("Item"), kSettingsStamp, {}},
    };
}

} // namespace

ChangeWatch::ChangeWatch(cZezeDB& db, DbContext& ctx) : QObject(nullptr), m_db(db), m_ctx(ctx)
{
    // Parented to this object, so it is destroyed with it; each expiry calls flush again.
    m_window = new QTimer(this);
    m_window->setSingleShot(true);
    m_window->setInterval(kCoalesceMs);
    connect(m_window, &QTimer::timeout, this, &ChangeWatch::flush);
    connect(&m_channel, &ChangeChannel::Notice, this, &ChangeWatch::onNotice);
    connect(&m_channel, &ChangeChannel::Changed, this, &ChangeWatch::onChanged);
}

ChangeWatch::~ChangeWatch() = default;

bool ChangeWatch::InstallTriggers(Connection& connection, QString* error)
{
    return ChangeChannel::InstallTriggers(connection, newsTables(), error);
}

bool ChangeWatch::Start()
{
    // Restarting drops any held changes and any open window left from the earlier run.
    Stop();
    if (!m_ctx.HasConnection())
        return false;
    // This baseline must be read before listening, because onChanged compares later stamps against
    // it.
    m_lastStamp = settingsStamp();
    return m_channel.Start(m_ctx.connection, newsTables());
}

void ChangeWatch::Stop()
{
    m_channel.Stop();
    m_window->stop();
    m_windowOpen = false;
    m_held.clear();
    m_heldAll = m_heldSettings = false;
}

bool ChangeWatch::IsActive() const
{
    return m_channel.IsListening();
}
bool ChangeWatch::NamesChanges() const
{
    return m_channel.NamesChanges();
}
void ChangeWatch::setPollMs(int ms)
{
    m_channel.setPollMs(ms);
}

QString ChangeWatch::settingsStamp() const
{
    return m_ctx.settings ? m_ctx.settings->DatabaseSetting(kSettingsStamp, QString()).toString() : QString();
}

void ChangeWatch::onNotice(const ChangeNotice& notice)
{
    // Settings notices are only flagged; they have no per-item entry.
    if (notice.itemType == nitUnknown)
        m_heldSettings = true;
    else if (!m_heldAll) {
        // One entry per item: a delete outweighs any save before it.
        bool merged = false;
        for (ChangeNotice& held : m_held) {
            if (held.itemType == notice.itemType && held.reference == notice.reference) {
                // For example, a held save followed by a delete becomes a delete, a held delete
                // stays a delete after a later save, and a held save followed by a move becomes a
                // move.
                if (notice.kind == QLatin1String("deleted") || held.kind != QLatin1String("deleted"))
                    held.kind = notice.kind;
                merged = true;
                break;
            }
        }
        if (!merged)
            m_held.append(notice);
        // Past kMaxSeparate distinct items, the list is replaced by one general change.
        if (m_held.size() > kMaxSeparate) {
            m_held.clear();
            m_heldAll = true;
        }
    }
    if (!m_windowOpen) {
        // The first change of a quiet spell goes out on the next turn of the
        // event loop (with whatever arrived in the same read).
        m_windowOpen = true;
        QTimer::singleShot(0, this, &ChangeWatch::flush);
    }
}

void ChangeWatch::onChanged()
{
    // SQLite says only that something changed: the settings stamp tells
    // whether the settings were among it.
    const QString stamp = settingsStamp();
    if (stamp != m_lastStamp)
        m_heldSettings = true;
    // No item detail is available, so every held item is folded into a general change.
    m_held.clear();
    m_heldAll = true;
    if (!m_windowOpen) {
        m_windowOpen = true;
        QTimer::singleShot(0, this, &ChangeWatch::flush);
    }
}

void ChangeWatch::flush()
{
    // Called both from the zero-delay shot and from the window timer.
    const bool any = m_heldAll || m_heldSettings || !m_held.isEmpty();
    if (!any) {
        // A quiet window closes the spell.
        m_windowOpen = false;
        return;
    }
    const QList<ChangeNotice> held = std::exchange(m_held, {});
    const bool all = std::exchange(m_heldAll, false);
    const bool settings = std::exchange(m_heldSettings, false);
    // Restarting the window keeps m_windowOpen true, so changes that arrive during it are held for
    // the timer's flush.
    m_window->start();
    // The flag is true only while these signals are emitted, and changeKind is cleared afterwards.
    m_ctx.changeFromElsewhere = true;
    if (all)
        emit m_db.ChangedElsewhere();
    else
        for (const ChangeNotice& n : held)
            raise(n);
    m_ctx.changeFromElsewhere = false;
    m_ctx.changeKind.clear();
    if (settings) {
        // The stamp is refreshed before the signal, so a settings change is not flagged again on
        // the next onChanged.
        m_lastStamp = settingsStamp();
        emit m_db.SettingsChangedElsewhere();
    }
}

void ChangeWatch::raise(const ChangeNotice& n)
{
    const qint32 reference = qint32(n.reference);
    // Receivers read the kind of the notice being raised from the context.
    m_ctx.changeKind = n.kind;
    if (n.kind == QLatin1String("deleted")) {
        // A deletion is raised for any item type.
        emit m_db.ItemDeleted(enZezeItemType(n.itemType), reference);
        return;
    }
    switch (n.itemType) {
    case nitStory:
        emit m_db.StorySaved(reference, nullptr, false);
        break;
    case nitAudio:
        emit m_db.AudioSaved(reference, nullptr, false);
        break;
    case nitBulletin:
        emit m_db.BulletinSaved(reference, nullptr, false);
        break;
    // Other item types raise nothing.
    default:
        break;
    }
}

} // namespace zeze
