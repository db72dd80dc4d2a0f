#include "db/ado/ChangeChannel.h"

#include "core/Log.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace zeze {

namespace {

// Bumped when the triggers' text changes, so that older ones are replaced.
constexpr const char* kTriggerVersion = "v1";

// The table "Stories" gives zeze_change_v1_stories. installedCount finds this version's functions
// by that prefix.
QString functionName(const QString& table)
{
    return QStringLiteral("zeze_change_%1_%2").arg(QLatin1String(kTriggerVersion), table.toLower());
}

// Makes an SQL string literal by doubling single quotes: O'Neil becomes 'O''Neil'.
QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Returns two statements in order: the function, then the trigger that calls it.
QStringList triggerStatements(const SqlDialect& d, const ChangeWatchedTable& t)
{
    const QString fn = d.QuoteIdentifier(functionName(t.table));
    QString kinds;
    // Each kind column adds one IF/ELSIF branch, so the first listed column that changed decides
    // the kind. {{"Category","moved"}} gives: IF NEW."Category" IS DISTINCT FROM OLD."Category"
    // THEN k := 'moved';
    for (const auto& [column, kind] : t.kindColumns) {
        const QString c = d.QuoteIdentifier(column);
        kinds += (kinds.isEmpty() ? QStringLiteral("    IF ") : QStringLiteral("    ELSIF ")) + QStringLiteral("NEW.") +
                 c + QStringLiteral(" IS DISTINCT FROM OLD.") + c + QStringLiteral(" THEN k := ") + sqlText(kind) +
                 QStringLiteral(";\n");
    }
    // The IF is closed only when a branch was added. The "NULL;" in the body keeps the UPDATE
    // block valid when there are none.
    if (!kinds.isEmpty())
        kinds += QStringLiteral("    END IF;\n");
    QString reference = QStringLiteral("'0'");
    QString only;
    if (!t.keyColumn.isEmpty()) {
        // With onlyKey set, a row whose key differs returns before notifying, and the reference
        // stays '0'. Otherwise the key is cast to text, and a NULL key becomes '0'.
        if (t.onlyKey.isEmpty())
            reference =
                QStringLiteral("COALESCE(CAST(r.") + d.QuoteIdentifier(t.keyColumn) + QStringLiteral(" AS text), '0')");
        else
            only = QStringLiteral("  IF r.") + d.QuoteIdentifier(t.keyColumn) + QStringLiteral(" IS DISTINCT FROM ") +
                   sqlText(t.onlyKey) + QStringLiteral(" THEN RETURN NULL; END IF;\n");
    }
    // r is OLD on a delete and NEW otherwise. k starts as 'saved' and becomes 'deleted' on a
    // delete. A payload looks like "41:1234:moved:5678". The $zeze$ dollar quoting lets the body
    // hold quotes unescaped.
    const QString body =
        QStringLiteral("CREATE OR REPLACE FUNCTION ") + fn +
        QStringLiteral("() RETURNS trigger LANGUAGE plpgsql AS $zeze$\n"
                       "DECLARE r record; k text := 'saved';\n"
                       "BEGIN\n"
                       "  IF TG_OP = 'DELETE' THEN r := OLD; k := 'deleted'; ELSE r := NEW; END IF;\n") +
        only + QStringLiteral("  IF TG_OP = 'UPDATE' THEN\n") + kinds +
        QStringLiteral("    NULL;\n  END IF;\n  PERFORM pg_notify(") + sqlText(QLatin1String(ChangeChannel::kChannel)) +
        QStringLiteral(", '") + QString::number(t.itemType) + QStringLiteral(":' || ") + reference +
        QStringLiteral(" || ':' || k || ':' || pg_backend_pid());\n  RETURN NULL;\nEND\n$zeze$");
    // Every watched table's trigger has the same name, so replacing it points the table at the
    // current version's function.
    const QString trigger = QStringLiteral("CREATE OR REPLACE TRIGGER ") +
                            d.QuoteIdentifier(QStringLiteral("zeze_change")) +
                            QStringLiteral(" AFTER INSERT OR UPDATE OR DELETE ON ") + d.QuoteIdentifier(t.table) +
                            QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION ") + fn + QStringLiteral("()");
    return {body, trigger};
}

// Runs the text on a fresh QSqlQuery straight on the Qt database. This skips the Connection's
// statement translation, caching and savepoints, so the plpgsql text with its '$' and ':' reaches
// the server unchanged.
bool runRaw(Connection& c, const QString& sql, QString* error)
{
    QSqlQuery q(c.Database());
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// Tables whose trigger calls this version's function.
int installedCount(Connection& c)
{
    // Counts the zeze_change triggers whose function has this version's name prefix. A failed
    // query gives -1, which is always below the table count and so leads to installing.
    QSqlQuery q(c.Database());
    q.prepare(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid "
                             "WHERE t.tgname = 'zeze_change' AND p.proname LIKE ?"));
    q.addBindValue(QStringLiteral("zeze_change_%1_%").arg(QLatin1String(kTriggerVersion)));
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

ChangeChannel::ChangeChannel(QObject* parent) : QObject(parent) {}

ChangeChannel::~ChangeChannel()
{
    Stop();
}

void ChangeChannel::setPollMs(int ms)
{
    // Clamps the interval to 20..60000 ms, so 5 becomes 20. A running timer takes the new value
    // only on the SQLite path; on PostgreSQL the timer checks the listener every 1000 ms.
    m_pollMs = qBound(20, ms, 60000);
    if (m_timer && !m_names)
        m_timer->setInterval(m_pollMs);
}

bool ChangeChannel::InstallTriggers(Connection& c, const QList<ChangeWatchedTable>& tables, QString* error)
{
    if (c.backend() != Backend::PostgreSQL)
        return true;
    // Counted first without the lock, so a process that finds the triggers in place neither takes
    // the lock nor needs write rights.
    if (installedCount(c) >= tables.size())
        return true;
    if (!c.ReadOnlyReason().isEmpty()) {
        if (error)
            *error = c.ReadOnlyReason();
        return false;
    }
    // One process installs; the others find them in place after the lock.
    if (!c.BeginSchemaChange()) {
        if (error)
            *error = c.LastErrorDescription();
        return false;
    }
    bool ok = true;
    // Counted again under the lock, since another process may have installed the triggers while
    // this one waited.
    if (installedCount(c) < tables.size()) {
        for (const ChangeWatchedTable& t : tables)
            for (const QString& s : triggerStatements(c.Dialect(), t))
                if (ok && !runRaw(c, s, error))
                    ok = false;
    }
    // The structure lock is released whether or not the statements succeeded.
    c.EndSchemaChange();
    return ok;
}

bool ChangeChannel::Start(const std::shared_ptr<Connection>& work, const QList<ChangeWatchedTable>& tables)
{
    Stop();
    m_error.clear();
    if (!work || !work->IsOpen()) {
        m_error = QStringLiteral("no open database");
        return false;
    }
    m_work = work;
    m_timer = new QTimer(this);
    if (work->backend() == Backend::SQLite) {
        m_names = false;
        // With -1 as the baseline, the first poll only records the version and raises nothing.
        m_dataVersion = -1;
        poll();
        connect(m_timer, &QTimer::timeout, this, &ChangeChannel::poll);
        m_timer->start(m_pollMs);
        return true;
    }
    m_names = true;
    if (!InstallTriggers(*work, tables, &m_error)) {
        WriteDebugLog(QStringLiteral("Changes are not pushed (") + m_error + QStringLiteral("); lists poll instead"),
                      5);
        Stop();
        return false;
    }
    {
        // The work connection's own server process, which notices are compared against to drop its
        // own changes. It is 0 when it cannot be read.
        auto rs = work->OpenRecordset(QStringLiteral("SELECT pg_backend_pid() AS P"));
        m_ownPid = rs && !rs->IsEOF() ? rs->Fields(0).Value().toLongLong() : 0;
    }
    if (!openListener()) {
        Stop();
        return false;
    }
    // Notices of a lost connection are lost: it is checked and opened again.
    connect(m_timer, &QTimer::timeout, this, &ChangeChannel::checkListener);
    m_timer->start(1000);
    return true;
}

bool ChangeChannel::openListener()
{
    m_listener = std::make_unique<Connection>();
    // The listener opens with the work connection's text, so it reaches the same database as the
    // same user.
    if (!m_listener->Open(m_work->ConnectionString())) {
        m_error = m_listener->LastErrorDescription();
        m_listener.reset();
        return false;
    }
    QSqlDriver* driver = m_listener->Database().driver();
    if (!driver->subscribeToNotification(QLatin1String(kChannel))) {
        m_error = driver->lastError().text();
        m_listener.reset();
        return false;
    }
    // The handler is tied to the listener's driver, so resetting m_listener also silences it.
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                onNotification(name, payload);
            });
    return true;
}

