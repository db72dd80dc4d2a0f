/*
 * Builds a 16-bit PCM WAVE file in memory and writes it in one go: a 44-byte RIFF header, then
 * interleaved frames of leading silence, sine tone and trailing silence. WriteToneWav and
 * WriteSilenceWav are mono presets over WriteTone.
 */
#include "support/ToneWav.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>

namespace zeze::test {

bool WriteTone(const QString& fileName, const ToneSpec& t)
{
    // Durations become frame counts by rounding; 0.5 s at 8000 Hz, for example, gives 4000 frames,
    // each holding one 2-byte sample per channel.
    const auto silent = static_cast<quint32>(std::lround(t.leadingSilence * t.rate));
    const auto tone = static_cast<quint32>(std::lround(t.seconds * t.rate));
    const auto tail = static_cast<quint32>(std::lround(t.trailingSilence * t.rate));
    const quint32 frames = silent + tone + tail;
    const quint32 dataBytes = frames * t.channels * 2;
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [&out](quint16 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    };
    out.append("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(t.channels);
    u32(t.rate);
    u32(t.rate * t.channels * 2);              // bytes per second
    u16(static_cast<quint16>(t.channels * 2)); // block align
    u16(16);                                   // bits
    out.append("data");
    u32(dataBytes);
    for (quint32 i = 0; i < frames; ++i) {
        double v = 0;
        if (i >= silent && i < silent + tone)
            v = t.amplitude * std::sin(2.0 * M_PI * t.frequency * (i - silent) / t.rate);
        for (quint16 c = 0; c < t.channels; ++c)
            u16(static_cast<quint16>(static_cast<qint16>(std::lround(v * 32767.0))));
    }
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

bool WriteToneWav(const QString& fileName, double seconds, quint32 rate)
{
    ToneSpec t;
    t.rate = rate;
    t.channels = 1;
    t.seconds = seconds;
    t.amplitude = 8000.0 / 32767.0;
    t.frequency = 440;
    return WriteTone(fileName, t);
}

bool WriteSilenceWav(const QString& fileName, double seconds, quint32 rate)
{
    ToneSpec t;
    t.rate = rate;
    t.channels = 1;
    t.seconds = seconds;
    t.amplitude = 0;
    return WriteTone(fileName, t);
}

} // namespace zeze::test
