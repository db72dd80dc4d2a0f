// The capture job filing a feed's items in batches, in process on both backends:
// a batch stores exactly what filing its items one by one stores, an item the
// database refuses takes only itself back, a batch that cannot be stored goes
// back whole, a cancel part-way keeps whole items only, and what was left is
// filed by the next round, each item once.
#include "support/FeedTestServer.h"
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCurrentUser.h"
#include "components/directory/clsUserDirectory.h"
#include "core/Clock.h"
#include "db/DbContext.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDBSettings.h"
#include "db/stores/CaptureStore.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeStory.h"
#include "publish/capture/CapturedStory.h"
#include "publish/capture/FeedCaptureJob.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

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

// Items of every shape the filing treats apart: cleaned HTML, a title taken
// from the body, no text at all, a date to come, no date, a relative link, no
// GUID, an author or none; more of them than one batch holds.
QByteArray variedFeed(int items, const QDateTime& now)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Varied Wire</title>"
                                 "<link>http://wire.example/</link>");
    for (int i = items; i >= 1; --i) {
        const QString date =
            QLocale::c().toString(now.toUTC().addSecs(i % 7 == 3 ? 7200 : qint64(i - items) * 60 - 3600),
                                  QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
            QStringLiteral(" GMT");
        QString body;
        switch (i % 4) {
        case 0:
            body = QStringLiteral("<p>Item <b>%1</b> &amp; more<script>alert(1)</script> <a href=\"s/%1\" "
                                  "onclick=\"x()\">link</a></p><p>Second   line.</p>")
                       .arg(i);
            break;
        case 1:
            body = QStringLiteral("Plain text %1 with\ta tab and a line\nbreak.").arg(i);
            break;
        case 2:
            body = QStringLiteral("<p> </p><img src=\"javascript:x\">");
            break;
        default:
            break;
        }
        xml += QStringLiteral("<item>");
        if (i % 5 != 1 || body.isEmpty())
            xml += QStringLiteral("<title>Varied %1 &lt;wire&gt;</title>").arg(i);
        if (i % 3 != 0)
            xml += QStringLiteral("<guid isPermaLink=\"false\">varied-%1</guid>").arg(i);
        xml += QStringLiteral("<link>%1</link>")
                   .arg(i % 2 ? QStringLiteral("/rel/%1").arg(i) : QStringLiteral("http://wire.example/a/%1").arg(i));
        if (i % 6 != 0)
            xml += QStringLiteral("<pubDate>%1</pubDate>").arg(date);
        if (i % 2 == 0)
            xml += QStringLiteral("<author>desk@wire.example (Desk %1)</author>").arg(i);
        if (!body.isEmpty())
            xml += QStringLiteral("<description>%1</description>").arg(body.toHtmlEscaped());
        xml += QStringLiteral("</item>");
    }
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
        feedReference = feed->Reference;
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

    // No story, history line, claim or last-item-filed stamp.
    void clearFiled()
    {
        QSqlQuery q(db->ADOConnection()->Database());
        for (const char* sql : {"DELETE FROM EditHistory", "DELETE FROM CapturedFeedItems", "DELETE FROM Stories",
                                "DELETE FROM Settings WHERE Item='Stories.LastItemFiledXML'"})
            ASSERT_TRUE(q.exec(QLatin1String(sql))) << sql;
    }

    // Every stored row a filing leaves, as text in a stable order: the
    // stories (all columns but the reference and the GUID), their history
    // lines, the claims and the last-item-filed stamp. Stories are named by
    // their place, so that two filings into one database compare.
    QStringList filedRows()
    {
        QSqlDatabase d = db->ADOConnection()->Database();
        QHash<qint64, int> place;
        QStringList out;
        auto rowsOf = [&](const QString& sql, const QString& referenceColumn) {
            QSqlQuery q(d);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            QStringList lines;
            while (q.next()) {
                const QSqlRecord r = q.record();
                QString line;
                for (int c = 0; c < r.count(); ++c) {
                    const QString name = r.fieldName(c).toLower();
                    if (name == QLatin1String("guid") || name == QLatin1String("id") ||
                        (name == QLatin1String("reference") && referenceColumn != name))
                        continue;
                    QVariant v = r.value(c);
                    if (name == referenceColumn) {
                        if (!place.contains(v.toLongLong()))
                            place.insert(v.toLongLong(), int(place.size()));
                        v = QStringLiteral("#%1").arg(place.value(v.toLongLong()));
                    }
                    line += name + QLatin1Char('=') + (v.isNull() ? QStringLiteral("NULL") : v.toString()) +
                            QLatin1Char(';');
                }
                lines << line;
            }
            return lines;
        };
        out << rowsOf(QStringLiteral("SELECT * FROM Stories ORDER BY Reference"), QStringLiteral("reference"));
        QStringList history = rowsOf(
            QStringLiteral("SELECT * FROM EditHistory WHERE ItemType=%1 ORDER BY ItemReference").arg(int(nitStory)),
            QStringLiteral("itemreference"));
        QStringList claims = rowsOf(QStringLiteral("SELECT * FROM CapturedFeedItems ORDER BY StoryReference"),
                                    QStringLiteral("storyreference"));
        out << history << claims;
        out << QStringLiteral("last filed ") + one(QStringLiteral("SELECT [Value] FROM [Settings] WHERE [Item]=?"),
                                                   {QStringLiteral("Stories.LastItemFiledXML")});
        return out;
    }

    FeedTestServer server;
    qint32 feedReference = 0;
};

} // namespace

