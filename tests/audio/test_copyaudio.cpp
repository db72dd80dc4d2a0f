/*
 * Exercises cCopyAudioFileNCT end to end. Each test writes tone files with WriteTone into its own
 * temporary folder, then copies, cuts, builds or scans them, and checks the output with ffprobe
 * and ffmpeg rather than with the class itself. Single copies go through CopyAudioFile. Built
 * files go through CreateDestinationFile, then AddFile calls, then FinishDestAudioFile or
 * AbandonDestAudioFile. Failures are checked by LastErrorCode, whose texts the EventsAndErrorTexts
 * table lists, by the absence of a destination, and in some tests by LogCapture log lines or
 * ScriptedUi messages.
 */
#include "AudioTestUtil.h"
#include "audio/cCopyAudioFileNCT.h"
#include "core/UiServices.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zeze;
using namespace zeze::test;

namespace {

class CopyAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tone = Path(QStringLiteral("tone.wav"));
        // Rewritten for every test, so a test may overwrite it with other settings.
        ASSERT_TRUE(WriteTone(m_tone, ToneSpec{}));
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_tone; // 1 s, 44100 Hz, stereo, 400 Hz at half scale
};

} // namespace

TEST_F(CopyAudio, EveryDestinationDecodesBackWithItsRateChannelsAndLength)
{
    struct Case {
        const char* format;
        const char* ext;
        const char* codec;
        int rate, channels;
        qint64 slack; // frames beyond one codec frame that the container cannot express
    };
    const Case cases[] = {
        {"type=2 rate=44100 channels=2", "wav", "pcm_s16le", 44100, 2, 0},
        {"type=2 rate=22050 channels=1", "wav", "pcm_s16le", 22050, 1, 0},
        // MPEG frames inside WAVE or raw MP2 carry no gapless information: the
        // decoder's delay shows up as extra length and a later onset.
        {"type=2 rate=48000 channels=2 tag=80 bitrate=192", "wav", "mp2", 48000, 2, 1152},
        {"type=2 rate=44100 channels=1 tag=85 bitrate=64", "wav", "mp3", 44100, 1, 1152 + 1105},
        {"type=4 rate=44100 channels=2 bitrate=128", "mp3", "mp3", 44100, 2, 0},
        {"type=4 rate=22050 channels=1 bitrate=32", "mp3", "mp3", 22050, 1, 0},
        {"type=8 rate=44100 channels=2 bitrate=128", "ogg", "vorbis", 44100, 2, 0},
        // WMA cannot mark its priming either: a frame of silence follows the audio.
        {"type=16 rate=44100 channels=2 bitrate=128", "wma", "wmav2", 44100, 2, 2048},
        {"type=32 rate=48000 channels=1 bitrate=96", "mp2", "mp2", 48000, 1, 1152},
    };
    const qint64 codecFrame = 2048; // the largest frame among these codecs
    // Silence, then tone to the very end: its onset and last sample show
    // whether anything was shifted or cut.
    const QString marked = Path(QStringLiteral("marked.wav"));
    ToneSpec spec;
    spec.leadingSilence = 0.25;
    spec.seconds = 0.75;
    ASSERT_TRUE(WriteTone(marked, spec));
    // Each case copies the whole marked file, so the destination should last 0.25 + 0.75 = 1.0 s
    // and hold rate frames before any codec padding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Cases with the same extension share this name; each case removes its file at the end so
        // the next case starts without one.
        const QString dest = Path(QStringLiteral("out.") + QString::fromLatin1(c.ext));
        cCopyAudioFileNCT copy;
        ASSERT_TRUE(copy.CopyAudioFile(marked, dest, 0, 0, QString::fromLatin1(c.format)))
            << copy.GetLastErrorDescription().toStdString();
        EXPECT_EQ(copy.GetLastErrorDescription(), QStringLiteral("No problem"));
        EXPECT_DOUBLE_EQ(copy.DestinationDuration(), 1.0);
        const Probe p = ProbeFile(dest);
        EXPECT_EQ(p.codec, QString::fromLatin1(c.codec));
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.channels, c.channels);
        const Decoded d = DecodeFile(dest, c.channels);
        // The length may exceed rate by up to one codec frame plus the case's slack, but must
        // never fall short, as the next check insists. For the MP3-in-WAVE case that allows 2048 +
        // 2257 extra frames.
        EXPECT_NEAR(static_cast<double>(d.Frames()), c.rate, static_cast<double>(codecFrame + c.slack));
        EXPECT_GE(d.Frames(), c.rate) << "audio lost";
        // Lossy codecs keep the tone's level roughly.
        EXPECT_NEAR(d.Peak(), 0.5, 0.1);
        qint64 onset = -1, last = -1;
        for (qint64 i = 0; i < d.Frames(); ++i) {
            // Only the first channel of each frame is tested. 0.05 sits well below the tone's
            // half-scale peak, so the first and last frames above it mark where the tone begins
            // and ends.
            if (std::fabs(d.samples[static_cast<size_t>(i * c.channels)]) > 0.05f) {
                if (onset < 0)
                    onset = i;
                last = i;
            }
        }
        // Five milliseconds of frames plus the slack. For plain 44100 Hz WAVE that is 220.5
        // frames, so the onset must fall within 220.5 of frame 11025 and the last loud frame
        // within 220.5 of frame 44099.
        const double edge = 0.005 * c.rate + static_cast<double>(c.slack);
        EXPECT_NEAR(static_cast<double>(onset), 0.25 * c.rate, edge);
        EXPECT_NEAR(static_cast<double>(last), c.rate - 1.0, edge);
        QFile::remove(dest);
    }
}

