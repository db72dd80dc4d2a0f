// The bulletin editor's items model: row signals for every change, the length,
// the edited state, the row texts, and the internal move of a drag.
#include "controls/bulletin/BulletinItemsModel.h"

#include "controls/ModelTesterWarnings.h"

#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zeze;

namespace {

// Builds an audio item with no bulletin around it. In RowTextsAndRoles, the cart shows in column 1
// and the seconds show in column 2 as m:ss, so 125 s reads 2:05.
std::shared_ptr<cZezeAudio> audio(const QString& title, const QString& cart, float seconds)
{
    auto a = std::make_shared<cZezeAudio>();
    a->setTitle(title);
    a->setHDReference(cart);
    a->setAudioDuration(seconds);
    return a;
}

// Gives the story one 65 s cart per entry in carts. With one cart, the row shows that cart and
// 1:05; with two carts, it shows "2 carts" and the duration cell stays empty.
std::shared_ptr<cZezeStory> story(const QString& title, const QStringList& carts = {})
{
    auto s = std::make_shared<cZezeStory>();
    s->setTitle(title);
    for (const QString& c : carts) {
        auto item = std::make_shared<clsHDItem>(c);
        item->setDuration(65);
        s->HDItems()->Add(item);
    }
    return s;
}

class BulletinItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        bulletin = std::make_shared<cZezeBulletin>();
        // Edited events stay off while A to E are appended, and the edited flag is then cleared,
        // so each test starts with model.Edited() false and its spies count only its own changes.
        bulletin->setRaiseEditedEvents(false);
        for (const char* t : {"A", "B", "C", "D", "E"})
            bulletin->AppendItem(story(QLatin1String(t)));
        bulletin->setEdited(false);
        bulletin->setRaiseEditedEvents(true);
        // The model is given the bulletin only once it is filled, so the five rows arrive in one
        // step before any spy is attached.
        model.setBulletin(bulletin);
    }

    QString titles() const
    {
        QString out;
        for (int r = 0; r < model.rowCount(); ++r)
            out += model.index(r, 0).data().toString();
        return out;
    }
    QString bulletinTitles() const
    {
        QString out;
        for (qint32 i = 1; i <= bulletin->NumberItems(); ++i)
            out += bulletin->ZezeItem(i)->Title();
        return out;
    }

    // Any complaint QAbstractItemModelTester raised about the model's signals or indexes during
    // the test fails it here.
    void TearDown() override { EXPECT_EQ(warnings.Messages(), QStringList()); }

    zeze::test::ModelTesterWarnings warnings;
    std::shared_ptr<cZezeBulletin> bulletin;
    BulletinItemsModel model;
    // In Warning mode the tester reports inconsistencies instead of stopping, and warnings
    // collects them for TearDown. It is declared after model, so it is built after the model and
    // destroyed before it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(BulletinItems, EachChangeIsOneRowSignalAndOneEditedEvent)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy edited(&model, &BulletinItemsModel::BulletinEdited);
    QSignalSpy length(&model, &BulletinItemsModel::LengthChanged);
    EXPECT_FALSE(model.Edited());

    // Positions are 1-based and rows are 0-based. Inserting X at position 2 gives AXBCDE and a
    // rowsInserted whose first row is 1.
    ASSERT_TRUE(model.InsertItem(audio(QStringLiteral("X"), QStringLiteral("1234"), 30), 2));
    EXPECT_EQ(titles(), QStringLiteral("AXBCDE"));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(edited.size(), 1);
    EXPECT_TRUE(model.Edited());
    ASSERT_EQ(length.size(), 1);
    EXPECT_FLOAT_EQ(length.at(0).at(0).toFloat(), bulletin->Length());
    EXPECT_FLOAT_EQ(model.Length(), bulletin->Length());

    // Removing position 1 takes out A, which is reported as row 0.
    ASSERT_TRUE(model.RemoveItem(1));
    EXPECT_EQ(titles(), QStringLiteral("XBCDE"));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);

    // Replacing position 3 (B C → Y) keeps the row count and emits dataChanged for row 2 only, not
    // a remove and insert.
    ASSERT_TRUE(model.ReplaceItem(3, story(QStringLiteral("Y"))));
    EXPECT_EQ(titles(), QStringLiteral("XBYDE"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);

    // Moving down lands above the row dropped on. X at position 1 dropped on position 4 (D) ends
    // up between C's replacement Y and D, giving BYXDE.
    ASSERT_TRUE(model.MoveItem(1, 4));
    EXPECT_EQ(titles(), QStringLiteral("BYXDE"));
    EXPECT_EQ(moved.size(), 1);

    ASSERT_TRUE(model.AppendItem(story(QStringLiteral("Z"))));
    EXPECT_EQ(titles(), QStringLiteral("BYXDEZ"));
    EXPECT_EQ(bulletinTitles(), titles());
    EXPECT_EQ(model.NumberItems(), 6);
    // Five accepted edits give exactly five BulletinEdited emissions and no reset.
    EXPECT_EQ(edited.size(), 5);
    EXPECT_EQ(reset.size(), 0);

    // A refresh from the database puts a copy back without marking the bulletin edited.
    bulletin->setEdited(false);
    // The flag is cleared and the spy emptied, so the next check sees only what RefreshItem does.
    edited.clear();
    ASSERT_TRUE(model.RefreshItem(2, story(QStringLiteral("y"))));
    EXPECT_EQ(titles(), QStringLiteral("ByXDEZ"));
    EXPECT_FALSE(model.Edited());
    EXPECT_EQ(edited.size(), 0);

    // Refusals change nothing.
    EXPECT_FALSE(model.InsertItem(nullptr, 1));
    // With six items, position 8 is past the end and is refused. Null items and positions 0 or 7
    // are also refused, and none of them touch the edited flag.
    EXPECT_FALSE(model.InsertItem(story(QStringLiteral("Q")), 8));
    EXPECT_FALSE(model.RemoveItem(0));
    EXPECT_FALSE(model.RemoveItem(7));
    EXPECT_FALSE(model.ReplaceItem(7, story(QStringLiteral("Q"))));
    EXPECT_EQ(titles(), QStringLiteral("ByXDEZ"));
    EXPECT_FALSE(model.Edited());
}