TEST_P(CaptureJob, ABatchStoresWhatFilingItsItemsOneByOneStores)
{
    // A frozen clock, so that both filings stamp the same times.
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 20, 30));
    Clock::SetFixed(now);
    struct Unfreeze {
        ~Unfreeze() { Clock::SetFixed(QDateTime()); }
    } unfreeze;
    const QByteArray xml = variedFeed(75, now);
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), xml));
    clsUserDirectory users(m_home.filePath(QStringLiteral("users")));
    db->setCurrentUser(users.Login(QStringLiteral("capture")));
    const auto feed = db->GetFeedSettings(feedReference);
    ASSERT_TRUE(feed);
    // A batch reads the highlight words once; the marks must come out the same.
    db->Settings()->setHighlightWords(QStringLiteral("line|more"));

    // One by one, as the job falls back to, oldest first.
    clearFiled();
    FeedDocument document;
    QString error;
    ASSERT_TRUE(ParseFeed(xml, document, &error)) << error.toStdString();
    ASSERT_EQ(document.items.size(), 75);
    CaptureStore store(db->Context(), [this](const std::shared_ptr<cZezeStory>& s) { return db->SaveStory(s); });
    for (auto it = document.items.crbegin(); it != document.items.crend(); ++it) {
        auto story = MakeCapturedStory(*db, *feed, *it, QUrl(server.Url(QStringLiteral("/gen.xml"))), document.title,
                                       Clock::Now());
        ASSERT_EQ(store.FileCapturedStory(feed->Reference, CapturedItemKey(*it), story, &error),
                  CaptureStore::FileResult::Filed)
            << error.toStdString();
    }
    const QStringList oneByOne = filedRows();
    ASSERT_EQ(stories(), 75);
    ASSERT_TRUE(oneByOne.join(QLatin1Char('\n')).contains(QLatin1String("class=\"highlight\"")));

    // The same items again, filed by the job in batches.
    clearFiled();
    std::vector<qint32> events;
    FeedCaptureJob job(*db);
    QObject::connect(db.get(), &cZezeDB::StorySaved, &job,
                     [&](qint32 reference, const std::shared_ptr<cZezeStory>& story, bool edited) {
                         // After the commit, with the object's reference known and its mark made.
                         EXPECT_EQ(db->ADOConnection()->TransactionDepth(), 0);
                         EXPECT_EQ(story ? story->Reference() : -1, reference);
                         EXPECT_TRUE(edited);
                         EXPECT_TRUE(db->CurrentUser()->IsStoryRead(reference));
                         events.push_back(reference);
                     });
    EXPECT_TRUE(job.Exec()) << job.ErrorText().toStdString();
    EXPECT_EQ(job.StoriesFiled(), 75);
    const QStringList batched = filedRows();
    EXPECT_EQ(batched.join(QLatin1Char('\n')).toStdString(), oneByOne.join(QLatin1Char('\n')).toStdString());
    expectWhole(75);

    // Each story once, in the feed's order, marked read in the user's file too.
    std::vector<qint32> sorted = events;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(events, sorted);
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(events.size(), 75u);
    const auto reread = clsUserDirectory(m_home.filePath(QStringLiteral("users"))).Login(QStringLiteral("capture"));
    for (const qint32 reference : events)
        EXPECT_TRUE(reread->IsStoryRead(reference)) << reference;

    // All of them as one batch, without the job's fallback to hide a refusal.
    clearFiled();
    NewStoriesBatch batch;
    QStringList keys;
    for (auto it = document.items.crbegin(); it != document.items.crend(); ++it) {
        batch.stories.push_back(MakeCapturedStory(*db, *feed, *it, QUrl(server.Url(QStringLiteral("/gen.xml"))),
                                                  document.title, Clock::Now()));
        keys << CapturedItemKey(*it);
    }
    {
        Transaction tx(*db->ADOConnection());
        ASSERT_TRUE(store.FileCapturedStories(
            feedReference, keys, &batch, [this](NewStoriesBatch& b) { return db->SaveNewStories(b); }, &error))
            << error.toStdString();
        ASSERT_TRUE(tx.Commit());
    }
    events.clear();
    db->NewStoriesCommitted(batch);
    EXPECT_EQ(events, batch.references);
    EXPECT_EQ(filedRows().join(QLatin1Char('\n')).toStdString(), oneByOne.join(QLatin1Char('\n')).toStdString());
}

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
    // Every claim is refused at the commit: each batch goes back whole.
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), feedOf(70)));
    QSqlQuery q(db->ADOConnection()->Database());
    if (backend() == Backend::SQLite) {
        for (const char* sql :
             {"PRAGMA foreign_keys=ON", "CREATE TABLE refuse_parent (id INTEGER PRIMARY KEY)",
              "CREATE TABLE refuse_child (id INTEGER REFERENCES refuse_parent(id) DEFERRABLE INITIALLY DEFERRED)",
              "CREATE TRIGGER refuse_all AFTER INSERT ON CapturedFeedItems BEGIN INSERT INTO refuse_child VALUES (1); "
              "END"})
            ASSERT_TRUE(q.exec(QLatin1String(sql))) << sql;
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_all() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                          "'refused'; END $$ LANGUAGE plpgsql")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_all AFTER INSERT ON capturedfeeditems "
                                          "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_all()")));
    }
    q.finish();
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
    q.finish();
    FeedCaptureJob again(*db);
    EXPECT_TRUE(again.Exec()) << again.ErrorText().toStdString();
    EXPECT_EQ(again.StoriesFiled(), 70);
    expectWhole(70);
}

