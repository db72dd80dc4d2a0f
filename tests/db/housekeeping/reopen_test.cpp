// The health check re-opens a database whose server went away and came back.
// The server is a private cluster of this test: restarting the shared one would
// disturb tests running beside it.
#include "db/zezedb_fixture.h"

#include "core/PrintQt.h"
#include "db/ado/DatabaseAdmin.h"

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

using namespace zeze;
using namespace zeze::test;

namespace {

class HealthCheck : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_cluster.isValid());
        const QString out =
            run({QStringLiteral(ZEZE_SOURCE_DIR "/scripts/test-servers"), QStringLiteral("start"), m_cluster.path()});
        static const QRegularExpression line(QStringLiteral("export (\\w+)='([^']*)'"));
        for (auto it = line.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            m_env.insert(m.captured(1), m.captured(2));
        }
        ASSERT_FALSE(m_env.value(QStringLiteral("ZEZE_TEST_PG_DATA")).isEmpty()) << out.toStdString();
        m_started = true;
        m_connect =
            QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;User ID=%3;Connect Timeout=5")
                .arg(m_env.value(QStringLiteral("ZEZE_TEST_PG_HOST")), m_env.value(QStringLiteral("ZEZE_TEST_PG_PORT")),
                     m_env.value(QStringLiteral("ZEZE_TEST_PG_USER")));
        QString error;
        ASSERT_TRUE(CreateDatabase(m_connect + QStringLiteral(";Initial Catalog=hkreopen"), &error))
            << error.toStdString();
    }

    void TearDown() override
    {
        db.reset();
        if (m_started)
            run({QStringLiteral(ZEZE_SOURCE_DIR "/scripts/test-servers"), QStringLiteral("stop"), m_cluster.path()});
        ZezeDbTest::TearDown();
    }

    // pg_ctl on the private cluster, as the cluster's owner.
    void pgCtl(const QStringList& arguments)
    {
        const QString data = m_env.value(QStringLiteral("ZEZE_TEST_PG_DATA"));
        QStringList command{m_env.value(QStringLiteral("ZEZE_TEST_PG_BIN")) + QStringLiteral("/pg_ctl"),
                            QStringLiteral("-D"),
                            data,
                            QStringLiteral("-w"),
                            QStringLiteral("-m"),
                            QStringLiteral("fast"),
                            QStringLiteral("-l"),
                            data + QStringLiteral("/../server.log")};
        command += arguments;
        if (geteuid() == 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--")} +
                      command;
        run(command);
    }

    static QString run(const QStringList& command)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        EXPECT_TRUE(p.waitForFinished(60000)) << command.join(QLatin1Char(' ')).toStdString();
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        return out;
    }

    QString activityLog() const
    {
        QString all;
        const QDir dir(QDir(DBLocation()).filePath(QStringLiteral("Logs")));
        for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    QTemporaryDir m_cluster;
    QHash<QString, QString> m_env;
    QString m_connect;
    bool m_started = false;
};

} // namespace

TEST_P(HealthCheck, ReopensAfterTheServerRestartedAndSaysSoWhenItCannot)
{
    db->setDebugMode(5);
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), m_connect, QStringLiteral("hkreopen"), natEdit), 0);
    ASSERT_TRUE(db->CheckDatabaseHealthy());
    EXPECT_FALSE(activityLog().contains(QStringLiteral("Error checking Database Health")));

    pgCtl({QStringLiteral("restart")});
    EXPECT_TRUE(db->CheckDatabaseHealthy());
    EXPECT_TRUE(db->IsOpen());
    EXPECT_TRUE(db->CheckDatabaseHealthy());
    const QString log = activityLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Error checking Database Health - "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully re-opened database"))) << log.toStdString();
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("Successfully re-opened database")));
    EXPECT_EQ(db->ApplicationType(), natEdit);

    pgCtl({QStringLiteral("stop")});
    EXPECT_FALSE(db->CheckDatabaseHealthy());
    EXPECT_TRUE(activityLog().contains(QStringLiteral("Failed to re-open database")));
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("Failed to re-open database")));
}

// The re-open path needs a server to restart.
INSTANTIATE_TEST_SUITE_P(Backends, HealthCheck, ::testing::Values(Backend::PostgreSQL), BackendParamName);
