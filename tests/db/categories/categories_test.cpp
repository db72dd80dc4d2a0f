// Category trees: seeding, loading, saving, icons.
#include "support/db/ZezeDbTest.h"

#include "db/stores/CategoryStore.h"

#include "components/directory/clsCategories.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Tests open the database themselves, because one test must change rows between two opens.
class Categories : public ZezeDbTest {
protected:
    qint64 rows(const char* table)
    {
        // The table name is joined into the SQL directly, so only the literal names used below are
        // passed.
        return count(Db(), QStringLiteral("SELECT COUNT(*) FROM [") + QLatin1String(table) + QLatin1Char(']'));
    }
};

} // namespace

TEST_P(Categories, DefaultsAreSeededExactlyOnce)
{
    ASSERT_EQ(open(), 0);
    // Two rounds, with both trees rewritten in between. Neither the rewrite nor the second look
    // may add seed rows.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(rows("StoryCategories"), 22);
        EXPECT_EQ(rows("AudioCategories"), 9);
        EXPECT_EQ(rows("BulletinCategories"), 1);
        EXPECT_EQ(rows("StoryPriorities"), 3);
        EXPECT_EQ(rows("Destinations"), 0);
        EXPECT_EQ(db->StoryCategories()->Count(), 22);
        EXPECT_EQ(db->AudioCategories()->Count(), 9);
        EXPECT_EQ(db->BulletinCategories()->Count(), 1);
        EXPECT_EQ(db->StoryPriorities()->Count(), 3);
        EXPECT_EQ(db->Destinations()->Count(), 0);
        ASSERT_TRUE(db->UpdateCategoryTree());
        ASSERT_TRUE(db->UpdatePriorityTree());
    }
    // Closing and opening again must not seed the defaults a second time.
    db->CloseZezeDatabase();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(rows("StoryCategories"), 22);
    EXPECT_EQ(rows("StoryPriorities"), 3);
}

TEST_P(Categories, DefaultTreesCarryTheirValues)
{
    ASSERT_EQ(open(), 0);
    clsCategories& story = *db->StoryCategories();
    EXPECT_EQ(story.RootCaption(), QStringLiteral("Story Categories"));
    EXPECT_EQ(story.DefaultIconKey(), QStringLiteral("Page"));
    EXPECT_EQ(story.KeyPrefix(), QStringLiteral("scat"));
    EXPECT_EQ(story.NumberChildren(), 5); // 100, 200, 400, 500, 900
    // An item's key is the prefix followed by its number: "scat" + 100 gives "scat100".
    auto local = story.Item(dscLocal);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->Description(), QStringLiteral("Local Stories"));
    EXPECT_EQ(local->BackColour(), 65280);
    EXPECT_EQ(local->NumberChildren(), 3);
    EXPECT_EQ(local->Key(), QStringLiteral("scat100"));
    auto weather = story.Item(213);
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->Description(), QStringLiteral("Weather"));
    EXPECT_EQ(weather->ParentItemNumber(), 200);
    EXPECT_EQ(weather->KillHours(), 240);
    EXPECT_EQ(story.Item(201)->Description(), QStringLiteral("Bulletin"));
    EXPECT_EQ(story.Item(401)->ParentItemNumber(), 400);
    EXPECT_EQ(story.Item(401)->IconReference(), QStringLiteral("Twitter"));
    EXPECT_EQ(story.Item(400)->BackColour(), 16711680);
    EXPECT_EQ(story.Item(500)->BackColour(), 33023);
    EXPECT_EQ(story.Item(500)->IconReference(), QStringLiteral("RSS"));
    EXPECT_EQ(story.Item(900)->IconReference(), QStringLiteral("Filing"));
    // Colour values with the top bit set are compared as negative qint32 through the cast from
    // unsigned.
    EXPECT_EQ(story.Item(100)->ForeColour(), qint32(0x80000008u));

    clsCategories& audio = *db->AudioCategories();
    EXPECT_EQ(audio.RootCaption(), QStringLiteral("Audio Categories"));
    EXPECT_EQ(audio.DefaultIconKey(), QStringLiteral("Waveform"));
    EXPECT_EQ(audio.Item(106)->Description(), QStringLiteral("Weekend"));
    EXPECT_EQ(audio.Item(106)->UserLong(), 1);
    EXPECT_EQ(audio.Item(200)->UserLong(), 0);
    EXPECT_EQ(audio.Item(900)->Description(), QStringLiteral("Audio Archive"));

    clsCategories& bulletins = *db->BulletinCategories();
    EXPECT_EQ(bulletins.DefaultIconKey(), QStringLiteral("ClipboardClock"));
    EXPECT_EQ(bulletins.Item(1)->Description(), QStringLiteral("Local Bulletins"));
    EXPECT_EQ(bulletins.Item(1)->IconReference(), QStringLiteral("ClipboardClock"));
    EXPECT_EQ(bulletins.Item(1)->UserLong(), 1);

    clsCategories& priorities = *db->StoryPriorities();
    EXPECT_EQ(priorities.RootCaption(), QStringLiteral("Story Priorities"));
    EXPECT_EQ(priorities.Item(1)->Description(), QStringLiteral("Normal"));
    EXPECT_EQ(priorities.Item(1)->BackColour(), qint32(0x80000005u));
    EXPECT_EQ(priorities.Item(2)->BackColour(), 65535);
    EXPECT_EQ(priorities.Item(3)->Description(), QStringLiteral("Flash"));
    EXPECT_EQ(priorities.Item(3)->BackColour(), 255);
    EXPECT_EQ(db->Destinations()->RootCaption(), QStringLiteral("Destinations"));
    EXPECT_EQ(db->Destinations()->KeyPrefix(), QStringLiteral("dcat"));
}

