// Several workstations on one news database: zezetool processes run at the
// same time against each backend, and the database is read directly afterwards.
//
// Race tests repeat their rounds ZEZE_RACE_ROUNDS times (each test has its own
// default); ZEZE_TEST_ZEZETOOL runs them against another build of the tool.
#include "ToolFixture.h"

#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"

#include <QSet>
#include <QTimeZone>

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace zeze::test::tool;

int rounds(int defaultRounds)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZEZE_RACE_ROUNDS", &ok);
    return ok && n > 0 ? n : defaultRounds;
}

class Workstations : public ZezeTool {
protected:
    qint32 storyFlags(qint32 ref) { return qint32(count("SELECT [Flags] FROM [Stories] WHERE [Reference]=?", {ref})); }
    qint64 storyCategory(qint32 ref) { return count("SELECT [Category] FROM [Stories] WHERE [Reference]=?", {ref}); }
    qint64 storyPriority(qint32 ref) { return count("SELECT [Priority] FROM [Stories] WHERE [Reference]=?", {ref}); }
};

// ---- story lock ----------------------------------------------------------------

// Lock and unlock wrote back the whole story they had read: a move or a
// priority change made meanwhile by another workstation was undone.
TEST_P(Workstations, LockKeepsWhatOthersChangedMeanwhile)
{
    const int n = rounds(8);
    std::vector<qint32> stories;
    for (int i = 0; i < 3; ++i)
        stories.push_back(addStory({"--title", QStringLiteral("Lock race %1").arg(i), "--body", "Words."}));
    int lost = 0;
    for (int round = 0; round < n; ++round) {
        const bool lock = round % 2 == 0;
        const QString category = QString::number(101 + round % 3);
        const QString priority = QString::number(1 + round % 3);
        std::vector<QStringList> commands;
        for (const qint32 ref : stories) {
            commands.push_back({"story", lock ? "lock" : "unlock", QString::number(ref)});
            commands.push_back({"story", "move", QString::number(ref), category});
            commands.push_back({"story", "priority", QString::number(ref), priority});
        }
        for (const ToolRun& r : toolAll(commands))
            EXPECT_RUN_OK(r);
        for (const qint32 ref : stories) {
            const bool locked = (storyFlags(ref) & 1) != 0;
            const bool kept =
                locked == lock && storyCategory(ref) == category.toInt() && storyPriority(ref) == priority.toInt();
            lost += kept ? 0 : 1;
        }
    }
    EXPECT_EQ(lost, 0) << lost << " of " << n * 3 << " story changes were lost";
}

// A story deleted while it was being locked came back under a new reference.
TEST_P(Workstations, LockNeverBringsBackADeletedStory)
{
    const int n = rounds(8);
    int revived = 0;
    for (int round = 0; round < n; ++round) {
        std::vector<qint32> stories;
        std::vector<QStringList> commands;
        for (int i = 0; i < 3; ++i) {
            const qint32 ref =
                addStory({"--title", QStringLiteral("Deleted %1-%2").arg(round).arg(i), "--body", "Words."});
            stories.push_back(ref);
            commands.push_back({"story", "delete", QString::number(ref)});
            commands.push_back({"story", "lock", QString::number(ref)});
        }
        const std::vector<ToolRun> runs = toolAll(commands);
        for (std::size_t i = 0; i < stories.size(); ++i) {
            const qint32 ref = stories[i];
            const ToolRun& del = runs[2 * i];
            const ToolRun& lock = runs[2 * i + 1];
            const qint64 copies = count("SELECT COUNT(*) FROM [Stories] WHERE [Title]=?",
                                        {QStringLiteral("Deleted %1-%2").arg(round).arg(i)});
            const qint64 itself = count("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=?", {ref});
            // Whichever came first, the story is either there under its own
            // reference or gone, and the tool said which.
            if (copies != itself)
                ++revived;
            if (itself == 0) {
                EXPECT_EQ(del.exitCode, 0) << del.err.toStdString();
                if (lock.exitCode != 0) {
                    EXPECT_TRUE(lock.err.contains(QStringLiteral("there is no story %1").arg(ref)))
                        << lock.err.toStdString();
                }
            } else {
                EXPECT_NE(del.exitCode, 0);
                EXPECT_RUN_OK(lock);
            }
            EXPECT_TRUE(del.exitCode == 0 || del.exitCode == 1) << del.err.toStdString();
            EXPECT_TRUE(lock.exitCode == 0 || lock.exitCode == 1) << lock.err.toStdString();
        }
    }
    EXPECT_EQ(revived, 0) << revived << " deleted stories came back";

    const ToolRun missing = tool({"story", "lock", "987654"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("there is no story 987654"))) << missing.err.toStdString();
}