TEST_F(BulletinItems, MoveFollowsTheDropRules)
{
    struct {
        qint32 from;
        qint32 to;
        bool ok;
        const char* result;
    } cases[] = {
        {5, 2, true, "AEBCD"},  // up: lands on the row dropped on
        {1, 4, true, "BCADE"},  // down: lands above the row dropped on
        {2, 6, true, "ACDEB"},  // onto the empty area: the end
        {1, 2, false, "ABCDE"}, // onto the row below: it would land where it is
        {3, 3, false, "ABCDE"}, // onto itself
        {5, 6, false, "ABCDE"}, // the last row to the end
        {0, 2, false, "ABCDE"}, {2, 7, false, "ABCDE"},
    };
    // SetUp runs again for each case, replacing the bulletin with a fresh ABCDE and handing it to
    // the model, so the cases do not build on each other.
    for (const auto& c : cases) {
        SetUp();
        const bool ok = model.MoveItem(c.from, c.to);
        EXPECT_EQ(ok, c.ok) << c.from << "->" << c.to;
        EXPECT_EQ(titles(), QLatin1String(c.result)) << c.from << "->" << c.to;
        EXPECT_EQ(bulletinTitles(), QLatin1String(c.result)) << c.from << "->" << c.to;
        // The edited flag rises exactly when the move was accepted. A refused move such as 3 onto
        // 3 leaves it false.
        EXPECT_EQ(model.Edited(), c.ok);
    }
}

TEST_F(BulletinItems, RowTextsAndRoles)
{
    auto advert = std::make_shared<cZezeAdvert>();
    advert->setAudioDuration(45);
    model.AppendItem(advert);
    model.AppendItem(audio(QString(), QStringLiteral("77"), 125));
    // The cart name keeps its quote marks, and column 1 shows it unchanged as "12" with quotes.
    model.AppendItem(story(QStringLiteral("One cart"), {QStringLiteral("\"12\"")}));
    model.AppendItem(story(QStringLiteral("Two carts"), {QStringLiteral("12"), QStringLiteral("13")}));
    auto locked = story(QStringLiteral("Locked"));
    locked->setLocked(true);
    model.AppendItem(locked);

    struct {
        int row;
        const char* title;
        const char* carts;
        const char* duration;
        const char* icon;
    } rows[] = {
        {0, "A", "", "", "page"},
        {5, "", "0:45", "0:45", "pound"},
        {6, "<--Empty-->", "77", "2:05", "waveform"},
        {7, "One cart", "\"12\"", "1:05", "page"},
        {8, "Two carts", "2 carts", "", "page"},
    };
    for (const auto& r : rows) {
        // Rows expected with an empty title, such as the advert, skip the title check; only their
        // other columns and icon key are compared.
        if (r.title[0]) {
            EXPECT_EQ(model.index(r.row, 0).data().toString(), QLatin1String(r.title)) << r.row;
        }
        EXPECT_EQ(model.index(r.row, 1).data().toString(), QLatin1String(r.carts)) << r.row;
        EXPECT_EQ(model.index(r.row, 2).data().toString(), QLatin1String(r.duration)) << r.row;
        EXPECT_EQ(model.index(r.row, 0).data(BulletinItemsModel::IconKeyRole).toString(), QLatin1String(r.icon));
    }
    // The check state mirrors the item's Locked flag: the locked story at row 9 is Checked, while
    // A at row 0 is not.
    EXPECT_EQ(model.index(9, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model.index(9, 0).data(BulletinItemsModel::LockedRole).toBool());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Item Title"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, BulletinItemsModel::ColumnKeyRole).toString(),
              QStringLiteral("AUDIODURATION"));
}

TEST_F(BulletinItems, ChangesBehindTheModelEndInAResetNotAWrongRow)
{
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The bulletin now has four items but the model still shows five. The model's own removal must
    // notice this and reset rather than drop a row chosen from stale counts. CDE shows that the
    // bulletin lost A here and B through the model.
    bulletin->RemoveItem(1); // not through the model
    ASSERT_TRUE(model.RemoveItem(1));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(titles(), QStringLiteral("CDE"));
    EXPECT_EQ(bulletinTitles(), titles());

    // Another bulletin replaces the rows; none stays.
    auto other = std::make_shared<cZezeBulletin>();
    other->AppendItem(story(QStringLiteral("Only")));
    model.setBulletin(other);
    EXPECT_EQ(titles(), QStringLiteral("Only"));
    // With no bulletin, the model has no rows and refuses appends.
    model.setBulletin(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.AppendItem(story(QStringLiteral("Q"))));
}

} // namespace
