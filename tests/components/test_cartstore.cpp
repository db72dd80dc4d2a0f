/*
 * Exercises cFolderCartStore, which keeps carts in a Carts folder under a temporary directory,
 * through imports of generated tone WAVs, saves, fetches, range checks, free-cart searches, moves,
 * deletes and its list of listeners. Each test gets a fresh store from the fixture, so no cart
 * outlives its test. Recorder listeners append every Callback they get to one shared log in
 * arrival order, which shows both how many reports a change makes and which listener got them
 * first. A Recorder's optional onCall hook runs inside the report, so tests can unregister,
 * destroy another listener or save the reported cart while the store is still calling out. The
 * last plain TEST checks clsHDItems, an in-memory list of items, on its own.
 */
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItems.h"
#include "support/ToneWav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zeze;

namespace {

// One logged report: which Recorder got it, the kind, and both cart texts; the move tests read
// newCart as the destination cart.
struct CallRecord {
    QString who;
    qint32 kind;
    QString cart;
    QString newCart;
};

// The log is a reference to a vector the test owns, so that vector must outlive every Recorder
// that writes to it.
class Recorder : public IAudioCallback {
public:
    Recorder(QString name, std::vector<CallRecord>& log) : m_name(std::move(name)), m_log(log) {}
    // The second argument is ignored; the record is pushed before onCall runs, so a hook that
    // reads log.back() sees the very call it is reacting to.
    void Callback(qint32 type, qint32, const QString& p1, const QString& p2) override
    {
        m_log.push_back({m_name, type, p1, p2});
        if (onCall)
            onCall();
    }
    // Empty unless a test sets it; when set it runs after the record is logged, from inside the
    // store's reporting round.
    std::function<void()> onCall;

private:
    QString m_name;
    // Several Recorders share one log, which is how the tests see the order in which the store
    // walks its listeners.
    std::vector<CallRecord>& m_log;
};

class CartStoreTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs against a store whose temporary
    // folder could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<cFolderCartStore>(dir.filePath(QStringLiteral("Carts")));
        store->setSilentMode(true);
    }
    // A tone file outside the store, imported into cart.
    bool Import(const QString& cart, double seconds, const QString& title = QString())
    {
        // For cart "0400" this is src-0400.wav beside the Carts folder; with no title passed, the
        // cart takes this base name as its title, as the 0400 checks show.
        const QString wav = dir.filePath(QStringLiteral("src-%1.wav").arg(cart));
        // If writing the WAV fails the import is never tried; the author is always "jo", which
        // later checks rely on.
        return test::WriteToneWav(wav, seconds) && store->ImportAudioFile(wav, cart, title, QStringLiteral("jo"));
    }
    // Declared before store, so members are destroyed in reverse order and the store goes before
    // its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<cFolderCartStore> store;
};

} // namespace

TEST_F(CartStoreTest, ImportSaveAndFetchRoundTrip)
{
    ASSERT_TRUE(Import(QStringLiteral("0100"), 2.5, QStringLiteral("Council vote")));

    auto item = store->GetHDItem(QStringLiteral("0100"), hdmFull);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->HDReference(), QStringLiteral("0100"));
    EXPECT_EQ(item->Title(), QStringLiteral("Council vote"));
    EXPECT_EQ(item->Author(), QStringLiteral("jo"));
    // These are the values ImportAudioFile's later parameters take when left out; the overwrite
    // call below passes the same 100 and "Zeze" explicitly.
    EXPECT_EQ(item->PlayoutCategory(), QStringLiteral("Zeze"));
    EXPECT_EQ(item->NewsCategory(), 100);
    // 2.5 s at 8000 Hz is 20000 samples, 40000 data bytes; the store measures the length from the
    // audio itself.
    EXPECT_NEAR(item->Duration(), 2.5, 0.01);
    EXPECT_TRUE(QFile::exists(item->AudioFilename()));

    // Saving changes the details; the duration stays the audio's own.
    item->setTitle(QStringLiteral("Council vote (update)"));
    item->setOutCue(QStringLiteral("...says the mayor"));
    item->setNewsCategory(103);
    // The 99 s set here must not stick: the check after the save expects the measured 2.5 s again.
    item->setDuration(99.0f);
    // Passing hdfNone is the quiet save; the delete test shows that the default flags report
    // actHDSaved.
    ASSERT_TRUE(store->SaveHDItem(QStringLiteral("0100"), *item, hdmFull, hdfNone));
    auto again = store->GetHDItem(QStringLiteral("0100"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Title(), QStringLiteral("Council vote (update)"));
    EXPECT_EQ(again->OutCue(), QStringLiteral("...says the mayor"));
    EXPECT_EQ(again->NewsCategory(), 103);
    EXPECT_NEAR(again->Duration(), 2.5, 0.01);

    // Carts are texts: "100" is another cart.
    EXPECT_EQ(store->GetHDItem(QStringLiteral("100")), nullptr);
    EXPECT_EQ(store->HDReferences(), QStringList{QStringLiteral("0100")});
}

