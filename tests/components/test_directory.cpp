/*
 * Tests clsUserDirectory and clsCurrentUser, which keep each user's preferences and read-story
 * marks in files under a Users folder, and clsCategories, a tree of numbered categories. Users
 * come from Login on a directory; a second directory object on the same folder reads what the
 * first wrote, which is how the tests check what persists. Preference changes are watched through
 * PreferencesChanged, which names each changed preference or gives an empty name after a reload.
 * The category tests add rows in any order, including orphans and loops, then check child order,
 * key lookups, depth-first walks, removal and copying.
 */
#include "components/directory/clsCategories.h"
#include "components/directory/clsUserDirectory.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zeze;

TEST(CurrentUser, PreferencesRoundTripAndPreferencesChanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    clsUserDirectory users(dir.filePath(QStringLiteral("Users")));
    // The apostrophe is kept in LoginName as given.
    auto user = users.Login(QStringLiteral("o'brien"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->LoginName(), QStringLiteral("o'brien"));

    // Defaults of a new user.
    EXPECT_EQ(user->AudioDefaultCategory(), 100);
    EXPECT_EQ(user->StoryDefaultCategory(), 100);
    EXPECT_EQ(user->StoriesListSortOrder(), 0);
    EXPECT_TRUE(user->SoundExSearch());
    // These are the stored defaults for ranges 3 and 2 of a new user.
    EXPECT_EQ(user->DateRangeText(3), QStringLiteral("All Stories"));
    EXPECT_EQ(user->DateRangeHours(2), 48);

    QStringList changed;
    QObject::connect(user.get(), &clsCurrentUser::PreferencesChanged, [&](const QString& name) { changed << name; });
    user->setAudioDefaultCategory(104);
    user->setStoriesListSortOrder(1);
    // Setting the same value again emits nothing, so the sort order appears once in the list.
    user->setStoriesListSortOrder(1); // unchanged: no event
    user->setSoundExSearch(false);
    // One call emits two names, the range's text and then its hours.
    user->setDateRange(1, QStringLiteral("Last 6 Hours stories"), 6);
    // The pane name is joined to the preference name after a dot.
    user->setPreviewPaneHeight(QStringLiteral("Full"), 240);
    // The embedded quotes must come back unchanged when read through another login.
    user->setPreference(QStringLiteral("Custom.Text"), QStringLiteral("a \"quoted\" value"));
    EXPECT_EQ(changed,
              (QStringList{QStringLiteral("AudioDefaultCategory"), QStringLiteral("StoriesListSortOrder"),
                           QStringLiteral("StoriesListSoundExSearch"), QStringLiteral("StoriesListDateRange1Text"),
                           QStringLiteral("StoriesListDateRange1Hours"), QStringLiteral("StoryPreviewPaneHeight.Full"),
                           QStringLiteral("Custom.Text")}));
    // Names are compared without case.
    EXPECT_EQ(user->Preference(QStringLiteral("storieslistsortorder")).toInt(), 1);

    // A second login (another process) reads what was stored.
    clsUserDirectory again(dir.filePath(QStringLiteral("Users")));
    auto back = again.Login(QStringLiteral("o'brien"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AudioDefaultCategory(), 104);
    EXPECT_EQ(back->StoriesListSortOrder(), 1);
    EXPECT_FALSE(back->SoundExSearch());
    EXPECT_EQ(back->DateRangeText(1), QStringLiteral("Last 6 Hours stories"));
    EXPECT_EQ(back->DateRangeHours(1), 6);
    EXPECT_EQ(back->PreviewPaneHeight(QStringLiteral("Full")), 240);
    // A pane whose height was never set reads as 0.
    EXPECT_EQ(back->PreviewPaneHeight(QStringLiteral("Browser")), 0);
    EXPECT_EQ(back->Preference(QStringLiteral("custom.text")).toString(), QStringLiteral("a \"quoted\" value"));
    EXPECT_TRUE(back->PreferenceNames().contains(QStringLiteral("Custom.Text")));

    // Reloading picks up another process's change and names no single preference.
    back->setStoryDefaultCategory(-1);
    changed.clear();
    EXPECT_TRUE(user->ReloadPreferences());
    EXPECT_EQ(changed, QStringList{QString()});
    EXPECT_EQ(user->StoryDefaultCategory(), -1);
}

// The unread period is kept at hand for the story list's rows: every way its
// preference changes must reach it.
TEST(CurrentUser, UnreadPeriodFollowsEveryChangeOfItsPreference)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    clsUserDirectory users(dir.filePath(QStringLiteral("Users")));
    auto user = users.Login(QStringLiteral("ed"));
    ASSERT_TRUE(user);
    // 86400 is the period read when the preference is missing.
    EXPECT_EQ(user->UnreadPeriod(), 86400);
    user->setUnreadPeriod(3600);
    EXPECT_EQ(user->UnreadPeriod(), 3600);
    // By name in any case; a value that is no number or below 0 reads as the default.
    const struct {
        QVariant value;
        qint32 period;
    } cases[] = {{600, 600}, {QStringLiteral("90"), 90}, {QStringLiteral("soon"), 86400}, {-5, 86400}, {0, 0}};
    for (const auto& c : cases) {
        // The name is given in lower case, yet the cached period follows it.
        user->setPreference(QStringLiteral("storiesunreadperiod"), c.value);
        EXPECT_EQ(user->UnreadPeriod(), c.period) << c.value.toString().toStdString();
    }
    user->setUnreadPeriod(120);
    // Removing the preference, named in upper case, brings the cached period back to the default.
    user->RemovePreference(QStringLiteral("STORIESUNREADPERIOD"));
    EXPECT_EQ(user->UnreadPeriod(), 86400);

    // Another process's change, read by the reload and by a new login.
    auto other = clsUserDirectory(dir.filePath(QStringLiteral("Users"))).Login(QStringLiteral("ed"));
    ASSERT_TRUE(other);
    other->setUnreadPeriod(45);
    // The reload updates the cached period, as does a fresh login.
    EXPECT_TRUE(user->ReloadPreferences());
    EXPECT_EQ(user->UnreadPeriod(), 45);
    EXPECT_EQ(clsUserDirectory(dir.filePath(QStringLiteral("Users"))).Login(QStringLiteral("ed"))->UnreadPeriod(), 45);
}

TEST(CurrentUser, ReadListPersistsAndLoginsStayInTheirFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Users"));
    clsUserDirectory users(folder);
    // The login name holds "../", yet the user file lands directly in the Users folder.
    auto user = users.Login(QStringLiteral("../../etc/x"));
    ASSERT_TRUE(user);
    EXPECT_EQ(QFileInfo(user->UserFile()).absolutePath(), QDir(folder).absolutePath());
    // Names differing only in "." and "_" must map to different files.
    EXPECT_NE(users.UserFile(QStringLiteral("a.b")), users.UserFile(QStringLiteral("a_b")));
    // A name of only spaces is refused.
    EXPECT_EQ(users.Login(QStringLiteral("  ")), nullptr);

    user->AddReadStory(12);
    user->setStoryRead(13, true);
    // Story 0 is not recorded, and marking 12 unread removes its earlier mark.
    user->setStoryRead(0, true);
    user->setStoryRead(12, false);
    EXPECT_FALSE(user->IsStoryRead(12));
    EXPECT_TRUE(user->IsStoryRead(13));
    EXPECT_FALSE(user->IsStoryRead(0));

    auto back = clsUserDirectory(folder).Login(QStringLiteral("../../etc/x"));
    EXPECT_TRUE(back->IsStoryRead(13));
    EXPECT_FALSE(back->IsStoryRead(12));
    // Only 13 is left marked after the round trip.
    EXPECT_EQ(back->NumberReadStories(), 1);
    // The user file and its log of read marks, nothing elsewhere.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_TRUE(name.startsWith(QFileInfo(user->UserFile()).fileName())) << name.toStdString();
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("etc")));

    // A user held in memory works without any file.
    clsCurrentUser memory(QStringLiteral("guest"));
    memory.AddReadStory(5);
    memory.setAudioDefaultCategory(200);
    EXPECT_TRUE(memory.IsStoryRead(5));
    EXPECT_EQ(memory.AudioDefaultCategory(), 200);
    EXPECT_FALSE(memory.Save());
}

