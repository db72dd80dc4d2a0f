// The story list's table model on real news databases, both backends: paged
// fill, cancel, one-row re-reads and rebuilds on the database's events.
#include "support/db/ZezeDbTest.h"

#include "controls/storylist/StoryListFillJob.h"
#include "controls/storylist/StoryListModel.h"

#include "controls/ModelTesterWarnings.h"

#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "core/UiServices.h"
#include "db/ado/SqlDialect.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

using namespace zeze;
using namespace zeze::test;

namespace {

// Each test starts from an emptied [Stories] table, category 600 in default order and category 700
// in title order, no current user, and a fresh model watched by a model tester that reports
// through warnings.
class StoryListModelDb : public ZezeDbTest {
protected:
    void SetUp() override
    {
        // The base may skip the test or fail fatally; returning at once keeps the remaining steps
        // away from a database that was never opened.
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // open() gives 0 on success; nothing below is worth running otherwise.
        ASSERT_EQ(open(), 0);
        // Emptying the table first means row counts and orders depend only on what each test adds.
        db->ADOConnection()->Execute(QStringLiteral("DELETE FROM [Stories]"));
        // The third argument is the category's sort mode: 600 lists by date, and 700 by title (the
        // title-order test checks SortByTitle for 700).
        addCategory(600, QStringLiteral("Council"), csmDefault);
        addCategory(700, QStringLiteral("A to Z"), csmTitle);
        // The tree is rebuilt once, after both nodes are saved.
        ASSERT_TRUE(db->UpdateCategoryTree());
        // No user: the list orders by [Created] DESC.
        db->setCurrentUser(nullptr);
        // The tester is attached before the database is set, so every signal the model sends from
        // its first fill onward is checked.
        model = std::make_unique<StoryListModel>();
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        // Setting the database last lets tests set the query and paging themselves before any fill
        // starts.
        model->setZezeDatabase(db.get());
    }

    void TearDown() override
    {
        // The tester goes before the model it watches, and both go before the warnings are
        // checked, so anything either reports while being destroyed is in the list too.
        tester.reset();
        model.reset();
        // Any model-tester complaint during the test fails it here, because Warning mode only
        // logs.
        EXPECT_EQ(warnings.Messages(), QStringList());
        ZezeDbTest::TearDown();
    }

    // The sort mode is carried in the node's user long; ASSERT_TRUE here returns only from this
    // helper.
    void addCategory(qint16 number, const QString& name, qint32 sortOrder)
    {
        clsCategory node;
        node.setItemNumber(number);
        node.setDescription(name);
        node.setUserLong(sortOrder);
        ASSERT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    }

    // Saves through the database's own API, so its change events fire, unlike bulkStories. An
    // invalid created date keeps whatever GetNewStory set. EXPECT rather than ASSERT, since this
    // helper returns a value.
    qint32 story(const QString& title, qint16 category, const QDateTime& created = QDateTime())
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(QStringLiteral("<p>x</p>"));
        s->setCategory(category);
        if (created.isValid())
            s->setCreated(created);
        EXPECT_TRUE(db->SaveStory(s)) << title.toStdString();
        return s->Reference();
    }

    // count stories in category straight into the table: `groups` creation
    // dates (many rows share one, so Reference decides among them), and
    // `nulls` rows without a creation date.
    void bulkStories(qint16 category, int count, int groups, int nulls)
    {
        // Raw SQL on the same connection the model reads through.
        Connection& c = *db->ADOConnection();
        // The last group takes the remainder: 100000 in 40 groups is 39 groups of 2500 plus a last
        // of 100000 - 2500*39 = 2500; 3 in 1 group is one group of 3.
        const int perGroup = count / groups;
        // GUID and title numbers run on across groups and into the undated rows, so every 'bulk-i'
        // is distinct.
        int first = 1;
        for (int g = 0; g < groups; ++g) {
            const int n = g == groups - 1 ? count - perGroup * (groups - 1) : perGroup;
            // Group g gets 1 March plus g%28 days at hour g%24, so with 40 groups g=0 and g=28
            // both fall on the 1st but at hours 0 and 4, and no two groups share a date. The
            // dialect writes the literal for the backend under test.
            const QString created = SqlDialect::DateLiteral(QDateTime(QDate(2024, 3, 1 + g % 28), QTime(g % 24, 0)));
            insertRange(c, category, first, n, created);
            first += n;
        }
        // Undated rows carry on from the next number after the dated ones, e.g. bulk-100001 to
        // bulk-100037 in the large test.
        if (nulls > 0)
            insertRange(c, category, first, nulls, QStringLiteral("NULL"));
    }

