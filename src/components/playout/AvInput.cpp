/*
 * Opens local files as audio through FFmpeg, explains refusals, and names and measures the audio a
 * file holds. Open is the gate: it routes FFmpeg's log once, checks that the file exists, and
 * opens it with only the listed demuxers and the file protocol. If that open fails, classify
 * probes the raw bytes to tell a foreign container from unknown data. Probe calls Open, names the
 * extension from the demuxer and codec, and takes a length from the header when it is not a
 * bit-rate guess; otherwise it reads every packet. It closes the context before returning; a
 * length of 0 becomes NoAudio and an unknown length becomes duration 0.
 */
#include "components/playout/AvInput.h"

#include "core/Files.h"
#include "core/Log.h"

#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace zeze::AvInput {

// Comma-separated demuxer names, used by Open as the format whitelist and by classify, formatIs
// and extensionOf through av_match_list; extensionOf has a branch for each name.
const char* const kFormatWhitelist = "wav,mp3,ogg,flac,mov,asf,aiff,aac";

namespace {

// FFmpeg hands lines over in pieces; each thread keeps its own unfinished one.
void logToDiagnostics(void* avcl, int level, const char* fmt, va_list vl)
{
    // Lower FFmpeg levels are more severe, so this keeps INFO and worse and drops verbose and
    // debug output.
    if (level > AV_LOG_INFO)
        return;
    // av_log_format_line2 keeps in printPrefix whether the next piece starts a line, and so gets
    // the context prefix; both variables are per thread because one line's pieces arrive on one
    // thread.
    thread_local int printPrefix = 1;
    thread_local QByteArray pending;
    char piece[1024];
    va_list copy;
    // Formatting consumes a va_list, so a copy is formatted and vl is left as it came.
    va_copy(copy, vl);
    av_log_format_line2(avcl, level, fmt, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    pending += piece;
    // Pieces gather in pending until one ends in a newline; only then is the whole line logged.
    if (!pending.endsWith('\n'))
        return;
    const QString line = QString::fromUtf8(pending).trimmed();
    pending.clear();
    if (!line.isEmpty())
        WriteDebugLog(QStringLiteral("FFmpeg: ") + line, level <= AV_LOG_ERROR ? 5 : 10);
}

QString quoted(const QString& fileName)
{
    return QLatin1Char('\'') + fileName + QLatin1Char('\'');
}

// Why a file FFmpeg would not open as audio was refused: a container that is
// not on the list (a playlist, say) or nothing FFmpeg knows. Only probes the
// first bytes: nothing the file names is opened.
Result classify(const QByteArray& url)
{
    AVIOContext* pb = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const int rc = avio_open2(&pb, url.constData(), AVIO_FLAG_READ, nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return NotAudio;
    const AVInputFormat* format = nullptr;
    Result result = NotAudio;
    if (av_probe_input_buffer2(pb, &format, url.constData(), nullptr, 0, 0) >= 0 && format &&
        av_match_list(format->name, kFormatWhitelist, ',') <= 0)
        result = NotSelfContained;
    avio_closep(&pb);
    return result;
}

bool formatIs(const AVFormatContext* ctx, const char* name)
{
    return av_match_list(ctx->iformat->name, name, ',') > 0;
}

// Inside the mp3 demuxer, any codec other than MP3 is named mp2; inside ogg, Opus is named opus
// and everything else (Vorbis, FLAC) ogg. Empty for a demuxer matching none of the names.
QString extensionOf(const AVFormatContext* ctx, const AVStream* st)
{
    const AVCodecID codec = st->codecpar->codec_id;
    if (formatIs(ctx, "wav"))
        return QStringLiteral("wav");
    if (formatIs(ctx, "mp3"))
        return codec == AV_CODEC_ID_MP3 ? QStringLiteral("mp3") : QStringLiteral("mp2");
    if (formatIs(ctx, "ogg"))
        return codec == AV_CODEC_ID_OPUS ? QStringLiteral("opus") : QStringLiteral("ogg");
    if (formatIs(ctx, "flac"))
        return QStringLiteral("flac");
    if (formatIs(ctx, "mov"))
        return QStringLiteral("m4a");
    if (formatIs(ctx, "asf"))
        return QStringLiteral("wma");
    if (formatIs(ctx, "aiff"))
        return QStringLiteral("aiff");
    if (formatIs(ctx, "aac"))
        return QStringLiteral("aac");
    return QString();
}

// Length of a stream from its packets: the sum of their durations, or the
// span of their time stamps when the packets carry no duration.
double measure(AVFormatContext* ctx, int index)
{
    const AVStream* st = ctx->streams[index];
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    qint64 sum = 0;
    bool allTimed = true;
    qint64 first = AV_NOPTS_VALUE;
    qint64 end = AV_NOPTS_VALUE;
    qint64 packets = 0;
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == index && pkt->size > 0) {
            ++packets;
            if (pkt->duration > 0)
                sum += pkt->duration;
            else
                allTimed = false;
            if (pkt->pts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE || pkt->pts < first)
                    first = pkt->pts;
                // A packet's end is its pts plus its duration, with a missing or negative duration
                // counted as 0.
                const qint64 e = pkt->pts + qMax<qint64>(0, pkt->duration);
                if (end == AV_NOPTS_VALUE || e > end)
                    end = e;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (packets == 0)
        return 0;
    const double tb = av_q2d(st->time_base);
    if (allTimed)
        return static_cast<double>(sum) * tb;
    if (first != AV_NOPTS_VALUE && end > first)
        return static_cast<double>(end - first) * tb;
    return -1;
}

// Stops at the first non-empty packet of the stream; false at end of file or when allocation
// fails.
bool hasPacket(AVFormatContext* ctx, int index)
{
    AVPacket* pkt = av_packet_alloc();
    bool found = false;
    while (pkt && av_read_frame(ctx, pkt) >= 0) {
        found = pkt->stream_index == index && pkt->size > 0;
        av_packet_unref(pkt);
        if (found)
            break;
    }
    av_packet_free(&pkt);
    return found;
}

} // namespace

void RouteLog()
{
    static std::once_flag once;
    // call_once installs the callback once even when several threads open files at the same time.
    std::call_once(once, [] { av_log_set_callback(logToDiagnostics); });
}

Result Open(const QString& fileName, AVFormatContext** ctx, QString* error)
{
    RouteLog();
    *ctx = nullptr;
    auto failWith = [&](Result r, const QString& text) {
        if (error)
            *error = text;
        return r;
    };
    // A folder or other non-regular path also counts as Missing, before FFmpeg sees it.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return failWith(Missing, quoted(fileName) + QStringLiteral(" does not exist"));
    const QByteArray url = LocalFileUrl(fileName);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", kFormatWhitelist, 0);
    // With only the file protocol allowed, no network URL can be opened.
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    AVFormatContext* c = nullptr;
    int rc = avformat_open_input(&c, url.constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        // classify opens the file a second time, only to word the refusal.
        if (classify(url) == NotSelfContained)
            return failWith(NotSelfContained, quoted(fileName) + QStringLiteral(" is not a self-contained audio file"));
        return failWith(NotAudio, quoted(fileName) + QStringLiteral(" is not audio that can be read"));
    }
    rc = avformat_find_stream_info(c, nullptr);
    // Unreadable stream information is reported as NoStream, like a container without audio.
    if (rc < 0 || av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) {
        avformat_close_input(&c);
        return failWith(NoStream, quoted(fileName) + QStringLiteral(" holds no audio stream"));
    }
    *ctx = c;
    if (error)
        error->clear();
    return Ok;
}

Info Probe(const QString& fileName)
{
    Info info;
    AVFormatContext* ctx = nullptr;
    info.result = Open(fileName, &ctx, &info.error);
    if (info.result != Ok)
        return info;
    // Open returned Ok only after this same search found an audio stream, so index is not negative
    // here.
    const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVStream* st = ctx->streams[index];
    info.extension = extensionOf(ctx, st);
    double seconds = -1;
    // A length from the bit rate is a guess (a VBR MP3 without a header can be
    // off by minutes); a length of 0 may be a stream that never said.
    const bool estimated = ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (!estimated) {
        // The stream length is in its time base (441000 at 1/44100 is 10 s); the container length
        // is in AV_TIME_BASE units.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
        else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
            seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    }
    // With no trusted header length, the packets are measured. A header length stands only if at
    // least one non-empty packet exists; otherwise it becomes 0.
    if (seconds <= 0)
        seconds = measure(ctx, index);
    else if (!hasPacket(ctx, index))
        seconds = 0;
    avformat_close_input(&ctx);
    if (seconds == 0) {
        info.result = NoAudio;
        info.error = QStringLiteral("the file holds no audio");
        return info;
    }
    // measure's -1 ends here as Ok with duration 0.
    info.duration = seconds < 0 ? 0 : seconds; // audio of unknown length
    return info;
}

// Holds exactly the strings extensionOf can return, and must change with it.
bool IsAudioExtension(const QString& extension)
{
    static const QStringList known = {QStringLiteral("wav"), QStringLiteral("mp3"),  QStringLiteral("mp2"),
                                      QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("flac"),
                                      QStringLiteral("m4a"), QStringLiteral("wma"),  QStringLiteral("aiff"),
                                      QStringLiteral("aac")};
    return known.contains(extension);
}

} // namespace zeze::AvInput
