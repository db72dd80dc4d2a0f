// The story list's queries on real news databases, both backends: the rows that
// a search, a category and a date range really list.
#include "support/db/ZezeDbTest.h"

#include "controls/storylist/StoryListQuery.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/clsHDItems.h"
#include "db/ado/SqlDialect.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <algorithm>

using namespace zeze;
using namespace zeze::test;

namespace {

class StoryListDb : public OpenZezeDbTest {
protected:
    StoryListDb() : OpenZezeDbTest(true) {}

    void SetUp() override
    {
        // Nothing below may run once the base setup has skipped the test or failed fatally.
        OpenZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The sample story of a new database would show in every list.
        db->ADOConnection()->Execute(QStringLiteral("DELETE FROM [Stories]"));
        // 600 has a child 610, which has its own child 611, so a parent can be checked against two
        // levels of descendants. 650 is a separate root, and 700 gets the title-sort mark.
        addCategory(600, QStringLiteral("Council"), 0);
        addCategory(610, QStringLiteral("Meetings"), 600);
        addCategory(611, QStringLiteral("Minutes"), 610);
        addCategory(650, QStringLiteral("Sport"), 0);
        addCategory(700, QStringLiteral("A to Z"), 0, csmTitle);
        // The whole tree is rebuilt once every node is saved, and this must succeed before any
        // test runs.
        ASSERT_TRUE(db->UpdateCategoryTree());
    }

    // Saves one story category. sortOrder goes into the node's user value, which is also where the
    // SQL tests put the title-sort mark.
    void addCategory(qint16 number, const QString& name, qint16 parent, qint32 sortOrder = csmDefault)
    {
        clsCategory node;
        node.setItemNumber(number);
        node.setDescription(name);
        node.setParentItemNumber(parent);
        node.setUserLong(sortOrder);
        // An ASSERT inside a helper returns only from the helper, but the test is still recorded
        // as failed.
        ASSERT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    }

    // Saves a story and returns its reference. The body holds the HTML-escaped title, carts go
    // into the story's HD item list, and an invalid created time leaves the creation time as
    // GetNewStory set it.
    qint32 story(const QString& title, qint16 category = dscLocal, const QStringList& carts = {},
                 const QDateTime& created = QDateTime())
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        s->setBody(QStringLiteral("<p>Body of ") + title.toHtmlEscaped() + QStringLiteral("</p>"));
        s->setCategory(category);
        for (const QString& c : carts)
            s->HDItems()->Add(c);
        if (created.isValid())
            s->setCreated(created);
        // EXPECT keeps the helper returning a reference even when the save fails, and the title in
        // the message shows which story failed.
        EXPECT_TRUE(db->SaveStory(s)) << title.toStdString();
        return s->Reference();
    }

    // Defaults give a plain list: category 0 is the root, the scope is title, 0 hours means no
    // date range, and the items are stories. Every call builds a new query, so it sees user or
    // setting changes made just before.
    StoryListQuery query(qint16 category = 0, const QString& search = QString(), qint32 scope = slsTitle,
                         qint32 hours = 0, enZezeItemType type = nitStory)
    {
        StoryListQuery q = StoryListQuery::ForDatabase(*db, type, category);
        q.setSearchText(search);
        q.setSearchScope(scope);
        q.setDateRangeHours(hours);
        return q;
    }

    // Titles in list order.
    QStringList listed(const StoryListQuery& q)
    {
        bool ok = false;
        const QList<StoryListRow> rows = q.Fetch(*db, &ok);
        // A failed fetch prints both condition texts the query built, so the generated SQL can be
        // read in the failure output.
        EXPECT_TRUE(ok) << "WHERE " << q.Build().Where.toStdString() << " OUTER " << q.Build().OuterWhere.toStdString();
        QStringList titles;
        for (const StoryListRow& r : rows)
            titles << r.Title;
        return titles;
    }
    // Sorting lets a test check which rows are listed without depending on list order.
    QStringList listedSorted(const StoryListQuery& q)
    {
        QStringList t = listed(q);
        t.sort();
        return t;
    }
};

