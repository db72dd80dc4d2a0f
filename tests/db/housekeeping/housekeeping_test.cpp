// Housekeeping: which stories expire, the progress events and what goes with a
// story; the busy flag; the database size figures.
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/playout/cFolderCartStore.h"
#include "core/Clock.h"
#include "core/Job.h"
#include "core/PrintQt.h"
#include "core/UiServices.h"
#include "db/HousekeepingJob.h"
#include "db/ado/Command.h"

#include <QFile>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

using namespace zeze;
using namespace zeze::test;

namespace {

// The fixed time every test runs at; story ages and kill dates below are offsets from it.
const QDateTime kNow(QDate(2024, 6, 10), QTime(12, 0, 0));

// Fixture for housekeeping. It pins the clock and builds categories, stories, carts and attachment
// files so each test can check what a run removed and what it left.
class HouseKeeping : public ZezeDbTest {
protected:
    // The clock is pinned only after a base setup that neither skipped nor failed.
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Clock::SetFixed(kNow);
    }
    // A null time releases the pinned clock before the base teardown, so later tests see the real
    // time.
    void TearDown() override
    {
        Clock::SetFixed(QDateTime());
        ZezeDbTest::TearDown();
    }

    // A category of the in-memory tree that housekeeping walks.
    void category(qint16 number, qint32 hours, qint16 parent = 0)
    {
        // Adds a node under parent, 0 for the top level, to the in-memory tree housekeeping walks.
        // Kill hours of 0 mean stories there never expire by age.
        auto node = db->StoryCategories()->Add(number, QStringLiteral("Test %1").arg(number), parent);
        ASSERT_TRUE(node);
        node->setKillHours(hours);
    }

    // A stored story with a destination, an attachment row and its file.
    qint32 story(qint16 category, const QDateTime& created, const QDateTime& kill = QDateTime())
    {
        // Inserted with SQL, not SaveStory, so exactly these rows exist for the story: itself, one
        // destination, one attachment and its file.
        Command insert(Db(),
                       QStringLiteral("INSERT INTO [Stories] ([GUID],[Created],[LastModified],[Category],"
                                      "[Priority],[Flags],[Type],[Title],[KillDate]) VALUES (?,?,?,?,1,0,0,?,?)"));
        insert.AddParameter(QUuid::createUuid().toString(QUuid::WithoutBraces));
        insert.AddParameter(created);
        insert.AddParameter(created);
        insert.AddParameter(qint32(category));
        insert.AddParameter(QStringLiteral("Story in %1").arg(category));
        insert.AddParameter(kill);
        EXPECT_EQ(insert.Execute(), 1);
        // The new reference is read back as the largest Reference in the table.
        const auto reference = qint32(count(Db(), QStringLiteral("SELECT MAX([Reference]) FROM [Stories]")));
        EXPECT_EQ(Db().Execute(QStringLiteral("INSERT INTO [StoryDestinations] ([StoryReference],"
                                              "[DestinationItemNumber],[Status]) VALUES (?,1,0)"),
                               {reference}),
                  1);
        EXPECT_EQ(Db().Execute(QStringLiteral("INSERT INTO [StoryAttachments] ([StoryReference],[Position],"
                                              "[ImageFilename]) VALUES (?,1,'photo.jpg')"),
                               {reference}),
                  1);
        // The file is StoryFiles/<reference>-photo.jpg, the same path attachment() builds, so
        // leftovers() finds it.
        QFile file(attachment(reference));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
        return reference;
    }

    QString attachment(qint32 reference) const
    {
        return QDir(DBLocation()).filePath(QStringLiteral("StoryFiles/%1-photo.jpg").arg(reference));
    }

