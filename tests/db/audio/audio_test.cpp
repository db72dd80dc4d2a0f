// Audio rows, cart ranges, category moves and the playout engine's callbacks,
// against a real folder cart store.
#include "support/ToneWav.h"
#include "support/db/ZezeDbTest.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/cFolderCartStore.h"
#include "core/Clock.h"
#include "core/PrintQt.h"
#include "core/UiServices.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAudio.h"
#include "model/cZezeStory.h"

#include <QDataStream>
#include <QFile>

using namespace zeze;
using namespace zeze::test;

namespace {

// Fixture over an opened database with a folder cart store attached. It writes a 1.5-second silent
// wave into the test home and records every StorySaved, AudioSaved and ItemDeleted signal, in
// emission order, so each test can check which callbacks the database raised.
class AudioStoreTest : public OpenZezeDbTest {
protected:
    void SetUp() override
    {
        OpenZezeDbTest::SetUp();
        // When the base class skipped this backend or failed fatally, there is no usable database,
        // so no cart store, wave or signal hooks are set up on top of it.
        if (IsSkipped() || HasFatalFailure())
            return;
        carts = useFolderCarts();
        carts->RegisterCallback(db.get()); // harmless when the database registered itself
        wave = m_home.filePath(QStringLiteral("tone.wav"));
        // ASSERT in SetUp stops the test before its body if the wave cannot be written. The 1.5
        // seconds comes back as the AudioDuration the cart callback stores, which is checked
        // within 0.05.
        ASSERT_TRUE(WriteSilenceWav(wave, 1.5));
        QObject::connect(db.get(), &cZezeDB::StorySaved,
                         [this](qint32 r, std::shared_ptr<cZezeStory>, bool) { storySaved.append(r); });
        // Keeps the reference together with the signal's flag, so tests can compare whole pairs
        // such as (reference, true) or (-1, true).
        QObject::connect(db.get(), &cZezeDB::AudioSaved, [this](qint32 r, std::shared_ptr<cZezeAudio>, bool e) {
            audioSaved.append({r, e});
        });
        // The item type is stored as qint32 so entries compare directly against pairs such as
        // {nitAudio, ref}.
        QObject::connect(db.get(), &cZezeDB::ItemDeleted, [this](enZezeItemType t, qint32 r) {
            deleted.append({qint32(t), r});
        });
    }

    // Writes a story and its cart links straight through the connection rather than through a
    // store. Category 100 and a fixed Created/LastModified of 2020-01-01 09:00 let later checks
    // tell a story the code touched (LastModified equal to the scoped clock) from one it left
    // alone.
    qint32 addStory(const QString& title, const QStringList& cartsUsed = {}, qint32 flags = 0)
    {
        const qint64 n = conn().Execute(
            QStringLiteral("INSERT INTO [Stories] ([GUID],[Title],[Category],[Flags],[Created],[LastModified]) "
                           "VALUES (?,?,?,?,?,?)"),
            {title + QStringLiteral("-guid"), title, 100, flags, QDateTime(QDate(2020, 1, 1), QTime(9, 0)),
             QDateTime(QDate(2020, 1, 1), QTime(9, 0))});
        EXPECT_EQ(n, 1);
        // The new story's reference is read back as the highest Reference in the table after the
        // insert.
        const qint32 ref = qint32(count(conn(), QStringLiteral("SELECT MAX([Reference]) FROM [Stories]")));
        // Links are numbered from 1 in list order. {"0050","0100"} gives 0050 at Position 1 and
        // 0100 at Position 2, which the renumbering test reads back at Position 2.
        for (int i = 0; i < cartsUsed.size(); ++i)
            EXPECT_EQ(conn().Execute(QStringLiteral("INSERT INTO [StoriesAudio] ([StoryReference],[Position],"
                                                    "[HDReference]) VALUES (?,?,?)"),
                                     {ref, i + 1, cartsUsed.at(i)}),
                      1);
        return ref;
    }

    // Goes through the store's SaveAudio, so the row gets a real reference and raises AudioSaved.
    // A failed save is only an EXPECT, and whatever reference the object holds is still returned.
    qint32 addAudio(const QString& cart, const QString& title = QStringLiteral("Clip"), qint16 category = 100)
    {
        auto audio = db->GetNewAudio();
        audio->setHDReference(cart);
        audio->setTitle(title);
        audio->setCategory(category);
        EXPECT_TRUE(db->SaveAudio(audio, false));
        return audio->Reference();
    }