TEST_F(CartStoreTest, EmptyCartHasNegativeDurationAndBadInputIsRefused)
{
    clsHDItem details;
    details.setTitle(QStringLiteral("Reserved"));
    // Only details and no audio: the cart exists but its duration reads below zero and it has no
    // audio file name.
    ASSERT_TRUE(store->SaveHDItem(QStringLiteral("0200"), details));
    auto empty = store->GetHDItem(QStringLiteral("0200"));
    ASSERT_TRUE(empty);
    EXPECT_LT(empty->Duration(), 0.0f);
    EXPECT_TRUE(empty->AudioFilename().isEmpty());

    // Not audio: refused, and the cart is not created.
    const QString text = dir.filePath(QStringLiteral("notes.wav"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not audio at all");
    f.close();
    // The .wav ending alone is not enough; the content is read, the import fails, LastError is set
    // and no cart is left.
    EXPECT_FALSE(store->ImportAudioFile(text, QStringLiteral("0300")));
    EXPECT_FALSE(store->LastError().isEmpty());
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0300")), nullptr);

    // A cart holding audio is not overwritten unless asked.
    ASSERT_TRUE(Import(QStringLiteral("0400"), 1.0));
    const QString longer = dir.filePath(QStringLiteral("longer.wav"));
    ASSERT_TRUE(test::WriteToneWav(longer, 3.0));
    // Without the final overwrite argument a cart that already holds audio is refused and keeps
    // its 1.0 s file.
    EXPECT_FALSE(store->ImportAudioFile(longer, QStringLiteral("0400")));
    EXPECT_NEAR(store->GetHDItem(QStringLiteral("0400"))->Duration(), 1.0, 0.01);
    // The trailing true allows the overwrite; the empty title and author leave the cart's own, as
    // the checks after it show.
    EXPECT_TRUE(store->ImportAudioFile(longer, QStringLiteral("0400"), QString(), QString(), 100,
                                       QStringLiteral("Zeze"), true));
    EXPECT_NEAR(store->GetHDItem(QStringLiteral("0400"))->Duration(), 3.0, 0.01);
    // New audio without a new title keeps the cart's (here the first file's name).
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0400"))->Title(), QStringLiteral("src-0400"));
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0400"))->Author(), QStringLiteral("jo"));

    // Cart texts become file names: anything that could leave the folder is refused.
    for (const QString& bad :
         {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".hidden"), QStringLiteral("a b")}) {
        // Each bad text is refused both by save and by fetch; the streamed text names the failing
        // case in the test output.
        EXPECT_FALSE(store->SaveHDItem(bad, details)) << bad.toStdString();
        EXPECT_EQ(store->GetHDItem(bad), nullptr);
    }
    // This is the file "../x" would have made one level above the Carts folder if it had been
    // accepted.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.json"))));
}

// Cart and bounds are read as numbers, so "0100" is within 100..100 and "9500" within 9001..9999;
// if any of the three is not a number, or the cart is empty, the answer is false.
TEST_F(CartStoreTest, RangeTestComparesNumbers)
{
    struct Case {
        const char* cart;
        const char* start;
        const char* end;
        bool in;
    } cases[] = {
        {"0100", "100", "100", true},    {"100", "0099", "0101", true}, {"9500", "9001", "9999", true},
        {"1200", "9001", "9999", false}, {"99", "100", "200", false},   {"201", "100", "200", false},
        {"abc", "1", "999", false},      {"100", "x", "200", false},    {"", "0", "0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            store->HDRefInRange(QString::fromLatin1(c.cart), QString::fromLatin1(c.start), QString::fromLatin1(c.end)),
            c.in)
            << c.cart << " in " << c.start << ".." << c.end;
    }
}

// FindFreeHDRef returns the first cart in the range holding no audio, written with the range
// start's width.
TEST_F(CartStoreTest, FindsFirstFreeCartInRange)
{
    EXPECT_EQ(store->FindFreeHDRef(QStringLiteral("9900"), QStringLiteral("9903")), QStringLiteral("9900"));
    ASSERT_TRUE(Import(QStringLiteral("9900"), 0.5));
    // "09901" is another text but the same number, so it makes 9901 taken.
    ASSERT_TRUE(Import(QStringLiteral("09901"), 0.5));                   // same number as 9901
    ASSERT_TRUE(store->SaveHDItem(QStringLiteral("9902"), clsHDItem())); // empty: still free
    // 9900 and 9901 hold audio and 9902 holds only details, so the search stops at 9902.
    EXPECT_EQ(store->FindFreeHDRef(QStringLiteral("9900"), QStringLiteral("9903")), QStringLiteral("9902"));

    ASSERT_TRUE(Import(QStringLiteral("9902"), 0.5));
    ASSERT_TRUE(Import(QStringLiteral("9903"), 0.5));
    // All four numbers from 9900 to 9903 now hold audio, so an empty text means none is free.
    EXPECT_EQ(store->FindFreeHDRef(QStringLiteral("9900"), QStringLiteral("9903")), QString());
    // Zero-padded like the range start.
    EXPECT_EQ(store->FindFreeHDRef(QStringLiteral("0098"), QStringLiteral("0100")), QStringLiteral("0098"));
    // A start above the end gives an empty range and an empty result.
    EXPECT_EQ(store->FindFreeHDRef(QStringLiteral("200"), QStringLiteral("100")), QString());
}

TEST_F(CartStoreTest, MoveReportsKind6ToEveryRegisteredCallback)
{
    ASSERT_TRUE(Import(QStringLiteral("0100"), 1.5, QStringLiteral("Flood warning")));
    std::vector<CallRecord> log;
    Recorder a(QStringLiteral("a"), log);
    Recorder b(QStringLiteral("b"), log);
    EXPECT_TRUE(store->RegisterCallback(&a));
    EXPECT_TRUE(store->RegisterCallback(&b));
    // Registering the same listener twice or a null pointer returns false and adds nothing.
    EXPECT_FALSE(store->RegisterCallback(&a)); // once only
    EXPECT_FALSE(store->RegisterCallback(nullptr));

    ASSERT_TRUE(store->MoveHDItem(QStringLiteral("0100"), QStringLiteral("0200")));
    // One move makes exactly one actHDMoved report per registered listener, with the old cart then
    // the new one.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& call : log) {
        EXPECT_EQ(call.kind, actHDMoved);
        EXPECT_EQ(call.cart, QStringLiteral("0100"));
        EXPECT_EQ(call.newCart, QStringLiteral("0200"));
    }
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0100")), nullptr);
    auto moved = store->GetHDItem(QStringLiteral("0200"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Title(), QStringLiteral("Flood warning"));
    EXPECT_NEAR(moved->Duration(), 1.5, 0.01);

    // Refused moves report nothing and lose nothing.
    ASSERT_TRUE(Import(QStringLiteral("0300"), 0.5));
    log.clear();
    // A taken destination or a missing source refuses the move, sends no report and leaves both
    // carts' audio as it was.
    EXPECT_FALSE(store->MoveHDItem(QStringLiteral("0200"), QStringLiteral("0300"))); // taken
    EXPECT_FALSE(store->MoveHDItem(QStringLiteral("0999"), QStringLiteral("0400"))); // no such cart
    EXPECT_TRUE(log.empty());
    EXPECT_NEAR(store->GetHDItem(QStringLiteral("0200"))->Duration(), 1.5, 0.01);
    EXPECT_NEAR(store->GetHDItem(QStringLiteral("0300"))->Duration(), 0.5, 0.01);

    // Unregistered: no longer told.
    EXPECT_TRUE(store->UnregisterCallback(&a));
    // A second unregister of the same listener returns false.
    EXPECT_FALSE(store->UnregisterCallback(&a));
    ASSERT_TRUE(store->MoveHDItem(QStringLiteral("0200"), QStringLiteral("0201")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, QStringLiteral("b"));
}

TEST_F(CartStoreTest, DestroyedOrSelfRemovingCallbacksAreSafe)
{
    ASSERT_TRUE(Import(QStringLiteral("0100"), 0.5));
    std::vector<CallRecord> log;
    Recorder keeper(QStringLiteral("keeper"), log);
    auto doomed = std::make_unique<Recorder>(QStringLiteral("doomed"), log);
    auto once = std::make_unique<Recorder>(QStringLiteral("once"), log);
    store->RegisterCallback(doomed.get());
    store->RegisterCallback(once.get());
    store->RegisterCallback(&keeper);
    once->onCall = [&] { store->UnregisterCallback(once.get()); };
    EXPECT_EQ(store->NumberCallbacks(), 3);

    // Destroying the Recorder alone lowers the count, with no UnregisterCallback call, so the
    // store never calls a dead listener.
    doomed.reset(); // destroyed while registered
    EXPECT_EQ(store->NumberCallbacks(), 2);
    ASSERT_TRUE(store->MoveHDItem(QStringLiteral("0100"), QStringLiteral("0101")));
    ASSERT_TRUE(store->MoveHDItem(QStringLiteral("0101"), QStringLiteral("0102")));
    std::vector<QString> who;
    for (const auto& c : log)
        who.push_back(c.who);
    // Listeners are called in registration order; once takes itself off during its first call yet
    // keeper still gets that round.
    EXPECT_EQ(who, (std::vector<QString>{QStringLiteral("once"), QStringLiteral("keeper"), QStringLiteral("keeper")}));

    // A listener destroyed by another listener during the same round is skipped.
    log.clear();
    auto victim = std::make_unique<Recorder>(QStringLiteral("victim"), log);
    Recorder killer(QStringLiteral("killer"), log);
    // victim was registered after killer, so in the same round it is reached only after killer has
    // destroyed it and must be skipped.
    killer.onCall = [&] { victim.reset(); };
    store->UnregisterCallback(&keeper);
    store->RegisterCallback(&killer);
    store->RegisterCallback(victim.get());
    ASSERT_TRUE(store->MoveHDItem(QStringLiteral("0102"), QStringLiteral("0103")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, QStringLiteral("killer"));
}

TEST_F(CartStoreTest, DeleteReportsKind8OnlyWhenWantedAndSaveReportsKind2)
{
    std::vector<CallRecord> log;
    Recorder r(QStringLiteral("r"), log);
    store->RegisterCallback(&r);

    ASSERT_TRUE(Import(QStringLiteral("0100"), 0.5));
    ASSERT_TRUE(Import(QStringLiteral("0101"), 0.5));
    // Each import reports once, as actHDSaved, in import order.
    ASSERT_EQ(log.size(), 2u); // imports are saves
    EXPECT_EQ(log[0].kind, actHDSaved);
    EXPECT_EQ(log[1].cart, QStringLiteral("0101"));
    log.clear();

    // hdfNone deletes silently; hdfTriggerCallbacks reports actHDDeleted, and deleting a cart that
    // is gone fails without a report.
    ASSERT_TRUE(store->DeleteHDItem(QStringLiteral("0100"), hdfNone));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0100")), nullptr);

    ASSERT_TRUE(store->DeleteHDItem(QStringLiteral("0101"), hdfTriggerCallbacks));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, actHDDeleted);
    EXPECT_EQ(log[0].cart, QStringLiteral("0101"));
    EXPECT_FALSE(store->DeleteHDItem(QStringLiteral("0101"), hdfTriggerCallbacks));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(store->HDReferences().isEmpty());
    // Nothing of either cart is left behind.
    EXPECT_TRUE(QDir(store->Folder()).entryList(QDir::Files).isEmpty());

    log.clear();
    clsHDItem details;
    details.setTitle(QStringLiteral("New"));
    ASSERT_TRUE(store->SaveHDItem(QStringLiteral("0500"), details));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, actHDSaved);
    // Saving with hdfNone sends nothing, so the log stays at the one report of the default save.
    ASSERT_TRUE(store->SaveHDItem(QStringLiteral("0500"), details, hdmFull, hdfNone));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(CartStoreTest, PlayoutCategoriesFindZezeAndKeepAdditions)
{
    clsPlayoutCategories categories = store->PlayoutCategories();
    // Find ignores case and returns a position above 0; 0 means not found, and Item(0) gives an
    // empty text.
    EXPECT_GT(categories.Find(QStringLiteral("zeze")), 0);
    EXPECT_EQ(categories.Item(categories.Find(QStringLiteral("ZEZE"))), QStringLiteral("Zeze"));
    EXPECT_EQ(categories.Find(QStringLiteral("Weather")), 0);
    EXPECT_TRUE(categories.Item(0).isEmpty());

    ASSERT_TRUE(store->AddPlayoutCategory(QStringLiteral("Weather")));
    // A second store on the same folder sees the added category, so AddPlayoutCategory writes it
    // into that folder.
    cFolderCartStore reopened(store->Folder());
    EXPECT_TRUE(reopened.PlayoutCategories().Exists(QStringLiteral("weather")));
    EXPECT_TRUE(reopened.PlayoutCategories().Exists(QStringLiteral("Zeze")));
    // The stored category list sits in the folder but is not listed as a cart.
    EXPECT_TRUE(reopened.HDReferences().isEmpty()); // the list is not a cart
}

TEST(HDItems, CountIndexTotalAndChanged)
{
    clsHDItems items;
    int changes = 0;
    QObject::connect(&items, &clsHDItems::Changed, [&] { ++changes; });

    auto a = std::make_shared<clsHDItem>(QStringLiteral("0100"));
    a->setDuration(12.5f);
    auto empty = std::make_shared<clsHDItem>(QStringLiteral("0101"));
    empty->setDuration(-1.0f);
    // Add returns the 1-based position of the new item; a null pointer returns 0 and emits no
    // Changed, hence 3 changes after four calls.
    EXPECT_EQ(items.Add(a), 1);
    EXPECT_EQ(items.Add(empty), 2);
    EXPECT_EQ(items.Add(QStringLiteral("0102")), 3);
    EXPECT_EQ(items.Add(std::shared_ptr<clsHDItem>()), 0);
    EXPECT_EQ(changes, 3);

    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(1), a); // the very object added
    EXPECT_EQ(items.Item(3)->HDReference(), QStringLiteral("0102"));
    // Item is 1-based: 0 and anything past Count return null.
    EXPECT_EQ(items.Item(0), nullptr);
    EXPECT_EQ(items.Item(4), nullptr);
    // The -1 duration of the empty cart and the default duration of the one added by reference add
    // nothing: 12.5 in total.
    EXPECT_FLOAT_EQ(items.TotalDuration(), 12.5f); // the empty cart adds nothing

    clsHDItem fresh(QStringLiteral("other"));
    fresh.setTitle(QStringLiteral("Refreshed"));
    fresh.setDuration(7.5f);
    // Refresh copies the details but keeps the item's own reference; a position past Count returns
    // false and emits nothing.
    EXPECT_TRUE(items.Refresh(3, fresh));
    EXPECT_FALSE(items.Refresh(4, fresh));
    EXPECT_EQ(items.Item(3)->HDReference(), QStringLiteral("0102")); // the cart stays
    EXPECT_EQ(items.Item(3)->Title(), QStringLiteral("Refreshed"));
    // 12.5 plus the refreshed 7.5 gives 20.0.
    EXPECT_FLOAT_EQ(items.TotalDuration(), 20.0f);
    EXPECT_EQ(changes, 4);

    EXPECT_TRUE(items.Remove(2));
    // After Remove(2) only two items are left, so position 3 no longer exists.
    EXPECT_FALSE(items.Remove(3));
    EXPECT_EQ(items.HDReferences(), (QStringList{QStringLiteral("0100"), QStringLiteral("0102")}));
    items.Clear();
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    // Remove makes 5 and the first Clear 6; a Clear on an empty list emits nothing.
    EXPECT_EQ(changes, 6);
}

// Anyone who may write to the cart folder could drop a playlist there as a
// cart's audio: the reader opens only self-contained audio files.
TEST_F(CartStoreTest, ReaderRefusesPlaylistsInTheCartFolder)
{
    ASSERT_TRUE(Import(QStringLiteral("0500"), 1.0, QStringLiteral("Cut")));
    const QString secret = dir.filePath(QStringLiteral("secret.wav"));
    ASSERT_TRUE(test::WriteToneWav(secret, 2.0));
    const QString audio = store->AudioFilename(QStringLiteral("0500"));
    QFile f(audio);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The cart's audio file is replaced by an HLS playlist naming another WAV outside the store.
    f.write("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + QFile::encodeName(secret) + "\n#EXT-X-ENDLIST\n");
    f.close();
    // The static reader refuses the playlist and returns a negative length instead of the 2 s of
    // the file it names.
    EXPECT_LT(cFolderCartStore::ReadAudioDuration(audio), 0.0f);
    auto item = store->GetHDItem(QStringLiteral("0500"));
    ASSERT_TRUE(item);
    // The 1.0 s measured at import must not be given back for the changed file.
    EXPECT_LT(item->Duration(), 0.0f) << "the measured length was kept for a file that changed";
}

// Carts are held while they change: a thread of the process that holds a cart
// may take it again (listeners run inside), another process or thread waits.
TEST_F(CartStoreTest, ListenersMayChangeTheCartTheyAreToldAbout)
{
    std::vector<CallRecord> calls;
    Recorder listener(QStringLiteral("db"), calls);
    store->RegisterCallback(&listener);
    bool saved = false;
    // Acts only on the first actHDSaved; the saved flag stops it from acting on any later report.
    listener.onCall = [&] {
        if (saved || calls.back().kind != actHDSaved)
            return;
        saved = true;
        // This fetch and save run inside the import's report, while the import still holds the
        // cart, so the same thread must be able to take it again.
        auto item = store->GetHDItem(calls.back().cart);
        ASSERT_TRUE(item);
        item->setOutCue(QStringLiteral("...from the listener"));
        // The hdfNone save sends no report, so the listener is not called again from inside
        // itself.
        EXPECT_TRUE(store->SaveHDItem(calls.back().cart, *item, hdmFull, hdfNone)) << store->LastError().toStdString();
    };
    ASSERT_TRUE(Import(QStringLiteral("0600"), 1.0, QStringLiteral("Cut")));
    EXPECT_TRUE(saved);
    // The listener's change is still there once the import returns, so the import writes nothing
    // over it after reporting.
    EXPECT_EQ(store->GetHDItem(QStringLiteral("0600"))->OutCue(), QStringLiteral("...from the listener"));
    store->UnregisterCallback(&listener);
}