    // True when exactly one Stories row has that reference.
    bool stored(qint32 reference)
    {
        return count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Reference]=%1").arg(reference)) == 1;
    }

    // Destination rows, attachment rows and files left of a story.
    qint64 leftovers(qint32 reference)
    {
        // A new story from story() counts 3, one destination, one attachment row and one file, and
        // a fully removed story counts 0.
        return count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoryDestinations] WHERE [StoryReference]=%1")
                               .arg(reference)) +
               count(
                   Db(),
                   QStringLiteral("SELECT COUNT(*) FROM [StoryAttachments] WHERE [StoryReference]=%1").arg(reference)) +
               (QFile::exists(attachment(reference)) ? 1 : 0);
    }

    // A cart in the stand-in playout store with its Audio row; the newsroom may
    // alter carts 9001..9999.
    void audio(const QString& hd)
    {
        // The cart store is created on the first call of a test and installed, in silent mode, as
        // the playout audio system.
        if (!m_carts) {
            m_carts = std::make_shared<cFolderCartStore>(QDir(m_home.path()).filePath(QStringLiteral("carts")));
            m_carts->setSilentMode(true);
            db->setPlayoutSysAudio(m_carts);
        }
        clsHDItem item(hd);
        item.setTitle(QStringLiteral("Cart ") + hd);
        EXPECT_TRUE(m_carts->SaveHDItem(hd, item, hdmFull, hdfNone));
        // Each cart gets both a store item and an Audio row, so cartKept can check the two go
        // together.
        EXPECT_EQ(Db().Execute(QStringLiteral("INSERT INTO [Audio] ([HDReference],[Title]) VALUES (?,'Cart')"), {hd}),
                  1);
    }
    void useCart(qint32 reference, const QString& hd, qint32 position = 1)
    {
        // Links a cart to a story at a position; the same cart may appear at several positions.
        EXPECT_EQ(Db().Execute(QStringLiteral("INSERT INTO [StoriesAudio] ([StoryReference],[Position],"
                                              "[HDReference]) VALUES (?,?,?)"),
                               {reference, position, hd}),
                  1);
    }
    // The cart's Audio row and its item in the playout store are both there.
    bool cartKept(const QString& hd)
    {
        // The EXPECT_EQ reports a cart that lost only one of its two parts; the result is true
        // only when both remain.
        const bool row =
            count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='%1'").arg(hd)) == 1;
        // m_carts is set only by audio(), so cartKept must only follow a call to audio().
        const bool item = m_carts->GetHDItem(hd) != nullptr;
        EXPECT_EQ(row, item) << hd.toStdString();
        return row && item;
    }
    qint64 historyLines(qint32 reference)
    {
        // Counts the Story Deleted history lines written for one story; housekeeping should leave
        // one for each story it removes.
        return count(Db(), QStringLiteral("SELECT COUNT(*) FROM [EditHistory] WHERE [ItemType]=%1 AND "
                                          "[ItemReference]=%2 AND [Notes]='Story Deleted'")
                               .arg(qint32(nitStory))
                               .arg(reference));
    }
    // Housekeeping's progress is reported per 11 stories, so these expire in two batches.
    std::vector<qint32> expiredStories(qint32 number = 13)
    {
        // Each story is two days old in category 602. With the default 13, e[4] and e[12] fall in
        // different batches, which the shared-cart case relies on.
        std::vector<qint32> references;
        for (qint32 i = 0; i < number; ++i)
            references.push_back(story(602, kNow.addDays(-2)));
        return references;
    }

    std::shared_ptr<cFolderCartStore> m_carts;

    // Collected signal texts in arrival order. of() returns one category's actions with the prefix
    // removed, so 602:Expiring Stories becomes Expiring Stories.
    struct Events {
        QStringList all; // "started", "<category>:<action>", "finished"
        QStringList of(qint16 category) const
        {
            QStringList out;
            const QString prefix = QString::number(category) + QLatin1Char(':');
            for (const QString& e : all)
                if (e.startsWith(prefix))
                    out << e.mid(prefix.size());
            return out;
        }
    };

    // The lambdas hold events by reference, so the list must outlive every emission; each test
    // keeps it in its own body across the run.
    void record(Events& events)
    {
        QObject::connect(db.get(), &cZezeDB::HouseKeepingStarted,
                         [&events] { events.all << QStringLiteral("started"); });
        QObject::connect(db.get(), &cZezeDB::HouseKeepingFinished,
                         [&events] { events.all << QStringLiteral("finished"); });
        QObject::connect(db.get(), &cZezeDB::HouseKeepingCategory,
                         [&events](enZezeItemType type, qint16 category, const QString& action) {
                             // Every progress event here is expected to be about stories.
                             EXPECT_EQ(type, nitStory);
                             events.all << QString::number(category) + QLatin1Char(':') + action;
                         });
    }
};

} // namespace

