#pragma once
// Decodes the audio stream of a file with FFmpeg into interleaved float samples,
// optionally converted to another sample rate and channel count on the way.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace zeze {

class ZEZE_EXPORT AvSourceReader {
public:
    enum Result { Ok = 0, CannotOpen, NoAudio, NoDecoder, DecoderFailed, DecodeError };

    AvSourceReader();
    ~AvSourceReader();
    AvSourceReader(const AvSourceReader&) = delete;
    AvSourceReader& operator=(const AvSourceReader&) = delete;

    Result Open(const QString& fileName);
    int SampleRate() const;
    int Channels() const;
    // Container's estimate in seconds; 0 when it has none.
    double EstimatedDuration() const;
    QString ErrorText() const { return m_error; }

    // Decodes the whole stream once. outRate/outChannels of 0 keep the source's.
    // sink(samples, frames) may return false to stop early (still Ok).
    // progress gets 0..100 as the file is read.
    using Sink = std::function<bool(const float* samples, qint64 frames)>;
    Result Decode(int outRate, int outChannels, const Sink& sink, const std::function<void(int)>& progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_error;
};

} // namespace zeze