// A cart search must match a whole entry of the cart list. For "12" that means A, archived B, and
// E (where 12 sits between 1 and 13). It excludes C's 123, D's 112, and F, whose title only
// mentions 12.
TEST_P(StoryListDb, CartSearchMatchesExactlyThatCartInAnyCategory)
{
    story(QStringLiteral("A one cart"), dscLocal, {QStringLiteral("12")});
    story(QStringLiteral("B archived"), dscArchive, {QStringLiteral("5"), QStringLiteral("12")});
    story(QStringLiteral("C longer cart"), 600, {QStringLiteral("123")});
    story(QStringLiteral("D other cart"), dscLocal, {QStringLiteral("112")});
    story(QStringLiteral("E middle"), 650, {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("13")});
    story(QStringLiteral("F no carts 12"), dscLocal);

    const QStringList all{QStringLiteral("A one cart"), QStringLiteral("B archived"), QStringLiteral("E middle")};
    // The prefix is matched without regard to case, and a blank after the colon is ignored.
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("CART:12"))), all);
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("cart: 12"))), all);
    // "CART:1" matches only E's exact 1, not carts that begin with 1. The % in "CART:1%" is
    // literal, so nothing is found.
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("CART:1"))), QStringList{QStringLiteral("E middle")});
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("CART:1%"))), QStringList());
    // Naming a category narrows the cart search to that category, which leaves only A.
    EXPECT_EQ(listedSorted(query(dscLocal, QStringLiteral("CART:12"))), QStringList{QStringLiteral("A one cart")});

    // The cart column of those rows.
    bool ok = false;
    const QList<StoryListRow> rows = query(0, QStringLiteral("CART:12")).Fetch(*db, &ok);
    ASSERT_TRUE(ok);
    // A single cart shows as its number and two carts show as a count. E's three carts are kept in
    // order in Carts.
    for (const StoryListRow& r : rows) {
        if (r.Title.startsWith(QLatin1Char('A')))
            EXPECT_EQ(r.CartText, QStringLiteral("12"));
        else if (r.Title.startsWith(QLatin1Char('B')))
            EXPECT_EQ(r.CartText, QStringLiteral("2 carts"));
        else
            EXPECT_EQ(r.Carts, QStringList({QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("13")}));
    }
}

// With no category and no search, archived stories are left out of the list.
TEST_P(StoryListDb, AllItemsPlaceholderAndArchive)
{
    story(QStringLiteral("Local"), dscLocal);
    story(QStringLiteral("Sport"), 650);
    story(QStringLiteral("Old"), dscArchive);
    const QStringList current{QStringLiteral("Local"), QStringLiteral("Sport")};
    EXPECT_EQ(listedSorted(query()), current);
    // The placeholder counts as no search, whatever its case or surrounding blanks.
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("<All Items>"))), current);
    EXPECT_EQ(listedSorted(query(0, QStringLiteral(" <ALL ITEMS> "))), current);
    // The archive category lists only archived stories, and category 650 lists only its own story.
    EXPECT_EQ(listedSorted(query(dscArchive)), QStringList{QStringLiteral("Old")});
    EXPECT_EQ(listedSorted(query(650)), QStringList{QStringLiteral("Sport")});
    // An author search reaches the archive too.
    auto s = db->GetStory(story(QStringLiteral("Filed"), dscArchive));
    ASSERT_TRUE(s);
    s->setAuthor(QStringLiteral("Jo Smith"));
    ASSERT_TRUE(db->SaveStory(s));
    // "smith" matches "Jo Smith" regardless of case and anywhere in the text. The archived story
    // is listed even though no category is chosen.
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("author:smith"))), QStringList{QStringLiteral("Filed")});
}

// Each character that is special in SQL literals or LIKE patterns must be searched as plain text.
// "1000 sure", "axb" and "draft notes" are controls that would show up if %, _ or brackets acted
// as patterns.
TEST_P(StoryListDb, QuotesAndWildcardsInSearchTextMeanThemselves)
{
    for (const char* t : {"100% sure", "1000 sure", "a_b", "axb", "O'Brien's day", "[draft] notes", "draft notes"})
        story(QString::fromUtf8(t));
    struct {
        const char* search;
        QStringList titles;
    } cases[] = {
        {"%", {QStringLiteral("100% sure")}},
        {"0%", {QStringLiteral("100% sure")}},
        {"_", {QStringLiteral("a_b")}},
        {"a_b", {QStringLiteral("a_b")}},
        {"'", {QStringLiteral("O'Brien's day")}},
        {"o'brien's", {QStringLiteral("O'Brien's day")}},
        {"[d", {QStringLiteral("[draft] notes")}},
        {"[draft]", {QStringLiteral("[draft] notes")}},
        {"SURE", {QStringLiteral("100% sure"), QStringLiteral("1000 sure")}},
    };
    // The search text is added to each failure so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(listedSorted(query(0, QString::fromUtf8(c.search))), c.titles) << c.search;

    // With sound-alike searching on, a search with no codes adds no match-all term.
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setSoundExSearch(true);
    db->setCurrentUser(user);
    // % and _ give no sound-alike codes, so the results stay as they were with the preference off.
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("%"))), QStringList{QStringLiteral("100% sure")});
    EXPECT_EQ(listedSorted(query(0, QStringLiteral("_"))), QStringList{QStringLiteral("a_b")});
}

