// Bulletins with their items: save, load, delete, titles, locks, and a save that
// fails half way or meets a busy database.
#include "support/db/ZezeDbTest.h"

#include "core/Clock.h"
#include "core/PrintQt.h"
#include "db/ado/Transaction.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QSqlQuery>

#include <chrono>
#include <future>
#include <thread>

using namespace zeze;
using namespace zeze::test;

namespace {

// An item kind the bulletin stores but has no reader for; the fault test makes
// the database refuse it.
class OddItem : public iZezeItem {
public:
    QString Title() const override { return QStringLiteral("odd"); }
    void setTitle(const QString&) override {}
    qint16 Category() const override { return 0; }
    void setCategory(qint16) override {}
    bool Locked() const override { return false; }
    void setLocked(bool) override {}
    // Kind 99 is the value the trigger in the fault test matches, so the insert of this item's row
    // is aborted. The fixed reference 7 gives that row a non-zero item reference.
    enZezeItemType ItemType() const override { return enZezeItemType(99); }
    qint32 Reference() const override { return 7; }
    void ResetDates() override {}
    void ClearReference() override {}
};

// Each test starts with an open database. The helpers add rows. sample() fills storyA, storyB and
// audio so that tests can compare the references they hold.
class BulletinStoreTest : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        // When the base setup skipped the test or failed fatally, there is no database to open, so
        // setup stops here. Otherwise the ASSERT ends the test at once if open() returns non-zero.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
    }

    Connection& conn() { return *db->ADOConnection(); }

    qint32 addStory(const QString& title, qint32 flags = 0)
    {
        // The story goes in by plain SQL, not through the store. Its GUID comes from the title,
        // and its category is fixed at 100, with the flags given. The EXPECT checks that exactly
        // one row was inserted.
        EXPECT_EQ(conn().Execute(QStringLiteral("INSERT INTO [Stories] ([GUID],[Title],[Body],[Category],[Flags],"
                                                "[Created],[LastModified]) VALUES (?,?,?,?,?,?,?)"),
                                 {title + QStringLiteral("-guid"), title,
                                  QStringLiteral("<p>Body of ") + title + QStringLiteral("</p>"), 100, flags,
                                  Clock::Now(), Clock::Now()}),
                  1);
        // The highest reference in Stories is taken to be the new row's. This holds only while
        // references grow and nothing else inserts in between.
        return qint32(count(conn(), QStringLiteral("SELECT MAX([Reference]) FROM [Stories]")));
    }

    qint32 addAudio(const QString& cart, float duration)
    {
        auto audio = db->GetNewAudio();
        audio->setHDReference(cart);
        audio->setTitle(QStringLiteral("Cut ") + cart);
        audio->setAudioDuration(duration);
        // Unlike addStory, this goes through the store's own save, so the returned reference is
        // the one the save assigned to the object.
        EXPECT_TRUE(db->SaveAudio(audio, false));
        return audio->Reference();
    }

    // The stored item rows of a bulletin as comparable text.
    QStringList itemRows(qint32 bulletin)
    {
        QStringList out;
        Recordset rs;
        // Rows come out ordered by Position, so two lists compare item by item in bulletin order.
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [BulletinItems] WHERE [BulletinReference]=? ORDER BY "
                                           "[Position]"),
                            conn(), Recordset::adLockReadOnly, {bulletin}));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cols;
            // A null column is shown as the literal text NULL, so a null and an empty value give
            // different strings. A row reads like "1|<item ref>|<type>|...", which is the prefix a
            // later test matches.
            for (const char* c : {"Position", "ItemReference", "ItemType", "Locked", "BulletinAmends", "ReferenceTime",
                                  "AudioDuration"})
                cols << (rs.IsNull(QLatin1String(c)) ? QStringLiteral("NULL") : rs.Fields(QLatin1String(c)).Text());
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    // A bulletin with two stories, an audio item and an advert break.
    std::shared_ptr<cZezeBulletin> sample()
    {
        // Every call inserts fresh story and audio rows and overwrites the three reference fields.
        // A test should therefore call it once.
        storyA = addStory(QStringLiteral("Fire in O'Connell Street"));
        storyB = addStory(QStringLiteral("Weather"));
        audio = addAudio(QStringLiteral("9123"), 12.5f);
        auto b = db->GetNewBulletin();
        b->setTitle(QStringLiteral("Ten o'clock news"));
        b->setCategory(3);
        b->setBulletinType(btTemplate);
        b->setBulletinTime(36000);
        b->setRecordHDReference(QStringLiteral("8001"));
        b->setMaxRecordingLength(240);
        b->setPostRecordingTasks(QStringLiteral("normalise;export"));
        b->setImportAdverts(true);
        b->setStationDatabase(QStringLiteral("Main"));
        b->setPadList(QStringLiteral("Pads"));
        b->setPadPauses(2);
        // This makes UsedCount 1, and it also changes UsedHistory. The load test compares both
        // values with the original object.
        b->IncrementUsedCount();
        b->setLocked(true);

        auto a = db->GetStory(storyA);
        EXPECT_TRUE(a);
        if (a) {
            // The amends hold quotes, semicolons and a comment marker. They come back unchanged
            // only if they are sent as a bound value and not spliced into the SQL.
            a->setBulletinAmends(QStringLiteral("Say 'hello'; DROP TABLE [BulletinItems]; --"));
            a->setLocked(true);
            b->AppendItem(a);
        }
        auto cut = db->GetAudio(audio);
        EXPECT_TRUE(cut);
        if (cut)
            b->AppendItem(cut);
        // The advert is built directly, not taken from the database, so it has no reference of its
        // own. It is expected back with reference 0. Its reference time is the bulletin time plus
        // 90: 36000 + 90 = 36090.
        auto advert = std::make_shared<cZezeAdvert>();
        advert->setReferenceTime(36000 + 90);
        advert->setAudioDuration(45);
        advert->setLocked(true);
        b->AppendItem(advert);
        auto weather = db->GetStory(storyB);
        EXPECT_TRUE(weather);
        if (weather)
            b->AppendItem(weather);
        return b;
    }

    qint32 storyA = 0, storyB = 0, audio = 0;
};

} // namespace

