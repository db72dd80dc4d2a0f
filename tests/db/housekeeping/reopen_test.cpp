// The health check re-opens a database whose server went away and came back.
// The server is a private cluster of this test: restarting the shared one would
// disturb tests running beside it.
#include "support/db/ZezeDbTest.h"

#include "components/playout/clsHDItems.h"
#include "core/PrintQt.h"
#include "core/UiServices.h"
#include "db/ado/DatabaseAdmin.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <unistd.h>

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture with a server cluster of its own: SetUp starts it in a temporary folder and creates the
// hkreopen database on it, pgCtl stops, starts or restarts it in the middle of a test, and
// TearDown stops it again.
class HealthCheck : public ZezeDbTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first and may skip the test or fail fatally; either way nothing
        // below runs and m_started stays false, so TearDown will not run the stop script.
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The start script is handed m_cluster's path, so a temporary folder that could not be
        // created must stop the test here.
        ASSERT_TRUE(m_cluster.isValid());
        // run merges stdout and stderr and records a failure if the script runs longer than 60 s
        // or exits non-zero; the settings the tests need come back only as text in this output.
        const QString out =
            run({QStringLiteral(ZEZE_SOURCE_DIR "/scripts/test-servers"), QStringLiteral("start"), m_cluster.path()});
        // Each match of export NAME='value' becomes one m_env entry, e.g. export
        // ZEZE_TEST_PG_PORT='5433' gives key ZEZE_TEST_PG_PORT with value 5433; the value stops at
        // the first single quote, and a name exported twice keeps its last value.
        static const QRegularExpression line(QStringLiteral("export (\\w+)='([^']*)'"));
        for (auto it = line.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            m_env.insert(m.captured(1), m.captured(2));
        }
        // pgCtl needs ZEZE_TEST_PG_DATA to address the cluster, so a missing data folder ends the
        // test and prints the whole script output.
        ASSERT_FALSE(m_env.value(QStringLiteral("ZEZE_TEST_PG_DATA")).isEmpty()) << out.toStdString();
        // From here on TearDown runs the stop script, because the start script has already run.
        m_started = true;
        // No catalog is named here; Initial Catalog=hkreopen is appended wherever a particular
        // database is opened, and OpenZezeDatabase is given the name separately.
        m_connect =
            QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;User ID=%3;Connect Timeout=5")
                .arg(m_env.value(QStringLiteral("ZEZE_TEST_PG_HOST")), m_env.value(QStringLiteral("ZEZE_TEST_PG_PORT")),
                     m_env.value(QStringLiteral("ZEZE_TEST_PG_USER")));
        QString error;
        // Every test opens this database, so a failure to create it ends the test with the error
        // text.
        ASSERT_TRUE(CreateDatabase(m_connect + QStringLiteral(";Initial Catalog=hkreopen"), &error))
            << error.toStdString();
    }

    void TearDown() override
    {
        // db is released before the stop script runs, so its connections are closed while the
        // server is still up.
        db.reset();
        if (m_started)
            run({QStringLiteral(ZEZE_SOURCE_DIR "/scripts/test-servers"), QStringLiteral("stop"), m_cluster.path()});
        ZezeDbTest::TearDown();
    }

    // pg_ctl on the private cluster, as the cluster's owner.
    void pgCtl(const QStringList& arguments)
    {
        const QString data = m_env.value(QStringLiteral("ZEZE_TEST_PG_DATA"));
        // -w makes pg_ctl wait until the action has finished, -m fast picks the fast shutdown mode
        // for stop and restart, and -l writes the server's log beside the data folder; the action
        // and any -o options come after these.
        QStringList command{m_env.value(QStringLiteral("ZEZE_TEST_PG_BIN")) + QStringLiteral("/pg_ctl"),
                            QStringLiteral("-D"),
                            data,
                            QStringLiteral("-w"),
                            QStringLiteral("-m"),
                            QStringLiteral("fast"),
                            QStringLiteral("-l"),
                            data + QStringLiteral("/../server.log")};
        command += arguments;
        // pg_ctl will not run as root, so when the test runs as root the command is prefixed with
        // runuser to run it as postgres.
        if (geteuid() == 0)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--")} +
                      command;
        // The exit code is checked inside run; pgCtl returns nothing.
        run(command);
    }

    // Failures are recorded with EXPECT and not ASSERT, so callers such as TearDown carry on and
    // still reach the base TearDown; the merged output is returned even when the command failed.
    static QString run(const QStringList& command)
    {
        QProcess p;
        // Merging the channels puts the script's error text into the returned string and into the
        // exit-code failure message.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        EXPECT_TRUE(p.waitForFinished(60000)) << command.join(QLatin1Char(' ')).toStdString();
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        return out;
    }

    // Joins the text of every *.log file in the Logs folder under DBLocation; files that cannot be
    // opened are skipped, and a missing or empty folder gives an empty string.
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

    // The cluster's files live here and are removed when the fixture is destroyed.
    QTemporaryDir m_cluster;
    QHash<QString, QString> m_env;
    QString m_connect;
    // Tells TearDown whether the start script was run.
    bool m_started = false;
};

} // namespace