void ChangeChannel::checkListener()
{
    // A SELECT 1 round trip proves the listener alive. When it fails, the listener is dropped and
    // reopened in the same tick. If reopening fails, the next tick skips the check and tries to
    // open again.
    if (m_listener) {
        QSqlQuery q(m_listener->Database());
        if (q.exec(QStringLiteral("SELECT 1")))
            return;
        WriteDebugLog(QStringLiteral("The change listener lost its connection: ") + q.lastError().text(), 5);
        m_listener.reset();
    }
    if (openListener())
        emit Changed(); // whatever was sent meanwhile was not heard
}

void ChangeChannel::Stop()
{
    if (m_timer) {
        m_timer->stop();
        // Deleting the timer disconnects its timeout, so no poll or check runs after Stop.
        delete m_timer;
        m_timer = nullptr;
    }
    m_listener.reset();
    m_work.reset();
}

bool ChangeChannel::IsListening() const
{
    // On PostgreSQL this is false while the listener is being reopened, even though the timer
    // still runs.
    return m_timer != nullptr && (!m_names || m_listener != nullptr);
}

void ChangeChannel::onNotification(const QString& name, const QVariant& payload)
{
    if (name != QLatin1String(kChannel))
        return;
    // type:reference:kind:pid, as the triggers write it.
    const QStringList parts = payload.toString().split(QLatin1Char(':'));
    // "41:1234:moved:5678" gives itemType 41, reference 1234 and kind "moved", with pid 5678
    // compared against m_ownPid. A payload with other than four parts, or with a non-numeric type,
    // reference or pid, is dropped.
    if (parts.size() != 4)
        return;
    bool ok1 = false, ok2 = false, ok3 = false;
    ChangeNotice n;
    n.itemType = parts[0].toInt(&ok1);
    n.reference = parts[1].toLongLong(&ok2);
    n.kind = parts[2];
    const qint64 pid = parts[3].toLongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || pid == m_ownPid)
        return;
    emit Notice(n);
}

void ChangeChannel::poll()
{
    if (!m_work || !m_work->IsOpen())
        return;
    QSqlQuery q(m_work->Database());
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return;
    const qint64 version = q.value(0).toLongLong();
    // Finishing releases the statement before anything is emitted.
    q.finish();
    // From 7 to 8 raises Changed. A failed read keeps the old baseline, and the next poll compares
    // against it.
    if (m_dataVersion >= 0 && version != m_dataVersion)
        emit Changed();
    m_dataVersion = version;
}

} // namespace zeze
