/*
 * Checks MultimediaAPI::CreateAudioFile by reading back the bytes it writes. For each format tag,
 * the file must hold a RIFF/WAVE header, a fmt chunk carrying the given rate and channels, and
 * then an empty data chunk. Refused arguments must leave no file and must log an exit line. The
 * two little-endian helpers read header fields at fixed byte offsets.
 */
#include "AudioTestUtil.h"
#include "audio/MultimediaAPI.h"
#include "model/cAudioFormat.h"

#include <QFileInfo>

using namespace zeze;
using namespace zeze::test;

namespace {
quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + at));
}
quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + at));
}
} // namespace

TEST(CreateAudioFile, WritesFmtChunkForEachTagAndAnEmptyDataChunk)
{
    QTemporaryDir dir;
    struct Case {
        qint16 tag;
        qint32 rate;
        qint16 channels;
        quint32 fmtSize;
        quint32 avgBytes;
    };
    const Case cases[] = {
        {wftPCM, 44100, 2, 18, 44100 * 4},        {wftPCM, 8000, 1, 18, 16000}, {wftMPEG, 48000, 2, 40, 128000 / 8},
        {wftMPEGLayer3, 44100, 1, 30, 64000 / 8}, // suggested mono MPEG-1 rate
        {wftMPEGLayer3, 22050, 2, 30, 64000 / 8},
    };
    for (const Case& c : cases) {
        const QString name = dir.filePath(QStringLiteral("t%1_%2_%3.wav").arg(c.tag).arg(c.rate).arg(c.channels));
        ASSERT_TRUE(MultimediaAPI::CreateAudioFile(name, c.rate, c.channels, c.tag)) << c.tag;
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        ASSERT_GE(b.size(), 44);
        EXPECT_EQ(b.left(4), QByteArray("RIFF"));
        // The RIFF size counts everything after its own 8 bytes: for PCM, an 18-byte fmt body
        // gives a 46-byte file, so 38 is expected here.
        EXPECT_EQ(le32(b, 4), static_cast<quint32>(b.size() - 8));
        EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
        EXPECT_EQ(le32(b, 16), c.fmtSize);
        EXPECT_EQ(le16(b, 20), static_cast<quint16>(c.tag));
        EXPECT_EQ(le16(b, 22), static_cast<quint16>(c.channels));
        EXPECT_EQ(le32(b, 24), static_cast<quint32>(c.rate));
        EXPECT_EQ(le32(b, 28), c.avgBytes);
        // cbSize is what the fmt body holds beyond 18 bytes: 0 for PCM, 40 - 18 = 22 for the
        // wftMPEG case, and 30 - 18 = 12 for Layer 3.
        EXPECT_EQ(le16(b, 36), c.fmtSize - 18); // cbSize
        // The data chunk header follows the 12-byte RIFF header and the 8-byte fmt header plus its
        // body; for PCM that is 20 + 18 = 38, and the file must end 8 bytes later, at 46.
        const int data = 20 + static_cast<int>(c.fmtSize);
        EXPECT_EQ(b.mid(data, 4), QByteArray("data"));
        EXPECT_EQ(le32(b, data + 4), 0u);
        EXPECT_EQ(b.size(), data + 8);
    }
}

TEST(CreateAudioFile, RefusalsWriteNothingAndLogTheirLine)
{
    LogCapture log;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("x.wav"));
    struct Case {
        QString file;
        qint32 rate;
        qint16 channels;
        qint16 tag;
        const char* line;
    };
    const Case cases[] = {
        {QString(), 44100, 2, wftPCM, "Exit CreateAudioFile (Filename = \"\")"},
        {name, 0, 2, wftPCM, "Exit CreateAudioFile (SampleRate = 0)"},
        {name, 44100, 0, wftPCM, "Exit CreateAudioFile (Channels = 0)"},
        {name, 12345, 2, wftMPEGLayer3, "Exit CreateAudioFile (acmFormatSuggestFailed. rc = 512"},
        {name, 44100, 2, 0x161, "Exit CreateAudioFile (acmFormatSuggestFailed. rc = 512"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(MultimediaAPI::CreateAudioFile(c.file, c.rate, c.channels, c.tag)) << c.line;
        // All cases but the first share one path, so this confirms that no refusal left a file
        // there.
        EXPECT_FALSE(QFileInfo::exists(name)) << c.line;
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.line))) << c.line;
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Start CreateAudioFile")));
    // Every call has returned by now, so the test expects DebugLogDepth() back at 0.
    EXPECT_EQ(DebugLogDepth(), 0);
}
