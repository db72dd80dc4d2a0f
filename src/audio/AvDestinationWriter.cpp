/*
 * Writes interleaved float audio to a destination file: PCM WAVE samples go straight to
 * cWaveDataWriter, while the other formats pass through an FFmpeg encoder. Its packets go either
 * into the WAVE data (MPEG tags in WAVE) or through a muxer (MP3, Ogg, WMA, MP2). checkFormat
 * holds every rule on type, tag, channels, rate and bit rate, and Check and Create share it. After
 * a successful Create, Write buffers clamped samples and encodes whole codec frames, Finish pads
 * and flushes the tail and closes the file, and Abandon drops everything and deletes the file.
 * Write and Finish return false when nothing is open.
 */
#include "audio/AvDestinationWriter.h"

#include "audio/MultimediaAPI.h"
#include "audio/cWaveDataWriter.h"
#include "components/playout/AvInput.h"
#include "core/Files.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace zeze {

namespace {

// These are the result codes of Check and Create: kOk on success, while the others say which check
// failed, with the reason in the error text.
constexpr qint32 kOk = 16;
constexpr qint32 kBadType = 4;
constexpr qint32 kCannotCreate = 6;
constexpr qint32 kEngineMissing = 7;
constexpr qint32 kBadChannels = 12;
constexpr qint32 kBadRate = 13;

// Gives FFmpeg's message for a negative error code, as used in the error texts below.
QString avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Gives the container name for av_guess_format; WAVE destinations never ask, since MultimediaAPI
// writes their header and no muxer is made.
const char* muxerFor(qint32 type)
{
    switch (type) {
    case aftMP3:
        return "mp3";
    case aftOGG:
        return "ogg";
    case aftWMA:
        return "asf";
    case aftMP2:
        return "mp2";
    default:
        return nullptr;
    }
}

// A codec with no rate list takes any rate. The list ends at 0, so with 44100 and 48000 listed, a
// rate of 22050 gives false.
bool rateListed(const AVCodec* codec, int rate)
{
    if (!codec->supported_samplerates)
        return true;
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (*r == rate)
            return true;
    return false;
}

// Both the trial open in checkFormat and the real one in Create use this, so both see the same
// settings; a time base of one sample makes pts count sample frames.
void configureEncoder(AVCodecContext* enc, const AVCodec* codec, int rate, int channels, qint32 kbps)
{
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = static_cast<int64_t>(kbps) * 1000;
    enc->time_base = AVRational{1, rate};
    // Planar float suits every encoder here that offers it; else its first format.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // A codec listing s16p then fltp ends on fltp; one without fltp keeps its first format.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP)
            enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
}

// Joins the listed rates for the error text; it is only called after rateListed has failed, which
// needs a list.
QString rateList(const AVCodec* codec)
{
    QStringList rates;
    for (const int* r = codec->supported_samplerates; r && *r; ++r)
        rates << QString::number(*r);
    return rates.join(QStringLiteral(", "));
}

// Whether a destination in this format can be written: the container's and
// the codec's limits, and the encoder itself opened once with the settings.
// kOk or the copy's error code, with the reason in error.
qint32 checkFormat(const cAudioFormat& format, QString& error, const AVCodec*& codec, qint32& kbps)
{
    const qint32 type = format.FormatType();
    const int channels = format.Channels();
    const int rate = format.SampleRate();
    codec = nullptr;
    kbps = 0;
    if (!cAudioFormat::IsKnownType(type)) {
        error =
            QStringLiteral("the format type %1 is not one of 2 (WAV), 4 (MP3), 8 (Ogg), 16 (WMA), 32 (MP2)").arg(type);
        return kBadType;
    }
    const bool isWave = type == aftWAV;
    const bool pcmWave = isWave && format.FormatTag() == wftPCM;
    if (isWave && format.FormatTag() != wftPCM && format.FormatTag() != wftMPEG &&
        format.FormatTag() != wftMPEGLayer3) {
        error = QStringLiteral("the WAVE format tag %1 is not one of 1 (PCM), 80 (MPEG), 85 (MPEG Layer-3)")
                    .arg(format.FormatTag());
        return kBadType;
    }
    const QString kind = format.Extension().toUpper();

    // Limits of what each container and codec can carry. Below 8000 Hz is no
    // broadcast audio, whatever a container could hold.
    const int maxChannels = (pcmWave || type == aftOGG) ? 8 : 2;
    if (channels < 1 || channels > maxChannels) {
        error = QStringLiteral("%1 channels: %2 takes 1 to %3").arg(channels).arg(kind).arg(maxChannels);
        return kBadChannels;
    }
    // 96000 Hz passes here for MP3, but it must still be in the encoder's own rate list below.
    const int maxRate = type == aftWMA ? 48000 : 192000;
    if (rate < 8000 || rate > maxRate) {
        error = QStringLiteral("a sample rate of %1 Hz: %2 takes 8000 to %3 Hz").arg(rate).arg(kind).arg(maxRate);
        return kBadRate;
    }
    // PCM WAVE leaves codec null, which Create reads as writing the samples straight through the
    // WAVE writer.
    if (!pcmWave) {
        const QString name = AvDestinationWriter::EncoderName(format);
        codec = avcodec_find_encoder_by_name(name.toLatin1().constData());
        if (!codec) {
            error = QStringLiteral("the encoder %1 is not available").arg(name);
            return kEngineMissing;
        }
        if (!rateListed(codec, rate)) {
            error = QStringLiteral("a sample rate of %1 Hz: %2 takes %3 Hz").arg(rate).arg(kind, rateList(codec));
            return kBadRate;
        }
    }

    // MPEG codecs only take the bit rates of their tables.
    kbps = format.BitRate();
    if (isWave && format.FormatTag() == wftMPEG)
        kbps = MultimediaAPI::MpegBitRate(2, rate, static_cast<qint16>(channels), kbps);
    else if ((isWave && format.FormatTag() == wftMPEGLayer3) || type == aftMP3)
        kbps = MultimediaAPI::MpegBitRate(3, rate, static_cast<qint16>(channels), kbps);
    else if (type == aftMP2)
        kbps = MultimediaAPI::MpegBitRate(2, rate, static_cast<qint16>(channels), kbps);
    else if (kbps <= 0)
        kbps = 128;
    // Only the MPEG look-ups can leave zero or less here.
    if (kbps <= 0) {
        error = QStringLiteral("no bit rate suits %1 at %2 Hz").arg(kind).arg(rate);
        return kBadRate;
    }
    if (codec) {
        // The encoder has the last word (a bit rate Vorbis cannot reach, say).
        AVCodecContext* trial = avcodec_alloc_context3(codec);
        if (!trial) {
            error = QStringLiteral("out of memory");
            return kCannotCreate;
        }
        configureEncoder(trial, codec, rate, channels, kbps);
        const int rc = avcodec_open2(trial, codec, nullptr);
        avcodec_free_context(&trial);
        if (rc < 0) {
            error = QStringLiteral("the %1 encoder refuses %2 Hz, %3 channels, %4 kbit/s (%5)")
                        .arg(kind)
                        .arg(rate)
                        .arg(channels)
                        .arg(kbps)
                        .arg(avError(rc));
            return kBadType;
        }
    }
    return kOk;
}

} // namespace

