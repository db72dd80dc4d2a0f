/*
 * Checks cAudioFormat's text form in both directions, Parse from free text and FormatString back
 * to text, along with the extension and Media Foundation lookups in MultimediaAPI.
 */
#include "audio/MultimediaAPI.h"
#include "model/cAudioFormat.h"

#include <gtest/gtest.h>

using zeze::cAudioFormat;

TEST(AudioFormat, ParsesTheDocumentedFormTolerantOfCaseAndBlanks)
{
    struct Case {
        const char* text;
        qint32 type, rate;
        qint16 channels;
        qint32 bitRate;
        qint16 tag;
    };
    // Keys that are not given take the defaults 44100 Hz, 2 channels, bitrate 128 and tag 1. Type
    // names map to codes (mp2 to 32, WMA to 16, wav to 2). Pairs may be split by blanks, commas or
    // semicolons, and a k suffix is accepted on the bitrate. The tag is read as decimal, as hex,
    // or as the name MPEG (0x50), and samplerate is accepted in place of rate.
    const Case cases[] = {
        {"type=4 rate=44100 channels=2 bitrate=128", 4, 44100, 2, 128, 1},
        {"  TYPE = 8   Rate=22050 CHANNELS =1 BitRate= 64k ", 8, 22050, 1, 64, 1},
        {"type=mp2,rate=48000;channels=1", 32, 48000, 1, 128, 1},
        {"type=WMA", 16, 44100, 2, 128, 1},
        {"type=2 rate=32000 tag=85 bitrate=96", 2, 32000, 2, 96, 0x55},
        {"type=2 tag=0x50", 2, 44100, 2, 128, 0x50},
        {"type=wav tag=MPEG", 2, 44100, 2, 128, 0x50},
        {"samplerate=8000", 2, 8000, 2, 128, 1},
        {"type=64", 64, 44100, 2, 128, 1}, // unknown types are kept so the copy can refuse them
    };
    for (const Case& c : cases) {
        cAudioFormat f;
        ASSERT_TRUE(f.Parse(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(f.FormatType(), c.type) << c.text;
        EXPECT_EQ(f.SampleRate(), c.rate) << c.text;
        EXPECT_EQ(f.Channels(), c.channels) << c.text;
        EXPECT_EQ(f.BitRate(), c.bitRate) << c.text;
        EXPECT_EQ(f.FormatTag(), c.tag) << c.text;
    }
}

TEST(AudioFormat, RefusesBadTextAndKeepsWhatItHad)
{
    // Each text fails as a whole: a bare key, an empty value, a negative rate, an unknown key, a
    // non-numeric count, or no key at all.
    for (const char* text : {"", "   ", "type", "type=", "rate=-1", "type=4 colour=red", "channels=two", "=4"}) {
        cAudioFormat f;
        // Preset to OGG so that a failed Parse can be seen to keep the type.
        f.setFormatType(zeze::aftOGG);
        EXPECT_FALSE(f.Parse(QString::fromLatin1(text))) << text;
        EXPECT_EQ(f.FormatType(), zeze::aftOGG) << text;
        EXPECT_EQ(f.SampleRate(), 44100) << text;
    }
}

TEST(AudioFormat, FormatStringRoundTripsAndExtensionsFollowTheType)
{
    cAudioFormat f;
    f.setFormatType(zeze::aftMP3);
    f.setSampleRate(22050);
    f.setChannels(1);
    f.setBitRate(64);
    EXPECT_EQ(f.FormatString(), QStringLiteral("type=4 rate=22050 channels=1 bitrate=64"));
    cAudioFormat back;
    ASSERT_TRUE(back.Parse(f.FormatString()));
    EXPECT_EQ(back, f);
    // The default string is WAVE and ends in tag=1, while the MP3 string above carries no tag.
    EXPECT_EQ(cAudioFormat().FormatString(), QStringLiteral("type=2 rate=44100 channels=2 bitrate=128 tag=1"));

    // Codes 0, 1 and 64 have no extension, and both lookups must agree on every code.
    const std::pair<qint32, const char*> map[] = {{2, "wav"},  {4, "mp3"}, {8, "ogg"}, {16, "wma"},
                                                  {32, "mp2"}, {0, ""},    {1, ""},    {64, ""}};
    for (const auto& [code, ext] : map) {
        EXPECT_EQ(cAudioFormat::ExtensionForType(code), QString::fromLatin1(ext)) << code;
        EXPECT_EQ(zeze::MultimediaAPI::FormatTypeExtension(code), QString::fromLatin1(ext)) << code;
    }
    // An empty format string leaves the default type.
    cAudioFormat empty;
    EXPECT_FALSE(empty.Parse(QString()));
    EXPECT_EQ(empty.Extension(), QStringLiteral("wav"));
}

TEST(MultimediaAPI, NeedsMediaFoundationByLowerCaseExtension)
{
    // Matched on the last extension whatever its case and whatever folder precedes it.
    for (const char* name : {"a.3g2", "a.3gp", "a.3gp2", "a.3gpp", "a.aac", "a.adts", "a.m4a", "TONE.M4A", "a.m4v",
                             "/x/y.Mp4", "a.sami", "a.SMI"})
        EXPECT_TRUE(zeze::MultimediaAPI::NeedsMediaFoundation(QString::fromLatin1(name))) << name;
    // A bare "m4a" with no dot, an m4a name ending in .wav, and the plain formats do not need it.
    for (const char* name : {"a.wav", "a.mp3", "a.ogg", "a.wma", "m4a", "a.m4a.wav", "a", "a.mp2"})
        EXPECT_FALSE(zeze::MultimediaAPI::NeedsMediaFoundation(QString::fromLatin1(name))) << name;
}
