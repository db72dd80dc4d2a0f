#include "db/schema/EmbeddedFileCheck.h"

#include "db/schema/NewsTables.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

namespace zeze {

namespace {

QString notNews(const QString& file, const QString& why)
{
    return QStringLiteral("'%1' is not a news database: %2").arg(file, why);
}

} // namespace

QString EmbeddedFileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return notNews(file, QStringLiteral("it is not a file"));
    if (info.size() == 0)
        return notNews(file, QStringLiteral("the file is empty (a new database is made only where there is no "
                                            "file; remove it to start afresh)"));
    // A file whose -wal or -shm exists is open somewhere, maybe in this process, and
    // is left to the open itself: closing any handle on it here, even a plain read,
    // would drop this process's locks on it (POSIX locks belong to the process), and
    // the next process to close would delete the -wal under our open connections,
    // which would then never see another workstation's commits.
    if (QFileInfo::exists(file + QStringLiteral("-wal")) || QFileInfo::exists(file + QStringLiteral("-shm")))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {}; // the open that follows says why in its own words
    const bool sqliteHeader = f.read(16) == QByteArray("SQLite format 3\0", 16);
    f.close();

    // Read only through SQLite, so that its own reason is given; as immutable, which
    // makes no -wal or -shm beside the file.
    sqlite3* db = nullptr;
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    QStringList tables;
    QString reason;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(
            db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1,
            &st, nullptr);
        while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (st && sqlite3_finalize(st) != SQLITE_OK)
            rc = sqlite3_errcode(db);
    }
    if (rc != SQLITE_OK)
        reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = db ? sqlite3_errcode(db) : rc;
    sqlite3_close_v2(db);

    if (!sqliteHeader)
        return notNews(file, reason.isEmpty() ? QStringLiteral("it is not an SQLite database") : reason);
    if (rc != SQLITE_OK) {
        // A damaged database says so; anything else (busy, no access) is left to the open itself.
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return QStringLiteral("'%1' is damaged and cannot be read as a news database: %2").arg(file, reason);
        return {};
    }
    if (tables.isEmpty())
        return {};
    for (const QString& t : NewsTableNames())
        if (tables.contains(t, Qt::CaseInsensitive))
            return {};
    QStringList shown = tables.mid(0, 5);
    if (tables.size() > shown.size())
        shown << QStringLiteral("...");
    return notNews(file, QStringLiteral("it is an SQLite database of another application (tables: %1)")
                             .arg(shown.join(QStringLiteral(", "))));
}

} // namespace zeze