TEST_P(HealthCheck, ReopensAfterTheServerRestartedAndSaysSoWhenItCannot)
{
    // Debug logging is set before opening; the debugLogText checks below look for re-open
    // messages.
    db->setDebugMode(5);
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), m_connect, QStringLiteral("hkreopen"), natEdit), 0);
    ASSERT_TRUE(db->CheckDatabaseHealthy());
    // Checked on a live connection so that the health error found later can only come from the
    // restart.
    EXPECT_FALSE(activityLog().contains(QStringLiteral("Error checking Database Health")));

    // A restart drops every server connection, so the next check finds the connection broken and
    // has to re-open it.
    pgCtl({QStringLiteral("restart")});
    // Still true: the check logs the error, re-opens, and reports the result of the re-open.
    EXPECT_TRUE(db->CheckDatabaseHealthy());
    EXPECT_TRUE(db->IsOpen());
    // A second check passes over the re-opened connection.
    EXPECT_TRUE(db->CheckDatabaseHealthy());
    const QString log = activityLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Error checking Database Health - "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully re-opened database"))) << log.toStdString();
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("Successfully re-opened database")));
    // The re-open keeps the application type that was given when the database was opened.
    EXPECT_EQ(db->ApplicationType(), natEdit);

    // With the server down the re-open cannot succeed, so the check returns false and writes the
    // failure to both logs.
    pgCtl({QStringLiteral("stop")});
    EXPECT_FALSE(db->CheckDatabaseHealthy());
    EXPECT_TRUE(activityLog().contains(QStringLiteral("Failed to re-open database")));
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("Failed to re-open database")));
}

// Work attempted while the server is down fails with a report and leaves
// nothing half-written; after the re-open the same work succeeds.
TEST_P(HealthCheck, SavesWhileTheServerIsDownFailAndLeaveNothingBehind)
{
    // Messages that would go to the user are collected in ui.messages; silent mode is off so that
    // failures get reported.
    ScriptedUi ui;
    ScopedUi scope(&ui);
    db->setSilentMode(false);
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), m_connect, QStringLiteral("hkreopen"), natEdit), 0);
    // Gives -1 when the query fails, a value no real row count can have.
    const auto count = [&](const QString& table) {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT COUNT(*) AS n FROM [") + table + QStringLiteral("]"), *db->ADOConnection()))
            return -1;
        return rs.Fields(0).Int();
    };
    // Saved while the server is up; it sets the baseline counts and is later the one item of the
    // bulletin.
    auto before = db->GetNewStory();
    before->setTitle(QStringLiteral("Filed before the outage"));
    before->setBody(QStringLiteral("<p>Body</p>"));
    before->HDItems()->Add(QStringLiteral("9001"));
    ASSERT_TRUE(db->SaveStory(before));
    const int stories = count(QStringLiteral("Stories"));
    const int links = count(QStringLiteral("StoriesAudio"));
    const int destinations = count(QStringLiteral("StoryDestinations"));
    const int bulletins = count(QStringLiteral("Bulletins"));
    const int items = count(QStringLiteral("BulletinItems"));

    // From here on every save goes to a stopped server.
    pgCtl({QStringLiteral("stop")});
    // Two HD items and one destination, so its later successful save adds 2 StoriesAudio rows and
    // 1 StoryDestinations row.
    auto during = db->GetNewStory();
    during->setTitle(QStringLiteral("Filed during the outage"));
    during->setBody(QStringLiteral("<p>Body</p>"));
    during->HDItems()->Add(QStringLiteral("9002"));
    during->HDItems()->Add(QStringLiteral("9003"));
    during->AddDestinationByNumber(1);
    EXPECT_FALSE(db->SaveStory(during));
    // A failed save gives no reference and leaves the story marked edited, so the same object can
    // be saved again after the re-open.
    EXPECT_EQ(during->Reference(), 0);
    EXPECT_TRUE(during->Edited());
    auto bulletin = db->GetNewBulletin();
    bulletin->AppendItem(before);
    EXPECT_FALSE(db->SaveBulletin(bulletin));
    EXPECT_EQ(bulletin->Reference(), 0);
    // The failure has to show up either in the debug log or as a message to the user.
    EXPECT_TRUE(debugLogText().contains(QStringLiteral("There was a problem")) || !ui.messages.isEmpty())
        << debugLogText().toStdString();

    // -o passes server options: -k puts the socket in the folder given as host and
    // listen_addresses='' turns off TCP, on the same port, so m_connect reaches the server again.
    pgCtl({QStringLiteral("-o"),
           QStringLiteral("-k %1 -c listen_addresses='' -p %2")
               .arg(m_env.value(QStringLiteral("ZEZE_TEST_PG_HOST")), m_env.value(QStringLiteral("ZEZE_TEST_PG_PORT"))),
           QStringLiteral("start")});
    // On failure prints the activity log and the last 3000 characters of the debug log.
    ASSERT_TRUE(db->CheckDatabaseHealthy()) << activityLog().toStdString() << debugLogText().right(3000).toStdString();
    // Every count is unchanged, so the failed saves wrote no rows to any of these tables.
    EXPECT_EQ(count(QStringLiteral("Stories")), stories);
    EXPECT_EQ(count(QStringLiteral("StoriesAudio")), links);
    EXPECT_EQ(count(QStringLiteral("StoryDestinations")), destinations);
    EXPECT_EQ(count(QStringLiteral("Bulletins")), bulletins);
    EXPECT_EQ(count(QStringLiteral("BulletinItems")), items);

    // The same objects now save, adding exactly the rows their contents call for.
    ASSERT_TRUE(db->SaveStory(during));
    EXPECT_EQ(count(QStringLiteral("StoriesAudio")), links + 2);
    EXPECT_EQ(count(QStringLiteral("StoryDestinations")), destinations + 1);
    EXPECT_TRUE(db->SaveBulletin(bulletin));
    EXPECT_EQ(count(QStringLiteral("BulletinItems")), items + 1);
}