TEST_P(CaptureJob, ACancelPartWayKeepsWholeItemsAndTheNextRoundFilesTheRest)
{
    ASSERT_TRUE(server.Put(QStringLiteral("/gen.xml"), feedOf(100)));
    int filed = 0;
    {
        // Cancelled as the first batch's stories are announced.
        FeedCaptureJob job(*db);
        QObject::connect(db.get(), &cZezeDB::StorySaved, &job, [&](qint32, auto, bool) { job.Cancel(); });
        EXPECT_FALSE(job.Exec());
        EXPECT_EQ(job.ErrorText(), Job::CancelledText);
        filed = int(stories());
    }
    EXPECT_GT(filed, 0);
    EXPECT_LT(filed, 100);
    expectWhole(filed);

    FeedCaptureJob next(*db);
    EXPECT_TRUE(next.Exec()) << next.ErrorText().toStdString();
    EXPECT_EQ(next.StoriesFiled(), 100 - filed);
    EXPECT_EQ(next.Reports().front().alreadyCaptured, filed);
    expectWhole(100);
}

ZEZE_INSTANTIATE_BACKEND_TEST(CaptureJob);

// A feed's one-line fields: line breaks and tabs become blanks, other controls
// go, runs of blanks fold, the length is cut short of half a surrogate pair.
TEST(CapturedLine, FoldsBreaksDropsControlsAndCuts)
{
    const struct {
        QString in;
        int max;
        QString out;
    } cases[] = {
        {QStringLiteral("Plain title"), 254, QStringLiteral("Plain title")},
        {QStringLiteral("  two\r\nlines\tand\u2028more\u2029 "), 254, QStringLiteral("two lines and more")},
        {QStringLiteral("\u0001a\u0000b\u007fc\u0085d\u009f"), 254, QStringLiteral("abcd")},
        {QStringLiteral("ok then\u0008\u0008 \n  x"), 254, QStringLiteral("ok then x")},
        {QStringLiteral("\u0001\u0002\u0003"), 254, QString()},
        {QStringLiteral("\u00e9t\u00e9 \U0001F600 caf\u00e9"), 254,
         QStringLiteral("\u00e9t\u00e9 \U0001F600 caf\u00e9")},
        {QStringLiteral("abc \U0001F600"), 5, QStringLiteral("abc ")},
        {QStringLiteral("\u0001abcdef"), 3, QStringLiteral("abc")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapturedLine(c.in, c.max).toStdString(), c.out.toStdString()) << c.in.toStdString();
    // The source is left as it was (the result shares it until it changes).
    const QString source = QStringLiteral("keep\tme");
    EXPECT_EQ(CapturedLine(source, 254), QStringLiteral("keep me"));
    EXPECT_EQ(source, QStringLiteral("keep\tme"));
}