// A template may hold empty slots: a story never saved (reference 0) and a locked audio never
// saved. These must come back in place, with their kind and lock, next to a real story. Item
// positions start at 1.
TEST_P(BulletinStoreTest, EmptyPlaceholdersOfATemplateSurviveSaveAndLoad)
{
    auto b = db->GetNewBulletin();
    b->setBulletinType(btTemplate);
    b->AppendItem(db->GetNewStory());
    auto audioSlot = db->GetNewAudio();
    audioSlot->setLocked(true);
    b->AppendItem(audioSlot);
    b->AppendItem(db->GetStory(addStory(QStringLiteral("Filled"))));
    ASSERT_TRUE(db->SaveBulletin(b));
    const auto loaded = db->GetBulletin(b->Reference());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->NumberItems(), 3);
    EXPECT_EQ(loaded->ZezeItem(1)->ItemType(), nitStory);
    EXPECT_EQ(loaded->ZezeItem(1)->Reference(), 0);
    EXPECT_EQ(loaded->ZezeItem(2)->ItemType(), nitAudio);
    EXPECT_TRUE(loaded->ZezeItem(2)->Locked());
    EXPECT_EQ(loaded->ZezeItem(3)->Title(), QStringLiteral("Filled"));
}

TEST_P(BulletinStoreTest, NewBulletinIsEmptyAndUnedited)
{
    const auto b = db->GetNewBulletin();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Category(), 0);
    EXPECT_EQ(b->NumberItems(), 0);
    EXPECT_FALSE(b->Edited());
    // Both reference 0 and a reference with no row give nullptr, not an empty bulletin.
    EXPECT_EQ(db->GetBulletin(0), nullptr);
    EXPECT_EQ(db->GetBulletin(12345), nullptr);
}

