// Edit history and item bookkeeping.
#include "support/db/ZezeDbTest.h"

#include "db/cZezeDBSettings.h"

#include "components/directory/clsCurrentUser.h"
#include "core/Clock.h"
#include "model/cZezeStory.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture for edit history and item bookkeeping; every test starts with an open database and an
// empty history.
class History : public ZezeDbTest {
protected:
    // Skips the rest when the base setup skipped the test or failed fatally, so no database work
    // runs on a missing connection.
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
        // Opening may have filed the sample story; start from an empty history.
        ASSERT_GE(Db().Execute(QStringLiteral("DELETE FROM [EditHistory]")), 0);
        // The pattern covers the LastItemFiledXML setting of every item kind, such as
        // Stories.LastItemFiledXML read in the tests.
        ASSERT_GE(Db().Execute(QStringLiteral("DELETE FROM [Settings] WHERE [Item] LIKE '%LastItemFiledXML'")), 0);
    }
    // One EditHistory row, with the fields the tests compare.
    struct Entry {
        qint32 type, item;
        QDateTime date;
        QString login, computer, notes;
    };
    // Walks a recordset from its current row to EOF; a null recordset gives an empty list, so a
    // failed look-up reads as zero entries.
    static QList<Entry> read(const RecordsetPtr& rs)
    {
        QList<Entry> out;
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            out.append({rs->Fields(QStringLiteral("ItemType")).Int(), rs->Fields(QStringLiteral("ItemReference")).Int(),
                        rs->Fields(QStringLiteral("ActionDate")).Date(), rs->Fields(QStringLiteral("LoginName")).Text(),
                        rs->Fields(QStringLiteral("ComputerName")).Text(), rs->Fields(QStringLiteral("Notes")).Text()});
        return out;
    }
};

} // namespace

TEST_P(History, DefaultsAreNowAndTheLoggedOnUser)
{
    // ScopedClock pins the time for this scope, so the null date passed next must be stored as
    // exactly this value.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    ScopedClock clock(now);
    // A null date and an empty login ask AddToEditHistory for the current time and the default
    // login.
    ASSERT_TRUE(db->AddToEditHistory(nitStory, 12, QDateTime(), QString(), QStringLiteral("Story Saved")));
    const auto entries = read(db->GetEditHistory(nitStory));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].item, 12);
    EXPECT_EQ(entries[0].date, now);
    EXPECT_EQ(entries[0].login, db->DefaultLoginName());
    EXPECT_FALSE(db->DefaultLoginName().isEmpty());
    EXPECT_EQ(entries[0].computer, db->ComputerName());
    EXPECT_EQ(entries[0].notes, QStringLiteral("Story Saved"));

    // Once a current user is set, its name is stored even though the call still passes an empty
    // login.
    db->setCurrentUser(std::make_shared<clsCurrentUser>(QStringLiteral("editor7")));
    ASSERT_TRUE(db->AddToEditHistory(nitAudio, 3, now, QString(), QStringLiteral("Audio Saved")));
    // value(0) gives a default Entry when nothing was read, so an empty result fails the check
    // instead of crashing.
    EXPECT_EQ(read(db->GetEditHistory(nitAudio)).value(0).login, QStringLiteral("editor7"));
}

TEST_P(History, ApostropheInLoginIsStoredAndFound)
{
    const QString login = QStringLiteral("o'brien'; DROP TABLE [EditHistory]; --");
    ASSERT_TRUE(db->AddToEditHistory(nitBulletin, 5, Clock::Now(), login, QStringLiteral("Bulletin's note")));
    ASSERT_TRUE(db->AddToEditHistory(nitBulletin, 6, Clock::Now(), QStringLiteral("someone"), QStringLiteral("x")));
    // Filtering by the login with its quotes returns only that row, with the login and the
    // apostrophe in the note intact.
    const auto entries = read(db->GetEditHistory(nitBulletin, 0, login));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].login, login);
    EXPECT_EQ(entries[0].item, 5);
    EXPECT_EQ(entries[0].notes, QStringLiteral("Bulletin's note"));
    // Both rows were written from this computer, so the computer filter returns two.
    EXPECT_EQ(read(db->GetEditHistory(nitBulletin, 0, QString(), db->ComputerName())).size(), 2);
    // A non-zero item reference narrows the result to that item.
    EXPECT_EQ(read(db->GetEditHistory(nitBulletin, 6)).size(), 1);
}

TEST_P(History, TypeFilterReturnsOldestFirst)
{
    for (qint32 i = 1; i <= 3; ++i) {
        ASSERT_TRUE(db->AddToEditHistory(nitStory, 100 + i, Clock::Now(), QString(), QStringLiteral("Story Saved")));
        ASSERT_TRUE(db->AddToEditHistory(nitAudio, 200 + i, Clock::Now(), QString(), QStringLiteral("Audio Saved")));
    }
    // Results come oldest first: with stories 101 to 103 added in order, the first row is 101 and
    // the third 103.
    const auto stories = read(db->GetEditHistory(nitStory));
    ASSERT_EQ(stories.size(), 3);
    EXPECT_EQ(stories[0].item, 101);
    EXPECT_EQ(stories[2].item, 103);
    // nitUnknown applies no type filter, so all six rows come back.
    EXPECT_EQ(read(db->GetEditHistory(nitUnknown)).size(), 6);
}

