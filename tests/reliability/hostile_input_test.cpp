// Hostile texts through every text that reaches SQL, on both backends: no SQL
// error, no injection (a sentinel table and the row counts survive), exact
// round trip, and searches that find exactly what holds the text.
#include "ReliabilitySupport.h"

#include "core/PrintQt.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "core/Text.h"
#include "db/cZezeDBSettings.h"
#include "model/cSendTo.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include "controls/storylist/StoryListQuery.h"

#include <QSet>

using namespace zeze;
using namespace zeze::test;

namespace {

// Works on a freshly built database and adds a Sentinel table holding one row. An injected DROP or
// DELETE would change that row or the story count.
class HostileInput : public OpenDbTest {
protected:
    void SetUp() override
    {
        OpenDbTest::SetUp();
        // Stops when the base setup skipped or failed, so no table is created on a connection that
        // was never set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Any non-negative result counts as success for the CREATE TABLE statement.
        ASSERT_GE(conn().Execute(QStringLiteral("CREATE TABLE [Sentinel] ([A] INTEGER)")), 0);
        ASSERT_EQ(conn().Execute(QStringLiteral("INSERT INTO [Sentinel] ([A]) VALUES (42)")), 1);
    }

    // The sentinel table and the rows of every news table are as expected.
    void expectNoInjection(qint64 stories)
    {
        // The sentinel row must still hold 42, and Stories must hold exactly the expected number
        // of rows, neither lost nor added.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Sentinel] WHERE [A]=42")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), stories);
    }

    // Wraps the text as a visible HTML paragraph, so the body's plain text equals the hostile
    // text. For example "a<b" becomes "<p>a&lt;b</p>".
    static QString html(const QString& text)
    {
        return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    }
};

TEST_P(HostileInput, StoryTextsRoundTripAndAreFoundBySearch)
{
    // The count taken before covers stories the fresh database already holds, such as the sample
    // story mentioned below.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    // Maps each story saved here to its title. The searches below take their expected matches from
    // this map.
    QMap<qint32, QString> titles; // reference -> title
    int inputs = 0;
    for (const auto& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        const QString t = h.text;
        auto s = db->GetNewStory();
        s->setTitle(t);
        s->setAuthor(t);
        s->setOutCue(t);
        s->setWebTitle(t);
        s->setWebSubTitle(t);
        s->setDABBody(t);
        s->setHyperlink(t);
        // External reference is cut to 50 characters; the near_limit text is 247 characters long.
        s->setExternalReference(t.left(50));
        s->setBody(html(t));
        s->setNotes(html(t));
        s->HDItems()->Add(t);
        s->HDItems()->Add(QStringLiteral("0100"));
        s->AddDestinationByNumber(3);
        ASSERT_TRUE(db->SaveStory(s)) << conn().LastErrorDescription().toStdString();
        // 11 counts the texts set on each story: eight plain fields, body, notes and the hostile
        // cart. With 14 hostile texts plus the long body, inputs ends at 155.
        inputs += 11;
        titles.insert(s->Reference(), t);

        auto r = db->GetStory(s->Reference());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Title(), t);
        EXPECT_EQ(r->Author(), t);
        EXPECT_EQ(r->OutCue(), t);
        EXPECT_EQ(r->WebTitle(), t);
        EXPECT_EQ(r->WebSubTitle(), t);
        EXPECT_EQ(r->DABBody(), t);
        EXPECT_EQ(r->Hyperlink(), t);
        EXPECT_EQ(r->ExternalReference(), t.left(50));
        // Bodies are stored cleaned; the visible text must be the same.
        EXPECT_EQ(HtmlToPlainText(r->Body()), HtmlToPlainText(html(t)));
        EXPECT_EQ(HtmlToPlainText(r->Notes()), HtmlToPlainText(html(t)));
        ASSERT_EQ(r->HDItems()->Count(), 2);
        EXPECT_EQ(r->HDItems()->Item(1)->HDReference(), t);
        EXPECT_EQ(r->HDItems()->Item(2)->HDReference(), QStringLiteral("0100"));
        EXPECT_EQ(r->NumberDestinations(), 1);
    }

