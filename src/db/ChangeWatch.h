#pragma once
// Brings changes made on other workstations to this cZezeDB as its own events
// (StorySaved, AudioSaved, BulletinSaved, ItemDeleted with ChangeFromElsewhere()
// true, and no item object), ChangedElsewhere when only "something changed" is
// known, and SettingsChangedElsewhere when another workstation stamped the
// settings.
//
// Bursts are coalesced: the first change of a quiet spell is raised at once,
// later ones are held for CoalesceMs (200 ms) and then raised together; more
// than a few in one spell become a single ChangedElsewhere, so that a
// housekeeping pass deleting thousands of stories makes a handful of refreshes
// rather than thousands.
#include "core/Export.h"
#include "db/ado/ChangeChannel.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace zeze {

class cZezeDB;
struct DbContext;

class ZEZE_EXPORT ChangeWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;
    // Held changes above this many in one spell become one ChangedElsewhere.
    static constexpr int kMaxSeparate = 8;

    ChangeWatch(cZezeDB& db, DbContext& ctx);
    ~ChangeWatch() override;

    // Starts hearing the database open in the context; false when changes
    // cannot be pushed (the host's polling goes on regardless).
    bool Start();
    void Stop();
    bool IsActive() const;
    bool NamesChanges() const;
    void setPollMs(int ms);

    // The triggers that send the notices, installed when a database is opened
    // for writing (nothing to do on an embedded database).
    static bool InstallTriggers(Connection& connection, QString* error);

private:
    void onNotice(const ChangeNotice& notice);
    void onChanged();
    void flush();
    void raise(const ChangeNotice& notice);
    QString settingsStamp() const;

    cZezeDB& m_db;
    DbContext& m_ctx;
    ChangeChannel m_channel;
    QTimer* m_window = nullptr;
    bool m_windowOpen = false;
    QList<ChangeNotice> m_held;
    bool m_heldAll = false;
    bool m_heldSettings = false;
    QString m_lastStamp;
};

} // namespace zeze