    // One statement makes n rows: the recursive CTE counts i from first to first+n-1, and each i
    // becomes 'bulk-i' with the same date in [Created] and [LastModified]. Execute's result must
    // equal n, or the error text is printed.
    static void insertRange(Connection& c, qint16 category, int first, int n, const QString& created)
    {
        const QString sql =
            QStringLiteral("INSERT INTO [Stories] ([GUID],[Created],[LastModified],[Category],[Priority],[Flags],"
                           "[Type],[HasHighlightWords],[Title]) "
                           "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                           "SELECT 'bulk-' || i, %3, %3, %4, 1, 0, 0, 0, 'Bulk story ' || i FROM n")
                .arg(first)
                .arg(first + n - 1)
                .arg(created)
                .arg(category);
        ASSERT_EQ(c.Execute(sql), n) << c.LastErrorDescription().toStdString();
    }

    // The references one full display query gives, in the model's order.
    QList<qint32> fullQuery(const StoryListSql& sql)
    {
        // The expected order, written out: title ascending with untitled rows first, or the chosen
        // date descending with undated rows last. Reference breaks ties in the same direction, so
        // each order is total and pages can follow on without gaps.
        QString order;
        if (sql.SortByTitle)
            order = QStringLiteral("[Title] ASC NULLS FIRST, [Reference] ASC");
        else if (sql.DateFieldMode == 1)
            order = QStringLiteral("[Created] DESC NULLS LAST, [Reference] DESC");
        else
            order = QStringLiteral("[LastModified] DESC NULLS LAST, [Reference] DESC");
        QList<qint32> refs;
        // The model's own WHERE and outer WHERE, so the filter is the same and only the paging
        // differs.
        RecordsetPtr rs = db->GetStoriesDisplayRS(sql.Where, order, sql.OuterWhere);
        EXPECT_TRUE(rs);
        // A null record set has already failed the EXPECT above and gives an empty list.
        while (rs && !rs->IsEOF()) {
            refs.append(rs->Value(QStringLiteral("Reference")).toInt());
            rs->MoveNext();
        }
        return refs;
    }

    // Reads each row's reference through the model's data(), the way a view would.
    QList<qint32> shown() const
    {
        QList<qint32> refs;
        for (int r = 0; r < model->rowCount(); ++r)
            refs.append(model->index(r, StoryListModel::ColReference).data(StoryListModel::ReferenceRole).toInt());
        return refs;
    }

    // The fill moves on only while events are processed, so this pumps them in slices of at most
    // 50 ms. It returns false if the fill still runs after ms.
    bool waitForFill(int ms = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (model->IsUpdating() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !model->IsUpdating();
    }

    // UpdateDisplay returns false when there is no database or a fill is already running, as the
    // audio test shows.
    void show(qint16 category)
    {
        model->setQuery(StoryListQuery::ForDatabase(*db, nitStory, category));
        ASSERT_TRUE(model->UpdateDisplay());
    }

    ModelTesterWarnings warnings;
    std::unique_ptr<StoryListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_P(StoryListModelDb, LargeCategoryShowsItsFirstPageFirstAndPagesMatchOneFullQuery)
{
    // 100000 dated rows in 40 dated groups plus 37 undated: 400 pages of 250.
    constexpr int kStories = 100000;
    bulkStories(600, kStories, 40, 37);
    // A story outside category 600, which must not appear in the list.
    story(QStringLiteral("Elsewhere"), dscLocal);
    model->setPauseEveryItemCount(250);
    // Saves elsewhere below would rebuild the list; here they are only traffic.
    model->setUpdateOnItemChange(false);

    QSignalSpy progress(model.get(), &StoryListModel::FillProgress);
    QSignalSpy finished(model.get(), &StoryListModel::FillFinished);
    // The first page of 250 is read inside UpdateDisplay itself; the rest follows through the
    // event loop.
    show(600);
    // The first screen is there before anything else is read.
    EXPECT_TRUE(model->IsUpdating());
    EXPECT_EQ(model->rowCount(), 250);
    EXPECT_EQ(model->headerData(StoryListModel::ColTitle, Qt::Horizontal).toString(), QStringLiteral("Title"));

    // Between slices other statements run on the same connection, and a record
    // set stays open across them.
    Connection& c = *db->ADOConnection();
    // Held open for the whole fill.
    Recordset open;
    ASSERT_TRUE(open.Open(QStringLiteral("SELECT [Reference] FROM [Stories] ORDER BY [Reference]"), c));
    int slices = 0;
    QElapsedTimer t;
    t.start();
    // Each pass lets at most one slice run; the five-minute cap keeps a stalled fill from hanging
    // the run.
    while (model->IsUpdating() && t.elapsed() < 300000) {
        QCoreApplication::processEvents();
        // The tester walks every row after each insert: it watches the first
        // slices and the whole list at the end, not each of the 400 inserts.
        if (slices == 5)
            tester.reset();
        // Every 20th pass, a save through the API, a raw UPDATE that must touch at least one row,
        // and a count all run on the shared connection. The count never drops below kStories while
        // the list is read.
        if (++slices % 20 == 0) {
            story(QStringLiteral("Other %1").arg(slices), dscLocal);
            ASSERT_GE(c.Execute(QStringLiteral("UPDATE [Stories] SET [Priority]=2 WHERE [Category]=100")), 1);
            EXPECT_GE(count(c, QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=600")), kStories);
        }
    }
    // A new tester checks the finished list as a whole.
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_FALSE(model->IsUpdating());
    // Exactly one FillFinished, with true for a fill that ran to its end.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // 400 slices give well over 100 progress signals. The first one's second argument is under
    // 100, since only the first page had been read.
    EXPECT_GT(progress.size(), 100);
    EXPECT_LT(progress.at(0).at(1).toInt(), 100);

    const QList<qint32> expected = fullQuery(model->Sql());
    // 100000 dated plus 37 undated; the story in the other category is not counted.
    ASSERT_EQ(expected.size(), kStories + 37);
    EXPECT_TRUE(shown() == expected);
    // The undated rows come last.
    EXPECT_TRUE(model->index(model->rowCount() - 1, 0).data(StoryListModel::DateRole).toDateTime().isNull());
    // Rows whose texts were let go are read again by their reference.
    for (const int row : {0, kStories / 2, 17, kStories - 1}) {
        const QModelIndex title = model->index(row, StoryListModel::ColTitle);
        EXPECT_EQ(title.data(StoryListModel::ReferenceRole).toInt(), expected.at(row)) << row;
        EXPECT_TRUE(title.data().toString().startsWith(QStringLiteral("Bulk story "))) << row;
    }
}

TEST_P(StoryListModelDb, CancelStopsTheFill)
{
    // 5000 rows in five groups of 1000, read 100 at a time.
    bulkStories(600, 5000, 5, 0);
    model->setPauseEveryItemCount(100);
    QSignalSpy finished(model.get(), &StoryListModel::FillFinished);
    show(600);
    // The first page is there at once.
    EXPECT_EQ(model->rowCount(), 100);
    // One pass lets at most a slice or so run before the cancel.
    QCoreApplication::processEvents();
    model->Cancel();
    ASSERT_TRUE(waitForFill());
    ASSERT_EQ(finished.size(), 1);
    // false marks a fill that stopped early.
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    const int rows = model->rowCount();
    // At least the first page stays, and not everything was read.
    EXPECT_GE(rows, 100);
    EXPECT_LT(rows, 5000);
    // More passes add no rows: nothing is read after the cancel.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), rows);
    // The rows read are the head of the full list.
    EXPECT_TRUE(shown() == fullQuery(model->Sql()).mid(0, rows));
    // A new fill after a cancelled one reads everything.
    ASSERT_TRUE(model->UpdateDisplay());
    ASSERT_TRUE(waitForFill());
    EXPECT_EQ(model->rowCount(), 5000);
}

TEST_P(StoryListModelDb, FillAsAJobShowsProgressAndCancels)
{
    // 3000 rows in three groups of 1000, 100 per slice.
    bulkStories(600, 3000, 3, 0);
    model->setPauseEveryItemCount(100);
    model->setQuery(StoryListQuery::ForDatabase(*db, nitStory, 600));
    // Shown through the progress window's services: shown, moved, hidden.
    ScriptedUi ui;
    ScopedUi scoped(&ui);

    // The job runs the model's fill. Exec runs it to the end and returns its success.
    auto* job = new StoryListFillJob(model.get());
    new JobUiDelegate(job);
    QSignalSpy percents(job, &Job::PercentChanged);
    EXPECT_TRUE(job->Exec());
    EXPECT_EQ(job->Percent(), 100);
    EXPECT_EQ(job->Rows(), 3000);
    EXPECT_GT(percents.size(), 5);
    EXPECT_EQ(model->rowCount(), 3000);
    ASSERT_FALSE(ui.progressLog.isEmpty());
    // The log records every call on the progress services in order, joined with '|' when the check
    // fails.
    EXPECT_EQ(ui.progressLog.first(), QStringLiteral("show:Listing items"));
    EXPECT_TRUE(ui.progressLog.contains(QStringLiteral("task:1000 items")))
        << ui.progressLog.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ui.progressLog.last(), QStringLiteral("hide"));
    delete job;

    // Cancelled after its first slices: unsuccessful, the rows read stay.
    job = new StoryListFillJob(model.get());
    // Cancelling from the first percent report stops the fill after its opening slices.
    QObject::connect(job, &Job::PercentChanged, job, [job](int) { job->Cancel(); });
    EXPECT_FALSE(job->Exec());
    EXPECT_EQ(job->ErrorText(), Job::CancelledText);
    EXPECT_GE(model->rowCount(), 100);
    EXPECT_LT(model->rowCount(), 3000);
    delete job;

    // A second job while one fills refuses at once and leaves the first alone.
    auto* first = new StoryListFillJob(model.get());
    first->Start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->IsUpdating());
    // Exec on a second job fails at once with BusyText, and the first still finishes with all 3000
    // rows.
    StoryListFillJob second(model.get());
    EXPECT_FALSE(second.Exec());
    EXPECT_EQ(second.ErrorText(), StoryListFillJob::BusyText);
    ASSERT_TRUE(waitForFill());
    EXPECT_TRUE(first->Succeeded());
    EXPECT_EQ(model->rowCount(), 3000);
    delete first;
}

TEST_P(StoryListModelDb, SavedStoryChangesItsRowAndDeletedStoryRebuilds)
{
    // Twelve stories one minute apart, the newest 11 minutes before the hour-old base ends, so
    // under [Created] DESC Story 11 is row 0.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    QList<qint32> refs;
    for (int i = 0; i < 12; ++i)
        refs.append(story(QStringLiteral("Story %1").arg(i), 600, base.addSecs(i * 60)));
    const qint32 other = story(QStringLiteral("Elsewhere"), dscLocal);
    // Five per page: slices of 5, 5 and 2.
    model->setPauseEveryItemCount(5);
    show(600);
    ASSERT_TRUE(waitForFill());
    ASSERT_EQ(model->rowCount(), 12);
    const int row = model->RowOfReference(refs[4]);
    ASSERT_GE(row, 0);

    // The save below must give exactly one dataChanged for this row, and no reset.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    auto s = db->GetStory(refs[4]);
    ASSERT_TRUE(s);
    // Quote, brackets and percent must come back unchanged through the one-row re-read.
    s->setTitle(QStringLiteral("Changed 'title' [x] %"));
    ASSERT_TRUE(db->SaveStory(s));
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), row);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), row);
    EXPECT_EQ(model->index(row, StoryListModel::ColTitle).data().toString(), QStringLiteral("Changed 'title' [x] %"));
    // The date is unchanged, so the row keeps its place.
    EXPECT_EQ(model->RowOfReference(refs[4]), row);

    // A story that is not shown: the list is read again and shows it.
    const qint32 added = story(QStringLiteral("Added"), 600);
    ASSERT_TRUE(waitForFill());
    EXPECT_GE(reset.size(), 1);
    EXPECT_EQ(model->rowCount(), 13);
    EXPECT_EQ(model->RowOfReference(added), 0);

    // Deleting a story of another list changes nothing; a shown one rebuilds.
    reset.clear();
    // The deleted story belongs to another category and was never shown.
    ASSERT_TRUE(db->DeleteStory(other, false, false));
    EXPECT_EQ(reset.size(), 0);
    // Removing a shown row rebuilds the list, with exactly one reset.
    ASSERT_TRUE(db->DeleteStory(refs[0], false, false));
    ASSERT_TRUE(waitForFill());
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model->rowCount(), 12);
    EXPECT_EQ(model->RowOfReference(refs[0]), -1);

    // Off, nothing follows the database.
    model->setUpdateOnItemChange(false);
    reset.clear();
    changed.clear();
    // Neither a delete of a shown row nor a new story in this category changes anything.
    ASSERT_TRUE(db->DeleteStory(refs[1], false, false));
    story(QStringLiteral("Unseen"), 600);
    EXPECT_EQ(reset.size() + changed.size(), 0);
}