// ---- housekeeping ----------------------------------------------------------------

// Four runs at once over 120 expired stories: every story removed once, one
// "Story Deleted" line each, and the runs' own counts add up to 120.
TEST_P(Workstations, ParallelHousekeepingCountsEachStoryOnce)
{
    const int n = rounds(2);
    for (int round = 0; round < n; ++round) {
        {
            zeze::Transaction tx(Db());
            const QDateTime old = QDateTime::currentDateTime().addDays(-30);
            for (int i = 0; i < 120; ++i)
                ASSERT_EQ(Db().Execute("INSERT INTO [Stories] ([GUID],[Title],[Category],[Created],[Flags]) VALUES "
                                       "(?,?,?,?,0)",
                                       {QStringLiteral("guid-%1-%2").arg(round).arg(i),
                                        QStringLiteral("Wire %1").arg(i), 201 + i % 3, old}),
                          1);
            ASSERT_TRUE(tx.Commit());
        }
        const qint64 historyBefore = count("SELECT COUNT(*) FROM [EditHistory] WHERE [Notes]='Story Deleted'");
        const std::vector<ToolRun> runs = toolAll(std::vector<QStringList>(4, QStringList{"--json", "housekeeping"}));
        qint64 reported = 0;
        for (const ToolRun& r : runs) {
            EXPECT_RUN_OK(r);
            reported += r.json()[QStringLiteral("StoriesRemoved")].toInteger();
            qint64 perCategory = 0;
            for (const QJsonValue& c : r.json()[QStringLiteral("Removed")].toArray())
                perCategory += c[QStringLiteral("Stories")].toInteger();
            EXPECT_EQ(perCategory, r.json()[QStringLiteral("StoriesRemoved")].toInteger());
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Category] IN (201,202,203)"), 0);
        EXPECT_EQ(reported, 120) << "round " << round;
        EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory] WHERE [Notes]='Story Deleted'") - historyBefore, 120)
            << "round " << round;
        EXPECT_EQ(count("SELECT COUNT(DISTINCT [ItemReference]) FROM [EditHistory] WHERE [Notes]='Story Deleted'"),
                  count("SELECT COUNT(*) FROM [EditHistory] WHERE [Notes]='Story Deleted'"));
    }
}

// The text summary names what each category lost, not the last progress text.
TEST_P(Workstations, HousekeepingSummaryCountsPerCategory)
{
    {
        zeze::Transaction tx(Db());
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Db().Execute("INSERT INTO [Stories] ([GUID],[Title],[Category],[Created],[Flags]) VALUES "
                                   "(?,?,204,?,0)",
                                   {QStringLiteral("g-%1").arg(i), QStringLiteral("Sport %1").arg(i), old}),
                      1);
        ASSERT_TRUE(tx.Commit());
    }
    const ToolRun r = tool({"housekeeping"});
    EXPECT_RUN_OK(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("(Sport): Expired 1 Stories"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("story 204 (Sport): 5 removed"), Qt::CaseInsensitive))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Housekeeping finished: 5 stories removed"))) << r.out.toStdString();
}

// ---- categories ----------------------------------------------------------------

// Two administrators hang X under Y and Y under X at the same moment: one wins,
// the other is refused, and the stored tree has no loop.
TEST_P(Workstations, CategoryLoopIsNeverStored)
{
    const int n = rounds(6);
    int loops = 0;
    for (int round = 0; round < n; ++round) {
        std::vector<QStringList> commands;
        std::vector<std::pair<int, int>> pairs;
        for (int p = 0; p < 3; ++p) {
            const int x = 3000 + round * 10 + 2 * p, y = x + 1;
            for (const int c : {x, y})
                ASSERT_EQ(Db().Execute("INSERT INTO [StoryCategories] ([ItemNumber],[ParentItemNumber],[SortKey],"
                                       "[Description],[KillHours]) VALUES (?,0,?,?,0)",
                                       {c, c, QStringLiteral("Desk %1").arg(c)}),
                          1);
            pairs.emplace_back(x, y);
            commands.push_back({"category", "set", "story", QString::number(x), "--parent", QString::number(y)});
            commands.push_back({"category", "set", "story", QString::number(y), "--parent", QString::number(x)});
        }
        const std::vector<ToolRun> runs = toolAll(commands);
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const auto [x, y] = pairs[p];
            const qint64 px = count("SELECT [ParentItemNumber] FROM [StoryCategories] WHERE [ItemNumber]=?", {x});
            const qint64 py = count("SELECT [ParentItemNumber] FROM [StoryCategories] WHERE [ItemNumber]=?", {y});
            if (px == y && py == x)
                ++loops;
            const int ok = (runs[2 * p].exitCode == 0) + (runs[2 * p + 1].exitCode == 0);
            EXPECT_EQ(ok, 1) << runs[2 * p].err.toStdString() << runs[2 * p + 1].err.toStdString();
            EXPECT_EQ((px == y) + (py == x), 1);
        }
    }
    EXPECT_EQ(loops, 0) << loops << " category loops stored";
    // The tree still loads and lists.
    EXPECT_RUN_OK(tool({"categories", "story"}));
}