    // How a move note names a category.
    static QString categoryName(const clsCategories& categories, qint16 number)
    {
        // Item returns nothing for a number with no category node. The fallback text, e.g.
        // "category 4321", is what the move note is expected to contain in that case.
        const auto node = categories.Item(number);
        return node ? node->Description() : QStringLiteral("category ") + QString::number(number);
    }

    // Cart store shared with the database, so cart imports, saves, moves and deletes reach the
    // database's callback.
    std::shared_ptr<cFolderCartStore> carts;
    QString wave;
    // Story references from StorySaved. Tests clear this after their setup inserts so that only
    // the operation under test is counted.
    QList<qint32> storySaved;
    QList<QPair<qint32, bool>> audioSaved;
    QList<QPair<qint32, qint32>> deleted;
};

} // namespace

// With default settings and no current user, 9500 may be altered automatically but 1200 and a
// non-numeric cart may not. Once a user is set, the user's cart rights narrow this further.
TEST_P(AudioStoreTest, CartRangesFollowSettingsAndUserRights)
{
    EXPECT_TRUE(db->CanAutoAlterAudio(QStringLiteral("9500")));
    EXPECT_FALSE(db->CanAutoAlterAudio(QStringLiteral("1200")));
    EXPECT_FALSE(db->CanAutoAlterAudio(QStringLiteral("not-a-cart")));

    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("ed"));
    user->setCartRights(QStringLiteral("100-200"));
    db->setCurrentUser(user);
    EXPECT_FALSE(db->CanAutoAlterAudio(QStringLiteral("9500"))); // in range, but not the user's
    user->setCartRights(QStringLiteral("9000-9999"));
    EXPECT_TRUE(db->CanAutoAlterAudio(QStringLiteral("9500")));

    // The capture range starts out not covering 5100 and does once the settings span 5000 to 5999.
    EXPECT_FALSE(db->AudioInCaptureAudioRange(QStringLiteral("5100")));
    db->Settings()->setCaptureAudioRangeStart(5000);
    db->Settings()->setCaptureAudioRangeEnd(5999);
    EXPECT_TRUE(db->AudioInCaptureAudioRange(QStringLiteral("5100")));

    // With no playout audio system, both checks answer false even for carts that passed above.
    db->setPlayoutSysAudio(nullptr);
    EXPECT_FALSE(db->CanAutoAlterAudio(QStringLiteral("9500")));
    EXPECT_FALSE(db->AudioInCaptureAudioRange(QStringLiteral("5100")));
}

