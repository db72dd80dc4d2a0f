/*
 * Tests of cSendTo, which builds export file names for items of one item type. A name is the
 * prefix, then the filename format with its upper-case markers replaced by item fields, then the
 * suffix and an extension chosen by the item type and file type. The defaults describe an audio
 * transport file, so an audio item gets a .zip name. Items of another type, and null items, give
 * an empty name. Path separators coming from item texts are replaced with underscores.
 */
#include <gtest/gtest.h>

#include "core/PrintQt.h"
#include "model/cSendTo.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

using namespace zeze;

namespace {

// The default cart "0100" and reference 0 keep the cases short; the marker test passes 27 so the
// reference shows up in its results.
std::shared_ptr<cZezeAudio> Audio(const QString& title, const QString& cart = QStringLiteral("0100"), qint32 ref = 0)
{
    auto audio = std::make_shared<cZezeAudio>();
    audio->setTitle(title);
    audio->setHDReference(cart);
    audio->setReference(ref);
    return audio;
}

} // namespace

TEST(SendTo, DefaultsNameAnAudioTransportFile)
{
    cSendTo location;
    EXPECT_EQ(location.Reference(), 0);
    EXPECT_EQ(location.Description(), QStringLiteral("New Send-To Location"));
    EXPECT_EQ(location.ItemType(), nitAudio);
    EXPECT_EQ(location.FileType(), sftAudioTransportFile);
    EXPECT_EQ(location.Filepath(), QStringLiteral("C:\\Temp"));
    EXPECT_EQ(location.ItemTypeDescription(), QStringLiteral("Audio"));
    EXPECT_EQ(location.FileTypeDescription(), QStringLiteral("Transport File"));
    // The default prefix and suffix surround the title, and the transport file type adds .zip.
    EXPECT_EQ(location.GetFilename(Audio(QStringLiteral("Zeze at 10"))), QStringLiteral("Audio Zeze at 10 Export.zip"));
}

TEST(SendTo, MarkersMatchExactCase)
{
    cSendTo location;
    auto audio = Audio(QStringLiteral("Weather"), QStringLiteral("0100"), 27);
    struct Case {
        const char* format;
        const char* part;
    } cases[] = {
        {"<TITLE>", "Weather"},
        {"<title>", "<title>"},
        {"<CARTNUMBER>-<HDREFERENCE>", "0100-0100"},
        {"<REFERENCE> <ITEMTITLE> <TITLE>", "27 Weather Weather"},
        {"x<Title>y<REFERENCE", "x<Title>y<REFERENCE"},
        {"", ""},
    };
    for (const Case& c : cases) {
        location.setFilenameFormat(QString::fromLatin1(c.format));
        // GetFilenamePart gives only the expanded format, without the prefix, suffix or extension.
        EXPECT_EQ(location.GetFilenamePart(audio), QString::fromLatin1(c.part)) << c.format;
    }
}

TEST(SendTo, OtherKindsOfItemGiveNoName)
{
    cSendTo audioLocation;
    auto story = std::make_shared<cZezeStory>();
    story->setTitle(QStringLiteral("Weather"));
    EXPECT_EQ(audioLocation.GetFilename(story), QString());
    EXPECT_EQ(audioLocation.GetFilenamePart(story), QString());
    EXPECT_EQ(audioLocation.GetFilename(nullptr), QString());

    // A story location: no extension, and the cart markers stay.
    cSendTo storyLocation;
    storyLocation.setItemType(nitStory);
    storyLocation.setFilenamePrefix(QString());
    storyLocation.setFilenameSuffix(QStringLiteral(".txt"));
    storyLocation.setFilenameFormat(QStringLiteral("<TITLE> <CARTNUMBER>"));
    // A story location adds no extension of its own, so the ".txt" suffix supplies one.
    EXPECT_EQ(storyLocation.GetFilename(story), QStringLiteral("Weather <CARTNUMBER>.txt"));
    // The file type description is "?" for a story location.
    EXPECT_EQ(storyLocation.FileTypeDescription(), QStringLiteral("?"));
}

TEST(SendTo, AudioFileExtensionFollowsTheFormat)
{
    cSendTo location;
    location.setFileType(sftAudioFile);
    EXPECT_EQ(location.FileTypeDescription(), QStringLiteral("Audio File"));
    auto audio = Audio(QStringLiteral("Zeze at 10"));
    struct Case {
        const char* format;
        const char* extension;
    } cases[] = {
        {"type=4 rate=44100 channels=2 bitrate=128", "mp3"},
        {"type=2 rate=48000 channels=1", "wav"},
        {"type=8", "ogg"},
        {"type=16", "wma"},
        {"type=32", "mp2"},
        {"", "wav"}, // the format's default type
    };
    // The extension comes only from the type= value in the format string. Rate, channels and
    // bitrate do not change it, and an empty format gives wav.
    for (const Case& c : cases) {
        location.setFormatString(QString::fromLatin1(c.format));
        EXPECT_EQ(location.GetFilename(audio),
                  QStringLiteral("Audio Zeze at 10 Export.") + QString::fromLatin1(c.extension))
            << c.format;
    }
}

TEST(SendTo, Descriptions)
{
    cSendTo location;
    const std::pair<enZezeItemType, const char*> kinds[] = {
        {nitAdvert, "Advert"},     {nitStory, "Story"}, {nitAudio, "Audio"},
        {nitBulletin, "Bulletin"}, {nitUnknown, "?"},   {static_cast<enZezeItemType>(99), "?"},
    };
    for (const auto& [type, text] : kinds) {
        location.setItemType(type);
        EXPECT_EQ(location.ItemTypeDescription(), QString::fromLatin1(text));
    }
    location.setItemType(nitAudio);
    // With an audio item type, a file type outside the known values also describes itself as "?".
    location.setFileType(static_cast<enSendToFileType>(5));
    EXPECT_EQ(location.FileTypeDescription(), QStringLiteral("?"));
}

TEST(SendTo, ItemTextsCannotLeaveTheFolder)
{
    cSendTo location;
    location.setFilenamePrefix(QString());
    location.setFilenameSuffix(QString());
    // Slash and backslash become underscores, so ".." can no longer form a parent-folder step. The
    // .zip extension is still added when the prefix and suffix are empty.
    EXPECT_EQ(location.GetFilename(Audio(QStringLiteral("AC/DC \\ ../news"))), QStringLiteral("AC_DC _ .._news.zip"));

    location.setItemType(nitBulletin);
    auto bulletin = std::make_shared<cZezeBulletin>();
    bulletin->setTitle(QStringLiteral(".."));
    // A title of only dots becomes underscores, and a bulletin location adds no extension.
    EXPECT_EQ(location.GetFilename(bulletin), QStringLiteral("__"));
}
