#pragma once
// Encodes interleaved float samples into a destination file in a cAudioFormat:
// WAVE (PCM, or MPEG / MPEG Layer-3 frames inside WAVE) through our own WAVE
// writer, and MP3, Ogg Vorbis, WMA and MP2 through FFmpeg's encoders and muxers.
#include "core/Export.h"
#include "model/cAudioFormat.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace zeze {

class ZEZE_EXPORT AvDestinationWriter {
public:
    AvDestinationWriter();
    ~AvDestinationWriter();
    AvDestinationWriter(const AvDestinationWriter&) = delete;
    AvDestinationWriter& operator=(const AvDestinationWriter&) = delete;

    // Checks the format and creates the file. Returns 16 on success, else the
    // copy's error code: 4 type, 7 encoder missing, 12 channels, 13 sample rate,
    // 6 file or encoder could not be set up.
    qint32 Create(const QString& fileName, const cAudioFormat& format);
    // Samples at the format's rate and channel count, full scale = 1.0.
    bool Write(const float* samples, qint64 frames);
    // Flushes the encoder and completes the file.
    bool Finish();
    // Closes and deletes the file.
    void Abandon();
    bool IsOpen() const;
    QString ErrorText() const { return m_error; }

    // Whether Create would take the format: 16, else the error code of Create
    // with the reason (naming the limit) in *reason. Opens the encoder once.
    static qint32 Check(const cAudioFormat& format, QString* reason = nullptr);

    // The encoder FFmpeg would use for a format, or empty for PCM WAVE.
    static QString EncoderName(const cAudioFormat& format);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_error;
};

} // namespace zeze
