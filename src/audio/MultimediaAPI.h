#pragma once
// WAVE file creation for ACM-style formats, the format type code to extension
// map, and the test for sources that must be pre-converted before copying.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze::MultimediaAPI {

// Result codes of the format negotiation, as the ACM numbers them.
constexpr qint32 kMmsyserrInvalParam = 11;
constexpr qint32 kAcmerrNotPossible = 512;

// Writes an empty WAVE file (RIFF "WAVE" with a "fmt " chunk describing the
// format and an empty "data" chunk) ready to receive data in the format with
// that tag: 1 PCM (16-bit), 0x50 MPEG (Layer 2), 0x55 MPEG Layer-3. bitRateKbps
// only matters to the MPEG tags; 0 takes the suggested rate for the sample rate.
// Refuses (false, nothing written) an empty name, a 0 sample rate, 0 channels,
// and a format the tag cannot carry.
ZEZE_EXPORT bool CreateAudioFile(const QString& fileName, qint32 sampleRate, qint16 channels, qint16 formatTag,
                                 qint32 bitRateKbps = 0);

// The "fmt " block CreateAudioFile would write; empty when the format is not possible.
// rc receives 0 or the negotiation's code.
ZEZE_EXPORT QByteArray BuildFormatBlock(qint32 sampleRate, qint16 channels, qint16 formatTag, qint32 bitRateKbps,
                                        qint32* rc = nullptr);

// Nearest bit rate (kbit/s) that an MPEG layer (2 or 3) can use at that sample rate;
// 0 when the sample rate is not an MPEG one. 0 asks for the suggested rate.
ZEZE_EXPORT qint32 MpegBitRate(int layer, qint32 sampleRate, qint16 channels, qint32 bitRateKbps);

// Format type code to extension: 2 "wav", 4 "mp3", 8 "ogg", 16 "wma", 32 "mp2", else empty.
ZEZE_EXPORT QString FormatTypeExtension(qint32 typeCode);

// True when the file's extension (compared in lower case) is one the audio engine
// cannot read directly: 3g2, 3gp, 3gp2, 3gpp, aac, adts, m4a, m4v, mp4, sami, smi.
ZEZE_EXPORT bool NeedsMediaFoundation(const QString& fileName);

} // namespace zeze::MultimediaAPI