// ---- a newer version's database -------------------------------------------------

// A database whose Description says a newer version made it is read, never written.
TEST_P(Workstations, NewerVersionDatabaseIsReadButNotWritten)
{
    const qint32 ref = addStory({"--title", "Before the upgrade", "--body", "Words."});
    ASSERT_EQ(Db().Execute("UPDATE [Description] SET [Version]=9.5"), 1);
    const qint64 stories = count("SELECT COUNT(*) FROM [Stories]");
    const qint64 history = count("SELECT COUNT(*) FROM [EditHistory]");
    const qint64 settings = count("SELECT COUNT(*) FROM [Settings]");
    const QString reason = QStringLiteral("this news database was made by a newer version (9.5) of the software");

    const ToolRun list = tool({"--json", "story", "list"});
    EXPECT_RUN_OK(list);
    EXPECT_TRUE(refs(list.json()).contains(ref));
    EXPECT_TRUE(list.err.contains(reason)) << list.err.toStdString();
    EXPECT_RUN_OK(tool({"story", "show", QString::number(ref)}));

    for (const QStringList& write : {QStringList{"story", "add", "--title", "After", "--body", "x"},
                                     QStringList{"story", "lock", QString::number(ref)},
                                     QStringList{"story", "priority", QString::number(ref), "2"},
                                     QStringList{"story", "delete", QString::number(ref)},
                                     QStringList{"settings", "set", "Stories.MaxImages", "5"}}) {
        const ToolRun r = tool(write);
        EXPECT_EQ(r.exitCode, 1) << write.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << write.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories]"), stories);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [EditHistory]"), history);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Settings]"), settings);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Stories] WHERE [Flags]<>0"), 0);
    EXPECT_NEAR(double(count("SELECT [Version]*10 FROM [Description]")), 95.0, 0.5);
}

// ---- settings and small rules ------------------------------------------------------

// settings set says 1 when nothing was stored, refuses unknown keys unless
// --custom, and refuses negative counts.
TEST_P(Workstations, SettingsSetIsHonest)
{
    const ToolRun typo = tool({"settings", "set", "Stories.MaxImags", "5"});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(typo.err.contains(QStringLiteral("there is no setting 'Stories.MaxImags'"))) << typo.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Settings] WHERE [Item]='Stories.MaxImags'"), 0);
    EXPECT_RUN_OK(tool({"settings", "set", "--custom", "Newsroom.Motto", "first with the news"}));
    EXPECT_EQ(tool({"settings", "get", "Newsroom.Motto"}).out.trimmed(), QStringLiteral("first with the news"));

    EXPECT_EQ(tool({"settings", "set", "Stories.MaxImages", "-3"}).exitCode, 2);
    EXPECT_EQ(tool({"settings", "set", "TSW.PortNumber", "-21"}).exitCode, 2);
    EXPECT_RUN_OK(tool({"settings", "set", "Stories.MaxImages", "5"}));
    // A colour may be a system colour number, stored negative.
    EXPECT_RUN_OK(tool({"settings", "set", "Stories.NormalTextColour", "-2147483640"}));

    // A key longer than the column: refused by the database, and said so.
    const ToolRun longKey = tool({"settings", "set", "--custom", QString(300, QLatin1Char('k')), "x"});
    EXPECT_EQ(longKey.exitCode, 1) << longKey.out.toStdString();
    EXPECT_TRUE(longKey.err.contains(QStringLiteral("could not store"))) << longKey.err.toStdString();
    EXPECT_TRUE(longKey.out.isEmpty()) << longKey.out.toStdString();

    if (backend() == zeze::Backend::PostgreSQL) {
        // A database the server keeps read-only.
        ASSERT_GE(
            Db().Execute(
                QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_read_only = on").arg(DBName().toLower())),
            0)
            << Db().LastErrorDescription().toStdString();
        const ToolRun ro = tool({"settings", "set", "Stories.MaxImages", "7"});
        EXPECT_EQ(ro.exitCode, 1);
        EXPECT_TRUE(ro.err.contains(QStringLiteral("read-only transaction"))) << ro.err.toStdString();
        EXPECT_GE(
            Db().Execute(
                QStringLiteral("ALTER DATABASE \"%1\" RESET default_transaction_read_only").arg(DBName().toLower())),
            0);
    }
    EXPECT_EQ(tool({"settings", "get", "Stories.MaxImages"}).out.trimmed(), QStringLiteral("5"));
}