// Covers a full save and read of an audio row, from defaults taken from the current user to the
// list and single-row display recordsets.
TEST_P(AudioStoreTest, SaveGetAndDisplayRoundTrip)
{
    auto user = std::make_shared<clsCurrentUser>(QStringLiteral("reporter1"));
    user->setAudioDefaultCategory(101);
    db->setCurrentUser(user);
    // A new audio item takes its category and author from the current user.
    auto audio = db->GetNewAudio();
    EXPECT_EQ(audio->Category(), 101);
    EXPECT_EQ(audio->Author(), QStringLiteral("reporter1"));

    const QDateTime now(QDate(2024, 3, 4), QTime(5, 6, 7));
    // Fixes the clock, so Created, LastModified and the last-filed time must all equal now
    // exactly.
    ScopedClock clock(now);
    // Quotes and SQL text in the title and cart must come back unchanged, which shows the values
    // pass through the statements as data.
    const QString title = QStringLiteral("Mayor's speech'; DROP TABLE [Audio]; --");
    audio->setHDReference(QStringLiteral("O'1"));
    audio->setTitle(title);
    audio->setOutCue(QStringLiteral("...and that's that"));
    audio->setAudioDuration(12.5f);
    ASSERT_TRUE(db->SaveAudio(audio, false));
    ASSERT_GT(audio->Reference(), 0);
    // A successful save clears the edited flag on the saved object, and one AudioSaved follows
    // with the new reference.
    EXPECT_FALSE(audio->Edited());
    ASSERT_EQ(audioSaved.size(), 1);
    EXPECT_EQ(audioSaved[0], qMakePair(audio->Reference(), true));

    const auto read = db->GetAudio(audio->Reference());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Title(), title);
    EXPECT_EQ(read->HDReference(), QStringLiteral("O'1"));
    EXPECT_EQ(read->OutCue(), QStringLiteral("...and that's that"));
    EXPECT_EQ(read->Author(), QStringLiteral("reporter1"));
    EXPECT_EQ(read->Category(), 101);
    EXPECT_FLOAT_EQ(read->AudioDuration(), 12.5f);
    EXPECT_EQ(read->Created(), now);
    EXPECT_EQ(read->LastModified(), now);
    EXPECT_FALSE(read->Edited());
    // Lookup by cart answers 0, not an error, for a cart with no row. A reference past every row
    // gives null.
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("O'1")), audio->Reference());
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("nothing")), 0);
    EXPECT_EQ(db->GetAudio(audio->Reference() + 100), nullptr);
    // The save also writes an edit-history note for the audio item.
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=42")),
              QStringLiteral("Audio Saved"));
    EXPECT_EQ(db->GetLastItemFiled(nitAudio), now);

    // A second save updates the same row.
    read->setTitle(QStringLiteral("Shorter"));
    ASSERT_TRUE(db->SaveAudio(read, false));
    EXPECT_EQ(read->Reference(), audio->Reference());
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 1);

    // The filter and order are passed as SQL fragments. The list recordset leaves out OutCue,
    // while the single-row recordset carries it.
    auto list = db->GetAudiosDisplayRS(QStringLiteral("[Category]=101"), QStringLiteral("[Title]"));
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->IsEOF());
    EXPECT_EQ(list->Fields(QStringLiteral("Title")).Text(), QStringLiteral("Shorter"));
    EXPECT_FALSE(list->HasField(QStringLiteral("OutCue")));
    auto row = db->GetAudioDisplayRS(audio->Reference());
    ASSERT_TRUE(row && !row->IsEOF());
    EXPECT_EQ(row->Fields(QStringLiteral("OutCue")).Text(), QStringLiteral("...and that's that"));
    // A malformed filter makes the list call return null instead of a recordset.
    EXPECT_EQ(db->GetAudiosDisplayRS(QStringLiteral("[Category]="), QString()), nullptr);
}

// ImportAudioFile with hdfNone creates the cart without calling back into the database. SaveAudio
// with true then writes this row's title and category onto the cart.
TEST_P(AudioStoreTest, SaveWithHDItemUpdateRenamesTheCart)
{
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("9100"), QStringLiteral("Old"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    auto audio = db->GetNewAudio();
    audio->setHDReference(QStringLiteral("9100"));
    audio->setTitle(QStringLiteral("New title"));
    audio->setCategory(900);
    ASSERT_TRUE(db->SaveAudio(audio, true));
    const auto item = carts->GetHDItem(QStringLiteral("9100"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Title(), QStringLiteral("New title"));
    EXPECT_EQ(item->NewsCategory(), 900);
    // The cart's own save raised no callback that rewrote the row.
    EXPECT_EQ(one(QStringLiteral("SELECT [Category] FROM [Audio] WHERE [Reference]=?"), {audio->Reference()}),
              QStringLiteral("900"));
}

// Each step drives the database only through cart-store events and checks the Audio table
// afterwards.
TEST_P(AudioStoreTest, CartSavedCallbackAddsOrRefreshesOnlyWhereAllowed)
{
    // Outside the alter range and unknown: nothing is added.
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("1200"), QStringLiteral("Outside")));
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 0);

    // Inside: added from the cart, then refreshed in place.
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("9200"), QStringLiteral("Inside's first"), QString(), 102));
    ASSERT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Audio] WHERE [HDReference]='9200'")),
              QStringLiteral("Inside's first"));
    EXPECT_EQ(one(QStringLiteral("SELECT [Category] FROM [Audio] WHERE [HDReference]='9200'")), QStringLiteral("102"));
    EXPECT_NEAR(one(QStringLiteral("SELECT [AudioDuration] FROM [Audio]")).toDouble(), 1.5, 0.05);
    clsHDItem item = *carts->GetHDItem(QStringLiteral("9200"));
    item.setTitle(QStringLiteral("Inside second"));
    // A second save of the same cart updates the existing row rather than adding one, so the count
    // stays at 1.
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("9200"), item));
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Audio] WHERE [HDReference]='9200'")),
              QStringLiteral("Inside second"));

    // Outside but known: the row is left as it is.
    addAudio(QStringLiteral("1200"), QStringLiteral("Kept"));
    // 1200 lies outside the alter range. Its row exists only because addAudio wrote it, and the
    // cart change must not overwrite it.
    clsHDItem outside = *carts->GetHDItem(QStringLiteral("1200"));
    outside.setTitle(QStringLiteral("Changed on playout"));
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("1200"), outside));
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Audio] WHERE [HDReference]='1200'")), QStringLiteral("Kept"));

    // An emptied cart (no audio) is not taken in.
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("9300"), clsHDItem(QStringLiteral("9300"))));
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("9300")), 0);

    // Switched off by the settings: nothing happens.
    db->Settings()->setUpdateStoriesWithAudioChanges(false);
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("9400"), QStringLiteral("Off")));
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("9400")), 0);
}