TEST_F(CopyAudio, StartAndEndPositionsCutThePart)
{
    cCopyAudioFileNCT copy;
    const QString dest = Path(QStringLiteral("cut.wav"));
    // 0.25 to 0.75 s of the 1 s tone is 0.5 s, which is 22050 frames at 44100 Hz.
    ASSERT_TRUE(copy.CopyAudioFile(m_tone, dest, 0.25, 0.75, QStringLiteral("type=2 rate=44100 channels=2")));
    EXPECT_NEAR(copy.DestinationDuration(), 0.5, 1e-9);
    EXPECT_EQ(DecodeFile(dest, 2).Frames(), 22050);

    // Resampled on the way: the cut still lasts the same time.
    ASSERT_TRUE(copy.CopyAudioFile(m_tone, dest, 0.5, 0, QStringLiteral("type=2 rate=8000 channels=1")));
    EXPECT_EQ(DecodeFile(dest, 1).Frames(), 4000);
}

// FFmpeg reads "name:" at the start of a file name as a protocol; relative names
// like these must still be the files of the current folder.
TEST_F(CopyAudio, NamesThatLookLikeUrlsAreFiles)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // Relative to the folder just made current, so the source and both outputs sit in m_dir.
    ASSERT_TRUE(QFile::copy(m_tone, QStringLiteral("news:clip.wav")));
    cCopyAudioFileNCT copy;
    copy.setSilentMode(true);
    const bool mp3 = copy.CopyAudioFile(QStringLiteral("news:clip.wav"), QStringLiteral("out:clip.mp3"), 0, 0,
                                        QStringLiteral("type=4 rate=44100 channels=2 bitrate=128"));
    const bool wav = copy.CopyAudioFile(QStringLiteral("news:clip.wav"), QStringLiteral("out:clip.wav"), 0, 0,
                                        QStringLiteral("type=2 rate=44100 channels=2"));
    // The previous folder is restored before the checks, which use absolute paths.
    QDir::setCurrent(previous);
    EXPECT_TRUE(mp3) << copy.GetLastErrorDescription().toStdString();
    EXPECT_TRUE(wav) << copy.GetLastErrorDescription().toStdString();
    EXPECT_GT(QFileInfo(Path(QStringLiteral("out:clip.mp3"))).size(), 1000);
    EXPECT_EQ(DecodeFile(Path(QStringLiteral("out:clip.wav")), 2).Frames(), 44100);
}