TEST_P(BulletinStoreTest, SavedBulletinLoadsWithItsItemsInOrder)
{
    auto b = sample();
    ASSERT_EQ(b->NumberItems(), 4);
    QList<bool> editedEvents;
    // Every change of the edited state during the save is recorded, to prove that the save sends
    // only the final clear.
    QObject::connect(b.get(), &cZezeBulletin::BulletinEdited, [&](bool e) { editedEvents.append(e); });
    QList<qint32> saved;
    // The saved signal must carry the same shared object the caller passed in, a true flag, and
    // the reference. It must fire exactly once.
    QObject::connect(db.get(), &cZezeDB::BulletinSaved, [&](qint32 r, std::shared_ptr<cZezeBulletin> sb, bool e) {
        EXPECT_EQ(sb, b);
        EXPECT_TRUE(e);
        saved.append(r);
    });
    const QDateTime now(QDate(2024, 9, 1), QTime(10, 0, 0));
    // Pinning the clock makes Created, LastModified and the last-filed time equal now exactly, not
    // just close to it.
    ScopedClock clock(now);
    ASSERT_TRUE(db->SaveBulletin(b));
    ASSERT_GT(b->Reference(), 0);
    EXPECT_FALSE(b->Edited());
    // After a successful save, edited events are switched back on.
    EXPECT_TRUE(b->RaiseEditedEvents());
    EXPECT_EQ(editedEvents, QList<bool>{false}); // only the final clear
    EXPECT_EQ(saved, QList<qint32>{b->Reference()});
    EXPECT_EQ(db->GetLastItemFiled(nitBulletin), now);

    const auto loaded = db->GetBulletin(b->Reference());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->Edited());
    EXPECT_EQ(loaded->Title(), QStringLiteral("Ten o'clock news"));
    EXPECT_EQ(loaded->Category(), 3);
    EXPECT_EQ(loaded->BulletinType(), btTemplate);
    EXPECT_FLOAT_EQ(loaded->BulletinTime(), 36000);
    EXPECT_EQ(loaded->RecordHDReference(), QStringLiteral("8001"));
    EXPECT_FLOAT_EQ(loaded->MaxRecordingLength(), 240);
    EXPECT_EQ(loaded->PostRecordingTasks(), QStringLiteral("normalise;export"));
    EXPECT_TRUE(loaded->ImportAdverts());
    EXPECT_EQ(loaded->StationDatabase(), QStringLiteral("Main"));
    EXPECT_EQ(loaded->PadList(), QStringLiteral("Pads"));
    EXPECT_EQ(loaded->PadPauses(), 2);
    EXPECT_EQ(loaded->UsedCount(), 1);
    EXPECT_EQ(loaded->UsedHistory(), b->UsedHistory());
    EXPECT_TRUE(loaded->Locked());
    EXPECT_EQ(loaded->Created(), now);
    EXPECT_EQ(loaded->LastModified(), now);

    ASSERT_EQ(loaded->NumberItems(), 4);
    // The expected kinds and references in item order. The advert has no stored row of its own, so
    // its reference is 0.
    const QList<QPair<qint32, qint32>> expected = {
        {nitStory, storyA}, {nitAudio, audio}, {nitAdvert, 0}, {nitStory, storyB}};
    for (int i = 0; i < 4; ++i) {
        const auto item = loaded->ZezeItem(i + 1);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->ItemType(), expected[i].first) << i;
        EXPECT_EQ(item->Reference(), expected[i].second) << i;
    }
    // Story A and the advert were locked in sample(); the cart and the weather story were not.
    // Item locks must come back per position.
    const QList<bool> locks = {true, false, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded->ZezeItem(i + 1)->Locked(), locks[i]) << i;
    const auto first = std::dynamic_pointer_cast<cZezeStory>(loaded->ZezeItem(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->BulletinAmends(), QStringLiteral("Say 'hello'; DROP TABLE [BulletinItems]; --"));
    EXPECT_EQ(first->Title(), QStringLiteral("Fire in O'Connell Street"));
    EXPECT_FALSE(first->Edited());
    const auto cut = std::dynamic_pointer_cast<cZezeAudio>(loaded->ZezeItem(2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->HDReference(), QStringLiteral("9123"));
    EXPECT_FLOAT_EQ(cut->AudioDuration(), 12.5f);
    const auto advert = std::dynamic_pointer_cast<cZezeAdvert>(loaded->ZezeItem(3));
    ASSERT_TRUE(advert);
    EXPECT_FLOAT_EQ(advert->ReferenceTime(), 36090);
    EXPECT_FLOAT_EQ(advert->AudioDuration(), 45);
    // The stories' read times, the cart and the break, worked out when first asked for.
    EXPECT_GT(loaded->Length(), 57.5f);
    // The cart and the break give 12.5 + 45 = 57.5 seconds. The strict greater-than needs the two
    // stories' read times to add something more. The loaded copy must give the same total as the
    // object that was saved.
    EXPECT_FLOAT_EQ(loaded->Length(), b->Length());
    // Saving must also write an edit-history note for the bulletin.
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=43")),
              QStringLiteral("Bulletin Saved"));
}

