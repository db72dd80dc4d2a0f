// Fetching feeds from a real HTTP server on loopback: conditional requests,
// redirects, and the servers a capture must survive (slow, huge, looping).
#include "publish/capture/FeedFetcher.h"
#include "support/FeedTestServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace zeze;
using zeze::test::FeedTestServer;

namespace {

const QByteArray kFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title></channel></rss>";

class FeedFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        ASSERT_TRUE(server.Put(QStringLiteral("/feed.xml"), kFeed));
    }
    FeedTestServer server;
};

} // namespace

TEST_F(FeedFetch, ConditionalRequestsAnswerNotModifiedUntilTheFeedChanges)
{
    const FeedFetchResult first = FetchFeed(server.Url(QStringLiteral("/feed.xml")), {}, {});
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_FALSE(first.notModified);
    EXPECT_EQ(first.body, kFeed);
    ASSERT_FALSE(first.etag.isEmpty());
    ASSERT_FALSE(first.lastModified.isEmpty());

    const FeedFetchResult second = FetchFeed(server.Url(QStringLiteral("/feed.xml")), first.etag, first.lastModified);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_TRUE(second.notModified);
    EXPECT_TRUE(second.body.isEmpty());
    EXPECT_TRUE(server.Requests().last().contains(QStringLiteral("inm=") + first.etag))
        << server.Requests().last().toStdString();

    const QByteArray changed = QByteArray(kFeed).replace("<title>T</title>", "<title>T2</title>");
    ASSERT_TRUE(server.Put(QStringLiteral("/feed.xml"), changed));
    const FeedFetchResult third = FetchFeed(server.Url(QStringLiteral("/feed.xml")), first.etag, first.lastModified);
    ASSERT_TRUE(third.ok);
    EXPECT_FALSE(third.notModified);
    EXPECT_EQ(third.body, changed);
    EXPECT_NE(third.etag, first.etag);
}

TEST_F(FeedFetch, RedirectsAreFollowedWithinLimitsAndOnlyToTheWeb)
{
    ASSERT_TRUE(server.SetRules({QStringLiteral("redirect /old.xml /feed.xml 301"),
                                 QStringLiteral("redirect /loop-a /loop-b"), QStringLiteral("redirect /loop-b /loop-a"),
                                 QStringLiteral("redirect /local file:///etc/passwd"),
                                 QStringLiteral("redirect /ftp ftp://127.0.0.1/feed.xml")}));
    const FeedFetchResult moved = FetchFeed(server.Url(QStringLiteral("/old.xml")), {}, {});
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.body, kFeed);
    EXPECT_EQ(moved.effectiveUrl, server.Url(QStringLiteral("/feed.xml")));

    const FeedFetchResult loop = FetchFeed(server.Url(QStringLiteral("/loop-a")), {}, {});
    EXPECT_FALSE(loop.ok);
    EXPECT_EQ(loop.error, QStringLiteral("too many redirects (more than 5)"));

    for (const char* path : {"/local", "/ftp"}) {
        const FeedFetchResult r = FetchFeed(server.Url(QLatin1String(path)), {}, {});
        EXPECT_FALSE(r.ok) << path;
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST_F(FeedFetch, SlowHugeAndMissingFeedsFailWithTheirReason)
{
    ASSERT_TRUE(server.SetRules({QStringLiteral("hang /slow.xml"), QStringLiteral("big /huge.xml 52428800"),
                                 QStringLiteral("status /gone.xml 404")}));
    FeedFetchOptions options;
    options.timeoutSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    const FeedFetchResult slow = FetchFeed(server.Url(QStringLiteral("/slow.xml")), {}, {}, options);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.error, QStringLiteral("no complete answer within 2 seconds"));
    EXPECT_LT(clock.elapsed(), 15000);

    options.timeoutSeconds = 60;
    const FeedFetchResult huge = FetchFeed(server.Url(QStringLiteral("/huge.xml")), {}, {}, options);
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.error, QStringLiteral("the feed is larger than the limit of 10 MB"));
    EXPECT_TRUE(huge.body.isEmpty());

    const FeedFetchResult gone = FetchFeed(server.Url(QStringLiteral("/gone.xml")), {}, {});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, QStringLiteral("the server answered 404 Not Found"));
}

TEST_F(FeedFetch, ACancelStopsAFetchThatWaits)
{
    ASSERT_TRUE(server.SetRules({QStringLiteral("hang /slow.xml")}));
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const FeedFetchResult r = FetchFeed(server.Url(QStringLiteral("/slow.xml")), {}, {}, FeedFetchOptions(), &cancel);
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("cancelled"));
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(FeedAddress, OnlyWebAddressesAreFetched)
{
    const struct {
        const char* source;
        const char* url; // "" = refused
    } cases[] = {
        {"news.example/rss.xml", "http://news.example/rss.xml"},
        {"  News.Example/Feed.XML  ", "http://news.example/Feed.XML"},
        {"news.example/top stories.xml", "http://news.example/top%20stories.xml"},
        {"https://news.example/atom", "https://news.example/atom"},
        {"HTTP://news.example/a", "http://news.example/a"},
        {"file:///etc/passwd", ""},
        {"ftp://news.example/feed.xml", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
        {"http://", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        QString why;
        const QString url = FeedUrlFromSource(QString::fromLatin1(c.source), &why);
        EXPECT_EQ(url, QString::fromLatin1(c.url));
        EXPECT_EQ(why.isEmpty(), *c.url != 0);
    }
    EXPECT_EQ(FeedSourceForDisplay(QStringLiteral("reader:s3cret@news.example/private.xml")),
              QStringLiteral("reader:****@news.example/private.xml"));
    QString why;
    FeedUrlFromSource(QStringLiteral("file://reader:s3cret@host/x"), &why);
    EXPECT_FALSE(why.contains(QStringLiteral("s3cret")));
}