    // A body of 400,000 characters made of every hostile text (bodies are HTML).
    QString big;
    // The inner loop appends the whole table each pass, so the text can run past 400,000
    // characters by up to one table's length.
    while (big.size() < 400000)
        for (const auto& h : HostileTexts())
            big += h.text + QLatin1Char(' ');
    auto s = db->GetNewStory();
    s->setTitle(QStringLiteral("Long"));
    s->setBody(html(big));
    ASSERT_TRUE(db->SaveStory(s));
    ++inputs;
    auto r = db->GetStory(s->Reference());
    ASSERT_TRUE(r);
    // The limit of 390000 leaves room for the cleaning applied to stored bodies.
    EXPECT_GT(r->Body().size(), 390000);
    // EXPECT_TRUE with == keeps gtest from printing two strings of 400,000 characters on failure.
    EXPECT_TRUE(HtmlToPlainText(r->Body()) == HtmlToPlainText(html(big)));
    titles.insert(s->Reference(), QStringLiteral("Long"));

    // 14 hostile stories plus Long, each with its own reference, gives before + 15.
    expectNoInjection(before + qint64(titles.size()));
    RecordProperty("inputs", inputs);

    // Search by title and by author: exactly the stories holding the text.
    for (const auto& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        // Trimming drops the trailing \r of the linebreaks text and any other blanks at the ends
        // before searching.
        const QString word = h.text.trimmed();
        QSet<qint32> expected;
        // A story is expected when its title contains the word, ignoring case, so one hostile text
        // found inside another's title is expected too.
        for (auto it = titles.begin(); it != titles.end(); ++it)
            if (it.value().contains(word, Qt::CaseInsensitive))
                expected.insert(it.key());
        // The hostile stories use the text as both title and author, so the plain search and the
        // AUTHOR: search expect the same stories.
        for (const QString& search : {word, QStringLiteral("AUTHOR:") + word}) {
            StoryListQuery q = StoryListQuery::ForDatabase(*db, nitStory, 0);
            q.setCurrentUser(nullptr); // no sound-alike matches: the exact text only
            q.setSearchText(search);
            q.setSearchScope(slsTitle);
            q.setDateRangeHours(0);
            bool ok = false;
            const auto rows = q.Fetch(*db, &ok);
            // On a failed fetch the built WHERE clause is printed.
            ASSERT_TRUE(ok) << q.Build().Where.toStdString();
            QSet<qint32> found;
            for (const auto& row : rows)
                if (row.Reference != 0)
                    found.insert(row.Reference);
            // The sample story's author is the logged-on user: it may match AUTHOR: only when it holds the text.
            found.intersect(QSet<qint32>(titles.keyBegin(), titles.keyEnd()));
            EXPECT_EQ(found, expected) << search.toStdString();
        }
        // The search by cart finds the story that holds the cart, if carts can hold it (no blanks).
        if (!word.contains(QLatin1Char(' '))) {
            // A CART: search is expected to find a story only when its stored cart, which is the
            // untrimmed text, equals the trimmed word. The linebreaks text loses its trailing \r,
            // so no story is expected for it.
            StoryListQuery q = StoryListQuery::ForDatabase(*db, nitStory, 0);
            q.setCurrentUser(nullptr);
            q.setSearchText(QStringLiteral("CART:") + word);
            bool ok = false;
            const auto rows = q.Fetch(*db, &ok);
            ASSERT_TRUE(ok);
            QSet<qint32> found;
            for (const auto& row : rows)
                found.insert(row.Reference);
            QSet<qint32> expectedCart;
            for (auto it = titles.begin(); it != titles.end(); ++it)
                if (it.value() == word)
                    expectedCart.insert(it.key());
            EXPECT_EQ(found, expectedCart);
        }
    }
    // Checked again after the searches, so no search text could have changed the tables either.
    expectNoInjection(before + qint64(titles.size()));
}

