#pragma once
// Test tones written as 16-bit PCM WAVE files, for tests that need real audio.
#include <QString>
#include <QtGlobal>

namespace zeze::test {

struct ToneSpec {
    quint32 rate = 44100;
    quint16 channels = 2;
    double leadingSilence = 0; // seconds of digital silence first
    double seconds = 1.0;      // tone length after the silence
    double amplitude = 0.5;    // full scale = 1; 0 writes silence
    double frequency = 400;
    double trailingSilence = 0;
};

bool WriteTone(const QString& fileName, const ToneSpec& t);

// 16-bit mono PCM WAV of a 440 Hz tone lasting the given seconds.
bool WriteToneWav(const QString& fileName, double seconds, quint32 rate = 8000);

// 16-bit mono PCM WAV of digital silence lasting the given seconds.
bool WriteSilenceWav(const QString& fileName, double seconds, quint32 rate = 8000);

} // namespace zeze::test