// The callback runs twice by hand while the test holds an open transaction: first to insert the
// row, then to update it after the cart title changes.
TEST_P(AudioStoreTest, InsertOrUpdateInsideAnOpenTransaction)
{
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("9500"), QStringLiteral("First"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    // The transaction is opened on the same connection the callback uses.
    Transaction tx(conn());
    ASSERT_TRUE(tx.IsActive());
    db->Callback(actHDSaved, 0, QStringLiteral("9500"), QString());
    clsHDItem item = *carts->GetHDItem(QStringLiteral("9500"));
    item.setTitle(QStringLiteral("Second"));
    // hdfNone keeps the cart save from calling back by itself, so only the explicit Callback calls
    // touch the row.
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("9500"), item, hdmFull, hdfNone));
    db->Callback(actHDSaved, 0, QStringLiteral("9500"), QString());
    // The transaction is still usable and keeps both changes.
    EXPECT_EQ(conn().Execute(QStringLiteral("UPDATE [Audio] SET [Author]='after' WHERE [HDReference]='9500'")), 1);
    ASSERT_TRUE(tx.Commit());
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Audio]")), QStringLiteral("Second"));
    EXPECT_EQ(one(QStringLiteral("SELECT [Author] FROM [Audio]")), QStringLiteral("after"));
}

// Moving cart 0100 to 0200 must rewrite every StoriesAudio link to it, set LastModified of the
// linking stories to the clock, raise StorySaved for each of them and move the Audio row.
TEST_P(AudioStoreTest, RenumberedCartMovesLinksStoriesAndRow)
{
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0100"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    const qint32 a = addStory(QStringLiteral("A"), {QStringLiteral("0100")});
    // Story B links 0050 first and 0100 second, so the moved link must keep Position 2.
    const qint32 b = addStory(QStringLiteral("B"), {QStringLiteral("0050"), QStringLiteral("0100")});
    // Story C links only 0050 and must keep its 2020 LastModified.
    const qint32 other = addStory(QStringLiteral("C"), {QStringLiteral("0050")});
    const qint32 audio = addAudio(QStringLiteral("0100"));
    // Clears the list because the story inserts and addAudio before this point must not count
    // toward the saved-story check.
    storySaved.clear();

    const QDateTime now(QDate(2024, 7, 8), QTime(9, 10, 11));
    ScopedClock clock(now);
    ASSERT_TRUE(carts->MoveHDItem(QStringLiteral("0100"), QStringLiteral("0200")));

    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [HDReference]='0100'")), 0);
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [HDReference]='0200'")), 2);
    EXPECT_EQ(one(QStringLiteral("SELECT [HDReference] FROM [StoriesAudio] WHERE [StoryReference]=? AND "
                                 "[Position]=2"),
                  {b}),
              QStringLiteral("0200"));
    for (qint32 s : {a, b}) {
        Recordset rs;
        ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [LastModified] FROM [Stories] WHERE [Reference]=?"), conn(),
                            Recordset::adLockReadOnly, {s}));
        EXPECT_EQ(rs.Fields(0).Date(), now) << s;
    }
    Recordset untouched;
    ASSERT_TRUE(untouched.Open(QStringLiteral("SELECT [LastModified] FROM [Stories] WHERE [Reference]=?"), conn(),
                               Recordset::adLockReadOnly, {other}));
    EXPECT_NE(untouched.Fields(0).Date(), now);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0200")), audio);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0100")), 0);
    // Sorted before comparing because the order in which A and B are saved is not fixed by the
    // test.
    QList<qint32> saved = storySaved;
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (QList<qint32>{a, b}));
    EXPECT_EQ(db->GetLastItemFiled(nitStory), now);
}

