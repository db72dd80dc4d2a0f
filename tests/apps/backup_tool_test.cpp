// zezetool backup: a consistent copy of an embedded database that another
// process is writing to at the same time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace {

QString zezetool()
{
    return QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zezetool/zezetool");
}

// Reads the stories' references and the integrity check of a database file.
struct Snapshot {
    QString check;
    QSet<qint64> refs;
};
Snapshot readDatabase(const QString& file)
{
    Snapshot s;
    // Each call uses a fresh random connection name, so connections opened by earlier calls never
    // clash with this one.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Waits up to ten seconds on a locked database instead of failing at once while the writer
        // holds the lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        // If the file cannot be opened, the snapshot stays empty: check is "" and refs has no
        // entries.
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")))
                while (q.next())
                    s.check += q.value(0).toString();
            if (q.exec(QStringLiteral("SELECT reference FROM stories")))
                while (q.next())
                    s.refs.insert(q.value(0).toLongLong());
        }
        // The inner scope ends the QSqlDatabase handle before removeDatabase, which Qt needs so
        // that the connection is no longer in use when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

} // namespace

// The writer runs as a separate shell process, so the test can check that a backup taken while
// another process commits is both intact and complete.
TEST(ZezeToolBackup, CopyWhileAnotherProcessWritesIsWholeAndComplete)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString registry = home.filePath(QStringLiteral("registry.ini"));
    QFile reg(registry);
    ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
    // The registry file gives the tool a password key file inside the temporary home, so nothing
    // outside it is read or written.
    reg.write(QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=%1\n").arg(home.filePath("zeze.key")).toUtf8());
    reg.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEZE_REGISTRY"), registry);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Without ZEZE_DB, only the --db argument that run() adds decides which database the tool
    // opens.
    env.remove(QStringLiteral("ZEZE_DB"));
    const QString folder = home.filePath(QStringLiteral("newsroom"));
    const QString live = QDir(folder).filePath(QStringLiteral("News.zezedb"));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(zezetool(), QStringList{QStringLiteral("--db"), folder} + args);
        // Closing stdin means any prompt the tool makes sees end of input rather than waiting for
        // it.
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    ASSERT_EQ(run({QStringLiteral("init")}).first, 0);

    // A writer in another process adds stories the whole time.
    QProcess writer;
    writer.setProcessEnvironment(env);
    // In "sh -c", the arguments after the script become $0 and $1, here the tool's path and the
    // database folder; the loop stops at the first failed add.
    writer.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("i=0; while :; do i=$((i+1)); \"$0\" --db \"$1\" story add --title \"Story $i\" "
                                 "--body \"Body of story $i\" >/dev/null || exit 1; done"),
                  zezetool(), folder});
    ASSERT_TRUE(writer.waitForStarted());
    const qint64 before = readDatabase(live).refs.size();
    for (int round = 0; round < 4; ++round) {
        QThread::msleep(700);
        // The snapshot is taken before the backup starts, so every reference in it was committed
        // before the copy began.
        const Snapshot committed = readDatabase(live);
        const QString copy = home.filePath(QStringLiteral("backup-%1.zezedb").arg(round));
        const auto [rc, err] = run({QStringLiteral("backup"), copy});
        ASSERT_EQ(rc, 0) << err.toStdString();
        const Snapshot backup = readDatabase(copy);
        EXPECT_EQ(backup.check, QStringLiteral("ok")) << round;
        // Everything committed before the backup began is in it.
        for (qint64 ref : committed.refs)
            EXPECT_TRUE(backup.refs.contains(ref)) << "story " << ref << " missing from round " << round;
        // A leftover "-wal" file next to the copy would mean the copy does not stand alone.
        EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal"))) << round;
    }
    writer.kill();
    writer.waitForFinished();
    // More than four stories beyond the count taken before the rounds shows the writer kept
    // committing alongside the four backups.
    EXPECT_GT(readDatabase(live).refs.size(), before + 4) << "the writer made no progress";

    // Over an existing backup it replaces it; never onto the database itself.
    EXPECT_EQ(run({QStringLiteral("backup"), home.filePath(QStringLiteral("backup-0.zezedb"))}).first, 0);
    // Exit code 2 is the refusal the tool gives when the target is the live database file.
    EXPECT_EQ(run({QStringLiteral("backup"), live}).first, 2);
}