TEST_P(HouseKeeping, ExpiresByPeriodOrKillDateInEveryCategoryOfTheTree)
{
    // Before open(), housekeeping fails and removes nothing.
    EXPECT_FALSE(db->PerformHouseKeeping()); // no database
    ASSERT_EQ(open(), 0);
    category(601, 0); // never expires by age
    category(602, 24);
    category(603, 0); // no period, but its child has one
    category(604, 24, 603);

    // Category 601 has no period, so its passed kill date alone does not expire the story; in 602
    // the same passed kill date does, as youngKilled shows.
    const qint32 keptKillPassed = story(601, kNow.addSecs(-100 * 3600), kNow.addSecs(-3600));
    // 25 hours old against a 24-hour period expires; 23 hours stays unless its kill date has
    // passed.
    const qint32 old = story(602, kNow.addSecs(-25 * 3600));
    const qint32 young = story(602, kNow.addSecs(-23 * 3600));
    const qint32 youngKilled = story(602, kNow.addSecs(-23 * 3600), kNow.addSecs(-3600));
    const qint32 youngKillLater = story(602, kNow.addSecs(-3600), kNow.addSecs(3600));
    // The child 604 is walked and expired even though its parent 603 has no period; the parent's
    // own old story stays.
    const qint32 oldInChild = story(604, kNow.addSecs(-25 * 3600));
    const qint32 oldInParent = story(603, kNow.addSecs(-25 * 3600));

    Events events;
    record(events);
    QList<qint32> deleted;
    QObject::connect(db.get(), &cZezeDB::ItemDeleted, [&deleted](enZezeItemType type, qint32 reference) {
        if (type == nitStory)
            deleted << reference;
    });
    ASSERT_TRUE(db->PerformHouseKeeping());

    EXPECT_TRUE(stored(keptKillPassed));
    EXPECT_FALSE(stored(old));
    EXPECT_TRUE(stored(young));
    EXPECT_FALSE(stored(youngKilled));
    EXPECT_TRUE(stored(youngKillLater));
    EXPECT_FALSE(stored(oldInChild));
    EXPECT_TRUE(stored(oldInParent));
    // Each removed story also lost its destination, attachment row and file, and was reported
    // through ItemDeleted; each kept story still has all three.
    for (const qint32 gone : {old, youngKilled, oldInChild}) {
        EXPECT_EQ(leftovers(gone), 0) << gone;
        EXPECT_TRUE(deleted.contains(gone)) << gone;
    }
    for (const qint32 kept : {keptKillPassed, young, youngKillLater, oldInParent})
        EXPECT_EQ(leftovers(kept), 3) << kept;

    ASSERT_FALSE(events.all.isEmpty());
    EXPECT_EQ(events.all.first(), QStringLiteral("started"));
    EXPECT_EQ(events.all.last(), QStringLiteral("finished"));
    // A category with something to expire reports Expiring, then Expired 1; 601 and 603 expire
    // nothing and report nothing.
    EXPECT_EQ(events.of(602), (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories")}));
    EXPECT_EQ(events.of(604), (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories")}));
    EXPECT_TRUE(events.of(601).isEmpty());
    EXPECT_TRUE(events.of(603).isEmpty());
    // Story lists notice the run.
    EXPECT_EQ(db->GetLastItemFiled(nitStory), kNow);
}

TEST_P(HouseKeeping, TwelveExpiredStoriesReportProgressTwiceAndTheFlagHoldsMeanwhile)
{
    ASSERT_EQ(open(), 0);
    category(602, 24);
    // Twelve expired stories in one category, enough for two progress reports.
    for (int i = 0; i < 12; ++i)
        story(602, kNow.addDays(-2));

    // ScriptedUi records processEvents calls and the progress display; ScopedUi installs it for
    // this scope.
    ScriptedUi ui;
    ScopedUi installed(&ui);
    Events events;
    record(events);
    QList<bool> flag, healthy;
    // In each progress event the busy flag must be set, the health check must answer false and a
    // nested PerformHouseKeeping must be refused.
    QObject::connect(db.get(), &cZezeDB::HouseKeepingCategory, [&](enZezeItemType, qint16, const QString&) {
        flag << db->HouseKeeping();
        healthy << db->CheckDatabaseHealthy();
        EXPECT_FALSE(db->PerformHouseKeeping()); // no second run from inside the first
    });
    EXPECT_FALSE(db->HouseKeeping());
    ASSERT_TRUE(db->PerformHouseKeeping());

    // Progress is reported at the first expired story and eleven after it: with twelve, at 1 and
    // 12. The two processEvents calls match the two Expired reports.
    EXPECT_EQ(events.of(602), (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories"),
                                           QStringLiteral("Expired 12 Stories")}));
    EXPECT_EQ(ui.processEventsCalls, 2);
    EXPECT_FALSE(flag.isEmpty());
    EXPECT_FALSE(flag.contains(false));
    EXPECT_FALSE(healthy.contains(true));
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=602")), 0);

    // After the run the flag drops and the database counts as healthy again.
    EXPECT_FALSE(db->HouseKeeping());
    EXPECT_TRUE(db->CheckDatabaseHealthy());
}

TEST_P(HouseKeeping, DatabaseSizeOfTheNamedDatabase)
{
    // Starting at -1 shows whether a call wrote a figure; before open() the call fails.
    qint16 dataMb = -1, logMb = -1, dataGb = -1, logGb = -1;
    EXPECT_FALSE(db->GetSQLServerDBSize(DBName(), dataMb, logMb, dataGb, logGb));
    ASSERT_EQ(open(), 0);

    // Some megabytes of rows, so the figures are not all zero.
    ASSERT_EQ(Db().Execute(QStringLiteral("CREATE TABLE Filler (Body TEXT)")), 0);
    const QString megabyte(1024 * 1024, QLatin1Char('x'));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Db().Execute(QStringLiteral("INSERT INTO Filler (Body) VALUES (?)"), {megabyte + QString::number(i)}),
                  1);
    ASSERT_TRUE(db->GetSQLServerDBSize(DBName(), dataMb, logMb, dataGb, logGb));
    EXPECT_GE(dataMb + logMb, 2);
    EXPECT_EQ(dataGb, 0);
    EXPECT_GE(logMb, 0);
    EXPECT_EQ(logGb, 0);

    // Unknown names, and names that would leave the database folder, have no size.
    for (const char* name : {"NoSuchDatabase", "../News", ""}) {
        SCOPED_TRACE(name);
        dataMb = logMb = dataGb = logGb = -1;
        EXPECT_TRUE(db->GetSQLServerDBSize(QLatin1String(name), dataMb, logMb, dataGb, logGb));
        EXPECT_EQ(dataMb, 0);
        EXPECT_EQ(logMb, 0);
        EXPECT_EQ(dataGb, 0);
        EXPECT_EQ(logGb, 0);
    }

    // The file-size case runs only on SQLite, where a database is a file in the database folder.
    if (backend() == Backend::SQLite) {
        // A 40 GB (sparse) database file: megabytes stop at the largest 16-bit value.
        QFile big(QDir(DBLocation()).filePath(QStringLiteral("Big.zezedb")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize sets the length without writing the data.
        ASSERT_TRUE(big.resize(qint64(40) * 1024 * 1024 * 1024));
        big.close();
        ASSERT_TRUE(db->GetSQLServerDBSize(QStringLiteral("Big"), dataMb, logMb, dataGb, logGb));
        // 40 GB is 40960 MB, beyond 32767, so the megabyte figure stops at 32767 while the
        // gigabyte figure still reports 40.
        EXPECT_EQ(dataMb, 32767);
        EXPECT_EQ(dataGb, 40);
        EXPECT_EQ(logMb, 0);
        big.remove();
    }
}

TEST_P(HouseKeeping, BatchesCleanUpOnlyTheCartsNoRemainingStoryUses)
{
    ASSERT_EQ(open(), 0);
    category(602, 24);
    // Thirteen expired stories in two batches, and one an hour old that stays.
    const std::vector<qint32> e = expiredStories();
    const qint32 kept = story(602, kNow.addSecs(-3600));
    // Cart 9506 is stored but no story uses it.
    for (const char* hd : {"9500", "9501", "9502", "9503", "1200", "9506"})
        audio(QLatin1String(hd));
    useCart(e[0], QStringLiteral("9500")); // two stories of one batch share a cart
    useCart(e[2], QStringLiteral("9500"));
    useCart(e[1], QStringLiteral("9501")); // a story that stays uses this one too
    useCart(kept, QStringLiteral("9501"));
    useCart(e[3], QStringLiteral("9502"));
    useCart(e[3], QStringLiteral("9502"), 2); // twice in one story
    useCart(e[4], QStringLiteral("9503"));    // shared across the two batches
    useCart(e[12], QStringLiteral("9503"));
    useCart(e[5], QStringLiteral("1200")); // outside the range the newsroom may alter

    // Files that are not a recorded attachment of an expired story stay.
    const QString unrecorded = QDir(DBLocation()).filePath(QStringLiteral("StoryFiles/%1-notes.txt").arg(e[0]));
    const QString outside = QDir(DBLocation()).filePath(QStringLiteral("outside.txt"));
    // StoryFiles/<e[6]>-x exists, so the attachment name x/../../outside.txt recorded on e[6]
    // would lead through it to outside.txt; that file must survive anyway.
    ASSERT_TRUE(QDir(DBLocation()).mkpath(QStringLiteral("StoryFiles/%1-x").arg(e[6])));
    for (const QString& path : {unrecorded, outside}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_EQ(Db().Execute(QStringLiteral("INSERT INTO [StoryAttachments] ([StoryReference],[Position],"
                                          "[ImageFilename]) VALUES (?,2,'x/../../outside.txt')"),
                           {e[6]}),
              1);

    QList<qint32> stories, audios;
    QObject::connect(db.get(), &cZezeDB::ItemDeleted, [&](enZezeItemType type, qint32 reference) {
        (type == nitStory ? stories : audios) << reference;
    });
    ASSERT_TRUE(db->PerformHouseKeeping());

    // Stories are reported in creation order, and exactly three carts are removed.
    EXPECT_EQ(stories, QList<qint32>(e.begin(), e.end()));
    EXPECT_EQ(audios.size(), 3);
    for (const qint32 gone : e) {
        EXPECT_FALSE(stored(gone)) << gone;
        EXPECT_EQ(leftovers(gone), 0) << gone;
        // Each removed story gets one Story Deleted line and loses its cart links.
        EXPECT_EQ(historyLines(gone), 1) << gone;
        EXPECT_EQ(
            count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=%1").arg(gone)), 0);
    }
    EXPECT_TRUE(stored(kept));
    EXPECT_EQ(leftovers(kept), 3);
    EXPECT_EQ(historyLines(kept), 0);

    // 9500, 9502 and 9503 go because no remaining story uses them. 9501 stays for the kept story,
    // 1200 because it is outside the range, 9506 because it is not part of this run.
    for (const char* hd : {"9500", "9502", "9503"})
        EXPECT_FALSE(cartKept(QLatin1String(hd))) << hd;
    for (const char* hd : {"9501", "1200", "9506"})
        EXPECT_TRUE(cartKept(QLatin1String(hd))) << hd;
    EXPECT_TRUE(QFile::exists(unrecorded));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_P(HouseKeeping, AStoryTheDatabaseRefusesKeepsOnlyItself)
{
    ASSERT_EQ(open(), 0);
    category(602, 24);
    const std::vector<qint32> e = expiredStories();
    audio(QStringLiteral("9500"));
    useCart(e[4], QStringLiteral("9500"));

    // The database refuses to delete the destinations of one story of the first batch.
    QSqlQuery q(Db().Database());
    // On SQLite the trigger aborts the delete itself; on the other backend a PL/pgSQL function
    // raises the error. Either way only e[4]'s destination rows are refused.
    if (backend() == Backend::SQLite) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE DELETE ON StoryDestinations WHEN "
                                          "OLD.StoryReference=%1 BEGIN SELECT RAISE(ABORT,'refused'); END")
                               .arg(e[4])));
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_one() RETURNS trigger AS $$ BEGIN IF "
                                          "OLD.storyreference=%1 THEN RAISE EXCEPTION 'refused'; END IF; RETURN OLD; "
                                          "END $$ LANGUAGE plpgsql")
                               .arg(e[4])));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE DELETE ON storydestinations FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_one()")));
    }

    Events events;
    record(events);
    QList<qint32> deleted;
    QObject::connect(db.get(), &cZezeDB::ItemDeleted,
                     [&deleted](enZezeItemType, qint32 reference) { deleted << reference; });
    ASSERT_TRUE(db->PerformHouseKeeping());

    // The refused story stays whole, with its cart; the rest of its batch and the
    // next batch go.
    EXPECT_TRUE(stored(e[4]));
    EXPECT_EQ(leftovers(e[4]), 3);
    EXPECT_EQ(historyLines(e[4]), 0);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [StoryReference]=%1").arg(e[4])),
              1);
    EXPECT_TRUE(cartKept(QStringLiteral("9500")));
    // Every other story, from both batches, goes in order with its history line; e[4]'s cart 9500
    // stays with it.
    QList<qint32> expected;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (i == 4)
            continue;
        EXPECT_FALSE(stored(e[i])) << e[i];
        EXPECT_EQ(leftovers(e[i]), 0) << e[i];
        EXPECT_EQ(historyLines(e[i]), 1) << e[i];
        expected << e[i];
    }
    EXPECT_EQ(deleted, expected);
    // The progress text still reaches 12, counting only the stories deleted.
    EXPECT_EQ(events.of(602), (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories"),
                                           QStringLiteral("Expired 12 Stories")}));
}