// Rows made close together share one reading of the clock, but only briefly:
// a story that ages past the user's unread period while listed turns read at the
// next redraw, and a new period applies at once.
TEST_P(StoryListModelDb, ReadStateFollowsTheClockAndTheUnreadPeriod)
{
    // An unread period of 1, counted in seconds as the waits below show.
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setUnreadPeriod(1);
    story(QStringLiteral("Fresh"), 600);
    // Set after the save, which would mark the story read.
    db->setCurrentUser(user);
    // The row's read state is worked out from the row's date, the clock and the user's period.
    show(600);
    ASSERT_TRUE(waitForFill());
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex title = model->index(0, StoryListModel::ColTitle);
    const QDateTime date = title.data(StoryListModel::DateRole).toDateTime();
    ASSERT_TRUE(date.isValid());
    const bool readAtFirst = title.data(StoryListModel::ReadRole).toBool();
    // The row was made no later than this (a slow machine may take longer).
    if (date.secsTo(QDateTime::currentDateTime()) <= 1) {
        EXPECT_FALSE(readAtFirst);
    }

    // Waits until the row is more than one second old, past its unread period.
    while (date.secsTo(QDateTime::currentDateTime()) <= 1)
        QThread::msleep(50);
    // Recomputes every row's read state against the clock now.
    model->UpdateStoriesReadDisplay();
    EXPECT_TRUE(title.data(StoryListModel::ReadRole).toBool());

    // A period of an hour makes the same row unread again with no re-read of the list.
    user->setUnreadPeriod(3600);
    model->UpdateStoriesReadDisplay();
    EXPECT_FALSE(title.data(StoryListModel::ReadRole).toBool());
}