// Runs Create's checks, including the trial encoder open, without touching any file; reason, when
// given, receives the text, which is empty on kOk.
qint32 AvDestinationWriter::Check(const cAudioFormat& format, QString* reason)
{
    AvInput::RouteLog();
    QString error;
    const AVCodec* codec = nullptr;
    qint32 kbps = 0;
    const qint32 rc = checkFormat(format, error, codec, kbps);
    if (reason)
        *reason = error;
    return rc;
}

// Either the WAVE writer (PCM, and MPEG packets in WAVE) or a muxer receives the output; the
// encoder, resampler, frame and packet exist only for encoded formats.
struct AvDestinationWriter::Impl {
    QString fileName;
    cAudioFormat format;
    // WAVE destinations
    cWaveDataWriter wave;
    bool isWave = false;
    // Encoded destinations
    AVCodecContext* enc = nullptr;
    AVFormatContext* oc = nullptr;
    AVStream* st = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    // Sample frames per encoder frame, as set by Create.
    int frameSize = 0;
    std::vector<float> pending; // interleaved samples waiting for a full codec frame
    // Sample frames already sent to the encoder: the next frame's pts, and in Finish the count
    // already encoded.
    qint64 pts = 0;
    bool open = false;

    // Frees everything and returns to closed. It can run again, because each free leaves its
    // pointer null, and st and oc are reset by hand.
    void release()
    {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
        if (oc) {
            if (oc->pb)
                avio_closep(&oc->pb);
            avformat_free_context(oc);
            oc = nullptr;
        }
        st = nullptr;
        if (wave.IsOpen())
            wave.Close();
        open = false;
    }
    ~Impl() { release(); }

