// A store built with only its collaborators, no cZezeDB: the bulletin store
// over a story store, an audio store, the edit history and the events.
#include "support/db/BackendTest.h"

#include "db/DbContext.h"
#include "db/ado/Recordset.h"
#include "db/schema/NewsTables.h"
#include "db/stores/AudioStore.h"
#include "db/stores/BulletinStore.h"
#include "db/stores/CartRules.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoryStore.h"

#include "components/playout/DatabaseInfo.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Builds the bulletin store and the stores it depends on directly, without cZezeDB, over a
// connection opened by the backend fixture.
class BulletinStoreAlone : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ctx.connection = OpenConnection();
        ASSERT_TRUE(ctx.HasConnection());
        // The opened database's structure must validate with a result of 0 before any store is
        // used.
        ASSERT_EQ(ValidateDatabaseStructure(ctx.connection.get(), false, true), 0);
        auto info = std::make_shared<DatabaseInfo>();
        info->setLocation(DBLocation());
        info->setConnectText(DBConnect());
        info->setDBName(DBName());
        ctx.databaseInfo = info;
        // Silent mode keeps the stores from opening UI. The computer and login names set here are
        // the ones expected in the history row.
        ctx.silentMode = true;
        ctx.computerName = QStringLiteral("studio-2");
        ctx.defaultLoginName = QStringLiteral("night-editor");
    }

    // Members are built in declaration order, so each store is handed only objects declared above
    // it. Moving a line up would pass a member that is not yet constructed.
    DbContext ctx;
    StoreEvents events;
    CartRules carts{ctx};
    HistoryStore history{ctx};
    AudioStore audio{ctx, history, carts, events};
    StoryStore stories{ctx, history, carts, audio, events};
    BulletinStore bulletins{ctx, stories, audio, history, events};
};

} // namespace

// Saves a story, an audio clip and a bulletin that contains both plus an unsaved advert, then
// reads the bulletin back through the same stores.
TEST_P(BulletinStoreAlone, SavesAndReadsItsItemsWithOnlyItsCollaborators)
{
    QList<qint32> storiesSaved, audioSaved, bulletinsSaved;
    QObject::connect(&events, &StoreEvents::StorySaved, [&](qint32 r, auto, bool) { storiesSaved << r; });
    QObject::connect(&events, &StoreEvents::AudioSaved, [&](qint32 r, auto, bool) { audioSaved << r; });
    QObject::connect(&events, &StoreEvents::BulletinSaved, [&](qint32 r, auto, bool) { bulletinsSaved << r; });

    auto story = stories.GetNewStory();
    story->setTitle(QStringLiteral("Harbour bridge reopens"));
    story->setBody(QStringLiteral("<p>Traffic moves again.</p>"));
    ASSERT_TRUE(stories.SaveStory(story));
    auto clip = audio.GetNewAudio();
    clip->setTitle(QStringLiteral("Mayor on the bridge"));
    clip->setHDReference(QStringLiteral("5001"));
    ASSERT_TRUE(audio.SaveAudio(clip, false));
    // The advert is never saved. It only gets a duration and is appended, and it must still come
    // back as the third item.
    auto advert = std::make_shared<cZezeAdvert>();
    advert->setAudioDuration(30.0f);

    auto bulletin = bulletins.GetNewBulletin();
    bulletin->setTitle(QStringLiteral("Six o'clock"));
    bulletin->AppendItem(story);
    bulletin->AppendItem(clip);
    bulletin->AppendItem(advert);
    ASSERT_TRUE(bulletins.SaveBulletin(bulletin));

    // Items are numbered from 1 and come back in the order they were appended.
    const auto read = bulletins.GetBulletin(bulletin->Reference());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Title(), QStringLiteral("Six o'clock"));
    ASSERT_EQ(read->NumberItems(), 3);
    EXPECT_EQ(read->ZezeItem(1)->ItemType(), nitStory);
    EXPECT_EQ(read->ZezeItem(1)->Title(), QStringLiteral("Harbour bridge reopens"));
    EXPECT_EQ(read->ZezeItem(2)->ItemType(), nitAudio);
    EXPECT_EQ(read->ZezeItem(2)->Reference(), clip->Reference());
    EXPECT_EQ(read->ZezeItem(3)->ItemType(), nitAdvert);

    // Each store raises exactly one saved signal for its own item.
    EXPECT_EQ(storiesSaved, QList<qint32>{story->Reference()});
    EXPECT_EQ(audioSaved, QList<qint32>{clip->Reference()});
    EXPECT_EQ(bulletinsSaved, QList<qint32>{bulletin->Reference()});

    // The history line names this workstation and its user.
    const RecordsetPtr rs = history.GetEditHistory(nitBulletin, bulletin->Reference(), QString(), QString());
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(QStringLiteral("Notes")).Text(), QStringLiteral("Bulletin Saved"));
    EXPECT_EQ(rs->Fields(QStringLiteral("LoginName")).Text(), QStringLiteral("night-editor"));
    EXPECT_EQ(rs->Fields(QStringLiteral("ComputerName")).Text(), QStringLiteral("studio-2"));
}

ZEZE_INSTANTIATE_BACKEND_TEST(BulletinStoreAlone);