TEST_P(BulletinStoreTest, SavingTwiceRewritesTheSameRows)
{
    auto b = sample();
    ASSERT_TRUE(db->SaveBulletin(b));
    const QStringList first = itemRows(b->Reference());
    ASSERT_EQ(first.size(), 4);
    ASSERT_TRUE(db->SaveBulletin(b));
    EXPECT_EQ(itemRows(b->Reference()), first);
    // A second save of the same object updates the existing bulletin row and does not insert a new
    // one, so the count stays 1.
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Bulletins]")), 1);

    // A loaded copy saved again gives the same rows too.
    auto loaded = db->GetBulletin(b->Reference());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(db->SaveBulletin(loaded));
    EXPECT_EQ(itemRows(b->Reference()), first);

    // Removing an item rewrites the list.
    loaded->RemoveItem(1);
    ASSERT_TRUE(db->SaveBulletin(loaded));
    EXPECT_EQ(itemRows(b->Reference()).size(), 3);
    EXPECT_TRUE(itemRows(b->Reference()).first().startsWith(QStringLiteral("1|") + QString::number(audio)));
}

TEST_P(BulletinStoreTest, EmptyTitleIsSavedAsUntitled)
{
    auto b = db->GetNewBulletin();
    b->setTitle(QString());
    ASSERT_TRUE(db->SaveBulletin(b));
    // The substitute title is written both to the object in memory and to the stored row.
    EXPECT_EQ(b->Title(), QStringLiteral("Untitled Bulletin"));
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Bulletins] WHERE [Reference]=?"), {b->Reference()}),
              QStringLiteral("Untitled Bulletin"));
}

TEST_P(BulletinStoreTest, MissingStoryOrAudioIsSkippedOnLoad)
{
    auto b = sample();
    // The same story twice gets two objects, each with its own amends.
    auto again = db->GetStory(storyB);
    ASSERT_TRUE(again);
    again->setBulletinAmends(QStringLiteral("second read"));
    b->AppendItem(again);
    ASSERT_TRUE(db->SaveBulletin(b));
    auto loaded = db->GetBulletin(b->Reference());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->NumberItems(), 5);
    EXPECT_NE(loaded->ZezeItem(4).get(), loaded->ZezeItem(5).get());
    EXPECT_EQ(std::dynamic_pointer_cast<cZezeStory>(loaded->ZezeItem(5))->BulletinAmends(),
              QStringLiteral("second read"));

    // The story and audio rows are deleted behind the store's back, leaving their item rows in
    // place.
    ASSERT_EQ(conn().Execute(QStringLiteral("DELETE FROM [Stories] WHERE [Reference]=?"), {storyA}), 1);
    ASSERT_EQ(conn().Execute(QStringLiteral("DELETE FROM [Audio] WHERE [Reference]=?"), {audio}), 1);
    loaded = db->GetBulletin(b->Reference());
    ASSERT_TRUE(loaded);
    // Items whose story or audio row is gone are dropped on load: 5 - 2 = 3. The advert moves to
    // position 1, followed by the weather story twice.
    ASSERT_EQ(loaded->NumberItems(), 3);
    EXPECT_EQ(loaded->ZezeItem(1)->ItemType(), nitAdvert);
    EXPECT_EQ(loaded->ZezeItem(2)->Reference(), storyB);
    EXPECT_EQ(loaded->ZezeItem(3)->Reference(), storyB);
}