TEST_P(HostileInput, AudioBulletinSendToFeedHistorySettingsAndCategoryTexts)
{
    const qint64 stories = count(QStringLiteral("SELECT COUNT(*) FROM [Stories]"));
    auto story = db->GetNewStory();
    story->setTitle(QStringLiteral("Item"));
    story->setBody(QStringLiteral("<p>Body</p>"));
    ASSERT_TRUE(db->SaveStory(story));
    QList<std::shared_ptr<cSendTo>> locations;
    QList<qint32> feeds;
    qint16 categoryNumber = 700;
    for (const auto& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        const QString t = h.text;

        // Audio: title, author, out-cue and cart.
        auto a = db->GetNewAudio();
        a->setTitle(t);
        a->setAuthor(t);
        a->setOutCue(t);
        a->setHDReference(t);
        ASSERT_TRUE(db->SaveAudio(a, false));
        auto ar = db->GetAudio(a->Reference());
        ASSERT_TRUE(ar);
        EXPECT_EQ(ar->Title(), t);
        EXPECT_EQ(ar->Author(), t);
        EXPECT_EQ(ar->OutCue(), t);
        EXPECT_EQ(ar->HDReference(), t);
        // Looking the audio up by its cart must return this audio and no other, so each hostile
        // cart stays distinct.
        EXPECT_EQ(db->GetAudioReferenceByHDRef(t), a->Reference());

        // Bulletin title, with an item.
        auto b = db->GetNewBulletin();
        b->setTitle(t);
        b->AppendItem(db->GetStory(story->Reference()));
        ASSERT_TRUE(db->SaveBulletin(b));
        auto br = db->GetBulletin(b->Reference());
        ASSERT_TRUE(br);
        EXPECT_EQ(br->Title(), t);
        EXPECT_EQ(br->NumberItems(), 1);
        qint32 found = 0;
        // BulletinTitleExists reports the matching bulletin's reference through found.
        EXPECT_TRUE(db->BulletinTitleExists(t, found));
        EXPECT_EQ(found, b->Reference());

        // Send-to description and name parts.
        auto loc = std::make_shared<cSendTo>();
        loc->setDescription(t);
        loc->setFilenamePrefix(t);
        loc->setFormatString(t);
        // Send-to locations are collected and saved together after the loop, then each is looked
        // up by description.
        locations << loc;

        // Feed source.
        auto feed = std::make_shared<cTwitterRSSFeed>();
        feed->FeedType = enTwitter;
        feed->source = t;
        feed->LastStatusID = t.left(50); // the column's size
        ASSERT_TRUE(db->SaveFeedSettings(feed));
        auto fr = db->GetFeedSettings(feed->Reference);
        ASSERT_TRUE(fr);
        EXPECT_EQ(fr->source, t);
        EXPECT_EQ(fr->LastStatusID, t.left(50));
        // Account names are looked up without blanks at the ends and without any "@".
        if (t == t.trimmed() && !t.contains(QLatin1Char('@'))) {
            EXPECT_TRUE(db->TwitterUsernameSubscribedTo(0, t));
        }
        feeds << feed->Reference;

        // Edit history: login name and notes, and the look-up by login.
        ASSERT_TRUE(db->AddToEditHistory(nitAudio, a->Reference(), QDateTime::currentDateTime(), t, t));
        // The audio item is new, so exactly one history row is expected.
        auto hist = db->GetEditHistory(nitAudio, a->Reference(), t);
        ASSERT_TRUE(hist);
        int rows = 0;
        for (; !hist->IsEOF(); hist->MoveNext(), ++rows) {
            EXPECT_EQ(hist->Fields(QStringLiteral("LoginName")).Text(), t);
            EXPECT_EQ(hist->Fields(QStringLiteral("Notes")).Text(), t);
        }
        EXPECT_EQ(rows, 1);

        // Settings: a value, and a key.
        db->Settings()->setDatabaseSetting(QStringLiteral("Reliability.") + QLatin1String(h.name), QString(), t);
        EXPECT_EQ(db->Settings()
                      ->DatabaseSetting(QStringLiteral("Reliability.") + QLatin1String(h.name), QString())
                      .toString(),
                  t);
        db->Settings()->setDatabaseSetting(t, QString(), QStringLiteral("value"));
        EXPECT_EQ(db->Settings()->DatabaseSetting(t, QString()).toString(), QStringLiteral("value"));

        // Category description.
        clsCategory node;
        node.setItemNumber(categoryNumber++);
        node.setDescription(t);
        EXPECT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    }

    ASSERT_TRUE(db->SaveSendToLocations(locations));
    for (const auto& loc : locations) {
        auto r = db->GetSendToLocationByDescription(loc->Description());
        ASSERT_TRUE(r) << loc->Description().toStdString();
        EXPECT_EQ(r->Reference(), loc->Reference());
        EXPECT_EQ(r->Description(), loc->Description());
        EXPECT_EQ(r->FilenamePrefix(), loc->FilenamePrefix());
        EXPECT_EQ(r->FormatString(), loc->FormatString());
    }

    // A stored setting property written through the whole settings table.
    db->Settings()->TSW().RSSTitle = HostileTexts()[1].text;
    db->Settings()->TSW().Username = HostileTexts()[2].text;
    ASSERT_TRUE(db->Settings()->WriteSettings(true));
    // A second, separate connection must read the texts back from the database itself, not from
    // the first object's memory.
    cZezeDB other;
    other.setSilentMode(true);
    ASSERT_EQ(other.OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit), 0);
    EXPECT_EQ(other.Settings()->TSW().RSSTitle, HostileTexts()[1].text);
    EXPECT_EQ(other.Settings()->TSW().Username, HostileTexts()[2].text);
    // The category tree has to be loaded before categories can be fetched by item number.
    ASSERT_TRUE(other.UpdateCategoryTree());
    qint16 n = 700;
    for (const auto& h : HostileTexts()) {
        auto c = other.StoryCategories()->Item(n++);
        ASSERT_TRUE(c) << h.name;
        EXPECT_EQ(c->Description(), h.text) << h.name;
    }
    other.CloseZezeDatabase();

    // Each hostile text adds one row to each of these four tables, and these exact counts require
    // them to start empty.
    const qint64 n1 = qint64(HostileTexts().size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Sentinel] WHERE [A]=42")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Stories]")), stories + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Audio]")), n1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Bulletins]")), n1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [SendTo]")), n1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [TwitterRSSFeeds]")), n1);
}