TEST_P(HouseKeeping, AsAJobTheEventsStillComeAndProgressReachesOneHundred)
{
    ASSERT_EQ(open(), 0);
    // Two categories, so the job has more than one category to report on.
    category(601, 24);
    category(602, 24);
    const qint32 young = story(601, kNow.addSecs(-3600));
    const qint32 old = story(601, kNow.addDays(-2));
    for (int i = 0; i < 12; ++i)
        story(602, kNow.addDays(-2));

    ScriptedUi ui;
    ScopedUi installed(&ui);
    Events events;
    record(events);
    // The job runs housekeeping on this database; with a JobUiDelegate attached, the installed
    // ScriptedUi's progress log is checked below.
    HousekeepingJob job(*db);
    new JobUiDelegate(&job);
    QList<int> percents;
    QStringList tasks;
    QObject::connect(&job, &Job::PercentChanged, [&](int p) { percents << p; });
    QObject::connect(&job, &Job::CurrentTaskChanged, [&](const QString& t) { tasks << t; });
    EXPECT_FALSE(job.CanCancel()) << "deleted stories stay deleted";
    EXPECT_TRUE(job.Exec()) << job.ErrorText().toStdString();

    EXPECT_EQ(events.of(602), (QStringList{QStringLiteral("Expiring Stories"), QStringLiteral("Expired 1 Stories"),
                                           QStringLiteral("Expired 12 Stories")}));
    ASSERT_FALSE(percents.isEmpty());
    // Percentages never go down and end at 100; more than two values means steps in between were
    // reported.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.last(), 100);
    EXPECT_GT(percents.size(), 2);
    // Task text is the category and the housekeeping action joined, as in Category 602: Expired 12
    // Stories.
    EXPECT_TRUE(tasks.contains(QStringLiteral("Category 602: Expired 12 Stories")));
    EXPECT_TRUE(stored(young));
    EXPECT_FALSE(stored(old));
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=602")), 0);
    EXPECT_EQ(ui.progressLog.first(), QStringLiteral("show:Housekeeping"));
    EXPECT_EQ(ui.progressLog.last(), QStringLiteral("hide"));

    // A second job while the database is closed reports why it did nothing.
    db->CloseZezeDatabase();
    HousekeepingJob again(*db);
    EXPECT_FALSE(again.Exec());
    EXPECT_FALSE(again.ErrorText().isEmpty());
}

// Instantiates the housekeeping tests for the backends that backend() distinguishes.
ZEZE_INSTANTIATE_BACKEND_TEST(HouseKeeping);
