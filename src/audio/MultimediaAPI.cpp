/*
 * Builds WAVE headers for 16-bit PCM, MPEG Layer 2 and MPEG Layer-3 data in the manner of an ACM
 * negotiation. suggest checks whether a tag can carry a rate and channel count. tagDetails gives
 * the size of the tag's format block, and BuildFormatBlock writes that block, picking an MPEG bit
 * rate through MpegBitRate. CreateAudioFile wraps the block in a RIFF header with an empty data
 * chunk and writes it in one commit. Format type codes are also mapped to extensions, and source
 * extensions that need pre-conversion are flagged.
 */
#include "audio/MultimediaAPI.h"

#include "core/Log.h"
#include "model/cAudioFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cstdlib>

namespace zeze::MultimediaAPI {

namespace {

// Appends v in little-endian order, as RIFF fields require, whatever the host order.
void put16(QByteArray& b, quint16 v)
{
    uchar x[2];
    qToLittleEndian(v, x);
    b.append(reinterpret_cast<char*>(x), 2);
}

void put32(QByteArray& b, quint32 v)
{
    uchar x[4];
    qToLittleEndian(v, x);
    b.append(reinterpret_cast<char*>(x), 4);
}

// What the negotiation knows of each tag: the size of its format block and what
// it can carry.
struct TagDetails {
    qint16 tag;
    int blockSize;
};
// Each block is the 18-byte common header plus the tag's extra fields: 0 bytes for PCM, 22 for
// MPEG, 12 for Layer-3.
constexpr std::array<TagDetails, 3> kTags{{{wftPCM, 18}, {wftMPEG, 40}, {wftMPEGLayer3, 30}}};

const TagDetails* tagDetails(qint16 tag)
{
    for (const auto& t : kTags)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

// The MPEG-1 rates; the next two sets are the half rates and the quarter (MPEG 2.5) rates.
bool isMpeg1Rate(qint32 rate)
{
    return rate == 32000 || rate == 44100 || rate == 48000;
}
bool isLsfRate(qint32 rate)
{
    return rate == 16000 || rate == 22050 || rate == 24000;
}
bool isMpeg25Rate(qint32 rate)
{
    return rate == 8000 || rate == 11025 || rate == 12000;
}

// The suggestion step: can this tag carry these channels at this rate?
qint32 suggest(qint32 rate, qint16 channels, qint16 tag)
{
    switch (tag) {
    case wftPCM:
        // PCM takes 1 to 8 channels up to 768000 Hz. Layer 2 takes mono or stereo at MPEG-1 and
        // half rates, and Layer-3 adds the quarter rates.
        return (channels >= 1 && channels <= 8 && rate > 0 && rate <= 768000) ? 0 : kAcmerrNotPossible;
    case wftMPEG:
        return (channels >= 1 && channels <= 2 && (isMpeg1Rate(rate) || isLsfRate(rate))) ? 0 : kAcmerrNotPossible;
    case wftMPEGLayer3:
        return (channels >= 1 && channels <= 2 && (isMpeg1Rate(rate) || isLsfRate(rate) || isMpeg25Rate(rate)))
                   ? 0
                   : kAcmerrNotPossible;
    default:
        return kAcmerrNotPossible;
    }
}

// Lays out the 18-byte common header; extra gives the number of bytes the caller appends after it.
QByteArray waveFormatEx(qint16 tag, qint16 channels, qint32 rate, quint32 avgBytes, quint16 blockAlign, quint16 bits,
                        quint16 extra)
{
    QByteArray b;
    put16(b, static_cast<quint16>(tag));
    put16(b, static_cast<quint16>(channels));
    put32(b, static_cast<quint32>(rate));
    put32(b, avgBytes);
    put16(b, blockAlign);
    put16(b, bits);
    put16(b, extra);
    return b;
}

} // namespace

qint32 MpegBitRate(int layer, qint32 sampleRate, qint16 channels, qint32 bitRateKbps)
{
    static const std::array<int, 14> l2Mpeg1{32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const std::array<int, 14> l3Mpeg1{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const std::array<int, 14> lsf{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const std::array<int, 14>* table = nullptr;
    // MPEG-1 rates use the layer's own table. Half rates, and for Layer 3 the quarter rates, share
    // the low-rate table. Layer 2 at a quarter rate gets no table and returns 0.
    if (isMpeg1Rate(sampleRate))
        table = layer == 2 ? &l2Mpeg1 : &l3Mpeg1;
    else if (isLsfRate(sampleRate) || (layer == 3 && isMpeg25Rate(sampleRate)))
        table = &lsf;
    if (!table)
        return 0;
    // The suggested rate is 64 for mono or 128 otherwise at MPEG-1 rates, 64 at half rates, and 32
    // at quarter rates.
    if (bitRateKbps <= 0)
        bitRateKbps = isMpeg1Rate(sampleRate) ? (channels == 1 ? 64 : 128) : (isLsfRate(sampleRate) ? 64 : 32);
    // Picks the nearest entry, e.g. 100 at 22050 Hz gives 96. On a tie the strict comparison keeps
    // the lower entry, so 36 in the Layer-3 MPEG-1 table gives 32.
    int best = (*table)[0];
    for (int r : *table)
        if (std::abs(r - bitRateKbps) < std::abs(best - bitRateKbps))
            best = r;
    return best;
}

QByteArray BuildFormatBlock(qint32 sampleRate, qint16 channels, qint16 formatTag, qint32 bitRateKbps, qint32* rc)
{
    if (rc)
        *rc = 0;
    const qint32 s = suggest(sampleRate, channels, formatTag);
    const TagDetails* details = tagDetails(formatTag);
    // A refusal from suggest keeps its own code; a tag with no details gives the invalid-parameter
    // code.
    if (s != 0 || !details) {
        if (rc)
            *rc = s != 0 ? s : kMmsyserrInvalParam;
        return {};
    }
    QByteArray b;
    switch (formatTag) {
    case wftPCM:
        // E.g. 44100 Hz stereo gives 176400 bytes per second and 4-byte blocks.
        b = waveFormatEx(formatTag, channels, sampleRate, static_cast<quint32>(sampleRate) * channels * 2,
                         static_cast<quint16>(channels * 2), 16, 0);
        break;
    case wftMPEG: {
        // MPEG1WAVEFORMAT, Layer 2.
        const qint32 kbps = MpegBitRate(2, sampleRate, channels, bitRateKbps);
        const quint32 bps = static_cast<quint32>(kbps) * 1000;
        // The Layer 2 frame length in bytes, rounded up: 128 kbit/s at 44100 Hz gives 144 × 128000
        // / 44100 = 417.96, so 418.
        const quint16 frameBytes = static_cast<quint16>((144ULL * bps + sampleRate - 1) / sampleRate);
        b = waveFormatEx(formatTag, channels, sampleRate, bps / 8, frameBytes, 0, 22);
        put16(b, 2);                                  // fwHeadLayer: Layer 2
        put32(b, bps);                                // dwHeadBitrate
        put16(b, channels == 1 ? 8 : 1);              // fwHeadMode: single channel / stereo
        put16(b, 0);                                  // fwHeadModeExt
        put16(b, 1);                                  // wHeadEmphasis: none
        put16(b, isMpeg1Rate(sampleRate) ? 0x10 : 0); // fwHeadFlags: MPEG-1 id
        put32(b, 0);                                  // dwPTSLow
        put32(b, 0);                                  // dwPTSHigh
        break;
    }
    case wftMPEGLayer3: {
        // MPEGLAYER3WAVEFORMAT.
        const qint32 kbps = MpegBitRate(3, sampleRate, channels, bitRateKbps);
        const quint32 bps = static_cast<quint32>(kbps) * 1000;
        const quint32 perFrame = isMpeg1Rate(sampleRate) ? 144 : 72;
        b = waveFormatEx(formatTag, channels, sampleRate, bps / 8, 1, 0, 12);
        put16(b, 1);                                                 // wID: MPEG
        put32(b, 0);                                                 // fdwFlags: ISO padding
        // Rounded down here, so 128 kbit/s at 44100 Hz gives 417. Half and quarter rates use 72
        // per frame.
        put16(b, static_cast<quint16>(perFrame * bps / sampleRate)); // nBlockSize
        put16(b, 1);                                                 // nFramesPerBlock
        put16(b, 1393);                                              // nCodecDelay
        break;
    }
    }
    // The block is built to the size the tag's details give.
    b.resize(details->blockSize, '\0');
    return b;
}

bool CreateAudioFile(const QString& fileName, qint32 sampleRate, qint16 channels, qint16 formatTag, qint32 bitRateKbps)
{
    WriteDebugLog(QStringLiteral("Start CreateAudioFile"), 10, liStart);
    auto exitWith = [](const QString& reason) {
        WriteDebugLog(QStringLiteral("Exit CreateAudioFile (") + reason, 10, liEnd);
        return false;
    };
    if (fileName.isEmpty())
        return exitWith(QStringLiteral("Filename = \"\")"));
    if (sampleRate == 0)
        return exitWith(QStringLiteral("SampleRate = 0)"));
    if (channels == 0)
        return exitWith(QStringLiteral("Channels = 0)"));

    // The format is negotiated from 16-bit PCM at the same rate and channels.
    qint32 rc = suggest(sampleRate, channels, formatTag);
    if (rc != 0)
        return exitWith(QStringLiteral("acmFormatSuggestFailed. rc = ") + QString::number(rc));
    if (!tagDetails(formatTag))
        return exitWith(QStringLiteral("acmFormatTagDetails failed. rc = ") + QString::number(kMmsyserrInvalParam));
    const QByteArray fmt = BuildFormatBlock(sampleRate, channels, formatTag, bitRateKbps, &rc);
    if (fmt.isEmpty())
        return exitWith(QStringLiteral("acmFormatSuggestFailed. rc = ") + QString::number(rc));

    QByteArray file;
    file.append("RIFF", 4);
    // The RIFF size counts everything after its own field: "WAVE", the fmt chunk header, its body
    // and pad byte, and the 8-byte data chunk header. For PCM that is 4 + 8 + 18 + 0 + 8 = 38.
    put32(file, static_cast<quint32>(4 + 8 + fmt.size() + (fmt.size() & 1) + 8));
    file.append("WAVE", 4);
    file.append("fmt ", 4);
    put32(file, static_cast<quint32>(fmt.size()));
    file.append(fmt);
    if (fmt.size() & 1)
        file.append('\0');
    file.append("data", 4);
    put32(file, 0);

    // Written whole or not at all, so a failed write leaves no half header.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit())
        return exitWith(QStringLiteral("Could not write '") + fileName + QStringLiteral("')"));

    WriteDebugLog(QStringLiteral("Finish CreateAudioFile"), 10, liEnd);
    return true;
}

QString FormatTypeExtension(qint32 typeCode)
{
    return cAudioFormat::ExtensionForType(typeCode);
}

bool NeedsMediaFoundation(const QString& fileName)
{
    static const QStringList exts{QStringLiteral("3g2"),  QStringLiteral("3gp"), QStringLiteral("3gp2"),
                                  QStringLiteral("3gpp"), QStringLiteral("aac"), QStringLiteral("adts"),
                                  QStringLiteral("m4a"),  QStringLiteral("m4v"), QStringLiteral("mp4"),
                                  QStringLiteral("sami"), QStringLiteral("smi")};
    // Only the suffix after the last dot counts, so "song.M4A" matches and "song.m4a.wav" does
    // not.
    return exts.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace zeze::MultimediaAPI