// A cut is not renumbered onto a cart that has an Audio row of its own; and a
// renumbering whose statement fails changes nothing at all.
TEST_P(AudioStoreTest, RenumberOntoACartInUseChangesNothing)
{
    // Cart 0700 has a file and a row, while 0800 has only an Audio row, which is enough for the
    // store to refuse the move.
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0700"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    const qint32 story = addStory(QStringLiteral("S"), {QStringLiteral("0700")});
    const qint32 audio = addAudio(QStringLiteral("0700"));
    const qint32 eight = addAudio(QStringLiteral("0800"));
    const QString file = carts->AudioFilename(QStringLiteral("0700"));

    // The refusal names the blocking Audio reference, and the file stays under 0700 with nothing
    // created for 0800.
    EXPECT_FALSE(carts->MoveHDItem(QStringLiteral("0700"), QStringLiteral("0800")));
    EXPECT_EQ(carts->LastError(), QStringLiteral("cart 0800 is in use by audio item %1").arg(eight));
    EXPECT_EQ(carts->AudioFilename(QStringLiteral("0700")), file);
    EXPECT_TRUE(carts->AudioFilename(QStringLiteral("0800")).isEmpty());

    // The engine's report of a renumbering that does come: the Audio update
    // breaks the unique index, and the links must not move without it.
    db->Callback(actHDMoved, 0, QStringLiteral("0700"), QStringLiteral("0800"));
    // After the failed Audio update the story link, the 0700 row and the 0800 row all stay where
    // they were.
    EXPECT_EQ(one(QStringLiteral("SELECT [HDReference] FROM [StoriesAudio] WHERE [StoryReference]=?"), {story}),
              QStringLiteral("0700"));
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0700")), audio);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0800")), eight);
}

// Deleting a cart must remove every Audio row holding it and every story link to it, leaving other
// carts' rows and links alone.
TEST_P(AudioStoreTest, DeletedCartTakesEveryRowAndLink)
{
    // Older databases may hold the same cart twice.
    ASSERT_GE(Db().Execute(QStringLiteral("DROP INDEX ") +
                           Db().Dialect().QuoteIdentifier(QStringLiteral("Audio$HDReference"))),
              0)
        << Db().LastErrorDescription().toStdString();
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0300"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    // Inserted with raw SQL, so neither row raises AudioSaved. Only the delete's signals are
    // recorded.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(conn().Execute(QStringLiteral("INSERT INTO [Audio] ([HDReference],[Title]) VALUES ('0300',?)"),
                                 {QStringLiteral("dup %1").arg(i)}),
                  1);
    const qint32 keep = addAudio(QStringLiteral("0301"));
    // The story links 0300 and 0301, so after the delete exactly one link (0301) is left and the
    // story is saved once.
    const qint32 story = addStory(QStringLiteral("Uses it"), {QStringLiteral("0300"), QStringLiteral("0301")});
    storySaved.clear();

    // hdfTriggerCallbacks makes the cart deletion reach the database callback.
    ASSERT_TRUE(carts->DeleteHDItem(QStringLiteral("0300"), hdfTriggerCallbacks));
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]='0300'")), 0);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0301")), keep);
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio] WHERE [HDReference]='0300'")), 0);
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [StoriesAudio]")), 1);
    EXPECT_EQ(storySaved, QList<qint32>{story});
    int audioDeletes = 0;
    // Counts only audio entries, because other item types could be reported too. One deletion per
    // duplicate row gives 2.
    for (const auto& d : deleted)
        audioDeletes += d.first == nitAudio;
    EXPECT_EQ(audioDeletes, 2);
}