    // Takes every packet the encoder has ready; EAGAIN (wants more input) and EOF (fully flushed)
    // both end the loop as success.
    bool drainPackets(QString& error)
    {
        for (;;) {
            const int rc = avcodec_receive_packet(enc, pkt);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                error = avError(rc);
                return false;
            }
            bool ok = true;
            if (oc) {
                // Packets carry times in the one-sample encoder time base, and
                // avformat_write_header may have changed the stream's time base, so they are
                // rescaled.
                av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
                pkt->stream_index = st->index;
                const int w = av_interleaved_write_frame(oc, pkt);
                if (w < 0) {
                    error = avError(w);
                    ok = false;
                }
            } else {
                // MPEG in WAVE has no muxer, so the encoded bytes go straight after the WAVE
                // header.
                ok = wave.Append(reinterpret_cast<const char*>(pkt->data), pkt->size);
                if (!ok)
                    error = QStringLiteral("writing the WAVE data failed: ") + wave.ErrorString();
            }
            // The packet is unreferenced on failure too, so pkt is empty for the next call.
            av_packet_unref(pkt);
            if (!ok)
                return false;
        }
    }

    // Sends one frame (or the flush when f is null) and writes what comes out.
    bool encode(AVFrame* f, QString& error)
    {
        const int rc = avcodec_send_frame(enc, f);
        if (rc < 0) {
            error = avError(rc);
            return false;
        }
        return drainPackets(error);
    }

    // Converts the given interleaved float sample frames into the encoder's layout through swr
    // (FLT to FLTP splits the channels into planes), stamps pts and advances it by the frame
    // count.
    bool encodeFrames(const float* samples, int frames, QString& error)
    {
        // Each call gets fresh buffers sized for that call, which can be shorter than frameSize
        // for Finish's last partial frame.
        av_frame_unref(frame);
        frame->nb_samples = frames;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        int rc = av_frame_get_buffer(frame, 0);
        if (rc < 0) {
            error = avError(rc);
            return false;
        }
        const uint8_t* in = reinterpret_cast<const uint8_t*>(samples);
        rc = swr_convert(swr, frame->extended_data, frames, &in, frames);
        if (rc < 0) {
            error = avError(rc);
            return false;
        }
        frame->pts = pts;
        pts += frames;
        return encode(frame, error);
    }
};

AvDestinationWriter::AvDestinationWriter() : d(std::make_unique<Impl>()) {}
AvDestinationWriter::~AvDestinationWriter() = default;

bool AvDestinationWriter::IsOpen() const
{
    return d->open;
}

// Returns empty for PCM WAVE and unknown types; checkFormat never asks in either case.
QString AvDestinationWriter::EncoderName(const cAudioFormat& format)
{
    switch (format.FormatType()) {
    case aftWAV:
        if (format.FormatTag() == wftMPEG)
            return QStringLiteral("mp2");
        if (format.FormatTag() == wftMPEGLayer3)
            return QStringLiteral("libmp3lame");
        return QString();
    case aftMP3:
        return QStringLiteral("libmp3lame");
    case aftOGG:
        return QStringLiteral("libvorbis");
    case aftWMA:
        return QStringLiteral("wmav2");
    case aftMP2:
        return QStringLiteral("mp2");
    default:
        return QString();
    }
}