TEST_P(BulletinStoreTest, FailedSaveLeavesTheStoredBulletinAsItWas)
{
    auto b = sample();
    ASSERT_TRUE(db->SaveBulletin(b));
    const qint32 ref = b->Reference();
    const QStringList rows = itemRows(ref);

    // The database refuses items of kind 99.
    QSqlQuery q(Db().Database());
    // SQLite aborts the statement from a trigger. The other backend needs a plpgsql function that
    // raises an exception. Its table and column names are lower case because unquoted identifiers
    // fold to lower case there.
    if (backend() == Backend::SQLite) {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_odd BEFORE INSERT ON BulletinItems WHEN "
                                          "NEW.ItemType=99 BEGIN SELECT RAISE(ABORT,'refused'); END")));
    } else {
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE FUNCTION refuse_odd() RETURNS trigger AS $$ BEGIN IF "
                                          "NEW.itemtype=99 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END "
                                          "$$ LANGUAGE plpgsql")));
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse_odd BEFORE INSERT ON bulletinitems FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_odd()")));
    }

    // Three changes go into one save: a new title, a removed item, and an item the trigger
    // refuses. The refusal comes while the item rows are written.
    b->setTitle(QStringLiteral("Changed"));
    b->RemoveItem(1);
    b->AppendItem(std::make_shared<OddItem>());
    ASSERT_TRUE(b->Edited());
    // Afterwards the stored title and item rows must be exactly as they were, so the whole save
    // behaves as one unit that is rolled back. The object keeps its reference and stays edited.
    EXPECT_FALSE(db->SaveBulletin(b));
    EXPECT_TRUE(b->Edited());
    EXPECT_TRUE(b->RaiseEditedEvents());
    EXPECT_EQ(b->Reference(), ref);
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Bulletins] WHERE [Reference]=?"), {ref}),
              QStringLiteral("Ten o'clock news"));
    EXPECT_EQ(itemRows(ref), rows);

    // A new bulletin that fails leaves no row and keeps reference 0.
    auto fresh = db->GetNewBulletin();
    fresh->AppendItem(std::make_shared<OddItem>());
    // A first save that fails must not keep a half-written bulletin row or hand out a reference.
    // No transaction may stay open on the shared connection.
    EXPECT_FALSE(db->SaveBulletin(fresh));
    EXPECT_EQ(fresh->Reference(), 0);
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Bulletins]")), 1);
    EXPECT_EQ(conn().TransactionDepth(), 0);
}

TEST_P(BulletinStoreTest, SaveWaitsForAnotherWorkstation)
{
    auto b = sample();
    ASSERT_TRUE(db->SaveBulletin(b));
    const QString text = ConnectionText();
    const qint32 ref = b->Reference();
    std::promise<void> locked;
    // A second connection takes a row lock on the bulletin with an update that changes nothing. It
    // holds the lock for 600 ms and then commits. The promise is set even if the open fails, so
    // the main thread never waits forever.
    auto holder = std::async(std::launch::async, [&] {
        Connection other;
        if (!other.Open(text)) {
            locked.set_value();
            return false;
        }
        const bool began =
            other.BeginTrans() > 0 && other.Execute(QStringLiteral("UPDATE [Bulletins] SET [Locked]=[Locked] WHERE "
                                                                   "[Reference]=?"),
                                                    {ref}) == 1;
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const bool done = began && other.CommitTrans();
        other.Close();
        return done;
    });
    // The save starts only once the other connection holds the lock, so it has to wait for the
    // commit rather than race it.
    locked.get_future().wait();
    b->setTitle(QStringLiteral("After the wait"));
    EXPECT_TRUE(db->SaveBulletin(b));
    // Joins the thread. The result is true only if the lock was taken and then committed.
    EXPECT_TRUE(holder.get());
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Bulletins] WHERE [Reference]=?"), {ref}),
              QStringLiteral("After the wait"));
}

TEST_P(BulletinStoreTest, DeleteTakesTheRowAndItsItems)
{
    auto b = sample();
    ASSERT_TRUE(db->SaveBulletin(b));
    QList<QPair<qint32, qint32>> deleted;
    QObject::connect(db.get(), &cZezeDB::ItemDeleted, [&](enZezeItemType t, qint32 r) {
        deleted.append({qint32(t), r});
    });
    ASSERT_TRUE(db->DeleteBulletin(b->Reference()));
    EXPECT_EQ(db->GetBulletin(b->Reference()), nullptr);
    EXPECT_TRUE(itemRows(b->Reference()).isEmpty());
    // Deletion sends exactly one signal, for the bulletin itself, and none for its items.
    EXPECT_EQ(deleted, (QList<QPair<qint32, qint32>>{{nitBulletin, b->Reference()}}));
    // The save earlier wrote its own history note, so the newest row is picked by descending
    // reference.
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=43 ORDER BY [Reference] DESC")),
              QStringLiteral("Bulletin Deleted"));
    EXPECT_FALSE(db->DeleteBulletin(0));
}

