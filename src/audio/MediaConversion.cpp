/*
 * Converts an FFmpeg-readable source into a PCM WAVE file at the source's own rate and channel
 * count, and turns the negative result codes into text. AvSourceReader decodes to floats,
 * MultimediaAPI::CreateAudioFile writes the header, and cWaveDataWriter appends the samples.
 */
#include "audio/MediaConversion.h"

#include "audio/AvSourceReader.h"
#include "audio/MultimediaAPI.h"
#include "audio/cWaveDataWriter.h"
#include "model/cAudioFormat.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace zeze::MediaConversion {

bool Available()
{
    // Available only when FFmpeg has the 16-bit little-endian PCM encoder registered.
    return avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE) != nullptr;
}

QString ResultText(qint32 result)
{
    switch (result) {
    case -8:
        return QStringLiteral("File Input/Output Error");
    case -7:
        return QStringLiteral("An unknown Media Foundation error occurred");
    case -6:
    case -5:
    case -4:
    case -3:
        return QStringLiteral("Invalid Channels/Bit rate/Sample Rate");
    case -2:
        return QStringLiteral("Invalid Media Foundation Convertor");
    case -1:
        return QStringLiteral("No Media Foundation Convertors were available");
    default:
        return QStringLiteral("An unknown error occurred");
    }
}

qint32 ConvertToWav(const QString& source, const QString& wavFile)
{
    AvSourceReader reader;
    switch (reader.Open(source)) {
    case AvSourceReader::Ok:
        break;
    case AvSourceReader::CannotOpen:
        return -8;
    case AvSourceReader::NoDecoder:
        return -1;
    case AvSourceReader::DecoderFailed:
        return -2;
    default:
        return -7;
    }
    const int rate = reader.SampleRate();
    const int channels = reader.Channels();
    // Checked before any file is created, so a refused source leaves nothing behind.
    if (channels < 1 || channels > 8)
        return -6;
    if (rate < 1 || rate > 768000)
        return -3;
    if (!MultimediaAPI::CreateAudioFile(wavFile, rate, static_cast<qint16>(channels), wftPCM))
        return -8;
    cWaveDataWriter wave;
    if (!wave.Open(wavFile)) {
        QFile::remove(wavFile);
        return -8;
    }
    bool writeFailed = false;
    // Rate and channels of 0 keep the source's, matching the header just written. AppendFloat
    // takes a sample count, so 100 stereo frames are 200 floats.
    const auto result = reader.Decode(0, 0, [&](const float* samples, qint64 frames) {
        if (!wave.AppendFloat(samples, frames * channels)) {
            writeFailed = true;
            return false;
        }
        return true;
    });
    // Closed before the result is judged, so the file is either complete or can be removed.
    const bool closed = wave.Close();
    if (writeFailed || !closed || result != AvSourceReader::Ok) {
        QFile::remove(wavFile);
        return (writeFailed || !closed) ? -8 : -7;
    }
    return 0;
}

} // namespace zeze::MediaConversion
