// The story list's WHERE / OUTER WHERE / ORDER texts and row texts, compared as text.
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListRowText.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "db/ado/SqlDialect.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zeze;

namespace {

// A fixed clock makes every date cutoff and date text repeatable. A 12-hour range from here starts
// at 10:00 the same day, and a 48-hour range starts at 22:00 on 28 February, since 2024 has a 29
// February.
const QDateTime kNow(QDate(2024, 3, 1), QTime(22, 0, 0)); // a Friday

// Converting to std::string makes gtest print readable values when a comparison fails.
std::string s(const QString& t)
{
    return t.toStdString();
}

// One Build case holds the query's inputs and the exact WHERE, OUTER WHERE and ORDER texts,
// compared character for character, spaces included.
struct SqlCase {
    const char* name;
    enZezeItemType type;
    qint16 category;
    const char* search;
    qint32 scope;
    qint32 hours;
    int user; // -1 none, else the list-sort preference
    // This flag is applied only through a user, so it has effect only when user is 0 or more.
    bool soundEx;
    const char* where;
    const char* outerWhere;
    const char* order;
};

// The rules these expected texts encode: quotes are doubled, and %, _ and [ are bracketed so LIKE
// reads them literally. The root list excludes 900 unless a cart or author search is made. A story
// cart search goes to OUTER WHERE with the cart list wrapped in commas, while an audio cart search
// is an equality. A scope with no column for the item type gives (1=0).
const SqlCase kCases[] = {
    {"NoUserRootAllItems", nitStory, 0, "", slsTitle, 0, -1, false, " ([Category]<>900)", "", "[Created] DESC"},
    {"UserSortsByLastModified", nitStory, 0, "", slsTitle, 0, 0, false, " ([Category]<>900)", "",
     " [LastModified] DESC"},
    {"UserSortsByCreated", nitStory, 0, "", slsTitle, 0, 1, false, " ([Category]<>900)", "", " [Created] DESC"},
    {"AllItemsPlaceholderUpper", nitStory, 0, "<ALL ITEMS>", slsTitle, 0, -1, false, " ([Category]<>900)", "",
     "[Created] DESC"},
    {"AllItemsPlaceholderMixedPadded", nitStory, 0, "  <all Items> ", -1, 0, -1, false, " ([Category]<>900)", "",
     "[Created] DESC"},
    {"StoryCartSearchAnyCategory", nitStory, 0, "CART:12", slsTitle, 0, -1, false, "",
     " ((',' || [HDReferences] || ',') LIKE '%,12,%')", "[Created] DESC"},
    {"StoryCartSearchLowerCaseWithBlankInCategory", nitStory, 100, "cart: 12", slsTitle, 0, -1, false,
     "([Category]=100) ", " ((',' || [HDReferences] || ',') LIKE '%,12,%')", "[Created] DESC"},
    {"StoryCartSearchWildcardsAreLiteral", nitStory, 0, "CART:1%", slsTitle, 0, -1, false, "",
     " ((',' || [HDReferences] || ',') LIKE '%,1[%],%')", "[Created] DESC"},
    {"AudioCartSearchIsEquality", nitAudio, 0, "CART:1_2'", slsTitle, 0, -1, false, " [HDReference]='1_2'''", "",
     "[Created] DESC"},
    {"AuthorPrefix", nitStory, 0, "AUTHOR:Jo_nes", slsTitle, 0, -1, false, " [Author] LIKE '%Jo[_]nes%'", "",
     "[Created] DESC"},
    {"QuoteDoubled", nitStory, 0, "O'Brien", slsTitle, 0, -1, false,
     "( [title] LIKE '%O''Brien%') AND ([Category]<>900)", "", "[Created] DESC"},
    {"PercentBracketed", nitStory, 0, "100%", slsTitle, 0, -1, false,
     "( [title] LIKE '%100[%]%') AND ([Category]<>900)", "", "[Created] DESC"},
    {"UnderscoreBracketed", nitStory, 0, "a_b", slsTitle, 0, -1, false,
     "( [title] LIKE '%a[_]b%') AND ([Category]<>900)", "", "[Created] DESC"},
    {"OpenBracketBracketed", nitStory, 0, "[x]", slsTitle, 0, -1, false,
     "( [title] LIKE '%[[]x]%') AND ([Category]<>900)", "", "[Created] DESC"},
    {"ScopeTitleBodyWithDateRange", nitStory, 0, "fire", slsTitleBody, 12, -1, false,
     "( [title] LIKE '%fire%' OR  [Body] LIKE '%fire%') AND [Created]>='20240301 10:00:00' AND ([Category]<>900)", "",
     "[Created] DESC"},
    {"ScopeNoneAddsNoSearch", nitStory, 0, "fire", slsNone, 0, -1, false, " ([Category]<>900)", "", "[Created] DESC"},
    {"EntireStory", nitStory, 0, "x", slsEntireStory, 0, -1, false,
     "( [title] LIKE '%x%' OR  [Body] LIKE '%x%' OR  [Author] LIKE '%x%' OR  [WebTitle] LIKE '%x%' OR  [WebSubTitle] "
     "LIKE '%x%' OR  [webbody] LIKE '%x%' OR  [webbodyshort] LIKE '%x%' OR  [Notes] LIKE '%x%'OR [OutCue] LIKE "
     "'%x%') AND ([Category]<>900)",
     "", "[Created] DESC"},
    {"TitleSortedCategoryIgnoresDateRange", nitStory, 700, "", slsTitle, 12, 0, false,
     "([Category]=700)  AND ([Category]<>900)", "", "[Title] ASC"},
    {"CategoryWithDescendantsDepthFirst", nitStory, 600, "", slsTitle, 0, -1, false,
     "([Category]=600 OR [Category]=610 OR [Category]=611 OR [Category]=620)  AND ([Category]<>900)", "",
     "[Created] DESC"},
    {"ArchiveCategoryListsArchive", nitStory, 900, "", slsTitle, 48, -1, false,
     " [Created]>='20240228 22:00:00' AND ([Category]=900) ", "", "[Created] DESC"},
    {"SoundExWhenUserPrefersIt", nitStory, 0, "smyth", slsTitle, 0, 0, true,
     "( [title] LIKE '%smyth%' OR [TitleSoundEx] LIKE '%S530%') AND ([Category]<>900)", "", " [LastModified] DESC"},
    {"NoSoundExWhenUserDoesNot", nitStory, 0, "smyth", slsTitle, 0, 0, false,
     "( [title] LIKE '%smyth%') AND ([Category]<>900)", "", " [LastModified] DESC"},
    {"SoundExPhrasePerSwitchAndScope", nitStory, 0, "fire brigade", slsTitleBodyWeb, 0, 0, true,
     "( [title] LIKE '%fire brigade%' OR  [Body] LIKE '%fire brigade%' OR  [WebTitle] LIKE '%fire brigade%' OR  "
     "[WebSubTitle] LIKE '%fire brigade%' OR  [webbody] LIKE '%fire brigade%' OR  [webbodyshort] LIKE '%fire "
     "brigade%' OR [TitleSoundEx] LIKE '%F600%B623%' OR [WebTitleSoundEx] LIKE '%F600%B623%' OR "
     "[WebSubTitleSoundEx] LIKE '%F600%B623%') AND ([Category]<>900)",
     "", " [LastModified] DESC"},
    {"NoSoundExForAuthorScope", nitStory, 0, "smyth", slsAuthor, 0, 0, true,
     "( [Author] LIKE '%smyth%') AND ([Category]<>900)", "", " [LastModified] DESC"},
    {"PunctuationOnlySearchHasNoSoundExTerm", nitStory, 0, "%", slsTitle, 0, 0, true,
     "( [title] LIKE '%[%]%') AND ([Category]<>900)", "", " [LastModified] DESC"},
    {"AudioEntireWithSoundEx", nitAudio, 0, "x", slsEntireStory, 0, 0, true,
     "( [title] LIKE '%x%' OR  [Author] LIKE '%x%'OR [OutCue] LIKE '%x%' OR [TitleSoundEx] LIKE '%X000%') AND "
     "([Category]<>900)",
     "", " [LastModified] DESC"},
    {"AudioScopeWithoutItsColumnsFindsNothing", nitAudio, 0, "x", slsBody, 0, -1, false, "(1=0) AND ([Category]<>900)",
     "", "[Created] DESC"},
    {"BulletinAuthorScopeSearchesTitle", nitBulletin, 0, "news", slsAuthor, 0, -1, false,
     "( [title] LIKE '%news%') AND ([Category]<>900)", "", "[Created] DESC"},
};

// Prints the case name in gtest output instead of a byte dump of the struct.
void PrintTo(const SqlCase& c, std::ostream* os)
{
    *os << c.name;
}

// The category list is built once and shared by all parameterised cases.
class StoryListQuerySql : public ::testing::TestWithParam<SqlCase> {
protected:
    static void SetUpTestSuite()
    {
        // The suite owns this list and frees it in TearDownTestSuite.
        cats = new clsCategories;
        cats->Add(100, QStringLiteral("Local"));
        cats->Add(600, QStringLiteral("Council"));
        cats->Add(610, QStringLiteral("Meetings"), 600);
        cats->Add(611, QStringLiteral("Minutes"), 610);
        // The expected order 600, 610, 611, 620 puts 611 before 620, which is a depth-first walk
        // rather than one level at a time.
        cats->Add(620, QStringLiteral("Planning"), 600);
        // Marking 700 for title sort switches its ORDER to [Title] ASC and drops any date range
        // from WHERE.
        cats->Add(700, QStringLiteral("A to Z"))->setUserLong(csmTitle);
        cats->Add(900, QStringLiteral("Archive"));
    }
    static void TearDownTestSuite()
    {
        delete cats;
        cats = nullptr;
    }
    static clsCategories* cats;
};
clsCategories* StoryListQuerySql::cats = nullptr;

TEST_P(StoryListQuerySql, BuildsTheTexts)
{
    const SqlCase& c = GetParam();
    auto dialect = SqlDialect::Create(Backend::PostgreSQL);
    StoryListQuery q;
    q.setCategoryType(c.type);
    q.setSelectedCategory(c.category);
    q.setCategories(cats);
    q.setSearchText(QString::fromUtf8(c.search));
    q.setSearchScope(c.scope);
    q.setDateRangeHours(c.hours);
    q.setDialect(dialect.get());
    // setNow pins the clock that the date cutoffs are computed from.
    q.setNow(kNow);
    // Without a user the sound-alike flag is never applied, and the no-user ORDER texts lack the
    // leading blank that the user ones have.
    if (c.user >= 0) {
        auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
        user->setStoriesListSortOrder(c.user);
        user->setSoundExSearch(c.soundEx);
        q.setCurrentUser(user);
    }
    const StoryListSql sql = q.Build();
    EXPECT_EQ(s(sql.Where), c.where);
    EXPECT_EQ(s(sql.OuterWhere), c.outerWhere);
    EXPECT_EQ(s(sql.Order), c.order);

    // Both backends' dialects give the very same text.
    auto sqlite = SqlDialect::Create(Backend::SQLite);
    q.setDialect(sqlite.get());
    const StoryListSql again = q.Build();
    EXPECT_EQ(again.Where, sql.Where);
    EXPECT_EQ(again.OuterWhere, sql.OuterWhere);
}

// Each test name comes from its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, StoryListQuerySql, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SqlCase>& info) { return std::string(info.param.name); });

TEST(StoryListQuery, ModeTitleSortAndProgress)
{
    clsCategories cats;
    cats.Add(700, QStringLiteral("A to Z"))->setUserLong(csmTitle);
    cats.Add(100, QStringLiteral("Local"));
    StoryListQuery q;
    q.setCategories(&cats);
    q.setNow(kNow);

    // No user: creation dates; all items always show progress.
    StoryListSql sql = q.Build();
    // With no user, the row date comes from creation (mode 1), and with no date range progress is
    // shown.
    EXPECT_EQ(sql.DateFieldMode, 1);
    EXPECT_FALSE(sql.SortByTitle);
    EXPECT_TRUE(sql.ShowProgress);

    // Progress is off at 48 hours and on at 49, so the cutoff lies between them.
    q.setDateRangeHours(48);
    EXPECT_FALSE(q.Build().ShowProgress);
    q.setDateRangeHours(49);
    EXPECT_TRUE(q.Build().ShowProgress);

    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    q.setCurrentUser(user);
    // A user with default settings gets mode 0, and sort order 1 switches it to mode 1, matching
    // the created-date ORDER.
    EXPECT_EQ(q.Build().DateFieldMode, 0);
    user->setStoriesListSortOrder(1);
    EXPECT_EQ(q.Build().DateFieldMode, 1);

    // The title-sorted category gives mode 0 and keeps the 49-hour range out of WHERE.
    q.setSelectedCategory(700);
    sql = q.Build();
    EXPECT_TRUE(sql.SortByTitle);
    EXPECT_EQ(sql.DateFieldMode, 0);
    EXPECT_FALSE(sql.Where.contains(QStringLiteral("[Created]")));

    // No search text, or only the placeholder in any case with blanks around it, is not a search.
    // Any extra character makes it one.
    EXPECT_FALSE(StoryListQuery().IsSearching());
    q.setSearchText(QStringLiteral(" <All items> "));
    EXPECT_FALSE(q.IsSearching());
    q.setSearchText(QStringLiteral("<All items>x"));
    EXPECT_TRUE(q.IsSearching());
}

// Dates are shown relative to kNow. The same day shows the time only. Up to 7 calendar days back
// shows weekday and time. Older dates show day/month and time without the year, and an invalid
// date shows nothing.
TEST(StoryListRowText, DateColumn)
{
    struct {
        QDateTime date;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 1), QTime(9, 5)), "09:05"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59)), "Thu 23:59"},
        {QDateTime(QDate(2024, 2, 23), QTime(8, 0)), "Fri 08:00"},   // 7 days back
        {QDateTime(QDate(2024, 2, 22), QTime(8, 0)), "22/02 08:00"}, // 8 days back
        {QDateTime(QDate(2023, 3, 1), QTime(8, 0)), "01/03 08:00"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(StoryListRowText::DateColumnText(c.date, kNow)), c.text) << s(c.date.toString());
    // Calendar days, not 24-hour periods: just after midnight, 23:59 is yesterday.
    EXPECT_EQ(s(StoryListRowText::DateColumnText(QDateTime(QDate(2024, 2, 29), QTime(23, 59)),
                                                 QDateTime(QDate(2024, 3, 1), QTime(0, 10)))),
              "Thu 23:59");
}