TEST_P(StoryListModelDb, TitleOrderPagesThroughAwkwardTitles)
{
    // Shared titles, quotes, brackets and wildcards, and rows without a title.
    const QStringList titles{QStringLiteral("O'Brien"), QStringLiteral("O'Brien"), QStringLiteral("[draft]"),
                             QStringLiteral("100%"),    QStringLiteral("a_b"),     QStringLiteral("Zed"),
                             QStringLiteral("zed"),     QStringLiteral("  lead"),  QStringLiteral("\"quoted\""),
                             QStringLiteral("O'Brien"), QStringLiteral("Ünïcode"), QStringLiteral("back\\slash")};
    for (const QString& t : titles)
        story(t, 700);
    // 30 bulk rows with titles 'Bulk story i', three of which lose their titles below.
    bulkStories(700, 30, 3, 0);
    Connection& c = *db->ADOConnection();
    ASSERT_EQ(
        c.Execute(QStringLiteral("UPDATE [Stories] SET [Title]=NULL WHERE [GUID] IN ('bulk-1','bulk-2','bulk-3')")), 3);
    // Two per page, so page edges fall between equal titles (three O'Brien) and among the NULL
    // titles, which sort first.
    model->setPauseEveryItemCount(2);
    show(700);
    ASSERT_TRUE(waitForFill());
    EXPECT_TRUE(model->Sql().SortByTitle);
    const QList<qint32> expected = fullQuery(model->Sql());
    // 12 named stories plus 30 bulk rows.
    ASSERT_EQ(expected.size(), titles.size() + 30);
    EXPECT_TRUE(shown() == expected);
}

