// Changes one workstation commits reach another's open database as events:
// zezetool processes write, a cZezeDB in this process listens.
#include "ToolFixture.h"

#include "db/ado/Connection.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDB.h"
#include "model/ZezeTypes.h"
#include "model/cZezeStory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <unistd.h>

namespace {

using namespace zeze;
using namespace zeze::test::tool;

// One signal caught by the listener: event is the signal's name, type and reference name the item
// (nitUnknown and 0 for notices that carry none), kind is the change kind read while StorySaved is
// being emitted (empty for other signals), and elsewhere says whether the listener took the change
// as another workstation's.
struct Heard {
    QString event;
    enZezeItemType type = nitUnknown;
    qint32 reference = 0;
    QString kind;
    bool elsewhere = false;
};

// Runs the event loop until done() or the time is up.
bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // done() is asked once more after the loop, so a condition that turns true during the last
    // pass still counts; with ms 0 the loop never runs and only this check remains.
    return done();
}

void settle(int ms)
{
    // The predicate is never true, so this keeps delivering events for the whole ms, letting late
    // notices land before a test clears or checks heard.
    waitUntil([] { return false; }, ms);
}

class Changes : public ZezeTool {
protected:
    void SetUp() override
    {
        ZezeTool::SetUp();
        // listen needs the test database, so it is left out when the fixture skipped the test or
        // failed to set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        listen(m_listener, DBConnect());
    }

    // Opens the test database for editing, turns change watching on and appends every change
    // signal to heard; SetUp passes the fixture's connect string.
    void listen(cZezeDB& db, const QString& connect)
    {
        ASSERT_EQ(db.OpenZezeDatabase(DBLocation(), connect, DBName(), natEdit), 0);
        db.setWatchChanges(true, 50);
        ASSERT_TRUE(db.ChangesPushed());
        // Named changes, which carry a story reference and kind, are expected only on PostgreSQL;
        // on SQLite the listener only learns that something changed.
        EXPECT_EQ(db.ChangesNamed(), backend() == Backend::PostgreSQL);
        // ChangeKindFromElsewhere and ChangeFromElsewhere are read inside the handler, so they
        // describe the change being reported at that moment.
        QObject::connect(&db, &cZezeDB::StorySaved, [this, &db](qint32 r, auto, bool) {
            heard.append(
                {QStringLiteral("StorySaved"), nitStory, r, db.ChangeKindFromElsewhere(), db.ChangeFromElsewhere()});
        });
        QObject::connect(&db, &cZezeDB::ItemDeleted, [this, &db](enZezeItemType type, qint32 r) {
            heard.append({QStringLiteral("ItemDeleted"), type, r, QString(), db.ChangeFromElsewhere()});
        });
        // These two notices name no item, so they are stored with nitUnknown, 0 and elsewhere set.
        QObject::connect(&db, &cZezeDB::ChangedElsewhere, [this] {
            heard.append({QStringLiteral("ChangedElsewhere"), nitUnknown, 0, QString(), true});
        });
        QObject::connect(&db, &cZezeDB::SettingsChangedElsewhere, [this] {
            heard.append({QStringLiteral("SettingsChangedElsewhere"), nitUnknown, 0, QString(), true});
        });
    }

    // Whether an event of another workstation's change to this story arrived:
    // named (server) or only noticed (embedded).
    bool heardStory(qint32 reference, const QString& event, const QString& kind = QString()) const
    {
        for (const Heard& h : heard) {
            // The listener's own changes are ignored, so its own saves can never satisfy a wait.
            if (!h.elsewhere)
                continue;
            // On SQLite any ChangedElsewhere counts for every reference and event; for example,
            // heardStory(7, "ItemDeleted") is true once a bare notice has arrived.
            if (backend() == Backend::SQLite && h.event == QLatin1String("ChangedElsewhere"))
                return true;
            // An empty kind matches any kind, as for ItemDeleted, which records none.
            if (h.event == event && h.reference == reference && (kind.isEmpty() || h.kind == kind))
                return true;
        }
        return false;
    }

    cZezeDB m_listener;
    QList<Heard> heard;
};