TEST_P(History, LastItemFiledBeforeAndAfterAFiling)
{
    // SetUp cleared the settings, so nothing has been filed yet and the date is invalid.
    EXPECT_FALSE(db->GetLastItemFiled(nitStory).isValid());
    const QDateTime saved(QDate(2024, 2, 29), QTime(23, 59, 58));
    db->SetLastItemFiled(nitStory, saved);
    EXPECT_EQ(db->GetLastItemFiled(nitStory), saved);
    EXPECT_FALSE(db->GetLastItemFiled(nitAudio).isValid());
    db->SetLastItemFiled(nitAdvert, saved); // not a filed kind: ignored
    EXPECT_FALSE(db->GetLastItemFiled(nitAdvert).isValid());
    // Kept in the settings, visible to every workstation.
    EXPECT_FALSE(
        db->Settings()->DatabaseSetting(QStringLiteral("Stories.LastItemFiledXML"), QString()).toString().isEmpty());
}

TEST_P(History, SavingAStoryStampsLastItemFiled)
{
    // GetNewStory may return null when story storage is not built; the test skips instead of
    // failing.
    auto story = db->GetNewStory();
    if (!story)
        GTEST_SKIP() << "story storage not built";
    EXPECT_FALSE(db->GetLastItemFiled(nitStory).isValid());
    const QDateTime now(QDate(2024, 7, 1), QTime(12, 30, 5));
    ScopedClock clock(now);
    story->setTitle(QStringLiteral("Harbour reopens"));
    story->setBody(QStringLiteral("<p>The harbour reopened today.</p>"));
    // One SaveStory stamps the last-filed time from the pinned clock, the last reference and a
    // Story Saved history line, and the title look-up finds the story.
    ASSERT_TRUE(db->SaveStory(story));
    EXPECT_EQ(db->GetLastItemFiled(nitStory), now);
    EXPECT_EQ(db->GetLastItemReference(nitStory), story->Reference());
    // GetItemTitle takes the reference as text.
    EXPECT_EQ(db->GetItemTitle(nitStory, QString::number(story->Reference())), QStringLiteral("Harbour reopens"));
    const auto entries = read(db->GetEditHistory(nitStory, story->Reference()));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].notes, QStringLiteral("Story Saved"));
}

TEST_P(History, LastItemReferenceAndTitles)
{
    // With an empty database these kinds have no last reference and answer 0.
    EXPECT_EQ(db->GetLastItemReference(nitBulletin), 0);
    EXPECT_EQ(db->GetLastItemReference(nitAudio), 0);
    EXPECT_EQ(db->GetLastItemReference(nitAdvert), 0);
    // The doubled apostrophe in the SQL literal stores a single one in the title.
    ASSERT_EQ(
        Db().Execute(QStringLiteral("INSERT INTO [Audio] ([HDReference],[Title]) VALUES ('0100','Mayor''s speech')")),
        1);
    ASSERT_EQ(Db().Execute(QStringLiteral("INSERT INTO [Audio] ([HDReference],[Title]) VALUES ('0101','Second')")), 1);
    // The second insert holds the highest Audio reference; the test takes the first to be last -
    // 1.
    const qint32 last = db->GetLastItemReference(nitAudio);
    EXPECT_GT(last, 0);
    EXPECT_EQ(db->GetItemTitle(nitAudio, QString::number(last)), QStringLiteral("Second"));
    // With the last argument true, the title comes back followed by its HDReference after a colon.
    EXPECT_EQ(db->GetItemTitle(nitAudio, QString::number(last - 1), true), QStringLiteral("Mayor's speech:0100"));
    // Reference text that is not a number gives an empty title rather than matching rows.
    EXPECT_TRUE(db->GetItemTitle(nitAudio, QStringLiteral("1 OR 1=1")).isEmpty());
    EXPECT_TRUE(db->GetItemTitle(nitStory, QStringLiteral("999")).isEmpty());
    // Adverts get no title, even for a reference that exists in Audio.
    EXPECT_TRUE(db->GetItemTitle(nitAdvert, QString::number(last)).isEmpty());
}

TEST_P(History, NothingWithoutAConnection)
{
    // With the connection closed, every call fails quietly: false, a null recordset, 0, an invalid
    // date or an empty title.
    db->CloseZezeDatabase();
    EXPECT_FALSE(db->AddToEditHistory(nitStory, 1, QDateTime(), QString(), QStringLiteral("x")));
    EXPECT_FALSE(db->GetEditHistory(nitStory));
    EXPECT_EQ(db->GetLastItemReference(nitStory), 0);
    EXPECT_FALSE(db->GetLastItemFiled(nitStory).isValid());
    EXPECT_TRUE(db->GetItemTitle(nitStory, QStringLiteral("1")).isEmpty());
}

ZEZE_INSTANTIATE_BACKEND_TEST(History);
