#pragma once
// Small real audio files for the cart store tests.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

namespace zeze::test {

// 16-bit mono PCM WAV of a 440 Hz tone lasting the given seconds.
inline bool WriteToneWav(const QString& fileName, double seconds, quint32 rate = 8000)
{
    const quint32 samples = static_cast<quint32>(std::lround(seconds * rate));
    const quint32 dataBytes = samples * 2;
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
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2); // bytes per second
    u16(2);        // block align
    u16(16);       // bits
    out.append("data");
    u32(dataBytes);
    for (quint32 i = 0; i < samples; ++i)
        u16(static_cast<quint16>(static_cast<qint16>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate))));
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace zeze::test