TEST_F(CopyAudio, PositionFailuresGiveTheirCodesAndLeaveNoDestination)
{
    struct Case {
        double start, end;
        qint32 code;
    };
    // Codes follow the table in EventsAndErrorTexts: 8 for a start after the end, 10 for a start
    // below zero or beyond the 1 s source, 9 for an end beyond it, and 0 for an empty range where
    // start equals end.
    const Case cases[] = {{0.75, 0.25, 8}, {-1, 0, 10}, {2.0, 0, 10}, {0, 1.5, 9}, {0.5, 0.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1..%2").arg(c.start).arg(c.end).toStdString());
        // A fresh object for each case so that no error code carries over.
        cCopyAudioFileNCT copy;
        const QString dest = Path(QStringLiteral("bad.wav"));
        EXPECT_FALSE(copy.CopyAudioFile(m_tone, dest, c.start, c.end, QStringLiteral("type=2")));
        EXPECT_EQ(copy.LastErrorCode(), c.code);
        EXPECT_FALSE(QFileInfo::exists(dest)) << "a half-made destination is abandoned";
    }
    cCopyAudioFileNCT copy;
    EXPECT_FALSE(copy.CopyAudioFile(m_tone, Path(QStringLiteral("b.wav")), 0.75, 0.25, QStringLiteral("type=2")));
    EXPECT_EQ(copy.GetLastErrorDescription(), QStringLiteral("The Start Position was after the End Position"));
}

TEST_F(CopyAudio, FormatFailuresGiveTheirCodes)
{
    struct Case {
        const char* format;
        qint32 code;
    };
    // An empty or blank format gives 5. A type Parse keeps but the copy does not know, an unknown
    // tag, or text Parse refuses gives 4. Bad channel counts give 12, and rates the destination
    // type cannot take give 13.
    const Case cases[] = {
        {"", 5},
        {"  ", 5},
        {"type=64", 4},
        {"type=2 tag=7", 4},
        {"rate=4x", 4},
        {"type=4 channels=3", 12},
        {"type=2 channels=0", 12},
        {"type=4 rate=12345", 13},
        {"type=16 rate=96000", 13},
        {"type=2 rate=0", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        cCopyAudioFileNCT copy;
        const QString dest = Path(QStringLiteral("f.out"));
        EXPECT_FALSE(copy.CopyAudioFile(m_tone, dest, 0, 0, QString::fromLatin1(c.format)));
        EXPECT_EQ(copy.LastErrorCode(), c.code);
        EXPECT_FALSE(QFileInfo::exists(dest));
    }
    cCopyAudioFileNCT copy;
    EXPECT_FALSE(
        copy.CopyAudioFile(m_tone, Path(QStringLiteral("no/such/folder/x.mp3")), 0, 0, QStringLiteral("type=4")));
    EXPECT_EQ(copy.LastErrorCode(), 6);
}

TEST_F(CopyAudio, MissingSourceFailsAndLogsTheLine)
{
    LogCapture log;
    cCopyAudioFileNCT copy;
    const QString missing = Path(QStringLiteral("missing.wav"));
    EXPECT_FALSE(copy.CopyAudioFile(missing, Path(QStringLiteral("o.wav")), 0, 0, QStringLiteral("type=2")));
    const QString text = log.Text();
    // Matches the start line exactly as the class writes it, including the Start and End values.
    EXPECT_TRUE(text.contains(QStringLiteral("Start cCopyAudioFileNCT:CopyAudioFile from '") + missing +
                              QStringLiteral("' to '") + Path(QStringLiteral("o.wav")) +
                              QStringLiteral(", Start=0, End=0")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exit cCopyAudioFileNCT:CopyAudioFile - Source File Missing")));
    EXPECT_EQ(copy.LastErrorCode(), 11);
    // The log's nesting depth is back to 0 after the early exit.
    EXPECT_EQ(DebugLogDepth(), 0);

    // A file that is not audio cannot be opened as a source.
    const QString junk = Path(QStringLiteral("junk.wav"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not audio at all");
    f.close();
    // The same object is reused. This time the copy fails on opening the file rather than on a
    // missing file, and no destination is created.
    EXPECT_FALSE(copy.CopyAudioFile(junk, Path(QStringLiteral("o.wav")), 0, 0, QStringLiteral("type=2")));
    EXPECT_TRUE(
        log.Text().contains(QStringLiteral("Exit cCopyAudioFileNCT:CopyAudioFile - Couldn't open Source File ")));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("o.wav"))));
}

TEST_F(CopyAudio, M4aSourceIsPreConvertedAndWavIsNot)
{
    const QString m4a = Path(QStringLiteral("TONE.M4A"));
    int rc = -1;
    // Builds a real AAC file in the ipod container with an upper-case .M4A name, so the
    // pre-conversion path must be chosen despite the case.
    RunTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), m_tone,
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"), m4a},
            &rc);
    ASSERT_EQ(rc, 0);

    LogCapture log;
    ScriptedUi ui;
    ScopedUi scope(&ui);
    cCopyAudioFileNCT copy;
    const QString dest = Path(QStringLiteral("fromm4a.wav"));
    ASSERT_TRUE(copy.CopyAudioFile(m4a, dest, 0, 0, QStringLiteral("type=2 rate=44100 channels=2")));
    const QString text = log.Text();
    // Captures the source name and the temporary WAVE name from the log line.
    const QRegularExpression pre(QStringLiteral("Pre-Converting file '([^']*)' to '([^']*)'"));
    const auto m = pre.match(text);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), m4a);
    EXPECT_FALSE(QFileInfo::exists(m.captured(2))) << "temporary WAV removed";
    // The reported source is the original file, not the temporary WAVE.
    EXPECT_EQ(copy.SourceFilename(), m4a);
    EXPECT_TRUE(ui.messages.isEmpty());
    // The length may differ from 44100 by up to 2048 frames either way.
    EXPECT_NEAR(static_cast<double>(DecodeFile(dest, 2).Frames()), 44100.0, 2048.0);

    ASSERT_TRUE(copy.CopyAudioFile(m_tone, dest, 0, 0, QStringLiteral("type=2")));
    // The log accumulates across both copies, so a count of 1 shows the WAVE source was not
    // pre-converted.
    EXPECT_EQ(log.Text().count(QStringLiteral("Pre-Converting file '")), 1);
}

