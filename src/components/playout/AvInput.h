#pragma once
// Every audio file the library reads goes through FFmpeg's demuxers. Playlists
// and concat lists are demuxers too, and they open whatever files they name, so
// inputs are opened only as self-contained audio containers and only through
// the local file protocol. FFmpeg's own log lines go to the diagnostic log.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

struct AVFormatContext;

namespace zeze::AvInput {

// The demuxers accepted: WAV, MP3/MP2, Ogg (Vorbis, Opus, FLAC), FLAC, MP4/M4A,
// ASF (WMA), AIFF and ADTS AAC.
extern ZEZE_EXPORT const char* const kFormatWhitelist;

enum Result {
    Ok = 0,
    Missing,          // no such file
    NotSelfContained, // a container that refers to other files or streams (playlist, concat list, ...)
    NotAudio,         // not a format FFmpeg knows
    NoStream,         // a container without an audio stream
    NoAudio,          // an audio container holding no samples
};

// Routes FFmpeg's log lines into the diagnostic log (once per process).
ZEZE_EXPORT void RouteLog();

// Opens a file as audio: the context (closed by the caller with
// avformat_close_input) with its stream information read. On failure ctx stays
// null and *error says why in a sentence naming the file.
ZEZE_EXPORT Result Open(const QString& fileName, AVFormatContext** ctx, QString* error = nullptr);

struct ZEZE_EXPORT Info {
    Result result = Missing;
    QString error;
    // The extension the file's format goes by: one of wav, mp3, mp2, ogg, opus,
    // flac, m4a, wma, aiff, aac.
    QString extension;
    // Seconds. Containers that only estimate their length from the bit rate
    // (MP3 without a Xing or VBRI header, ADTS) are measured packet by packet.
    double duration = -1;
};

// Opens, names and measures a file; result NoAudio when it holds no samples.
ZEZE_EXPORT Info Probe(const QString& fileName);

// The extensions Probe can give; none of them is ever a cart store's own file.
ZEZE_EXPORT bool IsAudioExtension(const QString& extension);

} // namespace zeze::AvInput
