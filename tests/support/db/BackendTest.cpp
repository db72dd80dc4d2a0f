/*
 * Gives each parameterised test a fresh database on SQLite or PostgreSQL and removes it
 * afterwards. SetUp builds the connect text without a catalog, picks a database name and creates
 * the database. Db and OpenConnection open connections on that same text. TearDown closes the
 * shared connection, drops a PostgreSQL database and deletes the temporary folder. PostgreSQL
 * tests use the ZEZE_TEST_PG_* variables when they are set; otherwise the process shares one
 * private cluster, started under a mutex when first needed and stopped by the file-level cluster
 * record's destructor at exit.
 */
#include "support/db/BackendTest.h"

#include "db/ado/DatabaseAdmin.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zeze::test {

namespace {

// Holds the outcome of the single attempt to start a private cluster. tried stays true after a
// failure, so later tests reuse the stored error instead of retrying.
struct PrivateCluster {
    QString folder;
    QString connect;
    QString error;
    bool tried = false;
    ~PrivateCluster()
    {
        if (!folder.isEmpty()) {
            // Stops the servers before deleting the folder they run from. Output is discarded and
            // the status ignored, since this runs during static destruction.
            const QString cmd = QStringLiteral("'%1/scripts/test-servers' stop '%2' >/dev/null 2>&1; rm -rf '%2'")
                                    .arg(QStringLiteral(ZEZE_SOURCE_DIR), folder);
            [[maybe_unused]] const int rc = std::system(cmd.toLocal8Bit().constData());
        }
    }
};

std::mutex g_clusterMutex;
PrivateCluster g_cluster;
// Makes database names within one process differ even when the random part repeats.
QAtomicInteger<quint32> g_databaseCounter;

// Port and user are added only when non-empty: host "/tmp/s" with both empty gives
// "Provider=PostgreSQL;Host=/tmp/s".
QString connectFor(const QString& host, const QString& port, const QString& user)
{
    QString c = QStringLiteral("Provider=PostgreSQL;Host=") + host;
    if (!port.isEmpty())
        c += QStringLiteral(";Port=") + port;
    if (!user.isEmpty())
        c += QStringLiteral(";User ID=") + user;
    return c;
}

void startPrivateCluster()
{
    g_cluster.tried = true;
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    char pattern[512];
    std::snprintf(pattern, sizeof pattern, "%s/zeze-pg-XXXXXX", base.constData());
    // mkdtemp rewrites the trailing XXXXXX in place, which is why pattern is a writable buffer.
    if (!mkdtemp(pattern)) {
        g_cluster.error = QStringLiteral("cannot make a folder for the PostgreSQL cluster");
        return;
    }
    // Recorded before the script runs, so the destructor removes the folder even if the start
    // fails.
    g_cluster.folder = QString::fromLocal8Bit(pattern);
    const QString cmd = QStringLiteral("'%1/scripts/test-servers' start '%2' 2>&1")
                            .arg(QStringLiteral(ZEZE_SOURCE_DIR), g_cluster.folder);
    FILE* p = popen(cmd.toLocal8Bit().constData(), "r");
    if (!p) {
        g_cluster.error = QStringLiteral("cannot run scripts/test-servers");
        return;
    }
    QByteArray out;
    char buf[512];
    // Collects all output, stderr included, up to EOF; it is both parsed for settings and quoted
    // in error messages.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = pclose(p);
    if (rc != 0) {
        g_cluster.error = QStringLiteral("scripts/test-servers start failed: ") + QString::fromLocal8Bit(out);
        return;
    }
    QString host, port, user;
    // Matches lines such as export ZEZE_TEST_PG_PORT='5433', with the name in group 1 and the
    // value in group 2. Other names are ignored, and a later line overrides an earlier one.
    static const QRegularExpression line(QStringLiteral("export (\\w+)='([^']*)'"));
    auto it = line.globalMatch(QString::fromLocal8Bit(out));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) == QLatin1String("ZEZE_TEST_PG_HOST"))
            host = m.captured(2);
        else if (m.captured(1) == QLatin1String("ZEZE_TEST_PG_PORT"))
            port = m.captured(2);
        else if (m.captured(1) == QLatin1String("ZEZE_TEST_PG_USER"))
            user = m.captured(2);
    }
    // Only the host is required; a missing port or user is simply left out of the connect text.
    if (host.isEmpty()) {
        g_cluster.error = QStringLiteral("scripts/test-servers printed no server: ") + QString::fromLocal8Bit(out);
        return;
    }
    g_cluster.connect = connectFor(host, port, user);
}

} // namespace