TEST_P(StoryListModelDb, AudioAndBulletinListsAndColumns)
{
    // Each pass saves one audio item with cart number 5000+i and one bulletin.
    for (int i = 0; i < 7; ++i) {
        auto a = db->GetNewAudio();
        a->setTitle(QStringLiteral("Cut %1").arg(i));
        a->setHDReference(QString::number(5000 + i));
        ASSERT_TRUE(db->SaveAudio(a, false));
        auto b = db->GetNewBulletin();
        b->setTitle(QStringLiteral("Bulletin %1").arg(i));
        ASSERT_TRUE(db->SaveBulletin(b));
    }
    model->setPauseEveryItemCount(3);
    // Category 0 is passed for audio and bulletin lists, which have no category here.
    model->setQuery(StoryListQuery::ForDatabase(*db, nitAudio, 0));
    ASSERT_TRUE(model->UpdateDisplay());
    ASSERT_TRUE(waitForFill());
    ASSERT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->columnCount(), 7);
    // Newest first: the last saved cut, 'Cut 6' with cart 5006, is row 0.
    EXPECT_EQ(model->index(0, StoryListModel::ColTitle).data().toString(), QStringLiteral("Cut 6"));
    EXPECT_EQ(model->index(0, StoryListModel::ColCart).data().toString(), QStringLiteral("5006"));
    EXPECT_EQ(model->index(0, 0).data(StoryListModel::ItemTypeRole).toInt(), int(nitAudio));
    EXPECT_FALSE(model->index(0, StoryListModel::ColDateSerial).data().toString().isEmpty());

    model->setQuery(StoryListQuery::ForDatabase(*db, nitBulletin, 0));
    ASSERT_TRUE(model->UpdateDisplay());
    ASSERT_TRUE(waitForFill());
    // At least 7, since the setup empties only [Stories].
    EXPECT_GE(model->rowCount(), 7);
    // Bulletins have no cart, and the cart column says so.
    EXPECT_EQ(model->index(0, StoryListModel::ColCart).data().toString(), QStringLiteral("(n/a)"));

    // Nothing to list without a database, and no second fill while one runs.
    StoryListModel none;
    EXPECT_FALSE(none.UpdateDisplay());
    model->setQuery(StoryListQuery::ForDatabase(*db, nitAudio, 0));
    // One row per slice keeps the fill running past UpdateDisplay, so the second call is refused.
    model->setPauseEveryItemCount(1);
    ASSERT_TRUE(model->UpdateDisplay());
    EXPECT_FALSE(model->UpdateDisplay());
    ASSERT_TRUE(waitForFill());
}