// With the second argument true, deleting audio that stories still link to is refused.
TEST_P(AudioStoreTest, DeleteAudioInUseIsRefusedInTheEditor)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    // Silent mode off so that the refusal is shown as a message through the scripted UI.
    db->setSilentMode(false);
    const qint32 one1 = addAudio(QStringLiteral("0400"));
    const qint32 two = addAudio(QStringLiteral("0401"));
    addStory(QStringLiteral("S1"), {QStringLiteral("0400"), QStringLiteral("0401")});
    addStory(QStringLiteral("S2"), {QStringLiteral("0401")});

    EXPECT_FALSE(db->DeleteAudio(one1, true, false, false));
    EXPECT_FALSE(db->DeleteAudio(two, true, false, false));
    ASSERT_EQ(ui.messages.size(), 2);
    // The counts come from the links: 0400 is in S1 only (1 story) and 0401 is in S1 and S2 (2
    // stories). The wording differs between one and several.
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Cart 0400 cannot be deleted as it is still in use by 1 story,"));
    EXPECT_EQ(ui.messages[1].text, QStringLiteral("Cart 0401 cannot be deleted as it is still in use by 2 stories"));
    EXPECT_EQ(count(conn(), QStringLiteral("SELECT COUNT(*) FROM [Audio]")), 2);
    EXPECT_TRUE(deleted.isEmpty());

    // Silent: still refused, without a box.
    db->setSilentMode(true);
    EXPECT_FALSE(db->DeleteAudio(one1, true, false, false));
    EXPECT_EQ(ui.messages.size(), 2);

    // With the second argument false the links are not checked. The row goes, one audio
    // ItemDeleted is raised and the newest history note reads "Audio Deleted".
    EXPECT_TRUE(db->DeleteAudio(one1, false, false, false));
    EXPECT_EQ(db->GetAudio(one1), nullptr);
    EXPECT_EQ(deleted, (QList<QPair<qint32, qint32>>{{nitAudio, one1}}));
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemReference]=? ORDER BY [Reference] "
                                 "DESC"),
                  {one1}),
              QStringLiteral("Audio Deleted"));
    // A reference with no row, whether deleted already or 0, makes DeleteAudio return false.
    EXPECT_FALSE(db->DeleteAudio(one1, false, false, false)); // gone already
    EXPECT_FALSE(db->DeleteAudio(0, false, false, false));
}

// The cart is linked to no story, so deletion with every flag set removes both the cart and the
// row.
TEST_P(AudioStoreTest, DeleteAudioCanTakeTheCartAlong)
{
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0450"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    const qint32 ref = addAudio(QStringLiteral("0450"));
    ASSERT_TRUE(db->DeleteAudio(ref, true, true, true));
    EXPECT_EQ(carts->GetHDItem(QStringLiteral("0450")), nullptr);
    EXPECT_EQ(db->GetAudio(ref), nullptr);
    EXPECT_EQ(deleted, (QList<QPair<qint32, qint32>>{{nitAudio, ref}})); // once, not once per path
}