// NUL cannot be stored by PostgreSQL in a text column at all, and SQL Server's
// clients cut texts at it. What a host hands over with a NUL must still save on
// both backends, without the NUL, and the rest of the text intact.
TEST_P(HostileInput, NulIsStripped)
{
    // The NUL sits in front of an injection-like tail, so stripping must drop only the NUL and
    // keep the quote and comment marks.
    const QString t = QStringLiteral("before") + QChar(0) + QStringLiteral("after'; --");
    const QString stripped = QStringLiteral("beforeafter'; --");
    auto s = db->GetNewStory();
    s->setTitle(t);
    s->setAuthor(t);
    s->setBody(QStringLiteral("<p>x</p>"));
    // The cart gets the same text, so stripping also applies to audio item references.
    s->HDItems()->Add(t);
    ASSERT_TRUE(db->SaveStory(s));
    auto r = db->GetStory(s->Reference());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Title(), stripped);
    EXPECT_EQ(r->Author(), stripped);
    ASSERT_EQ(r->HDItems()->Count(), 1);
    EXPECT_EQ(r->HDItems()->Item(1)->HDReference(), stripped);

    auto b = db->GetNewBulletin();
    b->setTitle(t);
    ASSERT_TRUE(db->SaveBulletin(b));
    EXPECT_EQ(db->GetBulletin(b->Reference())->Title(), stripped);

    db->Settings()->setDatabaseSetting(QStringLiteral("Reliability.Nul"), QString(), t);
    EXPECT_EQ(db->Settings()->DatabaseSetting(QStringLiteral("Reliability.Nul"), QString()).toString(), stripped);

    // A search text that still holds the NUL must run without error and find the story saved under
    // the stripped title.
    StoryListQuery q = StoryListQuery::ForDatabase(*db, nitStory, 0);
    q.setCurrentUser(nullptr);
    q.setSearchText(t);
    bool ok = false;
    const auto rows = q.Fetch(*db, &ok);
    EXPECT_TRUE(ok);
    bool hit = false;
    for (const auto& row : rows)
        hit = hit || row.Reference == s->Reference();
    EXPECT_TRUE(hit);
    // The sentinel row must be intact after the NUL texts as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Sentinel] WHERE [A]=42")), 1);
}

} // namespace

// Runs every HostileInput test once per database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(HostileInput);