// A story added without --priority has the station's first priority, and a
// priority the station does not define is refused however it is given.
TEST_P(Workstations, EveryStoryHasADefinedPriority)
{
    const qint32 ref = addStory({"--title", "Plain", "--body", "x"});
    EXPECT_EQ(storyPriority(ref), 1);
    const ToolRun zero = tool({"story", "add", "--title", "Zero", "--body", "x", "--priority", "0"});
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_TRUE(zero.err.contains(QStringLiteral("there is no priority 0"))) << zero.err.toStdString();
    EXPECT_EQ(tool({"story", "priority", QString::number(ref), "0"}).exitCode, 1);
    EXPECT_RUN_OK(tool({"story", "priority", QString::number(ref), "3"}));
    EXPECT_EQ(storyPriority(ref), 3);
}

// ---- long texts ----------------------------------------------------------------

// A body over 10,000,000 bytes was stored cut to 10,000,000 characters with exit 0.
TEST_P(Workstations, LongBodyIsStoredWhole)
{
    const QString file = QDir(m_env.home()).filePath("long.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10500000, 'w') + " the end");
    }
    const qint32 ref = addStory({"--title", "Long read", "--body-file", file});
    ASSERT_GT(ref, 0);
    EXPECT_GE(count("SELECT LENGTH([Body]) FROM [Stories] WHERE [Reference]=?", {ref}), 10500008);
    zeze::Recordset rs;
    ASSERT_TRUE(
        rs.Open("SELECT [Body] FROM [Stories] WHERE [Reference]=?", Db(), zeze::Recordset::adLockReadOnly, {ref}));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.Fields(0).Text().contains(QStringLiteral(" the end")))
        << rs.Fields(0).Text().right(40).toStdString();
}

ZEZE_INSTANTIATE_BACKEND_TEST(Workstations);

// ---- a new database ---------------------------------------------------------------

class NewDatabase : public ZezeTool {
protected:
    NewDatabase() { m_initInSetUp = false; }
};

// Four workstations run init on the same new database at once: one Description
// row, at this version.
TEST_P(NewDatabase, ConcurrentInitMakesOneDescriptionRow)
{
    const int n = rounds(4);
    for (int round = 0; round < n; ++round) {
        const QString name = QStringLiteral("init%1").arg(round);
        std::vector<QStringList> commands(4, otherDatabase(name) + QStringList{"init", "--station", "Race FM"});
        for (const ToolRun& r : m_env.runAll(commands))
            EXPECT_RUN_OK(r);
        zeze::Connection c;
        ASSERT_TRUE(c.Open(otherConnectionText(name))) << c.LastErrorDescription().toStdString();
        zeze::Recordset rs;
        ASSERT_TRUE(rs.Open("SELECT [Version] FROM [Description]", c));
        int rows = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ++rows;
            EXPECT_NEAR(rs.Fields(0).Double(), 4.023, 0.0005) << "round " << round;
        }
        EXPECT_EQ(rows, 1) << "round " << round;
        rs.Close();
        c.Close();
        if (backend() == zeze::Backend::PostgreSQL)
            zeze::DropDatabase(otherConnectionText(name));
    }
}