// Archiving a story must move its audio rows into the archive category and ask, cart by cart,
// whether to move each cut into the archive cart range.
TEST_P(AudioStoreTest, ArchivingAStoryArchivesItsAudioAndOffersTheCartMove)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0500"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0501"), QStringLiteral("Cut"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    const qint32 a = addAudio(QStringLiteral("0500"));
    const qint32 b = addAudio(QStringLiteral("0501"));
    // The third cart, 0999, has no Audio row. Only two questions are expected, one each for 0500
    // and 0501.
    const qint32 story = addStory(QStringLiteral("To archive"),
                                  {QStringLiteral("0500"), QStringLiteral("0501"), QStringLiteral("0999")});
    // Answers are taken in order: Yes for the first question (0500), No for the second (0501).
    ui.queuedAnswers = {MsgResult::Yes, MsgResult::No};

    // Story, Audio a and Audio b must all read category 900 afterwards.
    ASSERT_TRUE(db->MoveItemToCategory(nitStory, story, qint16(dscArchive)));
    EXPECT_EQ(one(QStringLiteral("SELECT [Category] FROM [Stories] WHERE [Reference]=?"), {story}),
              QStringLiteral("900"));
    EXPECT_EQ(one(QStringLiteral("SELECT [Category] FROM [Audio] WHERE [Reference]=?"), {a}), QStringLiteral("900"));
    EXPECT_EQ(one(QStringLiteral("SELECT [Category] FROM [Audio] WHERE [Reference]=?"), {b}), QStringLiteral("900"));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Do you want Cart 0500 to be moved to Cart 9900 in the Archive Audio area?"));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.messages[1].text,
              QStringLiteral("Do you want Cart 0501 to be moved to Cart 9901 in the Archive Audio area?"));
    // Yes moved the first cut and its links; No left the second.
    EXPECT_TRUE(carts->GetHDItem(QStringLiteral("9900")));
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("9900")), a);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0501")), b);
    EXPECT_EQ(one(QStringLiteral("SELECT [HDReference] FROM [StoriesAudio] WHERE [Position]=1")),
              QStringLiteral("9900"));
    // The expected notes name the category through categoryName, using the matching category list
    // for stories and for audio.
    const QString storyCategory = categoryName(*db->StoryCategories(), 900);
    EXPECT_EQ(
        one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=41 AND [ItemReference]=?"), {story}),
        QStringLiteral("Story moved to ") + storyCategory);
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=42 AND [ItemReference]=? "
                                 "ORDER BY [Reference] DESC"),
                  {b}),
              QStringLiteral("Audio moved to ") + categoryName(*db->AudioCategories(), 900));
    EXPECT_TRUE(storySaved.contains(story));
    EXPECT_TRUE(audioSaved.contains(qMakePair(a, true)));

    // An unknown category number is named by its number.
    ASSERT_TRUE(db->MoveItemToCategory(nitStory, story, 4321));
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=41 AND [ItemReference]=? "
                                 "ORDER BY [Reference] DESC"),
                  {story}),
              QStringLiteral("Story moved to category 4321"));
    // Moving fails for a story reference with no row and for the advert item type.
    EXPECT_FALSE(db->MoveItemToCategory(nitStory, story + 1000, 100)); // no such row
    EXPECT_FALSE(db->MoveItemToCategory(nitAdvert, 1, 100));
}

// The archive range is narrowed to the single cart 9900, which an existing cut already holds, so
// no free archive cart is left.
TEST_P(AudioStoreTest, ArchiveMoveWithoutFreeCartsInforms)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    db->Settings()->setArchiveAudioRangeStart(9900);
    db->Settings()->setArchiveAudioRangeEnd(9900);
    for (const char* cart : {"9900", "0600"})
        ASSERT_TRUE(carts->ImportAudioFile(wave, QLatin1String(cart), QStringLiteral("Cut"), QString(), 100,
                                           QStringLiteral("Zeze"), false, hdfNone));
    const qint32 ref = addAudio(QStringLiteral("0600"));
    const qint32 inRange = addAudio(QStringLiteral("9900"));
    // Moving 0600 into the archive category cannot offer a cart, so the test expects one
    // information message and no question.
    ASSERT_TRUE(db->MoveItemToCategory(nitAudio, ref, qint16(dacArchive)));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("There are no free carts available in the Archive Audio Cart Range "
                                                  "for it to be moved to so you should manually move this as soon as "
                                                  "possible."));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    // A cut already on an archive-range cart is moved without any message.
    ASSERT_TRUE(db->MoveItemToCategory(nitAudio, inRange, qint16(dacArchive)));
    EXPECT_EQ(ui.messages.size(), 1); // already in the archive range: no question
}

// Moving a bulletin to another category must write a history note and raise BulletinSaved.
TEST_P(AudioStoreTest, BulletinCategoryMoveIsNotedAndRaised)
{
    // Inserted straight into the table with category 0, so no store has loaded this bulletin.
    ASSERT_EQ(conn().Execute(QStringLiteral("INSERT INTO [Bulletins] ([Title],[Category]) VALUES ('B',0)")), 1);
    const qint32 ref = qint32(count(conn(), QStringLiteral("SELECT MAX([Reference]) FROM [Bulletins]")));
    qint32 raised = 0;
    // The signal is expected with the bulletin's reference, no bulletin object and the flag true.
    QObject::connect(db.get(), &cZezeDB::BulletinSaved, [&](qint32 r, std::shared_ptr<cZezeBulletin> b, bool e) {
        EXPECT_EQ(r, ref);
        EXPECT_EQ(b, nullptr);
        EXPECT_TRUE(e);
        ++raised;
    });
    // Uses the bulletin category at index 1 when there is one, otherwise 100.
    const auto node = db->BulletinCategories()->ItemByIndex(1);
    const qint16 number = node ? node->ItemNumber() : 100;
    ASSERT_TRUE(db->MoveItemToCategory(nitBulletin, ref, number));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT [Notes] FROM [EditHistory] WHERE [ItemType]=43")),
              QStringLiteral("Bulletin moved to ") + categoryName(*db->BulletinCategories(), number));
}