TEST_P(BulletinStoreTest, DisplayQueriesAndTitleLookUps)
{
    auto b = sample();
    ASSERT_TRUE(db->SaveBulletin(b));
    auto other = db->GetNewBulletin();
    other->setTitle(QStringLiteral("Ten o'clock news"));
    other->setCategory(5);
    ASSERT_TRUE(db->SaveBulletin(other));

    qint32 found = -1;
    // Two bulletins share this title. The lookup without a category reports the first one saved.
    EXPECT_TRUE(db->BulletinTitleExists(QStringLiteral("Ten o'clock news"), found));
    EXPECT_EQ(found, b->Reference());
    EXPECT_TRUE(db->BulletinTitleExistsInCategory(QStringLiteral("Ten o'clock news"), 5, found));
    EXPECT_EQ(found, other->Reference());
    // A miss also resets the out parameter to 0, not just returns false.
    EXPECT_FALSE(db->BulletinTitleExistsInCategory(QStringLiteral("Ten o'clock news"), 9, found));
    EXPECT_EQ(found, 0);
    // A title full of quotes must be matched as plain text, so it finds nothing.
    EXPECT_FALSE(db->BulletinTitleExists(QStringLiteral("x' OR '1'='1"), found));
    EXPECT_EQ(found, 0);

    auto list = db->GetBulletinsDisplayRS(QStringLiteral("[Category]=5"), QStringLiteral("[Reference]"));
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->IsEOF());
    EXPECT_EQ(list->Fields(QStringLiteral("Reference")).Int(), other->Reference());
    EXPECT_TRUE(list->HasField(QStringLiteral("Locked")));
    list->MoveNext();
    EXPECT_TRUE(list->IsEOF());
    auto row = db->GetBulletinDisplayRS(b->Reference());
    ASSERT_TRUE(row && !row->IsEOF());
    EXPECT_EQ(row->Fields(QStringLiteral("Title")).Text(), QStringLiteral("Ten o'clock news"));
    // A filter that is not valid SQL gives nullptr instead of a recordset.
    EXPECT_EQ(db->GetBulletinsDisplayRS(QStringLiteral("[Category]="), QString()), nullptr);
}

TEST_P(BulletinStoreTest, LocksRoundTripAndOnlyBulletinsHaveThem)
{
    auto b = db->GetNewBulletin();
    ASSERT_TRUE(db->SaveBulletin(b));
    EXPECT_FALSE(db->IsZezeItemLocked(nitBulletin, b->Reference()));
    // The lock is written straight to the stored row, which holds 1 afterwards.
    ASSERT_TRUE(db->SetBulletinLock(b->Reference(), true));
    EXPECT_EQ(one(QStringLiteral("SELECT [Locked] FROM [Bulletins] WHERE [Reference]=?"), {b->Reference()}),
              QStringLiteral("1"));
    EXPECT_TRUE(db->IsZezeItemLocked(nitBulletin, b->Reference()));
    EXPECT_FALSE(b->Locked()); // the object in memory keeps its value
    ASSERT_TRUE(db->SetBulletinLock(b->Reference(), false));
    EXPECT_FALSE(db->IsZezeItemLocked(nitBulletin, b->Reference()));
    // A reference with no row reports unlocked.
    EXPECT_FALSE(db->IsZezeItemLocked(nitBulletin, b->Reference() + 100));

    const qint32 story = addStory(QStringLiteral("Locked story"), sfLocked);
    // A story row with the locked flag still reports unlocked through this call, because only
    // bulletins are checked for locks here.
    EXPECT_FALSE(db->IsZezeItemLocked(nitStory, story));
}

// Runs every test of the fixture once for each database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(BulletinStoreTest);
