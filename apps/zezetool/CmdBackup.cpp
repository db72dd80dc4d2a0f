// backup FILE: a consistent copy of the embedded database made with SQLite's
// online backup while other programs go on using it. A plain file copy of a live
// WAL database is not the database and may be torn.
#include "Commands.h"
#include "Tool.h"

#include "db/ado/ConnectionText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zezetool {

using namespace zeze;

namespace {

// Turns the handle's last error into text; a null handle from sqlite3_open_v2 means SQLite could
// not allocate one, so a fixed message stands in.
QString sqliteError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Opens the path read-only and fsyncs it, so it works for both a file and a directory; returns
// false if either step fails.
bool fsyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies the source into a ".part" file beside the target, verifies the copy, then renames it over
// the target, so a failed run leaves any earlier backup at the target as it was.
int runBackup(Tool& t)
{
    if (t.IsServer())
        return t.Usage(QStringLiteral("backup copies the embedded database; back up a server database with pg_dump"));
    ConnectionText ct;
    ConnectionText::Parse(t.DBConnectWithCatalog(), ct);
    const QString source = ct.FilePath();
    if (!QFileInfo::exists(source))
        return t.Fail(QStringLiteral("there is no embedded database '%1'").arg(source));
    const QString target = Tool::Absolute(t.words.value(0));
    // Copying onto the live database itself would overwrite it with its own pages.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return t.Usage(QStringLiteral("the backup must go to another file than the database"));
    // Written beside the target and renamed over it once it is complete and checked.
    const QString temp = target + QStringLiteral(".part");
    // A leftover ".part" from an earlier failed run is dropped so the copy starts from an empty
    // file.
    QFile::remove(temp);

    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    // Every error path goes through here: it closes whichever handles are still open and deletes
    // the partial file. The handles are set to nullptr once closed so they are never closed twice.
    auto fail = [&](const QString& why) {
        if (to)
            sqlite3_close(to);
        if (from)
            sqlite3_close(from);
        QFile::remove(temp);
        return t.Fail(QStringLiteral("could not back up '%1': %2").arg(source, why));
    };
    // Without SQLITE_OPEN_CREATE, a database that vanished after the existence check fails here
    // instead of being created empty.
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(sqliteError(from));
    // Lets the source connection wait up to 10 seconds for another program's lock instead of
    // failing at once.
    sqlite3_busy_timeout(from, 10000);
    if (sqlite3_open_v2(QFile::encodeName(temp).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return fail(sqliteError(to));
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return fail(sqliteError(to));
    // One step copies every page inside one read transaction: a snapshot of what
    // was committed when it began, while writers go on in the WAL.
    int rc = SQLITE_OK;
    // Up to 100 tries, 100 ms apart (about 10 seconds), only while the source is busy or locked;
    // any other result, including SQLITE_DONE, ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(100);
    }
    // Frees the backup object on every path; success is judged from the step's own result.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_close(from);
    from = nullptr;

    QString check;
    sqlite3_stmt* stmt = nullptr;
    // A sound database yields a single row "ok"; otherwise each problem row is joined with spaces.
    // If prepare fails, check stays empty and the copy is rejected below.
    if (sqlite3_prepare_v2(to, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            check += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + QLatin1Char(' ');
    }
    sqlite3_finalize(stmt);
    // Stays -1 when the stories table is missing or the query fails; that is reported, not treated
    // as an error.
    qint64 stories = -1;
    if (sqlite3_prepare_v2(to, "SELECT COUNT(*) FROM stories", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        stories = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    // The copy stands alone: no WAL file beside it.
    sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (sqlite3_close(to) != SQLITE_OK)
        return fail(QStringLiteral("the copy could not be closed"));
    to = nullptr;
    if (check.trimmed() != QLatin1String("ok"))
        return fail(QStringLiteral("the copy failed its integrity check: ") + check.trimmed());
    // Flushing before the rename means a crash cannot leave a half-written file under the target
    // name.
    if (!fsyncFile(temp) ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QStringLiteral("'%1' could not be written").arg(target));
    // Syncs the directory so the rename itself is durable; failure here is ignored.
    fsyncFile(QFileInfo(target).absolutePath());
    QJsonObject o;
    o.insert(QStringLiteral("Database"), source);
    o.insert(QStringLiteral("Backup"), target);
    o.insert(QStringLiteral("Stories"), stories);
    o.insert(QStringLiteral("Bytes"), QFileInfo(target).size());
    t.Emit(
        o,
        {QStringLiteral("Backed up '%1' to '%2' (%3 stories, integrity check ok)").arg(source, target).arg(stories)});
    return kExitOk;
}

} // namespace

// Registers "backup" with its FILE argument, help text and runBackup as the handler.
void AddBackupCommand(QList<Command>& c)
{
    c.append({{QStringLiteral("backup")},
              QStringLiteral("FILE"),
              QStringLiteral("Copies the embedded database to FILE with SQLite's online backup, while other\n"
                             "programs may go on using it: FILE holds everything committed when the copy\n"
                             "began. The copy is checked (PRAGMA integrity_check) before it replaces FILE.\n"
                             "Never copy a live News.zezedb as a file. A server database is backed up with\n"
                             "pg_dump."),
              {},
              {},
              1,
              1,
              runBackup});
}

} // namespace zezetool