// For stories, a single cart shows as is with surrounding double quotes removed, and several carts
// show as a count. Audio keeps the cart text, including a leading zero. Bulletins show "(n/a)".
TEST(StoryListRowText, CartColumn)
{
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitStory, QString())), "");
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitStory, QStringLiteral("12"))), "12");
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitStory, QStringLiteral("\"12\""))), "12");
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitStory, QStringLiteral("12,13,14"))), "3 carts");
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitAudio, QStringLiteral("0123"))), "0123");
    EXPECT_EQ(s(StoryListRowText::CartColumnText(nitBulletin, QString())), "(n/a)");
}

// The unread period is 3600 s. A zero reference, an invalid date, no user, or a date more than
// 3600 s old counts as read. A recent date, or one exactly 3600 s old, stays unread until the
// reference is in the user's read list.
TEST(StoryListRowText, ReadState)
{
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("tester"));
    user->setUnreadPeriod(3600);
    const QDateTime recent = kNow.addSecs(-600);
    EXPECT_TRUE(StoryListRowText::IsRead(0, recent, user.get(), kNow));
    EXPECT_TRUE(StoryListRowText::IsRead(5, QDateTime(), user.get(), kNow));
    EXPECT_TRUE(StoryListRowText::IsRead(5, recent, nullptr, kNow));
    EXPECT_TRUE(StoryListRowText::IsRead(5, kNow.addSecs(-3601), user.get(), kNow));
    EXPECT_FALSE(StoryListRowText::IsRead(5, recent, user.get(), kNow));
    EXPECT_FALSE(StoryListRowText::IsRead(5, kNow.addSecs(-3600), user.get(), kNow));
    user->AddReadStory(5);
    EXPECT_TRUE(StoryListRowText::IsRead(5, recent, user.get(), kNow));
}

} // namespace
