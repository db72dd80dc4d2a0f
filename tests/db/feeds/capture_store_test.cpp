// The feed capture's bookkeeping: an item is filed once with its story, a failed
// save leaves no claim, the fetch state round-trips and goes with its
// subscription, and a database made before the capture gains its tables.
#include "support/db/ZezeDbTest.h"

#include "db/ado/Catalog.h"
#include "db/stores/CaptureStore.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeStory.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture for the capture store tests; each test opens the database itself, and open() returning 0
// is the success case every test asserts first.
class CaptureBookkeeping : public ZezeDbTest {
protected:
    // Builds an unsaved story from GetNewStory with the given title, a body that wraps the title
    // in a paragraph, and the sfAsCaptured flag. Its Reference stays 0 until a save succeeds,
    // which the tests use to tell a saved story from a refused one.
    std::shared_ptr<cZezeStory> story(const QString& title)
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(QStringLiteral("<p>Body of ") + title + QStringLiteral("</p>"));
        s->setflags(sfAsCaptured);
        return s;
    }
    // The argument is pasted straight after FROM, so callers may append a WHERE clause, as the
    // flag counts below do.
    qint64 rows(const QString& table)
    {
        return count(*db->ADOConnection(), QStringLiteral("SELECT COUNT(*) FROM ") + table);
    }
};

} // namespace

TEST_P(CaptureBookkeeping, AnItemIsFiledOnceAndAFailedSaveLeavesNoClaim)
{
    ASSERT_EQ(open(), 0);
    // The store is given the save function to use, here the database's own SaveStory, so filing a
    // story goes through the normal story save.
    CaptureStore store(db->Context(), [this](const std::shared_ptr<cZezeStory>& s) { return db->SaveStory(s); });
    // An item key of 64 repeated characters; the same text is used again below to reach the
    // duplicate path.
    const QString key(64, QLatin1Char('a'));
    auto first = story(QStringLiteral("First"));
    QString error;
    // Filing saves the story and records the claim for subscription 7 and this key; on failure the
    // error text is printed with the assertion.
    ASSERT_EQ(store.FileCapturedStory(7, key, first, &error), CaptureStore::FileResult::Filed) << error.toStdString();
    EXPECT_GT(first->Reference(), 0);
    EXPECT_TRUE(store.IsCaptured(7, key));
    EXPECT_FALSE(store.IsCaptured(8, key)); // per subscription
    // The claim remembers which story it produced.
    EXPECT_EQ(store.CapturedStoryReference(7, key), first->Reference());

    auto again = story(QStringLiteral("First, again"));
    // A second filing under the same subscription and key is refused before any save, so the new
    // story never gets a reference and the flagged story count stays at one.
    EXPECT_EQ(store.FileCapturedStory(7, key, again, &error), CaptureStore::FileResult::AlreadyCaptured);
    EXPECT_EQ(again->Reference(), 0);
    EXPECT_EQ(rows(QStringLiteral("[Stories] WHERE [Flags]=512")), 1);

    // A story the database refuses (a title beyond its column) leaves the item
    // for the next round, and no story.
    const QString other(64, QLatin1Char('b'));
    auto tooLong = story(QString(300, QLatin1Char('T')));
    // A 300-character title makes the save fail; Failed carries the database's message back
    // through error, and that message names the column.
    EXPECT_EQ(store.FileCapturedStory(7, other, tooLong, &error), CaptureStore::FileResult::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("Title"))) << error.toStdString();
    EXPECT_FALSE(store.IsCaptured(7, other));
    EXPECT_EQ(tooLong->Reference(), 0);
    EXPECT_EQ(rows(QStringLiteral("[Stories] WHERE [Flags]=512")), 1);
    // The claim was not kept for the failed filing, so only the first filing's claim row exists.
    EXPECT_EQ(rows(QStringLiteral("[CapturedFeedItems]")), 1);

    // Housekeeping removing the story does not make the item new again.
    ASSERT_TRUE(db->DeleteStory(first->Reference(), false, false));
    EXPECT_TRUE(store.IsCaptured(7, key));
}

TEST_P(CaptureBookkeeping, FetchStateRoundTripsAndGoesWithItsSubscription)
{
    ASSERT_EQ(open(), 0);
    auto feed = std::make_shared<cTwitterRSSFeed>();
    feed->FeedType = enRSS;
    feed->source = QStringLiteral("news.example/rss");
    ASSERT_TRUE(db->SaveFeedSettings(feed));
    CaptureStore store(db->Context(), [this](const std::shared_ptr<cZezeStory>& s) { return db->SaveStory(s); });
    FeedFetchState state;
    state.etag = QStringLiteral("\"abc\"");
    state.lastModified = QStringLiteral("Sat, 07 Sep 2002 09:42:31 GMT");
    state.lastAttempt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    state.lastError = QStringLiteral("no complete answer within 60 seconds");
    ASSERT_TRUE(store.SaveFetchState(feed->Reference, state));
    state.lastError.clear();
    state.etag = QString(300, QLatin1Char('e')); // too long to keep: dropped, not refused
    ASSERT_TRUE(store.SaveFetchState(feed->Reference, state));
    FeedFetchState read;
    ASSERT_TRUE(store.ReadFetchState(feed->Reference, read));
    EXPECT_EQ(read.etag, QString());
    EXPECT_EQ(read.lastModified, state.lastModified);
    EXPECT_EQ(read.lastAttempt, state.lastAttempt);
    EXPECT_EQ(read.lastError, QString());
    ASSERT_EQ(store.FileCapturedStory(feed->Reference, QString(64, QLatin1Char('c')), story(QStringLiteral("S"))),
              CaptureStore::FileResult::Filed);

    ASSERT_TRUE(db->DeleteTwitterRSSFeedSettings(feed->Reference));
    EXPECT_EQ(rows(QStringLiteral("[FeedFetchState]")), 0);
    EXPECT_EQ(rows(QStringLiteral("[CapturedFeedItems]")), 0);
    EXPECT_EQ(rows(QStringLiteral("[Stories] WHERE [Flags]=512")), 1); // the story stays
}

TEST_P(CaptureBookkeeping, ADatabaseMadeBeforeTheCaptureGainsItsTablesOnOpen)
{
    ASSERT_EQ(open(), 0);
    // The store is closed before the capture tables are dropped, so the next open() meets a
    // database without them.
    db->CloseZezeDatabase();
    for (const char* table : {"CapturedFeedItems", "FeedFetchState"})
        ASSERT_GE(Db().Execute(QStringLiteral("DROP TABLE [%1]").arg(QLatin1String(table))), 0)
            << Db().LastErrorDescription().toStdString();
    // Db() still answers after CloseZezeDatabase, so the check runs on the fixture's own
    // connection.
    ASSERT_FALSE(Catalog::TableExists(Db(), QStringLiteral("CapturedFeedItems")));
    // Reopening must create both tables again and leave the Description version at the checked
    // value.
    ASSERT_EQ(open(), 0);
    EXPECT_TRUE(Catalog::TableExists(*db->ADOConnection(), QStringLiteral("CapturedFeedItems")));
    EXPECT_TRUE(Catalog::TableExists(*db->ADOConnection(), QStringLiteral("FeedFetchState")));
    EXPECT_NEAR(one(QStringLiteral("SELECT [Version] FROM [Description]")).toDouble(), 4.023, 1e-4);
}

// Instantiates the parameterised tests for the backends; inside a test, backend() tells them
// apart.
ZEZE_INSTANTIATE_BACKEND_TEST(CaptureBookkeeping);