// A category lists its own stories and every story below it. 600 reaches 610 and 611, 610 reaches
// 611, and 611 lists only itself. 650 stays out as a separate root.
TEST_P(StoryListDb, CategoryListsItsDescendants)
{
    story(QStringLiteral("Council"), 600);
    story(QStringLiteral("Meeting"), 610);
    story(QStringLiteral("Minute"), 611);
    story(QStringLiteral("Sport"), 650);
    EXPECT_EQ(listedSorted(query(600)),
              QStringList({QStringLiteral("Council"), QStringLiteral("Meeting"), QStringLiteral("Minute")}));
    EXPECT_EQ(listedSorted(query(610)), QStringList({QStringLiteral("Meeting"), QStringLiteral("Minute")}));
    EXPECT_EQ(listedSorted(query(611)), QStringList{QStringLiteral("Minute")});
}

// Two stories are created 30 hours back and two now, in title-sorted category 700 and in the local
// category.
TEST_P(StoryListDb, DateRangeAndTitleSortedCategory)
{
    const QDateTime now = QDateTime::currentDateTime();
    story(QStringLiteral("b old"), 700, {}, now.addSecs(-30 * 3600));
    story(QStringLiteral("a new"), 700);
    story(QStringLiteral("old local"), dscLocal, {}, now.addSecs(-30 * 3600));
    story(QStringLiteral("new local"), dscLocal);

    // Title order, and the date range does not apply.
    EXPECT_EQ(listed(query(700, QString(), slsTitle, 12)),
              QStringList({QStringLiteral("a new"), QStringLiteral("b old")}));
    // A 12-hour range drops the 30-hour-old local story, and a 48-hour range brings it back.
    EXPECT_EQ(listed(query(dscLocal, QString(), slsTitle, 12)), QStringList{QStringLiteral("new local")});
    EXPECT_EQ(listedSorted(query(dscLocal, QString(), slsTitle, 48)),
              QStringList({QStringLiteral("new local"), QStringLiteral("old local")}));
    // "All Items".
    EXPECT_EQ(listedSorted(query(dscLocal, QString(), slsTitle, 0)),
              QStringList({QStringLiteral("new local"), QStringLiteral("old local")}));
}

TEST_P(StoryListDb, OrderAndDateColumnFollowTheUser)
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint32 x = story(QStringLiteral("X created first"), dscLocal, {}, now.addSecs(-7200));
    const qint32 y = story(QStringLiteral("Y created second"), dscLocal, {}, now.addSecs(-3600));
    // X was changed last.
    const QDateTime xModified = now.addSecs(-60);
    // LastModified is written directly in SQL so the test controls it: X at now−60 s and Y at
    // now−120 s, the reverse of their creation order.
    db->ADOConnection()->Execute(QStringLiteral("UPDATE [Stories] SET [LastModified]=") +
                                 SqlDialect::DateLiteral(xModified) + QStringLiteral(" WHERE [Reference]=") +
                                 QString::number(x));
    db->ADOConnection()->Execute(QStringLiteral("UPDATE [Stories] SET [LastModified]=") +
                                 SqlDialect::DateLiteral(now.addSecs(-120)) + QStringLiteral(" WHERE [Reference]=") +
                                 QString::number(y));

    // No current user: newest created first, and the row date is the creation date.
    db->setCurrentUser(nullptr);
    StoryListQuery q = query();
    EXPECT_EQ(q.Build().Order, QStringLiteral("[Created] DESC"));
    bool ok = false;
    QList<StoryListRow> rows = q.Fetch(*db, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 2);
    // Y was created one hour back and X two hours back, so newest-created order puts Y first.
    EXPECT_EQ(rows[0].Reference, y);
    EXPECT_EQ(rows[1].Reference, x);
    // The times are compared in whole seconds, so the fractional part of now plays no role.
    EXPECT_EQ(rows[1].Date.toSecsSinceEpoch(), now.addSecs(-7200).toSecsSinceEpoch());
    EXPECT_TRUE(rows[0].Read); // no user: everything is read

    // A user who sorts by last modified: X first, dated by its change; unread
    // until it is in the user's read list.
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    // Sort order 0 is the last-modified preference, as the SQL cases' ORDER texts show.
    user->setStoriesListSortOrder(0);
    db->setCurrentUser(user);
    rows = query().Fetch(*db, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 2);
    // X's change at −60 s is newer than Y's at −120 s, so X comes first.
    EXPECT_EQ(rows[0].Reference, x);
    EXPECT_EQ(rows[0].Date.toSecsSinceEpoch(), xModified.toSecsSinceEpoch());
    EXPECT_EQ(rows[0].DateText, StoryListRowText::DateColumnText(xModified, now));
    // X is not yet in the user's read list and its date is only a minute old, so it shows as
    // unread.
    EXPECT_FALSE(rows[0].Read);
    user->AddReadStory(x);
    // The next query sees the read list, and its first row is still X.
    EXPECT_TRUE(query().Fetch(*db).first().Read);
}