TEST(CurrentUser, CartRights)
{
    clsCurrentUser user(QStringLiteral("ed"));
    // With no rights set, carts are unrestricted and any cart may be altered.
    EXPECT_FALSE(user.RestrictCarts());
    EXPECT_TRUE(user.CanAlterCart(QStringLiteral("1200")));

    // Comma-separated ranges and single numbers, compared as numbers: "09000" is 9000 and "0100"
    // is 100; "101" and "1200" fall outside and "abc" is no number.
    user.setCartRights(QStringLiteral("9000-9999, 100"));
    EXPECT_TRUE(user.RestrictCarts());
    struct Case {
        const char* cart;
        bool allowed;
    } cases[] = {{"9500", true}, {"09000", true}, {"0100", true}, {"101", false}, {"1200", false}, {"abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(user.CanAlterCart(QString::fromLatin1(c.cart)), c.allowed) << c.cart;

    // Rights that cannot be read allow no cart at all.
    user.setCartRights(QStringLiteral("9000-x")); // unreadable rights allow nothing
    EXPECT_FALSE(user.CanAlterCart(QStringLiteral("9000")));
}

namespace {
// Collects item numbers in the given order, for comparing walks with expected vectors.
std::vector<qint16> Numbers(const std::vector<std::shared_ptr<clsCategory>>& nodes)
{
    std::vector<qint16> out;
    for (const auto& n : nodes)
        out.push_back(n->ItemNumber());
    return out;
}
// Children are numbered from 1, so the loop runs up to NumberChildren inclusive.
std::vector<qint16> ChildNumbers(const clsCategory& node)
{
    std::vector<qint16> out;
    for (qint32 i = 1; i <= node.NumberChildren(); ++i)
        out.push_back(node.Child(i)->ItemNumber());
    return out;
}
} // namespace

TEST(Categories, TreeLookupsAndChildOrder)
{
    clsCategories cats(QStringLiteral("All Categories"));
    EXPECT_EQ(cats.RootCaption(), QStringLiteral("All Categories"));
    // Rows may arrive children first.
    cats.Add(102, QStringLiteral("Local Stories 2"), 100)->setSortKey(3);
    cats.Add(101, QStringLiteral("Local Stories 1"), 100)->setSortKey(2);
    auto local = cats.Add(100, QStringLiteral("Local Stories"));
    local->setSortKey(1);
    local->setBackColour(65280);
    local->setKillHours(240);
    local->setUserLong(csmTitle);
    cats.Add(900, QStringLiteral("Story Archive"))->setIconReference(QStringLiteral("Filing"));
    cats.Add(200, QStringLiteral("WireFeeds"));
    cats.Add(201, QStringLiteral("Bulletin"), 200);
    cats.Add(2011, QStringLiteral("Sub bulletin"), 201);
    // A number already present returns null and is not counted.
    EXPECT_EQ(cats.Add(100, QStringLiteral("Duplicate")), nullptr);

    EXPECT_EQ(cats.Count(), 7);
    // Sort orders children and sets each key to the prefix plus the number, for example scat100.
    cats.Sort(QStringLiteral("scat"));
    EXPECT_EQ(cats.KeyPrefix(), QStringLiteral("scat"));

    // Top level ordered by sort key, then number.
    std::vector<qint16> top;
    for (qint32 i = 1; i <= cats.NumberChildren(); ++i)
        top.push_back(cats.Child(i)->ItemNumber());
    // 200 and 900 keep the default sort key, which sorts ahead of 100's key 1, and tie on number.
    EXPECT_EQ(top, (std::vector<qint16>{200, 900, 100}));
    EXPECT_EQ(cats.Child(0), nullptr);
    EXPECT_EQ(cats.Child(4), nullptr);
    EXPECT_EQ(ChildNumbers(*local), (std::vector<qint16>{101, 102}));
    EXPECT_EQ(local->Child(3), nullptr);

    EXPECT_EQ(cats.Item(101)->Description(), QStringLiteral("Local Stories 1"));
    EXPECT_EQ(cats.Item(101)->Parent(), local);
    EXPECT_EQ(local->Parent(), nullptr);
    EXPECT_EQ(cats.Item(555), nullptr);
    // Keys match without case, and the bare number works too; another prefix or a prefix with no
    // number gives null.
    EXPECT_EQ(cats.ItemByKey(QStringLiteral("scat900"))->IconReference(), QStringLiteral("Filing"));
    EXPECT_EQ(cats.ItemByKey(QStringLiteral("SCAT100")), local);
    EXPECT_EQ(cats.ItemByKey(QStringLiteral("100")), local);
    EXPECT_EQ(cats.ItemByKey(QStringLiteral("acat100")), nullptr);
    EXPECT_EQ(cats.ItemByKey(QStringLiteral("scat")), nullptr);
    EXPECT_EQ(local->Key(), QStringLiteral("scat100"));
    // The value set through setUserLong reads back as SortOrder.
    EXPECT_EQ(local->SortOrder(), csmTitle);
    EXPECT_EQ(local->KillHours(), 240);

    // Each top-level node comes before its subtree, and siblings keep their sorted order.
    EXPECT_EQ(Numbers(cats.DepthFirst()), (std::vector<qint16>{200, 201, 2011, 900, 100, 101, 102}));
    // Descendants leave out the node itself but include grandchildren such as 2011; a leaf gives
    // an empty vector.
    EXPECT_EQ(cats.DescendantNumbers(200), (std::vector<qint16>{201, 2011}));
    EXPECT_TRUE(cats.DescendantNumbers(900).empty());
}

TEST(Categories, OrphansLoopsRemoveAndCopy)
{
    clsCategories cats;
    cats.Add(1, QStringLiteral("Normal"));
    cats.Add(5, QStringLiteral("Orphan"), 77);
    cats.Add(6, QStringLiteral("Loop A"), 7);
    cats.Add(7, QStringLiteral("Loop B"), 6);
    cats.Add(8, QStringLiteral("Self"), 8);
    // Nothing is hidden and nothing loops forever.
    EXPECT_EQ(Numbers(cats.DepthFirst()), (std::vector<qint16>{1, 5, 6, 7, 8}));
    EXPECT_EQ(cats.NumberChildren(), 5);

    // Removing a parent hangs its children on the grandparent.
    cats.Add(10, QStringLiteral("Parent"), 1);
    cats.Add(11, QStringLiteral("Child"), 10);
    // Removing a number already gone returns false.
    EXPECT_TRUE(cats.Remove(10));
    EXPECT_FALSE(cats.Remove(10));
    EXPECT_EQ(cats.Item(11)->ParentItemNumber(), 1);
    EXPECT_EQ(ChildNumbers(*cats.Item(1)), std::vector<qint16>{11});

    clsCategories copy;
    // CopyFrom builds separate nodes, so a change in the copy leaves the original alone while its
    // tree shape is copied.
    copy.CopyFrom(cats);
    copy.Item(1)->setDescription(QStringLiteral("Changed"));
    EXPECT_EQ(cats.Item(1)->Description(), QStringLiteral("Normal"));
    EXPECT_EQ(copy.Count(), cats.Count());
    EXPECT_EQ(ChildNumbers(*copy.Item(1)), std::vector<qint16>{11});

    // A node kept after its tree is gone still holds its values.
    std::shared_ptr<clsCategory> kept;
    {
        clsCategories temp;
        // The shared node outlives its tree and keeps its values, with no children and no parent.
        kept = temp.Add(3, QStringLiteral("Kept"));
    }
    EXPECT_EQ(kept->Description(), QStringLiteral("Kept"));
    EXPECT_EQ(kept->NumberChildren(), 0);
    EXPECT_EQ(kept->Parent(), nullptr);
    cats.Clear();
    EXPECT_EQ(cats.Count(), 0);
    EXPECT_EQ(cats.NumberChildren(), 0);
}