QString PostgresConnect(QString* error)
{
    // Environment settings take precedence and never touch g_cluster, so this path takes no lock.
    const QString host = qEnvironmentVariable("ZEZE_TEST_PG_HOST");
    if (!host.isEmpty())
        return connectFor(host, qEnvironmentVariable("ZEZE_TEST_PG_PORT"), qEnvironmentVariable("ZEZE_TEST_PG_USER"));
    // The lock lets concurrent first calls start the cluster only once; later calls return the
    // stored result.
    std::lock_guard<std::mutex> lock(g_clusterMutex);
    if (!g_cluster.tried)
        startPrivateCluster();
    if (error)
        *error = g_cluster.error;
    return g_cluster.connect;
}

std::string BackendParamName(const ::testing::TestParamInfo<zeze::Backend>& info)
{
    // Any value other than SQLite is named PostgreSQL.
    return info.param == zeze::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

void BackendTest::SetUp()
{
    // Made for both backends: for SQLite it holds the database file, and for PostgreSQL it only
    // serves as DBLocation.
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zeze-dbtest-XXXXXX"));
    ASSERT_TRUE(m_folder->isValid());
    const bool ci = !qEnvironmentVariable("CI").isEmpty();
    if (backend() == zeze::Backend::SQLite) {
        m_dbConnect = QStringLiteral("Provider=SQLite;Data Source=") + m_folder->path();
        m_dbName = QStringLiteral("News");
    } else {
        QString error;
        m_dbConnect = PostgresConnect(&error);
        if (m_dbConnect.isEmpty()) {
            // FAIL returns from SetUp, so the skip below is reached only outside CI.
            if (ci)
                FAIL() << "PostgreSQL is not reachable: " << error.toStdString();
            GTEST_SKIP() << "PostgreSQL is not reachable: " << error.toStdString();
        }
        // Uses the pid, the counter and 24 random bits as six hex digits. For example, pid 4321,
        // third test and random 0xab12 give zt_4321_3_00ab12.
        m_dbName = QStringLiteral("zt_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++g_databaseCounter)
                       .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    }
    QString error;
    if (!zeze::CreateDatabase(ConnectionText(), &error)) {
        // A failed create on PostgreSQL outside CI counts as an unreachable server and skips the
        // test; SQLite failures always fail.
        if (backend() == zeze::Backend::PostgreSQL && !ci)
            GTEST_SKIP() << "PostgreSQL is not reachable: " << error.toStdString();
        FAIL() << "Cannot create the test database: " << error.toStdString();
    }
    // Set only after a successful create, so TearDown drops only a database this SetUp made.
    m_created = true;
}

void BackendTest::TearDown()
{
    // Closed before the drop, because PostgreSQL refuses to drop a database that has open
    // sessions.
    if (m_db)
        m_db->Close();
    m_db.reset();
    if (m_created && backend() == zeze::Backend::PostgreSQL)
        zeze::DropDatabase(ConnectionText());
    m_created = false;
    // Released last, so the SQLite file is deleted only after its connection has closed.
    m_folder.reset();
}

zeze::Connection& BackendTest::Db()
{
    // Opened on first call. A failed open is a non-fatal failure, and the unopened connection is
    // still cached and returned.
    if (!m_db) {
        m_db = std::make_unique<zeze::Connection>();
        EXPECT_TRUE(m_db->Open(ConnectionText())) << m_db->LastErrorDescription().toStdString();
    }
    return *m_db;
}

std::unique_ptr<zeze::Connection> BackendTest::OpenConnection() const
{
    auto c = std::make_unique<zeze::Connection>();
    // Each call gives the caller a separate connection of its own; a failed open is reported
    // without stopping the test.
    EXPECT_TRUE(c->Open(ConnectionText())) << c->LastErrorDescription().toStdString();
    return c;
}

} // namespace zeze::test
