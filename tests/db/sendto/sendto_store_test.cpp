// Send-to locations: listing by kind in description order, look-ups, and the
// whole-set save that either stores every location or leaves the table alone.
#include "support/db/ZezeDbTest.h"

#include "core/PrintQt.h"
#include "model/cSendTo.h"

using namespace zeze;
using namespace zeze::test;

namespace {

class SendToLocations : public ZezeDbTest {
protected:
    // Builds an unsaved location with only a description and an item kind, audio unless given. The
    // reference is left alone, so each test can check what a save assigns to it.
    static std::shared_ptr<cSendTo> location(const QString& description, enZezeItemType type = nitAudio)
    {
        auto l = std::make_shared<cSendTo>();
        l->setDescription(description);
        l->setItemType(type);
        return l;
    }

    // Counts rows with raw SQL, bypassing the store, so a failed save is checked against the table
    // itself and not against what the store chooses to report.
    qint64 rows() { return count(Db(), QStringLiteral("SELECT COUNT(*) FROM SendTo")); }

    // Lists descriptions in the order the store returns them. The default nitUnknown yields every
    // kind: four locations spread over audio and story give a size of 4.
    QStringList descriptions(enZezeItemType type = nitUnknown)
    {
        QStringList out;
        for (const auto& l : db->GetSendToLocations(type))
            out << l->Description();
        return out;
    }
};

} // namespace

TEST_P(SendToLocations, ListsByKindInDescriptionOrderAndLooksUp)
{
    // Before open() there is no connection, so listing is empty and a save is refused.
    EXPECT_TRUE(db->GetSendToLocations().isEmpty());
    EXPECT_FALSE(db->SaveSendToLocations({location(QStringLiteral("x"))}));
    ASSERT_EQ(open(), 0);

    // Apostrophes and double quotes in the description and path must survive the round trip as
    // plain values.
    auto full = location(QStringLiteral("O'Brien's \"drop\" folder"));
    full->setFileType(sftAudioFile);
    full->setFormatString(QStringLiteral("mp3,44100,2,128"));
    full->setFilepath(QStringLiteral("/srv/export/o'brien"));
    full->setFilenamePrefix(QStringLiteral("Pre "));
    full->setFilenameFormat(QStringLiteral("<CARTNUMBER>-<TITLE>"));
    full->setFilenameSuffix(QStringLiteral(" Post"));
    const QList<std::shared_ptr<cSendTo>> set{location(QStringLiteral("zeta desk")), full,
                                              location(QStringLiteral("Story desk"), nitStory),
                                              location(QStringLiteral("Alpha desk"))};
    // A successful save writes a reference back onto each caller's object; the set of four must
    // hold four distinct positive values.
    ASSERT_TRUE(db->SaveSendToLocations(set));
    QSet<qint32> refs;
    for (const auto& l : set) {
        EXPECT_GT(l->Reference(), 0);
        refs.insert(l->Reference());
    }
    EXPECT_EQ(refs.size(), 4);

    // Alphabetical without regard to case, on both backends.
    EXPECT_EQ(descriptions(nitAudio),
              (QStringList{QStringLiteral("Alpha desk"), full->Description(), QStringLiteral("zeta desk")}));
    EXPECT_EQ(descriptions(nitStory), QStringList{QStringLiteral("Story desk")});
    EXPECT_EQ(descriptions().size(), 4);
    // A kind with no locations gives an empty list, not an error.
    EXPECT_TRUE(db->GetSendToLocations(nitBulletin).isEmpty());

    // Read back by reference, every field must match what was saved.
    auto read = db->GetSendToLocation(full->Reference());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Reference(), full->Reference());
    EXPECT_EQ(read->Description(), full->Description());
    EXPECT_EQ(read->ItemType(), nitAudio);
    EXPECT_EQ(read->FileType(), sftAudioFile);
    EXPECT_EQ(read->FormatString(), full->FormatString());
    EXPECT_EQ(read->Filepath(), full->Filepath());
    EXPECT_EQ(read->FilenamePrefix(), full->FilenamePrefix());
    EXPECT_EQ(read->FilenameFormat(), full->FilenameFormat());
    EXPECT_EQ(read->FilenameSuffix(), full->FilenameSuffix());
    // An unknown reference gives a null pointer.
    EXPECT_FALSE(db->GetSendToLocation(999999));

    auto byName = db->GetSendToLocationByDescription(full->Description());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->Reference(), full->Reference());
    EXPECT_FALSE(db->GetSendToLocationByDescription(QStringLiteral("No such place")));
    // Look-up by description ignores case but returns the stored spelling.
    auto anyCase = db->GetSendToLocationByDescription(QStringLiteral("ALPHA DESK"));
    ASSERT_TRUE(anyCase);
    EXPECT_EQ(anyCase->Description(), QStringLiteral("Alpha desk"));
    // The description is a value, never SQL.
    EXPECT_FALSE(db->GetSendToLocationByDescription(QStringLiteral("x' OR '1'='1")));
}

// Each save replaces the whole table with the given set. An empty list is a successful save that
// leaves no rows.
TEST_P(SendToLocations, SavingReplacesTheSetAndAnEmptySetEmptiesTheTable)
{
    ASSERT_EQ(open(), 0);
    ASSERT_TRUE(db->SaveSendToLocations({location(QStringLiteral("One")), location(QStringLiteral("Two"))}));
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(db->SaveSendToLocations({location(QStringLiteral("Three"))}));
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("Three")});
    EXPECT_TRUE(db->SaveSendToLocations({}));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(db->GetSendToLocations().isEmpty());
}

TEST_P(SendToLocations, AFailureOnTheThirdOfFiveLeavesTheTableAsBefore)
{
    ASSERT_EQ(open(), 0);
    const QList<std::shared_ptr<cSendTo>> before{location(QStringLiteral("Kept A")),
                                                 location(QStringLiteral("Kept B"))};
    ASSERT_TRUE(db->SaveSendToLocations(before));
    const qint32 refA = before[0]->Reference(), refB = before[1]->Reference();

    QList<std::shared_ptr<cSendTo>> five;
    for (int i = 1; i <= 5; ++i)
        five << location(QStringLiteral("New %1").arg(i));
    // Index 2 is the third of five, so two inserts have already run when this one fails and must
    // be undone.
    five[2]->setDescription(QString()); // the column refuses NULL
    EXPECT_FALSE(db->SaveSendToLocations(five));

    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Kept A"), QStringLiteral("Kept B")}));
    ASSERT_TRUE(db->GetSendToLocation(refA));
    ASSERT_TRUE(db->GetSendToLocation(refB));
    // None of the five may keep a reference from the undone inserts.
    for (const auto& l : five)
        EXPECT_EQ(l->Reference(), 0) << l->Description().toStdString();

    // A null entry fails the same way.
    EXPECT_FALSE(db->SaveSendToLocations({location(QStringLiteral("Lone")), nullptr}));
    // The failed save with a null entry also left the earlier two rows.
    EXPECT_EQ(rows(), 2);

    // The connection is fit for the next save.
    five[2]->setDescription(QStringLiteral("New 3"));
    // The same objects, with a valid description, now save in full and displace Kept A and Kept B.
    ASSERT_TRUE(db->SaveSendToLocations(five));
    EXPECT_EQ(rows(), 5);
    EXPECT_FALSE(db->GetSendToLocation(refA));
}

// Runs every TEST_P above once for each database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(SendToLocations);
