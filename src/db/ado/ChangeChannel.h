#pragma once
// Changes that other connections commit, heard as they happen.
//
//   ChangeChannel channel;
//   channel.Start(work, {{QStringLiteral("Stories"), 41, QStringLiteral("Reference"), {}, {{"Category", "moved"}}}});
//   connect(&channel, &ChangeChannel::Notice, ...);   // one committed row change
//   connect(&channel, &ChangeChannel::Changed, ...);  // something changed; what is unknown
//
// PostgreSQL: a trigger on each watched table sends a notice (pg_notify) naming
// the row and its kind of change. It runs inside the writer's transaction, so a
// rolled-back change notifies nobody. The notices are heard on a connection of
// the channel's own, so a long transaction on the work connection delays
// nothing; when that connection is lost it is opened again, and Changed() says
// that notices may have been missed meanwhile. Each notice carries the writer's
// server process, so the work connection's own changes are not echoed back.
// Installing the triggers needs the right to change the tables; without it
// Start() returns false and the host keeps to polling.
//
// SQLite: PRAGMA data_version, read on the work connection every PollMs (250 ms
// by default), moves only when another connection commits; it tells nothing of
// what changed, so it raises Changed().
#include "core/Export.h"
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

class QTimer;

namespace zeze {

class Connection;

struct ZEZE_EXPORT ChangeWatchedTable {
    QString table;
    qint32 itemType = 0; // carried in each notice
    QString keyColumn;   // the row's reference; none: 0
    QString onlyKey;     // with keyColumn a text key: only that row notifies (reference 0)
    // An update that changes one of these columns is of that kind; any other
    // update or an insert is "saved", a delete "deleted".
    QList<std::pair<QString, QString>> kindColumns;
};

struct ZEZE_EXPORT ChangeNotice {
    qint32 itemType = 0;
    qint64 reference = 0;
    QString kind;
};

class ZEZE_EXPORT ChangeChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "zeze_changes";

    explicit ChangeChannel(QObject* parent = nullptr);
    ~ChangeChannel() override;

    // The work connection must stay open until Stop (or the channel's end).
    bool Start(const std::shared_ptr<Connection>& work, const QList<ChangeWatchedTable>& tables);
    void Stop();
    bool IsListening() const;
    // Whether notices name each change (PostgreSQL) or only say that something changed.
    bool NamesChanges() const { return m_names; }
    QString LastError() const { return m_error; }

    int PollMs() const { return m_pollMs; }
    void setPollMs(int ms);

    // The triggers on a writable PostgreSQL database (nothing elsewhere); true
    // when they are in place. Safe to call from several processes at once.
    static bool InstallTriggers(Connection& connection, const QList<ChangeWatchedTable>& tables, QString* error);

signals:
    void Notice(const zeze::ChangeNotice& notice);
    void Changed();

private:
    void onNotification(const QString& name, const QVariant& payload);
    void poll();
    void checkListener();
    bool openListener();

    std::shared_ptr<Connection> m_work;
    std::unique_ptr<Connection> m_listener;
    QTimer* m_timer = nullptr;
    int m_pollMs = 250;
    bool m_names = false;
    qint64 m_ownPid = 0;
    qint64 m_dataVersion = -1;
    QString m_error;
};

} // namespace zeze