TEST_P(Changes, AnotherWorkstationsSavesMovesAndDeletesArrive)
{
    // addStory runs another process; a positive reference is taken as success before the wait.
    const qint32 ref = addStory({"--title", "Flood warning", "--body", "Rivers rising."});
    ASSERT_GT(ref, 0);
    EXPECT_TRUE(waitUntil([&] { return heardStory(ref, QStringLiteral("StorySaved"), QStringLiteral("saved")); }));

    // heard is cleared before each step, so a wait can only be met by that step's event.
    heard.clear();
    EXPECT_RUN_OK(tool({"story", "move", QString::number(ref), "102"}));
    EXPECT_TRUE(waitUntil([&] { return heardStory(ref, QStringLiteral("StorySaved"), QStringLiteral("moved")); }));

    heard.clear();
    EXPECT_RUN_OK(tool({"story", "lock", QString::number(ref)}));
    EXPECT_TRUE(waitUntil([&] { return heardStory(ref, QStringLiteral("StorySaved"), QStringLiteral("locked")); }));

    heard.clear();
    EXPECT_RUN_OK(tool({"story", "unlock", QString::number(ref)}));
    // No wait follows the unlock; the delete comes straight after, and only ItemDeleted is looked
    // for.
    EXPECT_RUN_OK(tool({"story", "delete", QString::number(ref)}));
    EXPECT_TRUE(waitUntil([&] { return heardStory(ref, QStringLiteral("ItemDeleted")); }));
    // Only the server backend names deletions, so the item type and origin are checked there
    // alone.
    if (backend() == Backend::PostgreSQL) {
        for (const Heard& h : heard)
            if (h.event == QLatin1String("ItemDeleted")) {
                EXPECT_EQ(h.type, nitStory);
                EXPECT_TRUE(h.elsewhere);
            }
    }

    // The listener's own save is raised once, as its own.
    heard.clear();
    // A story saved through the listener itself; the 600 ms settle gives any repeat of its event
    // time to arrive, so a second copy would fail the size check.
    auto story = m_listener.GetNewStory();
    story->setTitle(QStringLiteral("Own story"));
    story->setBody(QStringLiteral("<p>Words</p>"));
    ASSERT_TRUE(m_listener.SaveStory(story));
    settle(600);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].event, QStringLiteral("StorySaved"));
    EXPECT_FALSE(heard[0].elsewhere);
}

TEST_P(Changes, RolledBackChangeNotifiesNobody)
{
    // Lets events left from the fixture's setup drain before the list is emptied.
    settle(300);
    heard.clear();
    // A second connection, so its writes are not the listener's own.
    auto other = OpenConnection();
    ASSERT_TRUE(other);
    {
        // A story insert and a settings update both happen inside the transaction, so a leak of
        // either kind of notice from uncommitted work would show.
        Transaction tx(*other);
        ASSERT_EQ(other->Execute("INSERT INTO [Stories] ([GUID],[Title],[Category],[Flags]) VALUES (?,?,101,0)",
                                 {QStringLiteral("rolled-back"), QStringLiteral("Never filed")}),
                  1);
        ASSERT_EQ(other->Execute("UPDATE [Settings] SET [Value]='x' WHERE [Item]='Settings.LastChanged'"), 0);
        // No commit: the transaction rolls back here.
    }
    // A notice has 800 ms of event delivery to show up before the list is checked.
    settle(800);
    EXPECT_TRUE(heard.isEmpty()) << heard.size() << " events, first " << heard.value(0).event.toStdString();

    // The same change committed is heard.
    ASSERT_EQ(other->Execute("INSERT INTO [Stories] ([GUID],[Title],[Category],[Flags]) VALUES (?,?,101,0)",
                             {QStringLiteral("committed"), QStringLiteral("Filed")}),
              1);
    // Any event counts here: on SQLite only a bare notice can come, so no reference is checked.
    EXPECT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
}

