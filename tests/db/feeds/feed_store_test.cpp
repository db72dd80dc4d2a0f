// Twitter and RSS capture subscriptions: storing, the capture look-ups with their
// source normalisation, duplicate checks and the last-read update.
#include "support/db/ZezeDbTest.h"

#include "core/PrintQt.h"
#include "db/ado/Command.h"
#include "model/cTwitterRSSFeed.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Last-read time every saved subscription starts with, so round trips and the keep-the-date case
// can compare against it.
const QDateTime kRead(QDate(2024, 3, 5), QTime(10, 20, 30));

class FeedSubscriptions : public ZezeDbTest {
protected:
    // Saves a new subscription with last status ID 1001 and the given read time. The checks inside
    // are EXPECT, so a failed save is reported with its source while the test carries on.
    std::shared_ptr<cTwitterRSSFeed> save(enCaptureFeedType type, const QString& source, qint32 category,
                                          qint32 priority, const QDateTime& read = kRead)
    {
        auto f = std::make_shared<cTwitterRSSFeed>();
        f->FeedType = type;
        f->source = source;
        f->Category = category;
        f->Priority = priority;
        f->LastStatusID = QStringLiteral("1001");
        f->LastRetrieval = read;
        EXPECT_TRUE(db->SaveFeedSettings(f)) << source.toStdString();
        EXPECT_GT(f->Reference, 0);
        return f;
    }
};

} // namespace

TEST_P(FeedSubscriptions, SubscriptionsRoundTripAndDuplicatesAreFound)
{
    // Before open(), look-ups answer empty or zero instead of failing.
    EXPECT_FALSE(db->GetFeedSettings(1));
    EXPECT_EQ(db->GetTwitterUserCategoryFromScreenName(QStringLiteral("x")), 0);
    ASSERT_EQ(open(), 0);

    auto twitter = save(enTwitter, QStringLiteral("NewsDesk"), 400, 2);
    auto read = db->GetFeedSettings(twitter->Reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Reference, twitter->Reference);
    EXPECT_EQ(read->FeedType, enTwitter);
    EXPECT_EQ(read->source, QStringLiteral("NewsDesk"));
    EXPECT_EQ(read->Category, 400);
    EXPECT_EQ(read->Priority, 2);
    EXPECT_EQ(read->LastStatusID, QStringLiteral("1001"));
    EXPECT_EQ(read->LastRetrieval, kRead);

    // Another subscription to the same account is a duplicate; the one being edited is not.
    EXPECT_TRUE(db->TwitterUsernameSubscribedTo(0, QStringLiteral("NewsDesk")));
    EXPECT_FALSE(db->TwitterUsernameSubscribedTo(twitter->Reference, QStringLiteral("NewsDesk")));
    // Screen names match without a leading @, surrounding blanks or letter case.
    EXPECT_TRUE(db->TwitterUsernameSubscribedTo(0, QStringLiteral(" @newsdesk ")));
    EXPECT_FALSE(db->TwitterUsernameSubscribedTo(0, QStringLiteral("OtherDesk")));
    // The duplicate check is per kind: the same text is not an RSS subscription.
    EXPECT_FALSE(db->RSSFeedSubscribedTo(0, QStringLiteral("NewsDesk")));

    // The category and priority look-ups use the same screen-name normalisation; an unknown name
    // gives 0.
    EXPECT_EQ(db->GetTwitterUserCategoryFromScreenName(QStringLiteral("@NewsDesk")), 400);
    EXPECT_EQ(db->GetStoryPriorityFromTwitterUser(QStringLiteral(" newsdesk")), 2);
    // An RSS look-up does not find a Twitter source with the same text.
    EXPECT_EQ(db->GetRSSFeedCategoryFromURL(QStringLiteral("NewsDesk")), 0);
    EXPECT_EQ(db->GetTwitterUserCategoryFromScreenName(QStringLiteral("Unknown")), 0);

    // After deletion both the record and its duplicate hit are gone.
    ASSERT_TRUE(db->DeleteTwitterRSSFeedSettings(twitter->Reference));
    EXPECT_FALSE(db->GetFeedSettings(twitter->Reference));
    EXPECT_FALSE(db->TwitterUsernameSubscribedTo(0, QStringLiteral("NewsDesk")));

    // Saving over a subscription that is gone fails rather than losing the edit quietly.
    EXPECT_FALSE(db->SaveFeedSettings(twitter));
}

