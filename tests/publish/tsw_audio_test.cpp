// A story's audio converted into the prepared files: real carts in a folder cart
// store, a tone the test writes, and the real converter.
#include "publish/tsw_support.h"

#include "components/playout/cFolderCartStore.h"
#include "publish/cFilePublisher.h"
#include "support/ToneWav.h"

using namespace zeze;
using namespace zeze::test;

namespace {

// Lists matching files in the system temp directory; tests compare before and after, so files left
// by other runs do not count.
QStringList temporaryAudio()
{
    return QDir::temp().entryList({QStringLiteral("zeze-tsw-*")}, QDir::Files);
}

} // namespace

class TswAudio : public TswTest {
protected:
    void SetUp() override
    {
        TswTest::SetUp();
        // An ASSERT failing in TswTest::SetUp only returns from that call, so this check stops the
        // rest of setup.
        if (HasFatalFailure())
            return;
        // The cart store lives under the fixture's home directory, in a folder named carts.
        store = std::make_shared<cFolderCartStore>(home.filePath(QStringLiteral("carts")));
        store->setSilentMode(true);
        const QString wav = home.filePath(QStringLiteral("tone.wav"));
        // A 1.5-second tone, the source for cart 0100 and for the duration checks.
        ASSERT_TRUE(WriteToneWav(wav, 1.5));
        ASSERT_TRUE(store->ImportAudioFile(wav, QStringLiteral("0100"), QStringLiteral("Mayor clip")));
        tsw->setPlayoutSysAudio(store);
        tsw->setPublishAudio(true);
        // The target every cart is converted to; the .mp3 names and durations the tests expect
        // come from it.
        tsw->setPublishedAudioFormat(QStringLiteral("type=4 rate=22050 channels=1 bitrate=64"));
    }

    std::shared_ptr<cFolderCartStore> store;
};

TEST_F(TswAudio, CartAudioIsConvertedBesideThePage)
{
    auto story = SimpleStory(123, QStringLiteral("Mayor speaks"), QStringLiteral("b"));
    // Only the cart number is on the story; its description and length come from the store.
    story->HDItems()->Add(QStringLiteral("0100")); // only the cart: the rest comes from the store
    const QString tmpl = QStringLiteral("<p><TSW_STORY_CARTNUMBERSLENGTHS></p>"
                                        "<TSW_STORY_REPEATCARTS><a href=\"<TSW_STORY_CART>\">"
                                        "<TSW_STORY_CARTDESCRIPTION></a></TSW_STORY_REPEATCARTS>");
    ASSERT_TRUE(WriteBytes(QDir(templates).filePath(QStringLiteral("audio.htm")), tmpl.toLatin1()));
    QStringList statuses;
    QObject::connect(tsw.get(), &cZezeTSW::PublishStatus,
                     [&statuses](const QString& current, const QString&) { statuses << current; });
    const QStringList temporaryBefore = temporaryAudio();

    const QString page =
        tsw->ProcessStory(story, QStringLiteral("audio.htm"), QStringLiteral("zeze/story*.htm"), 0, false, false);
    ASSERT_EQ(page, QStringLiteral("zeze/story123.htm"));
    // The 1.5-second tone shows as (0:02), and the link names the audio after the page, without
    // its extension, with -001 for the story's first cart.
    EXPECT_EQ(QString::fromLatin1(prepared(page)),
              QStringLiteral("<p>0100 <I>(0:02)</I></p><a href=\"story123-001.mp3\">Mayor clip</a>"));
    // The page comes first, then its audio, both relative to the preparation path.
    EXPECT_EQ(tsw->FilePublisher().PreparedFiles(), (QStringList{"zeze/story123.htm", "zeze/story123-001.mp3"}));
    const QString mp3 = QDir(preparation).filePath(QStringLiteral("zeze/story123-001.mp3"));
    // The converted file must keep the source's length within 0.15 seconds.
    EXPECT_NEAR(cFolderCartStore::ReadAudioDuration(mp3), 1.5, 0.15);
    // Each status text is followed by the audio's prepared name.
    for (const char* text :
         {"Scanning audio...", "Finished scanning audio. ", "Adding audio...", "Finished adding audio. "})
        EXPECT_TRUE(statuses.contains(QString::fromLatin1(text) + QStringLiteral("zeze/story123-001.mp3")))
            << text << " in " << statuses.join(QLatin1Char('\n')).toStdString();
    // The converter leaves no zeze-tsw-* files behind in the temp directory.
    EXPECT_EQ(temporaryAudio(), temporaryBefore);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(TswAudio, AFailedConversionIsShownAndThePageStays)
{
    auto story = SimpleStory(7, QStringLiteral("No audio yet"), QStringLiteral("b"));
    story->HDItems()->Add(QStringLiteral("0100"));
    // Second cart on the story, so its audio would be -002; it is absent from the store, so its
    // conversion fails.
    story->HDItems()->Add(QStringLiteral("0999")); // not in the store
    const QString page = tsw->ProcessStory(story, QStringLiteral("storytemplate.htm"),
                                           QStringLiteral("zeze/story*.htm"), 0, false, false);
    ASSERT_EQ(page, QStringLiteral("zeze/story7.htm"));
    // The failed cart's -002 file is never prepared, yet the page and the first cart's audio are.
    EXPECT_EQ(tsw->FilePublisher().PreparedFiles(), (QStringList{"zeze/story7.htm", "zeze/story7-001.mp3"}));
    // One message for the failed conversion, with the reason after a blank line.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text,
              QStringLiteral("There was a problem converting Cart 0999 to the Published Audio Format\n\n"
                             "The source file could not be opened"));
    EXPECT_EQ(ui.messages.first().icon, MsgIcon::Exclamation);

    // The page links to audio that is not there: nothing is published.
    tsw->Settings().DestinationType = sotfile;
    // A folder destination under home that publishing would create.
    tsw->Settings().DestinationLocation = home.filePath(QStringLiteral("site"));
    // The page links to story7-002.mp3, which was never prepared, so it is reported as missing.
    EXPECT_EQ(tsw->MissingFiles(), QStringList{QStringLiteral("The audio zeze/story7-002.mp3 of Cart 0999")});
    // Publishing refuses before writing anything: the destination folder is not even created.
    EXPECT_FALSE(tsw->PublishFiles());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("site"))));
    // The second message lists the missing audio.
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.messages[1].text.contains(QStringLiteral("The audio zeze/story7-002.mp3 of Cart 0999")))
        << ui.messages[1].text.toStdString();
}

TEST_F(TswAudio, BulletinStoryPagesBringTheirAudio)
{
    auto bulletin = MorningBulletin();
    // Only the bulletin's third item gets a cart, so its page alone brings audio.
    std::dynamic_pointer_cast<cZezeStory>(bulletin->ZezeItem(3))->HDItems()->Add(QStringLiteral("0100"));
    ASSERT_FALSE(tsw->GenerateBulletin(bulletin).isEmpty());
    EXPECT_TRUE(tsw->FilePublisher().PreparedFiles().contains(QStringLiteral("zeze/bulletinstory3-001.mp3")));
    // Exactly one .mp3 across the whole bulletin, named after bulletinstory3.
    EXPECT_EQ(tsw->FilePublisher().PreparedFiles().filter(QStringLiteral(".mp3")).size(), 1);
}
