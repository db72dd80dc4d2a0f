// The story list's category tree model over a real database's collections, both
// backends.
#include "support/db/ZezeDbTest.h"

#include "controls/storylist/CategoryTreeModel.h"

#include "controls/ModelTesterWarnings.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture run once per backend. It opens the database and adds four story categories: 600 → 610 →
// 611 as a chain, and 650 with parent 0. It then rebuilds the category tree so every test starts
// from the same known nodes.
class CategoryTreeModelDb : public ZezeDbTest {
protected:
    void SetUp() override
    {
        // The base set-up may skip the test or fail fatally. Returning then keeps the inserts
        // below from running against a database that was never opened.
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Any open() result other than 0 stops set-up here, because every later step writes
        // through db.
        ASSERT_EQ(open(), 0);
        addCategory(db->StoryCategories(), 600, QStringLiteral("council"), 0);
        addCategory(db->StoryCategories(), 610, QStringLiteral("Meetings"), 600);
        addCategory(db->StoryCategories(), 611, QStringLiteral("Minutes"), 610);
        addCategory(db->StoryCategories(), 650, QStringLiteral("Business"), 0);
        // The rebuild comes after all the saves, as the reload test also does after its own
        // insert, so the model sees the new nodes.
        ASSERT_TRUE(db->UpdateCategoryTree());
    }

    // Saves one node into the given collection. Parent 0 puts it at the top of that branch, which
    // is why 600 sits directly under s0 below. An ASSERT inside a void helper only leaves the
    // helper, so the caller's next lines still run after a failed save.
    void addCategory(clsCategories* collection, qint16 number, const QString& name, qint16 parent)
    {
        clsCategory node;
        node.setItemNumber(number);
        node.setDescription(name);
        node.setParentItemNumber(parent);
        ASSERT_TRUE(db->SaveCategoryNode(collection, node));
    }

    // A node's key is a type letter followed by the category number, as in s611, and is read back
    // through KeyRole.
    static QString key(const QModelIndex& i) { return i.data(CategoryTreeModel::KeyRole).toString(); }
};