// The model reads its pages straight from the query; every row must come out
// as the record set's reading of the same row gives it (FromRecord).
TEST_P(StoryListModelDb, RowsAreThoseOfTheRecordSetReading)
{
    Connection& c = *db->ADOConnection();
    // A fixed 'now', passed to the query below, so that date texts and read states agree with
    // FromRecord given the same time.
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 30));
    const qint32 plain = story(QStringLiteral("Plain"), 600, now.addSecs(-600));
    const qint32 carts = story(QStringLiteral("Two carts, locked"), 600, now.addDays(-3));
    const qint32 one = story(QStringLiteral("One \"quoted\" cart"), 600, now.addDays(-40));
    // The second story gets the locked flag, highlight words, priority 3 and a cut text.
    ASSERT_EQ(c.Execute(QStringLiteral("UPDATE [Stories] SET [Flags]=?,[HasHighlightWords]=1,[Priority]=3,"
                                       "[Cut]=? WHERE [Reference]=?"),
                        {qint32(sfLocked), QStringLiteral("cut text"), carts}),
              1);
    // Two carts on the second story and one quoted cart on the third, rows in [StoriesAudio].
    for (const auto& [ref, position, cart] :
         {std::tuple{carts, 1, QStringLiteral("1234")}, std::tuple{carts, 2, QStringLiteral("1200")},
          std::tuple{one, 1, QStringLiteral("\"77\"")}})
        ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [StoriesAudio] ([StoryReference],[Position],[HDReference]) "
                                           "VALUES (?,?,?)"),
                            {ref, position, cart}),
                  1);
    // Undated rows and a NULL title; a title-ordered category beside.
    bulkStories(600, 3, 1, 2);
    // The first story loses its title, so a NULL title must stay NULL.
    ASSERT_EQ(c.Execute(QStringLiteral("UPDATE [Stories] SET [Title]=NULL WHERE [Reference]=?"), {plain}), 1);
    for (const QString& title : {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha")})
        story(title, 700);
    qint32 bulletin = 0;
    for (int i = 0; i < 3; ++i) {
        auto a = db->GetNewAudio();
        a->setTitle(QStringLiteral("Cut %1").arg(i));
        a->setHDReference(QString::number(5000 + i));
        ASSERT_TRUE(db->SaveAudio(a, false));
        auto b = db->GetNewBulletin();
        b->setTitle(QStringLiteral("Bulletin %1").arg(i));
        ASSERT_TRUE(db->SaveBulletin(b));
        bulletin = b->Reference();
    }
    // The last bulletin is locked so the Locked field differs between rows.
    ASSERT_TRUE(db->SetBulletinLock(bulletin, true));

    // A cart search filters around the inner statement (an outer WHERE).
    for (const auto& [type, category, search] :
         {std::tuple{nitStory, qint16(600), QString()}, std::tuple{nitStory, qint16(700), QString()},
          std::tuple{nitStory, qint16(600), QStringLiteral("CART: 1234")}, std::tuple{nitAudio, qint16(0), QString()},
          std::tuple{nitBulletin, qint16(0), QString()}}) {
        // Labels the case: type times 1000 plus category.
        SCOPED_TRACE(int(type) * 1000 + category);
        SCOPED_TRACE(search.toStdString());
        StoryListQuery query = StoryListQuery::ForDatabase(*db, type, category);
        query.setNow(now);
        query.setSearchText(search);
        // Two per page makes each case span more than one page.
        model->setPauseEveryItemCount(2);
        model->setQuery(query);
        ASSERT_TRUE(model->UpdateDisplay());
        // The first row asked for before the fill goes on (on PostgreSQL, read
        // from the first page's result when shown), the others after it.
        const StoryListRow early = model->RowAt(0);
        ASSERT_TRUE(waitForFill());
        const StoryListSql sql = model->Sql();
        // Unordered: the rows are matched by Reference in a hash, not by position.
        RecordsetPtr rs = type == nitStory   ? db->GetStoriesDisplayRS(sql.Where, QString(), sql.OuterWhere)
                          : type == nitAudio ? db->GetAudiosDisplayRS(sql.Where, QString())
                                             : db->GetBulletinsDisplayRS(sql.Where, QString());
        ASSERT_TRUE(rs);
        QHash<qint32, StoryListRow> expected;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const StoryListRow row = StoryListRowText::FromRecord(*rs, type, sql.DateFieldMode, nullptr, now);
            expected.insert(row.Reference, row);
        }
        ASSERT_EQ(model->rowCount(), expected.size());
        // The unfiltered lists have more than two rows; the cart search has to match at least one.
        ASSERT_GT(model->rowCount(), search.isEmpty() ? 2 : 0);
        // The search adds an outer WHERE, and nothing else does.
        ASSERT_EQ(sql.OuterWhere.isEmpty(), search.isEmpty());
        for (int r = 0; r < model->rowCount(); ++r) {
            // The long date asked for by its role after the row's other texts.
            const QModelIndex title = model->index(r, StoryListModel::ColTitle);
            // The row's other texts first, so the long date is asked for on a row that is already
            // read.
            title.data();
            const QString longDate = title.data(StoryListModel::LongDateRole).toString();
            const StoryListRow got = r == 0 ? early : model->RowAt(r);
            ASSERT_TRUE(expected.contains(got.Reference)) << r;
            const StoryListRow& want = expected[got.Reference];
            SCOPED_TRACE(got.Reference);
            EXPECT_EQ(got.ItemType, want.ItemType);
            EXPECT_EQ(got.Category, want.Category);
            EXPECT_EQ(got.Priority, want.Priority);
            EXPECT_EQ(got.Flags, want.Flags);
            EXPECT_EQ(got.Locked, want.Locked);
            EXPECT_EQ(got.HasHighlightWords, want.HasHighlightWords);
            EXPECT_EQ(got.Cut, want.Cut);
            EXPECT_EQ(got.Title, want.Title);
            // A NULL title must stay null, not become an empty string, even though both compare
            // equal.
            EXPECT_EQ(got.Title.isNull(), want.Title.isNull());
            EXPECT_EQ(got.Date, want.Date);
            EXPECT_EQ(got.DateText, want.DateText);
            EXPECT_EQ(got.LongDateText, want.LongDateText);
            EXPECT_EQ(longDate, want.LongDateText);
            EXPECT_EQ(got.DateSerial, want.DateSerial);
            EXPECT_EQ(got.Carts, want.Carts);
            EXPECT_EQ(got.CartText, want.CartText);
            EXPECT_EQ(got.Read, want.Read);
            EXPECT_EQ(got.IconKey, want.IconKey);
        }
    }
}

