#pragma once
// An audio format as the multimedia library describes it in a "format string".
//
// Form: blank-separated key=value pairs (commas and semicolons also separate),
// keys and names matched without regard to case, blanks around '=' allowed:
//
//   type=4 rate=44100 channels=2 bitrate=128
//   type=2 rate=48000 channels=1 bitrate=128 tag=85
//
//   type      container type code: 2 wav, 4 mp3, 8 ogg, 16 wma, 32 mp2
//             (the extension name, e.g. "mp3", is accepted too)
//   rate      sample rate in Hz
//   channels  channel count
//   bitrate   bit rate in kbit/s ("128k" accepted); ignored by PCM WAV
//   tag       WAVE format tag for type 2: 1 PCM, 80 MPEG, 85 MPEG Layer-3
//             (decimal, 0x hex, or "pcm", "mpeg", "mp3")
//
// Keys left out keep the defaults (wav, 44100 Hz, 2 channels, 128 kbit/s, PCM).
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze {

enum enAudioFormatType : qint32 { aftWAV = 2, aftMP3 = 4, aftOGG = 8, aftWMA = 16, aftMP2 = 32 };
enum enWaveFormatTag : qint16 { wftPCM = 1, wftMPEG = 0x50, wftMPEGLayer3 = 0x55 };

class ZEZE_EXPORT cAudioFormat {
public:
    cAudioFormat() = default;

    // Reads a format string. On failure nothing changes and false is returned;
    // an empty or blank text is a failure too (no format given).
    bool Parse(const QString& formatString);
    // The canonical format string (tag only written for WAV).
    QString FormatString() const;
    // Short text for lists and labels, e.g. "MP3, 44100 Hz, Stereo, 128 kbit/s".
    QString Description() const;

    qint32 FormatType() const { return m_type; }
    void setFormatType(qint32 type) { m_type = type; }
    qint32 SampleRate() const { return m_rate; }
    void setSampleRate(qint32 rate) { m_rate = rate; }
    qint16 Channels() const { return m_channels; }
    void setChannels(qint16 channels) { m_channels = channels; }
    qint32 BitRate() const { return m_bitRate; } // kbit/s
    void setBitRate(qint32 kbps) { m_bitRate = kbps; }
    qint16 FormatTag() const { return m_tag; }
    void setFormatTag(qint16 tag) { m_tag = tag; }

    // Extension for this format's container; empty for an unknown type.
    QString Extension() const { return ExtensionForType(m_type); }

    // 2 "wav", 4 "mp3", 8 "ogg", 16 "wma", 32 "mp2"; anything else empty.
    static QString ExtensionForType(qint32 typeCode);
    static bool IsKnownType(qint32 typeCode) { return !ExtensionForType(typeCode).isEmpty(); }

    bool operator==(const cAudioFormat&) const = default;

private:
    qint32 m_type = aftWAV;
    qint32 m_rate = 44100;
    qint16 m_channels = 2;
    qint32 m_bitRate = 128;
    qint16 m_tag = wftPCM;
};

} // namespace zeze