TEST_P(FeedSubscriptions, AFeedStoredWithoutSchemeIsFoundByAnyHttpAddress)
{
    ASSERT_EQ(open(), 0);
    // Stored without a scheme; the Twitter row with identical text checks that the look-ups filter
    // by kind.
    auto rss = save(enRSS, QStringLiteral("feeds.example.com/news.rss"), 500, 3);
    save(enTwitter, QStringLiteral("feeds.example.com/news.rss"), 400, 1); // same text, other kind

    // A scheme in any case, blanks around the address, a different host and path case, and no
    // scheme at all each match the stored text.
    for (const char* url :
         {"HTTP://feeds.example.com/news.rss", "  http://Feeds.Example.com/News.rss ", "feeds.example.com/news.rss"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(db->GetRSSFeedCategoryFromURL(QLatin1String(url)), 500);
        EXPECT_EQ(db->GetStoryPriorityFromRSSFeed(QLatin1String(url)), 3);
    }
    // Only http is stripped: an https address does not match the stored source.
    EXPECT_EQ(db->GetRSSFeedCategoryFromURL(QStringLiteral("https://feeds.example.com/news.rss")), 0);

    EXPECT_TRUE(db->RSSFeedSubscribedTo(0, QStringLiteral("HTTP://feeds.example.com/news.rss")));
    // The subscription being edited does not count as its own duplicate.
    EXPECT_FALSE(db->RSSFeedSubscribedTo(rss->Reference, QStringLiteral("http://feeds.example.com/news.rss")));

    const QDateTime later = kRead.addDays(2);
    // The last-read update finds the feed with the same address normalisation and kind, then sets
    // the status ID and the time.
    ASSERT_TRUE(db->UpdateTwitterRSSFeedLastRetrieved(QStringLiteral(" HTTP://feeds.example.com/news.rss"),
                                                      QStringLiteral("guid-9"), later, enRSS));
    auto read = db->GetFeedSettings(rss->Reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LastStatusID, QStringLiteral("guid-9"));
    EXPECT_EQ(read->LastRetrieval, later);
}

TEST_P(FeedSubscriptions, ZeroLastRetrievalKeepsTheStoredDateAndQuotesRoundTrip)
{
    ASSERT_EQ(open(), 0);
    // A source holding both quote characters, which must be passed to the database as data and
    // read back unchanged.
    const QString quoted = QStringLiteral("O'Reilly\"s desk");
    auto feed = save(enTwitter, quoted, 100, 1);

    // A null LastRetrieval on save keeps the stored date while the other fields, such as the
    // category, are updated.
    feed->LastRetrieval = QDateTime();
    feed->Category = 200;
    ASSERT_TRUE(db->SaveFeedSettings(feed));
    auto read = db->GetFeedSettings(feed->Reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, quoted);
    EXPECT_EQ(read->Category, 200);
    EXPECT_EQ(read->LastRetrieval, kRead);

    EXPECT_EQ(db->GetTwitterUserCategoryFromScreenName(QStringLiteral("@") + quoted), 200);
    EXPECT_TRUE(db->TwitterUsernameSubscribedTo(0, quoted));
    // Text built to change an unparameterised WHERE clause is treated as plain text and matches
    // nothing.
    EXPECT_FALSE(db->TwitterUsernameSubscribedTo(0, QStringLiteral("x' OR '1'='1")));
    // The new status ID carries an apostrophe too, and must read back unchanged.
    ASSERT_TRUE(db->UpdateTwitterRSSFeedLastRetrieved(QStringLiteral("@") + quoted, QStringLiteral("77'"),
                                                      kRead.addSecs(60), enTwitter));
    read = db->GetFeedSettings(feed->Reference);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LastStatusID, QStringLiteral("77'"));
    EXPECT_EQ(read->LastRetrieval, kRead.addSecs(60));
}

TEST_P(FeedSubscriptions, TwitterSourceReference)
{
    ASSERT_EQ(open(), 0);
    // The Sources row may be absent in a new database, so one is added when the look-up returns 0.
    if (db->GetTwitterSourceReference() == 0) {
        Command insert(Db(), QStringLiteral("INSERT INTO [Sources] ([Name]) VALUES (?)"));
        insert.AddParameter(QStringLiteral("@Twitter"));
        ASSERT_EQ(insert.Execute(), 1);
    }
    // count() reads the single ItemNumber value here, not a row count, so both sides are the same
    // reference.
    EXPECT_EQ(db->GetTwitterSourceReference(),
              count(Db(), QStringLiteral("SELECT [ItemNumber] FROM [Sources] WHERE [Name]='@Twitter'")));
    EXPECT_GT(db->GetTwitterSourceReference(), 0);
}

ZEZE_INSTANTIATE_BACKEND_TEST(FeedSubscriptions);