qint32 AvDestinationWriter::Create(const QString& fileName, const cAudioFormat& format)
{
    AvInput::RouteLog();
    // A fresh Impl drops and releases whatever an earlier Create left behind.
    d = std::make_unique<Impl>();
    m_error.clear();
    d->fileName = fileName;
    d->format = format;
    const qint32 type = format.FormatType();
    const int channels = format.Channels();
    const int rate = format.SampleRate();
    const bool isWave = type == aftWAV;
    const AVCodec* codec = nullptr;
    qint32 kbps = 0;
    if (const qint32 rc = checkFormat(format, m_error, codec, kbps); rc != kOk)
        return rc;

    // MultimediaAPI writes the WAVE header, with the bit rate for MPEG tags; then the WAVE writer
    // opens the same file for the data.
    if (isWave) {
        if (!MultimediaAPI::CreateAudioFile(fileName, rate, static_cast<qint16>(channels), format.FormatTag(), kbps) ||
            !d->wave.Open(fileName)) {
            m_error = QStringLiteral("the WAVE header could not be written");
            QFile::remove(fileName);
            return kCannotCreate;
        }
        d->isWave = true;
    }

    if (codec) {
        d->enc = avcodec_alloc_context3(codec);
        configureEncoder(d->enc, codec, rate, channels, kbps);

        // The muxer is chosen before avcodec_open2 because its global-header flag has to be on the
        // encoder before it opens.
        if (!isWave) {
            const AVOutputFormat* of = av_guess_format(muxerFor(type), nullptr, nullptr);
            if (!of || avformat_alloc_output_context2(&d->oc, of, nullptr, fileName.toUtf8().constData()) < 0) {
                m_error = QStringLiteral("no muxer for %1").arg(format.Extension());
                d->release();
                return kEngineMissing;
            }
            if (of->flags & AVFMT_GLOBALHEADER)
                d->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int rc = avcodec_open2(d->enc, codec, nullptr);
        if (rc < 0) {
            m_error = avError(rc);
            d->release();
            QFile::remove(fileName);
            return kCannotCreate;
        }
        // An encoder with no fixed frame size gets 1152-sample frames.
        d->frameSize = d->enc->frame_size > 0 ? d->enc->frame_size : 1152;

        if (!isWave) {
            d->st = avformat_new_stream(d->oc, nullptr);
            if (!d->st || avcodec_parameters_from_context(d->st->codecpar, d->enc) < 0) {
                m_error = QStringLiteral("stream set-up failed");
                d->release();
                return kCannotCreate;
            }
            // The stream starts in the encoder's time base; avformat_write_header may change it,
            // which drainPackets allows for.
            d->st->time_base = d->enc->time_base;
            rc = avio_open(&d->oc->pb, LocalFileUrl(fileName).constData(), AVIO_FLAG_WRITE);
            if (rc >= 0)
                rc = avformat_write_header(d->oc, nullptr);
            if (rc < 0) {
                m_error = avError(rc);
                d->release();
                QFile::remove(fileName);
                return kCannotCreate;
            }
        }

        // Only the sample format changes: the layout and rate are the same on both sides, with
        // interleaved float going in.
        rc = swr_alloc_set_opts2(&d->swr, &d->enc->ch_layout, d->enc->sample_fmt, rate, &d->enc->ch_layout,
                                 AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
        if (rc >= 0)
            rc = swr_init(d->swr);
        d->frame = av_frame_alloc();
        d->pkt = av_packet_alloc();
        if (rc < 0 || !d->frame || !d->pkt) {
            m_error = rc < 0 ? avError(rc) : QStringLiteral("out of memory");
            // The file now exists (WAVE header or opened muxer), so Abandon, which also deletes
            // it, is used instead of a plain release.
            Abandon();
            return kCannotCreate;
        }
    }
    // This is set before the WMA lead-in, since Write refuses while closed.
    d->open = true;
    if (d->enc && d->enc->codec_id == AV_CODEC_ID_WMAV2) {
        // WMA in ASF has no way to say how much priming to skip, and decoders
        // drop the first frame: a frame of silence in front keeps the audio.
        const std::vector<float> lead(static_cast<size_t>(d->frameSize) * channels, 0.0f);
        if (!Write(lead.data(), d->frameSize)) {
            Abandon();
            return kCannotCreate;
        }
    }
    return kOk;
}

bool AvDestinationWriter::Write(const float* samples, qint64 frames)
{
    if (!d->open)
        return false;
    const int channels = d->format.Channels();
    // count is in values: 100 frames of stereo are 200 floats.
    const qint64 count = frames * channels;
    if (!d->enc) {
        // PCM WAVE: 16-bit little-endian, clipped.
        if (!d->wave.AppendFloat(samples, count)) {
            m_error = QStringLiteral("writing the WAVE data failed: ") + d->wave.ErrorString();
            return false;
        }
        return true;
    }
    // Encoders are fed whole codec frames; clipping happens here, once, after any mixing.
    d->pending.reserve(d->pending.size() + static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        d->pending.push_back(std::clamp(samples[i], -1.0f, 1.0f));
    const size_t frameValues = static_cast<size_t>(d->frameSize) * channels;
    size_t used = 0;
    // With frameSize 1152 in stereo, 3000 pending values encode one frame of 2304 and leave 696
    // for the next call.
    while (d->pending.size() - used >= frameValues) {
        if (!d->encodeFrames(d->pending.data() + used, d->frameSize, m_error))
            return false;
        used += frameValues;
    }
    // Only encoded values are removed; on a failed frame the function returns before this, leaving
    // pending as it was.
    d->pending.erase(d->pending.begin(), d->pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

bool AvDestinationWriter::Finish()
{
    if (!d->open)
        return false;
    bool ok = true;
    if (d->enc) {
        const int channels = d->format.Channels();
        // Decoders cut what the containers cannot describe: libvorbis' last
        // partial frame, and WMA's last frame unless a whole frame follows it.
        // Silence to whole frames (plus one for WMA) keeps every real sample.
        const qint64 total = d->pts + static_cast<qint64>(d->pending.size()) / channels;
        qint64 pad = 0;
        if (d->enc->codec_id == AV_CODEC_ID_VORBIS || d->enc->codec_id == AV_CODEC_ID_WMAV2)
            pad = (d->frameSize - total % d->frameSize) % d->frameSize;
        // MPEG Layer 2 decoders lag by about 480 samples and nothing marks it, so the
        // last frame needs one after it as well.
        if (d->enc->codec_id == AV_CODEC_ID_WMAV2 || d->enc->codec_id == AV_CODEC_ID_MP2)
            pad += d->frameSize;
        d->pending.resize(d->pending.size() + static_cast<size_t>(pad * channels), 0.0f);
        const size_t frameValues = static_cast<size_t>(d->frameSize) * channels;
        size_t used = 0;
        while (ok && d->pending.size() - used >= frameValues) {
            ok = d->encodeFrames(d->pending.data() + used, d->frameSize, m_error);
            used += frameValues;
        }
        d->pending.erase(d->pending.begin(), d->pending.begin() + static_cast<std::ptrdiff_t>(used));
        // A tail is left only where no padding rounds up to whole frames (MP3, MP2, MPEG in WAVE);
        // it goes out as one shorter frame.
        if (ok && !d->pending.empty())
            ok = d->encodeFrames(d->pending.data(), static_cast<int>(d->pending.size() / channels), m_error);
        d->pending.clear();
        // A null frame flushes the encoder, and drainPackets then writes its last packets.
        ok = ok && d->encode(nullptr, m_error);
        if (d->oc) {
            // The trailer is written even after a failure, but its own error is kept only when
            // nothing failed before.
            const int rc = av_write_trailer(d->oc);
            if (ok && rc < 0) {
                m_error = avError(rc);
                ok = false;
            }
        }
    }
    // Closing completes the WAVE file; an earlier error keeps precedence in m_error.
    if (d->isWave && d->wave.IsOpen() && !d->wave.Close() && ok) {
        m_error = QStringLiteral("completing the WAVE file failed: ") + d->wave.ErrorString();
        ok = false;
    }
    d->release();
    return ok;
}

// Stops without flushing and deletes the file if anything was opened. open alone is not enough,
// since the failing steps of Create run before it is set.
void AvDestinationWriter::Abandon()
{
    const QString name = d->fileName;
    const bool had = d->open || d->oc || d->wave.IsOpen();
    d->release();
    if (had && !name.isEmpty())
        QFile::remove(name);
}

} // namespace zeze