TEST_F(CopyAudio, UnreadableM4aShowsTheConversionMessage)
{
    const QString bad = Path(QStringLiteral("bad.m4a"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry the m4a extension but are not audio.
    f.write(QByteArray(4096, 'x'));
    f.close();
    LogCapture log;
    ScriptedUi ui;
    ScopedUi scope(&ui);
    cCopyAudioFileNCT copy;
    EXPECT_FALSE(copy.CopyAudioFile(bad, Path(QStringLiteral("o.wav")), 0, 0, QStringLiteral("type=2")));
    // Exactly one exclamation message, naming the file and ending with the conversion's error
    // text.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(ui.messages[0].text.startsWith(
        QStringLiteral("The file '") + bad +
        QStringLiteral("' cannot be imported because it could not be converted to a temporary WAV file '")));
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("File Input/Output Error")));
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("Exit cCopyAudioFileNCT:CopyAudioFile - Media Foundation cannot process Source File")));
}

TEST_F(CopyAudio, NormaliseReachesTheTargetPeak)
{
    const QString quiet = Path(QStringLiteral("quiet.wav"));
    ToneSpec t;
    t.amplitude = 0.2;
    ASSERT_TRUE(WriteTone(quiet, t));
    struct Case {
        double percent;
        qint32 mode;
        double expectedPeak;
    };
    // Each case gives the target percent, the mode and the expected peak. With a 0.2 source peak
    // the scale is expectedPeak / 0.2. So 90% gives 4.5, 0% is taken as full scale and gives 5,
    // and 10% in mode 0 lowers the level with a scale of 0.5. Mode 1 at 10% and mode 2 at 90% are
    // expected to leave the peak at 0.2 with a scale of 1.
    const Case cases[] = {{90, 0, 0.9}, {0, 0, 1.0}, {10, 0, 0.1}, {10, 1, 0.2}, {90, 2, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1%% mode %2").arg(c.percent).arg(c.mode).toStdString());
        cCopyAudioFileNCT copy;
        copy.setNormalise(true);
        copy.setNormalisePercentage(c.percent);
        copy.setNormalisationMode(c.mode);
        const QString dest = Path(QStringLiteral("norm.wav"));
        ASSERT_TRUE(copy.CopyAudioFile(quiet, dest, 0, 0, QStringLiteral("type=2")));
        // The scan reports the source peak both as a percentage of full scale and as a 16-bit
        // sample value of about 6553.
        EXPECT_NEAR(copy.CurrentItemMaxPercentage(), 20.0, 0.1);
        EXPECT_NEAR(copy.CurrentItemPeakValue(), 0.2 * 32767, 10);
        EXPECT_NEAR(copy.CurrentItemScaleFactor(), c.expectedPeak / 0.2, 0.01);
        const float peak = DecodeFile(dest, 2).Peak();
        // Within half a decibel of the target, judged on the decoded output.
        EXPECT_NEAR(Db(peak / c.expectedPeak), 0.0, 0.5);
    }
    // Without normalisation the level is untouched.
    cCopyAudioFileNCT copy;
    // Checked on an MP3, so lossy coding alone must not move the peak by more than half a decibel.
    ASSERT_TRUE(copy.CopyAudioFile(quiet, Path(QStringLiteral("n.mp3")), 0, 0, QStringLiteral("type=4")));
    EXPECT_DOUBLE_EQ(copy.CurrentItemScaleFactor(), 1.0);
    EXPECT_NEAR(Db(DecodeFile(Path(QStringLiteral("n.mp3")), 2).Peak() / 0.2), 0.0, 0.5);
}

TEST_F(CopyAudio, AutoTopTrimsLeadingSilence)
{
    const QString padded = Path(QStringLiteral("padded.wav"));
    ToneSpec t;
    t.leadingSilence = 0.5;
    t.seconds = 0.5;
    // Half a second of silence, then half a second of tone: 44100 frames in all, 22050 of them
    // tone.
    ASSERT_TRUE(WriteTone(padded, t));
    const QString dest = Path(QStringLiteral("top.wav"));

    cCopyAudioFileNCT copy;
    ASSERT_TRUE(copy.CopyAudioFile(padded, dest, 0, 0, QStringLiteral("type=2")));
    // Auto top is off by default, so the silence is kept.
    EXPECT_EQ(DecodeFile(dest, 2).Frames(), 44100);

    copy.setAutoTop(true);
    ASSERT_TRUE(copy.CopyAudioFile(padded, dest, 0, 0, QStringLiteral("type=2")));
    const Decoded d = DecodeFile(dest, 2);
    // Only the tone remains, give or take 2 frames at the cut.
    EXPECT_NEAR(static_cast<double>(d.Frames()), 22050.0, 2.0);
    EXPECT_NEAR(copy.DestinationDuration(), 0.5, 0.001);

    // A threshold above the tone's level leaves nothing to keep.
    copy.setAutoTopThreshold(60);
    EXPECT_FALSE(copy.CopyAudioFile(padded, dest, 0, 0, QStringLiteral("type=2")));
    // Code 3 is the invalid amount of audio to retain.
    EXPECT_EQ(copy.LastErrorCode(), 3);
}

TEST_F(CopyAudio, SourcesAppendInTurnOrMixAtMixVolume)
{
    ToneSpec t;
    t.amplitude = 0.4;
    // Overwrites the fixture tone at amplitude 0.4 so that appended and mixed levels can be told
    // apart.
    ASSERT_TRUE(WriteTone(m_tone, t));
    const QString dest = Path(QStringLiteral("built.wav"));
    cCopyAudioFileNCT copy;
    // Opens the destination at once, so the file exists before any audio is added.
    ASSERT_TRUE(copy.CreateDestinationFile(dest, QStringLiteral("type=2 rate=44100 channels=1")));
    EXPECT_TRUE(QFileInfo::exists(dest));
    ASSERT_TRUE(copy.AddFile(m_tone, 0, 0));
    // Appends from 0.5 s to the end of the 1 s source, adding 0.5 s for a total of 1.5 s.
    ASSERT_TRUE(copy.AddFile(m_tone, 0.5, 0));
    EXPECT_DOUBLE_EQ(copy.DestinationDuration(), 1.5);
    // 400 Hz repeats every 0.5 s, so mixing at 1.0 s lands in phase.
    copy.setMixVolume(50);
    // The fourth argument places the source at 1.0 s instead of appending it. At a mix volume of
    // 50 it adds 0.2 over the last 0.5 s and then runs on alone to 2.0 s.
    ASSERT_TRUE(copy.AddFile(m_tone, 0, 0, 1.0));
    EXPECT_DOUBLE_EQ(copy.DestinationDuration(), 2.0);
    ASSERT_TRUE(copy.FinishDestAudioFile());
    const Decoded d = DecodeFile(dest, 1);
    // 2.0 s at 44100 Hz mono is 88200 frames.
    ASSERT_EQ(d.Frames(), 88200);
    // Peak of the mono samples between two times, each rounded to a frame index.
    auto peakIn = [&](double from, double to) {
        float p = 0;
        for (qint64 i = std::llround(from * 44100); i < std::llround(to * 44100); ++i)
            p = std::max(p, std::fabs(d.samples[static_cast<size_t>(i)]));
        return p;
    };
    EXPECT_NEAR(peakIn(0, 1.0), 0.4, 0.01);
    EXPECT_NEAR(peakIn(1.0, 1.5), 0.6, 0.01); // appended 0.4 + mixed 0.2
    EXPECT_NEAR(peakIn(1.5, 2.0), 0.2, 0.01); // the mixed source runs past the end

    // Adding without a destination is refused.
    EXPECT_FALSE(copy.AddFile(m_tone, 0, 0));
    // After Finish no destination is open, so the code is 14.
    EXPECT_EQ(copy.LastErrorCode(), 14);
}

TEST_F(CopyAudio, AbandonClosesAndDeletes)
{
    const QString dest = Path(QStringLiteral("gone.mp3"));
    {
        cCopyAudioFileNCT copy;
        // Creating the MP3 destination writes the file, and adding audio keeps it open.
        ASSERT_TRUE(copy.CreateDestinationFile(dest, QStringLiteral("type=4")));
        ASSERT_TRUE(copy.AddFile(m_tone, 0, 0));
        ASSERT_TRUE(QFileInfo::exists(dest));
        EXPECT_TRUE(copy.AbandonDestAudioFile());
        EXPECT_FALSE(QFileInfo::exists(dest));
        // The abandoned destination is gone, so Finish has nothing to close and fails with 14.
        EXPECT_FALSE(copy.FinishDestAudioFile());
        EXPECT_EQ(copy.LastErrorCode(), 14);
    }
    // An existing destination is replaced, and one left unfinished is removed.
    QFile old(dest);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        cCopyAudioFileNCT copy;
        ASSERT_TRUE(copy.CreateDestinationFile(dest, QStringLiteral("type=4")));
        // The 3-byte file is replaced as soon as the destination is created.
        EXPECT_NE(QFileInfo(dest).size(), 3);
    }
    // The object was destroyed without Finish, so the destination it left unfinished is removed.
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(CopyAudio, EventsAndErrorTexts)
{
    cCopyAudioFileNCT copy;
    // Defaults: no error code, mix volume 75, normalise and auto top off.
    EXPECT_EQ(copy.LastErrorCode(), 0);
    EXPECT_DOUBLE_EQ(copy.MixVolume(), 75);
    EXPECT_FALSE(copy.Normalise());
    EXPECT_FALSE(copy.AutoTop());
    copy.setCopyDescription(QStringLiteral("Cart 1234"));
    QStringList seen;
    int lastScan = -1, lastAdd = -1;
    // The progress lambdas keep only the last value, and scan progress must never drop.
    QObject::connect(&copy, &cCopyAudioFileNCT::ScanAudioStart,
                     [&](const QString& d) { seen << QStringLiteral("ScanStart ") + d; });
    QObject::connect(&copy, &cCopyAudioFileNCT::ScanAudioProgress, [&](qint32 p) {
        EXPECT_GE(p, lastScan);
        lastScan = p;
    });
    QObject::connect(&copy, &cCopyAudioFileNCT::ScanAudioEnd, [&] { seen << QStringLiteral("ScanEnd"); });
    QObject::connect(&copy, &cCopyAudioFileNCT::AddAudioStart,
                     [&](const QString& d) { seen << QStringLiteral("AddStart ") + d; });
    QObject::connect(&copy, &cCopyAudioFileNCT::AddAudioProgress, [&](qint32 p) { lastAdd = p; });
    QObject::connect(&copy, &cCopyAudioFileNCT::AddAudioEnd, [&] { seen << QStringLiteral("AddEnd"); });
    ASSERT_TRUE(copy.CopyAudioFile(m_tone, Path(QStringLiteral("e.ogg")), 0, 0, QStringLiteral("type=8")));
    // Scan events come before add events, and each start event carries the copy description.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ScanStart Cart 1234"), QStringLiteral("ScanEnd"),
                                 QStringLiteral("AddStart Cart 1234"), QStringLiteral("AddEnd")}));
    EXPECT_EQ(lastScan, 100);
    EXPECT_EQ(lastAdd, 100);
    EXPECT_EQ(copy.SourceFilename(), m_tone);
    EXPECT_EQ(copy.DestFileName(), Path(QStringLiteral("e.ogg")));

    // Codes 0 to 17 have fixed texts except 2, which, like -3 and 18, gets the generic text with
    // the code in it.
    const std::pair<qint32, const char*> texts[] = {
        {0, "There was no audio to between the Start and End positions"},
        {1, "The existing destination file could not be deleted"},
        {2, "Unknown problem, the code was 2"},
        {3, "The amount of audio to retain was invalid"},
        {4, "The Destination Audio Format Type was invalid"},
        {5, "No Destination Audio Format was supplied"},
        {6, "The destination file could not be created"},
        {7, "Veltapress could not load"},
        {8, "The Start Position was after the End Position"},
        {9, "The End Position in the source file was invalid"},
        {10, "The Start Position in the source file was invalid"},
        {11, "The source file could not be opened"},
        {12, "The number of channels was invalid"},
        {13, "The sample rate was invalid"},
        {14, "The destination file was invalid"},
        {15, "The source file was invalid"},
        {16, "No problem"},
        {-3, "Unknown problem, the code was -3"},
        {17, "The user cancelled the operation"}, // Cancel(), an addition of ours
        {18, "Unknown problem, the code was 18"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(cCopyAudioFileNCT::ErrorDescription(code), QString::fromLatin1(text));
}

TEST_F(CopyAudio, AutoFindExtroFindsTheLastPhrase)
{
    // Two phrases separated by a pause, then closing silence: the ending is the second phrase.
    const QString twoPhrases = Path(QStringLiteral("phrases.wav"));
    {
        // Each a.wav is 1 s of tone then 0.5 s of silence. Two of them in turn put the phrases at
        // 0-1 s and 1.5-2.5 s, with silence to 3 s.
        ToneSpec a;
        a.seconds = 1.0;
        a.trailingSilence = 0.5;
        ASSERT_TRUE(WriteTone(Path(QStringLiteral("a.wav")), a));
        cCopyAudioFileNCT build;
        ASSERT_TRUE(build.CreateDestinationFile(twoPhrases, QStringLiteral("type=2")));
        ASSERT_TRUE(build.AddFile(Path(QStringLiteral("a.wav")), 0, 0));
        ASSERT_TRUE(build.AddFile(Path(QStringLiteral("a.wav")), 0, 0));
        ASSERT_TRUE(build.FinishDestAudioFile());
    }
    cCopyAudioFileNCT copy;
    // With no file name and nothing scanned, -1 is returned.
    EXPECT_EQ(copy.AutoFindExtro(), -1.0); // nothing scanned yet
    // The start of the second phrase, within 20 ms; 16 is the no-problem code.
    EXPECT_NEAR(copy.AutoFindExtro(twoPhrases), 1.5, 0.02);
    EXPECT_EQ(copy.LastErrorCode(), 16);
    // One continuous phrase of 8 s: the last 5 s before its end.
    ToneSpec longTone;
    longTone.seconds = 8;
    ASSERT_TRUE(WriteTone(Path(QStringLiteral("long.wav")), longTone));
    // 8 s of tone with no pause, so the result is 8 - 5 = 3.0 s.
    EXPECT_NEAR(copy.AutoFindExtro(Path(QStringLiteral("long.wav"))), 3.0, 0.02);
    // A missing file gives -1 and code 11, the source file could not be opened.
    EXPECT_EQ(copy.AutoFindExtro(Path(QStringLiteral("nope.wav"))), -1.0);
    EXPECT_EQ(copy.LastErrorCode(), 11);
}