TEST_P(Changes, SettingsStampOfAnotherWorkstationIsNoticed)
{
    settle(300);
    heard.clear();
    EXPECT_RUN_OK(tool({"settings", "set", "Stories.ReadWordsPerMinute", "180"}));
    EXPECT_TRUE(waitUntil([&] {
        for (const Heard& h : heard)
            if (h.event == QLatin1String("SettingsChangedElsewhere"))
                return true;
        return false;
    }));
}

// A housekeeping pass that removes 1,000 stories makes a handful of refreshes.
TEST_P(Changes, BurstsAreCoalesced)
{
    {
        // The 1,000 rows go in through the fixture's connection in one transaction, so they commit
        // together before the listener's list is cleared.
        Transaction tx(Db());
        // Created 30 days back so housekeeping removes them, as the count below confirms; the
        // categories cycle 201, 202, 203 (i = 4 gives 202).
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(
                Db().Execute("INSERT INTO [Stories] ([GUID],[Title],[Category],[Created],[Flags]) VALUES "
                             "(?,?,?,?,0)",
                             {QStringLiteral("burst-%1").arg(i), QStringLiteral("Wire %1").arg(i), 201 + i % 3, old}),
                1);
        ASSERT_TRUE(tx.Commit());
    }
    // Events caused by the inserts drain here, so only housekeeping's are counted.
    settle(500);
    heard.clear();
    EXPECT_RUN_OK(tool({"housekeeping"}));
    EXPECT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    // After the first event, another second passes so every trailing notice is counted.
    settle(1000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Category] IN (201,202,203)"), 0);
    // At most 10 events for 1,000 deletions, and at least one of them must be a ChangedElsewhere.
    EXPECT_LE(heard.size(), 10);
    bool rebuild = false;
    for (const Heard& h : heard)
        rebuild = rebuild || h.event == QLatin1String("ChangedElsewhere");
    EXPECT_TRUE(rebuild);
}

// zezetool watch prints what another zezetool process files.
TEST_P(Changes, WatchPrintsAnotherProcesssStory)
{
    QProcess watch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets ZEZE_REGISTRY and XDG_CONFIG_HOME pointing at files under the test's home
    // directory.
    env.insert(QStringLiteral("ZEZE_REGISTRY"), QDir(m_env.home()).filePath(QStringLiteral("registry.ini")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_env.home()).filePath(QStringLiteral("config")));
    watch.setProcessEnvironment(env);
    // With --count 1, watch exits after its first line, which the waitForFinished below relies on.
    watch.start(toolPath(), m_db + QStringList{"--json", "watch", "--count", "1"});
    ASSERT_TRUE(watch.waitForStarted());
    QString err;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Standard error is read on each pass and kept, because readAllStandardError drains
            // it; the wait ends on the Watching line or on the process stopping, and the assert
            // after it tells the two apart and prints the collected text.
            watch.waitForReadyRead(20);
            err += QString::fromUtf8(watch.readAllStandardError());
            return err.contains(QStringLiteral("Watching")) || watch.state() != QProcess::Running;
        },
        10000));
    ASSERT_EQ(watch.state(), QProcess::Running) << err.toStdString();
    settle(300);
    // The quotes in the title check that the JSON line escapes them.
    const qint32 ref = addStory({"--title", "Watched \"story\"", "--body", "Words."});
    ASSERT_TRUE(watch.waitForFinished(10000)) << "no line from watch";
    EXPECT_EQ(watch.exitCode(), 0) << watch.readAllStandardError().toStdString();
    // The trailing newline is trimmed before splitting, so one printed line gives exactly one
    // entry.
    const QList<QByteArray> lines = watch.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject o = QJsonDocument::fromJson(lines[0]).object();
    if (backend() == Backend::PostgreSQL) {
        EXPECT_EQ(o.value("Event").toString(), QStringLiteral("StorySaved"));
        EXPECT_EQ(o.value("Reference").toInt(), ref);
        EXPECT_EQ(o.value("Change").toString(), QStringLiteral("saved"));
    } else {
        EXPECT_EQ(o.value("Event").toString(), QStringLiteral("ChangedElsewhere"));
    }
}

ZEZE_INSTANTIATE_BACKEND_TEST(Changes);

} // namespace