TEST_P(StoryListDb, SoundAlikeSearchFollowsThePreference)
{
    story(QStringLiteral("Smith resigns as mayor"));
    story(QStringLiteral("Council budget"));
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    db->setCurrentUser(user);

    user->setSoundExSearch(true);
    // "Smyth" finds "Smith" only through the sound-alike key. In a two-word search, both words'
    // keys are matched in order.
    EXPECT_EQ(listed(query(0, QStringLiteral("Smyth"))), QStringList{QStringLiteral("Smith resigns as mayor")});
    EXPECT_EQ(listed(query(0, QStringLiteral("smyth rezigns"))), QStringList{QStringLiteral("Smith resigns as mayor")});
    user->setSoundExSearch(false);
    // With the preference off, or with no user at all, only the plain title match remains, and it
    // fails for "Smyth".
    EXPECT_EQ(listed(query(0, QStringLiteral("Smyth"))), QStringList());
    db->setCurrentUser(nullptr);
    EXPECT_EQ(listed(query(0, QStringLiteral("Smyth"))), QStringList());
    // The setting switches the key column off for the search too.
    user->setSoundExSearch(true);
    db->setCurrentUser(user);
    db->Settings()->setSoundExTitle(false);
    EXPECT_EQ(listed(query(0, QStringLiteral("Smyth"))), QStringList());
}

// The out cue is the only place "thunder" appears, so a match shows that the scope includes that
// column.
TEST_P(StoryListDb, EntireStoryScopeRunsOnTheBackend)
{
    auto s = db->GetNewStory();
    s->setTitle(QStringLiteral("Plain"));
    s->setBody(QStringLiteral("<p>Nothing</p>"));
    s->setOutCue(QStringLiteral("ends on thunder"));
    ASSERT_TRUE(db->SaveStory(s));
    story(QStringLiteral("Other"));
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setSoundExSearch(true);
    db->setCurrentUser(user);
    // Sound-alike searching is on, so the out-cue term shares one condition with the key terms on
    // each backend. The title-body-web scope has no out cue and finds nothing.
    EXPECT_EQ(listed(query(0, QStringLiteral("thunder"), slsEntireStory)), QStringList{QStringLiteral("Plain")});
    EXPECT_EQ(listed(query(0, QStringLiteral("thunder"), slsTitleBodyWeb)), QStringList());
}

// Three audio cuts with carts 12, 123 and 1_2.
TEST_P(StoryListDb, AudioAndBulletinLists)
{
    for (const char* cart : {"12", "123", "1_2"}) {
        auto a = db->GetNewAudio();
        a->setHDReference(QString::fromUtf8(cart));
        a->setTitle(QStringLiteral("Cut ") + QString::fromUtf8(cart));
        ASSERT_TRUE(db->SaveAudio(a, false));
    }
    bool ok = false;
    QList<StoryListRow> rows = query(0, QStringLiteral("CART:12"), slsTitle, 0, nitAudio).Fetch(*db, &ok);
    ASSERT_TRUE(ok);
    // An audio cart search compares the whole cart, so 123 is not listed for 12.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].CartText, QStringLiteral("12"));
    EXPECT_EQ(rows[0].IconKey.left(4), QStringLiteral("acat"));
    // The underscore cart is found as written, and it is the only row.
    rows = query(0, QStringLiteral("CART:1_2"), slsTitle, 0, nitAudio).Fetch(*db, &ok);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Title, QStringLiteral("Cut 1_2"));

    auto b = db->GetNewBulletin();
    b->setTitle(QStringLiteral("Breakfast news"));
    ASSERT_TRUE(db->SaveBulletin(b));
    // For bulletins the author scope searches the title, so "breakfast" finds the bulletin.
    rows = query(0, QStringLiteral("breakfast"), slsAuthor, 0, nitBulletin).Fetch(*db, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1);
    // Bulletins have no carts, so their cart column reads "(n/a)".
    EXPECT_EQ(rows[0].CartText, QStringLiteral("(n/a)"));
    // Fetch works without the ok flag, and a search that matches nothing gives no rows.
    EXPECT_EQ(query(0, QStringLiteral("lunch"), slsTitle, 0, nitBulletin).Fetch(*db).size(), 0);
}

// Runs every test of the fixture against each backend.
ZEZE_INSTANTIATE_BACKEND_TEST(StoryListDb);

} // namespace
