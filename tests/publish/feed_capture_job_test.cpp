// The capture job filing a feed's items in batches, in process on both backends:
// an item the database refuses takes only itself back, a batch that cannot be
// stored goes back whole, a cancel part-way keeps whole items only, and what was
// left is filed by the next round, each item once.
#include "support/FeedTestServer.h"
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCategories.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeStory.h"
#include "publish/capture/FeedCaptureJob.h"

#include <QLocale>
#include <QSqlQuery>

using namespace zeze;
using namespace zeze::test;

namespace {

// An RSS 2.0 feed of items "gen 1".."gen n", newest first.
QByteArray feedOf(int items)
{
    const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Gen</title>");
    for (int i = items; i >= 1; --i)
        xml += QStringLiteral("<item><title>gen %1</title><description>Item %1.</description><guid>gen-%1</guid>"
                              "<pubDate>%2</pubDate></item>")
                   .arg(i)
                   .arg(QLocale::c().toString(newest.addSecs(qint64(i - items) * 60),
                                              QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                        QStringLiteral(" GMT"));
    xml += QStringLiteral("</channel></rss>");
    return xml.toUtf8();
}

class CaptureJob : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        ASSERT_EQ(open(), 0);
        db->StoryCategories()->Add(140, QStringLiteral("Wire"));
        auto feed = std::make_shared<cTwitterRSSFeed>();
        feed->FeedType = enRSS;
        feed->source = server.Source(QStringLiteral("/gen.xml"));
        feed->Category = 140;
        ASSERT_TRUE(db->SaveFeedSettings(feed));
    }

    qint64 rows(const QString& sql) { return count(*db->ADOConnection(), sql); }
    qint64 stories() { return rows(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Category]=140")); }
    // Every claim has its story and every story its claim and history line.
    void expectWhole(qint64 filed)
    {
        EXPECT_EQ(stories(), filed);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM [CapturedFeedItems]")), filed);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM [CapturedFeedItems] C WHERE NOT EXISTS (SELECT 1 FROM "
                                      "[Stories] S WHERE S.[Reference]=C.[StoryReference])")),
                  0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM [Stories] S WHERE [Category]=140 AND NOT EXISTS (SELECT 1 "
                                      "FROM [EditHistory] H WHERE H.[ItemReference]=S.[Reference])")),
                  0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM (SELECT [ExternalReference] FROM [Stories] GROUP BY "
                                      "[ExternalReference] HAVING COUNT(*) > 1) AS D")),
                  0);
    }

    FeedTestServer server;
};

} // namespace

TEST_P(CaptureJob, AnItemTheDatabaseRefusesTakesOnlyItselfBack)
{
    // More items than a batch holds; the database refuses one in the middle of one.
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), feedOf(100)));
    QSqlQuery q(db->ADOConnection()->Database());
    if (backend() == Backend::SQLite) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON Stories WHEN NEW.Title='gen 57' "
                                          "BEGIN SELECT RAISE(ABORT,'refused'); END")));
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_one() RETURNS trigger AS $$ BEGIN IF "
                                          "NEW.title='gen 57' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; "
                                          "END $$ LANGUAGE plpgsql")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON stories FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_one()")));
    }
    {
        FeedCaptureJob job(*db);
        EXPECT_FALSE(job.Exec());
        ASSERT_EQ(job.Reports().size(), 1);
        const FeedCaptureReport r = job.Reports().front();
        EXPECT_EQ(r.outcome, FeedCaptureReport::Failed);
        EXPECT_EQ(r.filed, 99);
        EXPECT_TRUE(r.message.contains(QStringLiteral("the item 'gen 57' could not be filed")))
            << r.message.toStdString();
    }
    expectWhole(99);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM [Stories] WHERE [Title]='gen 57'")), 0);
    EXPECT_TRUE(db->GetLastItemFiled(nitStory).isValid());

    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER refuse_one") +
                       (backend() == Backend::SQLite ? QString() : QStringLiteral(" ON stories"))));
    FeedCaptureJob again(*db);
    EXPECT_TRUE(again.Exec()) << again.ErrorText().toStdString();
    EXPECT_EQ(again.StoriesFiled(), 1);
    EXPECT_EQ(again.Reports().front().alreadyCaptured, 99);
    expectWhole(100);
}

TEST_P(CaptureJob, ABatchTheDatabaseCannotStoreIsFiledByTheNextRound)
{
    // The claims' story references cannot be written: every batch goes back whole.
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), feedOf(70)));
    QSqlQuery q(db->ADOConnection()->Database());
    if (backend() == Backend::SQLite) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_all BEFORE UPDATE ON CapturedFeedItems BEGIN SELECT "
                                          "RAISE(ABORT,'refused'); END")));
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_all() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                          "'refused'; END $$ LANGUAGE plpgsql")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_all BEFORE UPDATE ON capturedfeeditems FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_all()")));
    }
    {
        FeedCaptureJob job(*db);
        EXPECT_FALSE(job.Exec());
        ASSERT_EQ(job.Reports().size(), 1);
        const FeedCaptureReport r = job.Reports().front();
        EXPECT_EQ(r.outcome, FeedCaptureReport::Failed);
        EXPECT_EQ(r.filed, 0);
        EXPECT_TRUE(r.message.contains(QStringLiteral("items could not be stored"))) << r.message.toStdString();
    }
    expectWhole(0);

    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER refuse_all") +
                       (backend() == Backend::SQLite ? QString() : QStringLiteral(" ON capturedfeeditems"))));
    FeedCaptureJob again(*db);
    EXPECT_TRUE(again.Exec()) << again.ErrorText().toStdString();
    EXPECT_EQ(again.StoriesFiled(), 70);
    expectWhole(70);
}

TEST_P(CaptureJob, ACancelPartWayKeepsWholeItemsAndTheNextRoundFilesTheRest)
{
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), feedOf(100)));
    {
        // Cancelled while the fifth story is being saved, in the middle of a batch.
        FeedCaptureJob job(*db);
        int saved = 0;
        QObject::connect(db.get(), &cZezeDB::StorySaved, &job, [&](qint32, auto, bool) {
            if (++saved == 5)
                job.Cancel();
        });
        EXPECT_FALSE(job.Exec());
        EXPECT_EQ(job.ErrorText(), Job::CancelledText);
    }
    expectWhole(5);

    FeedCaptureJob next(*db);
    EXPECT_TRUE(next.Exec()) << next.ErrorText().toStdString();
    EXPECT_EQ(next.StoriesFiled(), 95);
    EXPECT_EQ(next.Reports().front().alreadyCaptured, 5);
    expectWhole(100);
}

ZEZE_INSTANTIATE_BACKEND_TEST(CaptureJob);