TEST_P(CategoryTreeModelDb, KeysBranchesAndReload)
{
    // Collects Qt warnings. The last check requires none, which is how the tester's reports become
    // failures.
    ModelTesterWarnings warnings;
    CategoryTreeModel model;
    // In Warning mode the tester reports through Qt warnings instead of aborting, and the
    // collector above catches those reports.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The spy is connected before the database is attached, so the first load is counted.
    QSignalSpy reloaded(&model, &CategoryTreeModel::CategoriesReloaded);
    model.setZezeDatabase(db.get());
    // Attaching a database loads the categories exactly once.
    EXPECT_EQ(reloaded.size(), 1);

    // Three branches in order, each root keyed with 0 and its picture.
    ASSERT_EQ(model.rowCount(), 3);
    // The expected branch order is story, audio, then bulletin, each with its root key and icon
    // key.
    const char* roots[][2] = {{"s0", "Page"}, {"a0", "Waveform"}, {"b0", "ClipboardClock"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(key(model.index(i, 0)), QLatin1String(roots[i][0]));
        EXPECT_EQ(model.index(i, 0).data(CategoryTreeModel::IconKeyRole).toString(), QLatin1String(roots[i][1]));
    }

    // The fixed categories and those added, each under its parent.
    for (const char* k : {"s100", "s200", "s900", "a200", "b1", "s611"})
        EXPECT_TRUE(model.IndexOfKey(QLatin1String(k)).isValid()) << k;
    // Minutes is three levels down: 611 under 610 under 600, all added in set-up.
    const QModelIndex minutes = model.IndexOfKey(QStringLiteral("s611"));
    EXPECT_EQ(minutes.data().toString(), QStringLiteral("Minutes"));
    // The icon key of an added story category is built from its number, scat611 here.
    EXPECT_EQ(minutes.data(CategoryTreeModel::IconKeyRole).toString(), QStringLiteral("scat611"));
    EXPECT_EQ(minutes.data(CategoryTreeModel::ItemTypeRole).toInt(), int(nitStory));
    EXPECT_EQ(minutes.data(CategoryTreeModel::CategoryRole).toInt(), 611);
    // Walking parents up from s611 ends at s0, so parent 0 in set-up means the story root.
    EXPECT_EQ(key(minutes.parent()), QStringLiteral("s610"));
    EXPECT_EQ(key(minutes.parent().parent()), QStringLiteral("s600"));
    EXPECT_EQ(key(minutes.parent().parent().parent()), QStringLiteral("s0"));
    // Looking up by type and number finds the same index as looking up the equivalent key.
    EXPECT_EQ(model.IndexOf(nitAudio, 200), model.IndexOfKey(QStringLiteral("a200")));
    // 612 was never added, and 611 exists only as a story category. So the same number under the
    // audio letter finds nothing, and the type letter is part of identity.
    EXPECT_FALSE(model.IndexOfKey(QStringLiteral("s612")).isValid());
    EXPECT_FALSE(model.IndexOfKey(QStringLiteral("a611")).isValid());

    // Sorted by name, without regard to case.
    const QModelIndex storyRoot = model.index(0, 0);
    // Gathers the display names of the story root's direct children in row order.
    QStringList names;
    for (int r = 0; r < model.rowCount(storyRoot); ++r)
        names << model.index(r, 0, storyRoot).data().toString();
    // The rows are compared with a case-insensitive sorted copy. Lower-case "council" would land
    // after "Business" under a case-sensitive sort, so the order shows which rule the model uses.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(QStringLiteral("council")));

    // Branches switched off go; a category added elsewhere shows after a reload.
    model.setDisplayAudio(false);
    // With audio switched off only two roots remain, and the bulletin branch moves up to row 1.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(key(model.index(1, 0)), QStringLiteral("b0"));
    EXPECT_FALSE(model.IndexOfKey(QStringLiteral("a200")).isValid());
    // The bulletin category is written straight to the database, so the model does not know of it
    // until it reloads.
    addCategory(db->BulletinCategories(), 7, QStringLiteral("Weekend"), 0);
    ASSERT_TRUE(db->UpdateCategoryTree());
    // Only the increase is checked, because earlier steps such as switching off audio may or may
    // not have emitted the signal.
    const int before = int(reloaded.size());
    // The explicit reload is what brings in b7. Without it the lookup below would return an
    // invalid index.
    model.UpdateCategories();
    EXPECT_EQ(reloaded.size(), before + 1);
    EXPECT_EQ(model.IndexOfKey(QStringLiteral("b7")).data().toString(), QStringLiteral("Weekend"));
    // An empty list means the model tester found nothing wrong through every change above.
    EXPECT_EQ(warnings.Messages(), QStringList());
}

// Keys map to a type and number and back. A key is accepted only as a lower-case s, a or b
// followed by plain decimal digits that fit a qint16: no sign, spaces, trailing letters or upper
// case.
TEST(CategoryTreeKeys, ParseAndBuild)
{
    struct {
        const char* key;
        bool ok;
        enZezeItemType type;
        qint16 number;
    } cases[] = {
        {"s100", true, nitStory, 100},  {"a200", true, nitAudio, 200},    {"b1", true, nitBulletin, 1},
        {"s0", true, nitStory, 0},      {"", false, nitUnknown, 0},       {"s", false, nitUnknown, 0},
        {"x100", false, nitUnknown, 0}, {"S100", false, nitUnknown, 0},   {"s-1", false, nitUnknown, 0},
        {"s+1", false, nitUnknown, 0},  {"s99999", false, nitUnknown, 0}, {"s1a", false, nitUnknown, 0},
        {"s 1", false, nitUnknown, 0},
    };
    for (const auto& c : cases) {
        enZezeItemType type = nitUnknown;
        qint16 number = 0;
        // Each key streams its text on failure, so the failing case is named.
        EXPECT_EQ(CategoryTreeModel::ParseKey(QLatin1String(c.key), type, number), c.ok) << c.key;
        if (c.ok) {
            EXPECT_EQ(type, c.type) << c.key;
            EXPECT_EQ(number, c.number) << c.key;
            // Every accepted key rebuilt from its parsed parts must give back exactly the same
            // text.
            EXPECT_EQ(CategoryTreeModel::KeyOf(type, number), QLatin1String(c.key));
        }
    }
    // A type without a branch letter gives an empty key rather than a made-up one.
    EXPECT_EQ(CategoryTreeModel::KeyOf(nitAdvert, 1), QString());
}

ZEZE_INSTANTIATE_BACKEND_TEST(CategoryTreeModelDb);

} // namespace
