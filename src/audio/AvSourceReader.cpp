/*
 * Reads one audio stream from a file with FFmpeg and turns it into interleaved 32-bit float
 * samples. Open replaces the Impl, so any earlier contexts are freed. It then opens the container
 * through AvInput, picks the best audio stream and opens its decoder. Decode needs that decoder
 * and returns CannotOpen without it. Decode reads packets, feeds the chosen stream's packets to
 * the decoder, drains the frames through a resampler built from the first frame, and hands each
 * converted block to the caller's sink. Progress follows the byte position in the file, not
 * decoded time.
 */
#include "audio/AvSourceReader.h"

#include "components/playout/AvInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <vector>

namespace zeze {

namespace {
// Turns an FFmpeg error code into its message text for m_error.
QString avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}
} // namespace

// Holds the two FFmpeg contexts that Open creates and Decode uses; stream is the chosen audio
// stream's index, or -1 before one is found.
struct AvSourceReader::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;

    ~Impl()
    {
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

AvSourceReader::AvSourceReader() : d(std::make_unique<Impl>()) {}
AvSourceReader::~AvSourceReader() = default;

int AvSourceReader::SampleRate() const
{
    return d->dec ? d->dec->sample_rate : 0;
}
int AvSourceReader::Channels() const
{
    return d->dec ? d->dec->ch_layout.nb_channels : 0;
}

double AvSourceReader::EstimatedDuration() const
{
    // The container gives duration in AV_TIME_BASE units (microseconds), so 183500000 gives 183.5
    // s; an unknown or non-positive value gives 0.
    if (!d->fmt || d->fmt->duration == AV_NOPTS_VALUE || d->fmt->duration <= 0)
        return 0;
    return static_cast<double>(d->fmt->duration) / AV_TIME_BASE;
}

AvSourceReader::Result AvSourceReader::Open(const QString& fileName)
{
    // A fresh Impl each call drops the previous file's contexts before the new file is opened.
    d = std::make_unique<Impl>();
    m_error.clear();
    // Missing, not self-contained and not-audio refusals count as CannotOpen; any other AvInput
    // failure is NoAudio.
    switch (AvInput::Open(fileName, &d->fmt, &m_error)) {
    case AvInput::Ok:
        break;
    case AvInput::Missing:
    case AvInput::NotSelfContained:
    case AvInput::NotAudio:
        return CannotOpen;
    default:
        return NoAudio;
    }
    int rc = 0;
    const AVCodec* codec = nullptr;
    // On success rc is the stream index and codec is its decoder; a stream with no decoder is told
    // apart from no stream at all.
    rc = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (rc == AVERROR_DECODER_NOT_FOUND) {
        m_error = QStringLiteral("no decoder for the audio stream");
        return NoDecoder;
    }
    if (rc < 0) {
        m_error = QStringLiteral("no audio stream");
        return NoAudio;
    }
    d->stream = rc;
    d->dec = avcodec_alloc_context3(codec);
    // The stream's codec parameters must be copied in before the decoder is opened.
    if (!d->dec || avcodec_parameters_to_context(d->dec, d->fmt->streams[d->stream]->codecpar) < 0) {
        m_error = QStringLiteral("decoder set-up failed");
        return DecoderFailed;
    }
    rc = avcodec_open2(d->dec, codec, nullptr);
    if (rc < 0) {
        m_error = avError(rc);
        return DecoderFailed;
    }
    // A stream that opens but reports no rate or channels is treated as no audio, since no
    // resampler could be built for it.
    if (d->dec->sample_rate <= 0 || d->dec->ch_layout.nb_channels <= 0) {
        m_error = QStringLiteral("the audio stream has no sample rate or channels");
        return NoAudio;
    }
    return Ok;
}

AvSourceReader::Result AvSourceReader::Decode(int outRate, int outChannels, const Sink& sink,
                                              const std::function<void(int)>& progress)
{
    if (!d->dec)
        return CannotOpen;
    m_error.clear();
    if (outRate <= 0)
        outRate = d->dec->sample_rate;
    if (outChannels <= 0)
        outChannels = d->dec->ch_layout.nb_channels;

    SwrContext* swr = nullptr;
    AVChannelLayout swrIn{};
    int swrInRate = 0;
    int swrInFmt = -1;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels);
    std::vector<float> out;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Result result = Ok;
    bool stopped = false;
    qint64 decodedFrames = 0;
    int lastPercent = -1;
    // Without an I/O context or a known size, fileSize stays -1 and only the final 100 is
    // reported.
    const qint64 fileSize = d->fmt->pb ? avio_size(d->fmt->pb) : -1;

    auto cleanup = [&] {
        swr_free(&swr);
        av_channel_layout_uninit(&swrIn);
        av_channel_layout_uninit(&outLayout);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    };

    // Converts inFrames input frames and passes them to the sink; null data flushes what the
    // resampler still holds. False means a conversion error (result is DecodeError) or a stop
    // asked for by the sink (stopped is set, result stays Ok).
    auto deliver = [&](const uint8_t** data, int inFrames) -> bool {
        // This is an upper bound on output frames for this input plus buffered samples, so out
        // always holds the whole conversion.
        const int cap = swr_get_out_samples(swr, inFrames);
        if (cap <= 0)
            return true;
        // out is interleaved, so 1152 stereo frames need 2304 floats.
        out.resize(static_cast<size_t>(cap) * outChannels);
        uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
        const int n = swr_convert(swr, &o, cap, data, inFrames);
        if (n < 0) {
            m_error = avError(n);
            result = DecodeError;
            return false;
        }
        if (n > 0 && !sink(out.data(), n)) {
            stopped = true;
            return false;
        }
        return true;
    };

    // The converter is made from the first frame, and again if the stream's
    // format changes part way (rare, but some streams do).
    auto ensureSwr = [&](const AVFrame* f) -> bool {
        AVChannelLayout inLayout{};
        // A frame with an unspecified order or no channel count gets the default layout for its
        // count, or for the decoder's count when it has none.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels
                                                                              : d->dec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        // The existing converter is kept while rate, sample format and layout all match.
        if (swr && swrInRate == f->sample_rate && swrInFmt == f->format &&
            av_channel_layout_compare(&swrIn, &inLayout) == 0) {
            av_channel_layout_uninit(&inLayout);
            return true;
        }
        // The old converter's buffered samples are delivered before it is replaced, so a format
        // change loses no audio.
        if (swr && !deliver(nullptr, 0)) {
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        swr_free(&swr);
        av_channel_layout_uninit(&swrIn);
        // Ownership of inLayout moves to swrIn here, so it is not uninitialised on this path.
        swrIn = inLayout;
        swrInRate = f->sample_rate;
        swrInFmt = f->format;
        int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, outRate, &swrIn,
                                     static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        // Broadcast practice: mono goes to both sides at full level, and a stereo
        // pair folds to mono at half each, so identical sides keep their level
        // and nothing clips. Other layouts keep FFmpeg's matrix, scaled so it
        // cannot clip either.
        const int inChannels = swrIn.nb_channels;
        if (rc >= 0 && inChannels == 1 && outChannels == 2) {
            const double m[2] = {1.0, 1.0};
            // With stride 1, the one input feeds output 0 and output 1 at weight 1.0 each.
            rc = swr_set_matrix(swr, m, 1);
        } else if (rc >= 0 && inChannels == 2 && outChannels == 1) {
            const double m[2] = {0.5, 0.5};
            // With stride 2, both inputs feed the one output at 0.5 each.
            rc = swr_set_matrix(swr, m, 2);
        } else if (rc >= 0 && inChannels != outChannels) {
            rc = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
        }
        if (rc >= 0)
            rc = swr_init(swr);
        if (rc < 0) {
            m_error = avError(rc);
            result = DecodeError;
            return false;
        }
        return true;
    };

    auto drain = [&]() -> bool {
        for (;;) {
            // Pulls frames until the decoder needs more input or is finished; both end the drain
            // without error.
            const int rc = avcodec_receive_frame(d->dec, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc == AVERROR_INVALIDDATA)
                continue; // a damaged frame is skipped, as players do
            if (rc < 0) {
                m_error = avError(rc);
                result = DecodeError;
                return false;
            }
            // Counted before conversion, so a stop from the sink still leaves decodedFrames above
            // 0.
            decodedFrames += frame->nb_samples;
            const bool ok =
                ensureSwr(frame) && deliver(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            if (!ok)
                return false;
        }
    };

    bool running = true;
    while (running) {
        // A read error and end of file both end the loop and go on to the decoder flush.
        const int rc = av_read_frame(d->fmt, pkt);
        if (rc < 0)
            break;
        if (pkt->stream_index == d->stream) {
            const int sent = avcodec_send_packet(d->dec, pkt);
            // Damaged data and a full decoder input are tolerated, and the drain still runs.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                m_error = avError(sent);
                result = DecodeError;
                running = false;
            } else {
                running = drain();
            }
        }
        av_packet_unref(pkt);
        if (progress && fileSize > 0) {
            // Bytes read as a share of the file size, e.g. 5 MB of 20 MB gives 25. progress fires
            // only when the whole percent changes.
            const int percent = static_cast<int>(std::clamp<qint64>(avio_tell(d->fmt->pb) * 100 / fileSize, 0, 100));
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(percent);
            }
        }
    }
    if (running) {
        // A null packet puts the decoder into draining mode so its last frames come out.
        avcodec_send_packet(d->dec, nullptr);
        running = drain();
    }
    if (running && swr)
        deliver(nullptr, 0); // the resampler's tail
    // A run that ended without error but decoded nothing is reported as a failure, not an empty
    // success.
    if (result == Ok && !stopped && decodedFrames == 0 && m_error.isEmpty()) {
        m_error = QStringLiteral("no audio could be decoded");
        result = DecodeError;
    }
    if (result == Ok && progress && lastPercent != 100)
        progress(100);
    cleanup();
    return result;
}

} // namespace zeze