// Changes pushed by the server are heard again after it restarted: the listener
// opens its connection again by itself, and the health check's re-open listens too.
TEST_P(HealthCheck, ChangesAreHeardAgainAfterTheServerRestarted)
{
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), m_connect, QStringLiteral("hkreopen"), natEdit), 0);
    // ChangesNamed must be true for the change notifications this test waits on.
    db->setWatchChanges(true);
    ASSERT_TRUE(db->ChangesNamed());
    QList<qint32> heard;
    int rebuilds = 0;
    // Only saves with ChangeFromElsewhere set are recorded, i.e. rows written through another
    // connection and not saves made by db itself.
    QObject::connect(db.get(), &cZezeDB::StorySaved, [&](qint32 r, auto, bool) {
        if (db->ChangeFromElsewhere())
            heard << r;
    });
    // Counts each ChangedElsewhere signal.
    QObject::connect(db.get(), &cZezeDB::ChangedElsewhere, [&] { ++rebuilds; });
    // Pumps the event loop in 20 ms slices for up to 10 s, then tests done once more so a
    // condition met during the last slice still counts.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // Inserts a story through a separate Connection so the change comes from elsewhere; the title
    // also serves as GUID, and the result is the new Reference, or 0 when no row comes back.
    const auto file = [&](const QString& title) {
        Connection writer;
        EXPECT_TRUE(writer.Open(m_connect + QStringLiteral(";Initial Catalog=hkreopen")))
            << writer.LastErrorDescription().toStdString();
        Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("INSERT INTO [Stories] ([GUID],[Title],[Category],[Flags]) VALUES "
                                           "(?,?,101,0) RETURNING [Reference]"),
                            writer, Recordset::adLockReadOnly, {title, title}))
            << rs.LastErrorDescription().toStdString();
        return rs.IsEOF() ? 0 : rs.Fields(0).Int();
    };

    const qint32 first = file(QStringLiteral("Before the restart"));
    EXPECT_TRUE(waitFor([&] { return heard.contains(first); }));

    pgCtl({QStringLiteral("restart")});
    // The listener finds its connection gone, opens it again and says that
    // changes may have been missed.
    EXPECT_TRUE(waitFor([&] { return rebuilds > 0; }));
    // The listener has reconnected, so this insert must be heard without a health check.
    const qint32 second = file(QStringLiteral("After the restart"));
    EXPECT_TRUE(waitFor([&] { return heard.contains(second); }));

    // The health check's re-open must keep listening: the third insert is heard too.
    ASSERT_TRUE(db->CheckDatabaseHealthy());
    const qint32 third = file(QStringLiteral("After the re-open"));
    EXPECT_TRUE(waitFor([&] { return heard.contains(third); }));
}

// The re-open path needs a server to restart.
INSTANTIATE_TEST_SUITE_P(Backends, HealthCheck, ::testing::Values(Backend::PostgreSQL), BackendParamName);