// Workstations in New York, on a UTC server and in Tokyo share one station:
// each converts dates with the station's zone, not its own, so a story filed in
// New York is minutes old everywhere. (Old code: the UTC workstation saw it
// five hours old, hid it from a one-hour list and housekeeping removed it.)
TEST_P(NewDatabase, WorkstationsInOtherZonesAgreeOnDates)
{
    const QStringList db = otherDatabase("zones");
    auto at = [&](const char* zone, const QStringList& args) {
        return m_env.runAll({db + args}, QByteArray(), {{{QStringLiteral("TZ"), QString::fromLatin1(zone)}}}).front();
    };
    EXPECT_RUN_OK(at("Asia/Tokyo", {"init", "--station", "Zones FM"}));
    const ToolRun zone = at("America/New_York", {"settings", "get", "Station.TimeZone"});
    EXPECT_RUN_OK(zone);
    EXPECT_EQ(zone.out.trimmed(), QStringLiteral("Asia/Tokyo"));

    const ToolRun added =
        at("America/New_York", {"story", "add", "--title", "Filed in New York", "--body", "x", "--category", "201"});
    EXPECT_RUN_OK(added);
    const qint32 ref = added.out.trimmed().toInt();
    ASSERT_GT(ref, 0);

    const ToolRun list = at("UTC", {"--json", "story", "list", "--hours", "1"});
    EXPECT_RUN_OK(list);
    EXPECT_TRUE(refs(list.json()).contains(ref)) << list.out.toStdString();
    const ToolRun showUtc = at("UTC", {"--json", "story", "show", QString::number(ref)});
    const ToolRun showNy = at("America/New_York", {"--json", "story", "show", QString::number(ref)});
    EXPECT_EQ(showUtc.json()[QStringLiteral("Created")].toString(),
              showNy.json()[QStringLiteral("Created")].toString());
    // The station's wall clock: Tokyo's.
    const QDateTime created = QDateTime::fromString(showUtc.json()[QStringLiteral("Created")].toString(), Qt::ISODate);
    const QDateTime tokyo = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_LT(std::abs(created.secsTo(QDateTime(tokyo.date(), tokyo.time()))), 600) << created.toString().toStdString();

    // A UTC server's housekeeping with a three-hour category keeps it.
    EXPECT_RUN_OK(at("UTC", {"category", "set", "story", "201", "--kill-hours", "3"}));
    EXPECT_RUN_OK(at("UTC", {"housekeeping"}));
    EXPECT_RUN_OK(at("America/New_York", {"story", "show", QString::number(ref)}));

    // The zone is a setting of its own, checked when changed.
    EXPECT_EQ(at("UTC", {"settings", "set", "Station.TimeZone", "Mars/Olympus"}).exitCode, 2);
    EXPECT_RUN_OK(at("UTC", {"settings", "set", "Station.TimeZone", "Europe/London"}));
    EXPECT_EQ(at("Asia/Tokyo", {"settings", "get", "Station.TimeZone"}).out.trimmed(), QStringLiteral("Europe/London"));
    if (backend() == zeze::Backend::PostgreSQL)
        zeze::DropDatabase(otherConnectionText("zones"));
}

ZEZE_INSTANTIATE_BACKEND_TEST(NewDatabase);

// ---- opening failures (the embedded database) ----------------------------------

// Each failure to open says why, in SQLite's words; an intact database whose
// folder this user cannot write is opened for reading.
TEST(WorkstationsOpen, FailuresSayWhyAndAReadOnlyFolderCanBeRead)
{
    ToolEnv env;
    const QString folder = QDir(env.home()).filePath("news");
    const QStringList db{"--db", folder};
    ASSERT_EQ(env.run(db + QStringList{"init"}).exitCode, 0);
    const ToolRun added = env.run(db + QStringList{"story", "add", "--title", "Kept", "--body", "x"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString ref = added.out.trimmed();

    // A damaged file.
    const QString damaged = QDir(env.home()).filePath("damaged");
    QDir().mkpath(damaged);
    {
        QFile f(QDir(damaged).filePath("News.zezedb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const ToolRun bad = env.run({"--db", damaged, "info"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("file is not a database"))) << bad.err.toStdString();

    // The folder (and file) of another user: this one may read, not write.
    // Run as nobody when the tests run as root (root writes anything).
    const bool root = ::getuid() == 0;
    for (const QString& path : {env.home(), folder})
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                      QFileDevice::ExeGroup);
    QFile::setPermissions(QDir(env.home()).filePath("registry.ini"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    if (!root)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auto asReader = [&](const QStringList& args) {
        return root ? env.runAs(QStringLiteral("nobody"), db + args) : env.run(db + args);
    };
    const ToolRun show = asReader({"--json", "story", "show", ref});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_EQ(show.json()[QStringLiteral("Title")].toString(), QStringLiteral("Kept"));
    EXPECT_TRUE(show.err.contains(QStringLiteral("open for reading only"))) << show.err.toStdString();
    const ToolRun write = asReader({"story", "add", "--title", "New", "--body", "x"});
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_TRUE(write.err.contains(QStringLiteral("could not save the story: the news database")))
        << write.err.toStdString();
    EXPECT_TRUE(write.err.contains(QStringLiteral("open for reading only"))) << write.err.toStdString();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
