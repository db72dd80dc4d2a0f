/*
 * Checks for, creates, removes and measures news databases for both backends. SQLite databases are
 * files handled directly; PostgreSQL work goes through withServer, which opens a short-lived Qt
 * connection to the server's "postgres" database, hands a query to a callback and removes the
 * connection again. Creation tolerates another process creating the same database at the same
 * time, on SQLite by building the file under a temporary name and hard-linking it into place, on
 * PostgreSQL by checking again after a failed CREATE. DatabaseSize instead works through an
 * already open Connection and its Recordsets.
 */
#include "db/ado/DatabaseAdmin.h"

#include "core/Log.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/PostgresDialect.h"
#include "db/ado/Recordset.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zeze {

namespace {

// Shared by the admin connection names and the temporary file names, so concurrent threads never
// pick the same name.
QAtomicInteger<quint64> g_adminCounter;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Runs fn on a connection to the server's maintenance database.
template <typename Fn> bool withServer(const ConnectionText& settings, QString* error, Fn fn)
{
    // Qt connection names are global to the process, hence the counter in the name.
    const QString name = QStringLiteral("zeze-admin-%1").arg(++g_adminCounter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        if (settings.port > 0)
            db.setPort(settings.port);
        if (!settings.user.isEmpty())
            db.setUserName(settings.user);
        if (!settings.password.isEmpty())
            db.setPassword(settings.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        // At least one second, so a 0 setting does not turn into libpq's unlimited wait.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(qMax(1, settings.connectTimeoutSeconds)));
        if (!db.open()) {
            setError(error, db.lastError().text());
        } else {
            {
                QSqlQuery q(db);
                // Keeps server notices, such as the one DROP DATABASE IF EXISTS gives for a
                // missing database, from being reported; a failure here is ignored.
                q.exec(QStringLiteral("SET client_min_messages = warning"));
                ok = fn(q);
                // Only fills an empty error, so a message already set by fn takes precedence over
                // the query's last error.
                if (!ok && error && error->isEmpty())
                    *error = q.lastError().text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// An exact, case-sensitive match; callers pass the lower-cased ServerDatabaseName.
bool serverHas(QSqlQuery& q, const QString& database)
{
    q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
    q.addBindValue(database);
    return q.exec() && q.next();
}

} // namespace

bool DatabaseExists(const QString& connectionText, QString* error)
{
    ConnectionText s;
    if (!ConnectionText::Parse(connectionText, s, error))
        return false;
    // Without a folder or catalog there is no file path, which counts as not existing.
    if (s.backend == Backend::SQLite)
        return !s.FilePath().isEmpty() && QFileInfo::exists(s.FilePath());
    bool exists = false;
    // If the server cannot be reached, exists stays false and error holds the connection failure.
    withServer(s, error, [&](QSqlQuery& q) {
        exists = serverHas(q, s.ServerDatabaseName());
        return true;
    });
    return exists;
}

bool CreateDatabase(const QString& connectionText, QString* error)
{
    LogTrace trace(QStringLiteral("DatabaseAdmin:CreateDatabase"), 10);
    ConnectionText s;
    if (!ConnectionText::Parse(connectionText, s, error))
        return false;
    if (s.backend == Backend::SQLite) {
        const QString file = s.FilePath();
        if (file.isEmpty()) {
            setError(error, QStringLiteral("The connection text needs a Data Source folder and an Initial Catalog"));
            return false;
        }
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
            setError(error, QStringLiteral("Cannot create the folder of \"%1\"").arg(file));
            return false;
        }
        // An existing file is left untouched and counts as success.
        if (QFileInfo::exists(file))
            return true;
        // The file is made whole under another name and then linked into place, so
        // no other process ever finds an empty file by the database's name (which
        // it would refuse as not a news database). WAL is set once and stays with
        // the file.
        const quint64 number = ++g_adminCounter;
        const QString name = QStringLiteral("zeze-admin-%1").arg(number);
        // Process id plus counter keeps the temporary name distinct across processes and threads.
        const QString temporary =
            file + QStringLiteral(".new-%1-%2").arg(QCoreApplication::applicationPid()).arg(number);
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(temporary);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.busyTimeoutMs));
            if (db.open()) {
                QSqlQuery q(db);
                // The database is created by opening the file; setting WAL here writes that mode
                // into it before it gets its real name.
                ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                if (!ok)
                    setError(error, q.lastError().text());
                q.finish();
                db.close();
            } else {
                setError(error, db.lastError().text());
            }
        }
        QSqlDatabase::removeDatabase(name);
        // link never replaces an existing file; EEXIST means another process got there first, and
        // its file is kept as the database and reported as success.
        if (ok && ::link(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0 &&
            errno != EEXIST) {
            setError(
                error,
                QStringLiteral("Cannot create \"%1\": %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
            ok = false;
        }
        // The temporary name is removed in every case; after a successful link the data stays
        // reachable under the database's own name.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temporary + QLatin1String(suffix));
        return ok;
    }
    const QString database = s.ServerDatabaseName();
    // An empty name means the text had no Initial Catalog.
    if (database.isEmpty()) {
        setError(error, QStringLiteral("The connection text names no Initial Catalog"));
        return false;
    }
    const PostgresDialect dialect;
    return withServer(s, error, [&](QSqlQuery& q) {
        if (serverHas(q, database))
            return true;
        if (q.exec(QStringLiteral("CREATE DATABASE ") + dialect.QuoteIdentifier(database) +
                   QStringLiteral(" ENCODING 'UTF8'")))
            return true;
        // Another process may have created it meanwhile.
        const QString failure = q.lastError().text();
        // The first failure is kept to report in case the database still does not exist.
        if (serverHas(q, database))
            return true;
        setError(error, failure);
        return false;
    });
}

bool DatabaseSize(Connection& connection, const QString& name, qint64& dataBytes, qint64& logBytes, QString* reason)
{
    // Both outputs start at 0, so every failure leaves 0 in them.
    dataBytes = logBytes = 0;
    const ConnectionText named = connection.Settings().WithCatalog(name.trimmed());
    if (connection.backend() == Backend::SQLite) {
        // The name picks a file in the database folder, never one elsewhere.
        const QString file = named.FilePath();
        const QString folder = QDir::cleanPath(QDir(connection.Settings().folder).absolutePath());
        // For example, with folder /srv/news the name "../x" gives /srv/x.zezedb, whose folder
        // /srv differs from /srv/news, so it is refused.
        if (name.trimmed().isEmpty() || file.isEmpty() || QFileInfo(file).absolutePath() != folder) {
            setError(reason, QStringLiteral("Not a database of this folder: ") + name);
            return false;
        }
        const QFileInfo data(file);
        if (data.exists())
            dataBytes = data.size();
        // The log size is the size of the "-wal" file; without one it stays 0.
        const QFileInfo wal(file + QStringLiteral("-wal"));
        if (wal.exists())
            logBytes = wal.size();
        return true;
    }

    Recordset data;
    if (!data.Open(QStringLiteral("SELECT pg_database_size(datname) AS size_bytes FROM pg_database WHERE datname=?"),
                   connection, Recordset::adLockReadOnly, {named.ServerDatabaseName()})) {
        setError(reason, QStringLiteral("Failed to read the database size - ") + data.LastErrorDescription());
        return false;
    }
    // No row means no database of that lower-cased name.
    if (data.IsEOF()) {
        setError(reason, QStringLiteral("No such database: ") + name);
        return false;
    }
    dataBytes = data.Fields(0).Value().toLongLong();

    // The write-ahead log belongs to the whole server and only privileged roles
    // may list it; without the right the log size stays 0.
    Recordset allowed;
    // The privilege is checked first so that a user without it gets a zero log size instead of a
    // failing query.
    if (allowed.Open(QStringLiteral("SELECT has_function_privilege('pg_ls_waldir()', 'EXECUTE') AS allowed"),
                     connection) &&
        !allowed.IsEOF() && allowed.Fields(0).Value().toBool()) {
        Recordset wal;
        if (wal.Open(QStringLiteral("SELECT COALESCE(SUM(size), 0) AS size_bytes FROM pg_ls_waldir()"), connection) &&
            !wal.IsEOF())
            logBytes = wal.Fields(0).Value().toLongLong();
    }
    return true;
}

bool DropDatabase(const QString& connectionText, QString* error)
{
    ConnectionText s;
    if (!ConnectionText::Parse(connectionText, s, error))
        return false;
    if (s.backend == Backend::SQLite) {
        const QString file = s.FilePath();
        // The side files go first; the result depends only on whether the main file is gone.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
        return !QFileInfo::exists(file) || QFile::remove(file);
    }
    const PostgresDialect dialect;
    return withServer(s, error, [&](QSqlQuery& q) {
        // WITH (FORCE) makes the server end other sessions on the database instead of refusing the
        // drop.
        return q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + dialect.QuoteIdentifier(s.ServerDatabaseName()) +
                      QStringLiteral(" WITH (FORCE)"));
    });
}

} // namespace zeze