TEST_P(Categories, ExistingSinglePriorityStaysTheOnlyOne)
{
    {
        // A database that already has its structure and one priority of its own.
        ASSERT_EQ(open(), 0);
        // The database is closed before its rows are changed by hand, so the next open has to read
        // them back.
        db->CloseZezeDatabase();
        ASSERT_GE(Db().Execute(QStringLiteral("DELETE FROM [StoryPriorities]")), 0);
        ASSERT_EQ(Db().Execute(QStringLiteral("INSERT INTO [StoryPriorities] ([ItemNumber],[Description],[SortKey],"
                                              "[ParentItemNumber]) VALUES (7,'Breaking',0,0)")),
                  1);
    }
    ASSERT_EQ(open(), 0);
    // A priority table that already has one row is left alone: no defaults are added beside it.
    EXPECT_EQ(rows("StoryPriorities"), 1);
    ASSERT_EQ(db->StoryPriorities()->Count(), 1);
    EXPECT_EQ(db->StoryPriorities()->Item(7)->Description(), QStringLiteral("Breaking"));
}

TEST_P(Categories, SavingANodeAddsOrRewritesItsRow)
{
    ASSERT_EQ(open(), 0);
    clsCategory node;
    node.setItemNumber(600);
    node.setDescription(QStringLiteral("Council's Meetings"));
    node.setParentItemNumber(0);
    node.setKillHours(48);
    node.setUserString(QStringLiteral("note"));
    node.setIconReference(QStringLiteral("Page"));
    ASSERT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    node.setDescription(QStringLiteral("Council"));
    ASSERT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    // Both saves used item number 600, so the second one rewrote the row: 22 seeded rows + 1 = 23.
    EXPECT_EQ(rows("StoryCategories"), 23);
    // The tree is reloaded from the rows before the saved values are looked up in it.
    ASSERT_TRUE(db->UpdateCategoryTree());
    auto saved = db->StoryCategories()->Item(600);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Description(), QStringLiteral("Council"));
    EXPECT_EQ(saved->KillHours(), 48);

    clsCategories foreign;
    // A category tree that the database does not own is refused.
    EXPECT_FALSE(db->SaveCategoryNode(&foreign, node));
}

TEST(CategoryIcons, SixKeyedPictures)
{
    cZezeDB db;
    // No database is opened: the icon list is there from construction. Icons are numbered 1 to 6,
    // and 0 and 7 give null pictures.
    ASSERT_EQ(db.NumberCategoryIcons(), 6);
    EXPECT_TRUE(db.CategoryIcon(0).isNull());
    EXPECT_TRUE(db.CategoryIcon(7).isNull());
    QStringList keys;
    for (qint32 i = 1; i <= db.NumberCategoryIcons(); ++i) {
        const CategoryIconPicture p = db.CategoryIcon(i);
        keys << p.Key;
        // Each picture must begin with the PNG file signature and name a resource path.
        EXPECT_TRUE(p.Png.startsWith("\x89PNG\r\n\x1a\n")) << p.Key.toStdString();
        EXPECT_FALSE(p.ResourcePath.isEmpty());
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Page"), QStringLiteral("Waveform"), QStringLiteral("ClipboardClock"),
                                 QStringLiteral("Twitter"), QStringLiteral("RSS"), QStringLiteral("Filing")}));
    // The lookup by key returns the same picture as the lookup by its position.
    EXPECT_EQ(db.CategoryIconByKey(QStringLiteral("Filing")).Png, db.CategoryIcon(6).Png);
    EXPECT_TRUE(db.CategoryIconByKey(QStringLiteral("Nope")).isNull());
}

ZEZE_INSTANTIATE_BACKEND_TEST(Categories);