// Refreshing Audio rows for a cart range must update rows whose carts exist, remove rows whose
// carts are missing or empty, and leave rows outside the range alone.
TEST_P(AudioStoreTest, RangeUpdateRefreshesAndRemoves)
{
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    ASSERT_TRUE(carts->ImportAudioFile(wave, QStringLiteral("0700"), QStringLiteral("On playout"), QString(), 100,
                                       QStringLiteral("Zeze"), false, hdfNone));
    // Saves an empty cart 0702 with hdfNone, so the cart exists without audio and without calling
    // back.
    ASSERT_TRUE(carts->SaveHDItem(QStringLiteral("0702"), clsHDItem(QStringLiteral("0702")), hdmFull, hdfNone));
    addAudio(QStringLiteral("0700"), QStringLiteral("Stale title"));
    addAudio(QStringLiteral("0701")); // not on the playout system
    addAudio(QStringLiteral("0702")); // an emptied cart
    const qint32 outside = addAudio(QStringLiteral("0800"));
    // Clears the list so that only the signals from the range update are checked.
    audioSaved.clear();

    // A database object that was never opened returns false instead of updating anything.
    EXPECT_FALSE(
        std::make_unique<cZezeDB>()->UpdateAudioFromHDRange(QStringLiteral("0700"), QStringLiteral("0799"), true));
    // With silent set to false, progress text goes to the scripted UI and is checked below.
    ASSERT_TRUE(db->UpdateAudioFromHDRange(QStringLiteral("0700"), QStringLiteral("0799"), false));
    EXPECT_EQ(one(QStringLiteral("SELECT [Title] FROM [Audio] WHERE [HDReference]='0700'")),
              QStringLiteral("On playout"));
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0701")), 0);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0702")), 0);
    EXPECT_EQ(db->GetAudioReferenceByHDRef(QStringLiteral("0800")), outside);
    ASSERT_FALSE(audioSaved.isEmpty());
    // The last AudioSaved uses reference -1 with the flag true, after the per-row work.
    EXPECT_EQ(audioSaved.last(), qMakePair(-1, true));
    const QString progress = ui.progressLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(progress.contains(QStringLiteral("Reading Audio from Database..."))) << progress.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Updating Audio for Cart '0700'..."))) << progress.toStdString();
    // Missing cart 0701 and emptied cart 0702 are reported with different wording, "invalid" and
    // "deleted".
    EXPECT_TRUE(progress.contains(QStringLiteral("Removing invalid Audio '0701'..."))) << progress.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Removing deleted Audio '0702'..."))) << progress.toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Updating Displays..."))) << progress.toStdString();

    // Silent: no progress window at all.
    ui.progressLog.clear();
    // A second pass over the same range still succeeds when silent.
    ASSERT_TRUE(db->UpdateAudioFromHDRange(QStringLiteral("0700"), QStringLiteral("0799"), true));
    EXPECT_TRUE(ui.progressLog.isEmpty()) << ui.progressLog.join(QLatin1Char('\n')).toStdString();
}

// Before anything is stored, the last captured cart is empty and its date invalid. Afterwards both
// read back, including a cart text with markup characters and a leap-day time.
TEST_P(AudioStoreTest, LastCapturedAudioRoundTrips)
{
    EXPECT_EQ(db->GetLastCapturedAudio(), QString());
    EXPECT_FALSE(db->GetLastCapturedAudioDate().isValid());
    const QDateTime now(QDate(2024, 2, 29), QTime(23, 59, 58));
    ScopedClock clock(now);
    db->SetLastCapturedAudio(QStringLiteral("7<&>1"));
    EXPECT_EQ(db->GetLastCapturedAudio(), QStringLiteral("7<&>1"));
    EXPECT_EQ(db->GetLastCapturedAudioDate(), now);
}

// Runs every test above once for each configured database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(AudioStoreTest);