TEST_P(StoryListModelDb, PauseEveryItemCountComesFromTheRegistry)
{
    // A missing value, 0, a negative value or a non-number all give the default of 250; a valid
    // count is taken as written.
    struct {
        const char* value;
        qint32 expected;
    } cases[] = {{nullptr, 250}, {"40", 40}, {"0", 250}, {"-5", 250}, {"many", 250}};
    for (const auto& c : cases) {
        QString lines;
        if (c.value)
            lines = QStringLiteral("[Software\\Tarvex\\Corvane Zeze v4\\Edit\\StoriesList]\nPauseEveryItemCount=") +
                    QLatin1String(c.value);
        // Writing the registry with no lines leaves the value absent.
        writeRegistry(lines);
        EXPECT_EQ(StoryListModel::RegistryPauseEveryItemCount(), c.expected) << (c.value ? c.value : "(none)");
        // A new model takes its count from the registry.
        StoryListModel m;
        EXPECT_EQ(m.PauseEveryItemCount(), c.expected);
        // Setting 0 falls back to 250 as well.
        m.setPauseEveryItemCount(0);
        EXPECT_EQ(m.PauseEveryItemCount(), 250);
    }
}

// Runs every test above once for each backend.
ZEZE_INSTANTIATE_BACKEND_TEST(StoryListModelDb);

} // namespace
