/*
 * Builds one destination audio file from one or more source files. CreateDestinationFile opens a
 * writer for a parsed format, each AddFile appends or mixes a range of a source, and
 * FinishDestAudioFile encodes the result (AbandonDestAudioFile discards it). AddFile first scans
 * the source for its length, its levels and where its sound starts, then records the range as a
 * Part counted in destination frames. Appended Parts wait in m_parts and are decoded straight into
 * the writer at finish. The first mix moves everything into a raw float working file, and from
 * then on every Part is rendered there and the whole file is copied to the writer at finish.
 * CopyAudioFile runs that sequence for a single file. AutoFindExtro reads the scan's 10 ms window
 * peaks to find where the final phrase begins, and m_cancelled stops any decode or copy loop in
 * progress.
 */
#include "audio/cCopyAudioFileNCT.h"

#include "audio/AvDestinationWriter.h"
#include "audio/AvSourceReader.h"
#include "audio/MediaConversion.h"
#include "audio/MultimediaAPI.h"
#include "core/Log.h"
#include "core/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zeze {

namespace {

// Result codes, stored in m_lastErrorCode and turned into text by ErrorDescription. Codes from
// AvDestinationWriter are compared with kNoProblem, so they are read on the same scale.
constexpr qint32 kNoAudio = 0;
constexpr qint32 kCannotDeleteDest = 1;
constexpr qint32 kBadRetain = 3;
constexpr qint32 kNoFormat = 5;
constexpr qint32 kBadType = 4;
constexpr qint32 kCannotCreateDest = 6;
constexpr qint32 kStartAfterEnd = 8;
constexpr qint32 kBadEnd = 9;
constexpr qint32 kBadStart = 10;
constexpr qint32 kCannotOpenSource = 11;
constexpr qint32 kBadDest = 14;
constexpr qint32 kBadSource = 15;
constexpr qint32 kNoProblem = 16;
constexpr qint32 kCancelled = 17;

// Length of one peak window in the scan. At 44100 Hz this is llround(441.0) = 441 frames, and
// m_windowSeconds becomes 441/44100 = 0.01.
constexpr double kWindowSeconds = 0.01;
constexpr double kExtroMinGap = 0.3;            // a pause this long separates phrases
constexpr double kExtroLookBack = 10.0;         // the last phrase starts within this of the end
constexpr double kExtroFallback = 5.0;          // else the ending is taken as this long
constexpr double kExtroDefaultThreshold = 0.01; // -40 dBFS when no AutoTop threshold is set

// Prefix for the LogTrace names of this class's methods.
const QString kClass = QStringLiteral("cCopyAudioFileNCT:");

// Called only with a failed result: CannotOpen maps to kCannotOpenSource, and every other failure
// maps to kBadSource.
qint32 readerCode(AvSourceReader::Result r)
{
    return r == AvSourceReader::CannotOpen ? kCannotOpenSource : kBadSource;
}

} // namespace

cCopyAudioFileNCT::cCopyAudioFileNCT(QObject* parent) : QObject(parent) {}

cCopyAudioFileNCT::~cCopyAudioFileNCT()
{
    // An unfinished destination is of no use to anyone.
    closeDestination(true);
}

// Codes with no case of their own, such as 2, return "Unknown problem, the code was 2".
QString cCopyAudioFileNCT::ErrorDescription(qint32 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("There was no audio to between the Start and End positions");
    case 1:
        return QStringLiteral("The existing destination file could not be deleted");
    case 3:
        return QStringLiteral("The amount of audio to retain was invalid");
    case 4:
        return QStringLiteral("The Destination Audio Format Type was invalid");
    case 5:
        return QStringLiteral("No Destination Audio Format was supplied");
    case 6:
        return QStringLiteral("The destination file could not be created");
    case 7:
        return QStringLiteral("Veltapress could not load");
    case 8:
        return QStringLiteral("The Start Position was after the End Position");
    case 9:
        return QStringLiteral("The End Position in the source file was invalid");
    case 10:
        return QStringLiteral("The Start Position in the source file was invalid");
    case 11:
        return QStringLiteral("The source file could not be opened");
    case 12:
        return QStringLiteral("The number of channels was invalid");
    case 13:
        return QStringLiteral("The sample rate was invalid");
    case 14:
        return QStringLiteral("The destination file was invalid");
    case 15:
        return QStringLiteral("The source file was invalid");
    case 17:
        return QStringLiteral("The user cancelled the operation");
    case 16:
        return QStringLiteral("No problem");
    default:
        return QStringLiteral("Unknown problem, the code was ") + QString::number(code);
    }
}

// Checks a format string without creating anything. Blank means the default format and passes. A
// string that won't parse gives kBadType, and otherwise the writer's own check decides. On
// refusal, reason gets the code's text plus the detail, and on success reason is cleared.
qint32 cCopyAudioFileNCT::CheckFormat(const QString& format, QString* reason)
{
    auto refuse = [reason](qint32 code, const QString& why) {
        if (reason)
            *reason = ErrorDescription(code) + QStringLiteral(": ") + why;
        return code;
    };
    if (format.trimmed().isEmpty())
        return kNoProblem; // the default format, PCM WAVE
    cAudioFormat parsed;
    if (!parsed.Parse(format))
        return refuse(kBadType, QStringLiteral("'") + format + QStringLiteral("' is not an audio format string"));
    QString why;
    const qint32 rc = AvDestinationWriter::Check(parsed, &why);
    if (rc != kNoProblem)
        return refuse(rc, why);
    if (reason)
        reason->clear();
    return kNoProblem;
}

// Records the code and closes the trace with the reason and the code's text. It returns false so
// callers can write "return fail(...)".
bool cCopyAudioFileNCT::fail(LogTrace& trace, qint32 code, const QString& reason)
{
    m_lastErrorCode = code;
    trace.Exit(reason + QStringLiteral(" - ") + ErrorDescription(code));
    return false;
}

// With remove set, the writer is told to abandon its partial file before it is dropped. Pending
// Parts, the working file and the frame count are cleared either way. Resetting the QTemporaryFile
// destroys it, which by default deletes it from disk.
void cCopyAudioFileNCT::closeDestination(bool remove)
{
    if (m_writer) {
        if (remove)
            m_writer->Abandon();
        m_writer.reset();
    }
    m_parts.clear();
    m_body.reset();
    m_bodyFrames = 0;
}

// An empty m_workingFolder falls back to the system temporary folder.
QString cCopyAudioFileNCT::workingFolder() const
{
    return m_workingFolder.isEmpty() ? QDir::tempPath() : m_workingFolder;
}

// Only one destination is open at a time, so an unfinished one is abandoned before the new one is
// checked.
bool cCopyAudioFileNCT::CreateDestinationFile(const QString& destFile, const QString& format)
{
    LogTrace trace(kClass + QStringLiteral("CreateDestinationFile"), 10);
    m_lastErrorDetail.clear();
    if (m_writer) {
        trace.Line(QStringLiteral("Abandoning the unfinished destination '") + m_destFileName + QLatin1Char('\''));
        closeDestination(true);
    }
    // Set before the checks, so the messages of later calls name this file even when creation
    // fails.
    m_destFileName = destFile;
    m_destinationDuration = 0;
    if (format.trimmed().isEmpty())
        return fail(trace, kNoFormat, QStringLiteral("No Format"));
    cAudioFormat parsed;
    if (!parsed.Parse(format))
        return fail(trace, kBadType, QStringLiteral("Format '") + format + QStringLiteral("' not understood"));
    if (destFile.trimmed().isEmpty())
        return fail(trace, kBadDest, QStringLiteral("No Destination File"));
    // An existing file is deleted before the writer is made. A file that can't be deleted stops
    // creation with kCannotDeleteDest.
    if (QFileInfo(destFile).exists() && !QFile::remove(destFile))
        return fail(trace, kCannotDeleteDest, QStringLiteral("Couldn't delete '") + destFile + QLatin1Char('\''));

    auto writer = std::make_unique<AvDestinationWriter>();
    const qint32 rc = writer->Create(destFile, parsed);
    // For kCannotCreateDest the detail also names the file. For any other writer code it is the
    // writer's own text.
    if (rc != kNoProblem) {
        if (rc == kCannotCreateDest)
            m_lastErrorDetail =
                QStringLiteral("Couldn't create '") + destFile + QStringLiteral("': ") + writer->ErrorText();
        else
            m_lastErrorDetail = writer->ErrorText();
        return fail(trace, rc,
                    QStringLiteral("Couldn't create '") + destFile + QStringLiteral("' ") + writer->ErrorText());
    }
    // State changes only once the writer exists, so a failed call leaves no writer and AddFile
    // refuses with kBadDest.
    m_format = parsed;
    m_writer = std::move(writer);
    m_parts.clear();
    m_body.reset();
    m_bodyFrames = 0;
    m_lastErrorCode = kNoProblem;
    return true;
}

// Only tests that the reader can open the source, and the reader is discarded. Returns 0 on
// success, otherwise a reader code with the reader's text in m_lastErrorDetail.
qint32 cCopyAudioFileNCT::openSource(const QString& sourceFile)
{
    if (!QFileInfo(sourceFile).isFile())
        return kCannotOpenSource;
    AvSourceReader reader;
    const auto r = reader.Open(sourceFile);
    if (r == AvSourceReader::Ok)
        return 0;
    m_lastErrorDetail = reader.ErrorText();
    return readerCode(r);
}

// Decodes the whole file once, with positions in frames at the source's rate. For example, start
// 1.5 s at 44100 Hz gives partStart 66150, and an end of 0 or less makes partEnd unbounded.
// m_windows gets one peak per window across the whole file, for findExtro. The peak and the first
// frame above the AutoTop threshold are taken only inside [partStart, partEnd). The threshold is
// m_autoTopThreshold percent of full scale, with negatives treated as 0.
qint32 cCopyAudioFileNCT::scanSource(const QString& sourceFile, double startPosition, double endPosition, Scan& scan)
{
    scan = Scan{};
    m_windows.clear();
    m_windowSeconds = 0;
    AvSourceReader reader;
    auto r = reader.Open(sourceFile);
    if (r != AvSourceReader::Ok) {
        m_lastErrorDetail = reader.ErrorText();
        return readerCode(r);
    }
    const int channels = reader.Channels();
    scan.sampleRate = reader.SampleRate();
    scan.partStart = std::llround(startPosition * scan.sampleRate);
    scan.partEnd = endPosition > 0 ? std::llround(endPosition * scan.sampleRate) : std::numeric_limits<qint64>::max();
    const qint64 partStart = scan.partStart;
    const qint64 partEnd = scan.partEnd;
    const qint64 windowFrames = std::max<qint64>(1, std::llround(scan.sampleRate * kWindowSeconds));
    m_windowSeconds = static_cast<double>(windowFrames) / scan.sampleRate;
    const float threshold = static_cast<float>(std::max(0.0, m_autoTopThreshold) / 100.0);
    float peak = 0;
    qint64 index = 0;

    emit ScanAudioStart(m_copyDescription);
    r = reader.Decode(
        0, 0,
        [&](const float* samples, qint64 frames) {
            // A frame's level is the largest absolute sample over its channels.
            for (qint64 f = 0; f < frames; ++f, ++index) {
                float level = 0;
                for (int c = 0; c < channels; ++c)
                    level = std::max(level, std::fabs(samples[f * channels + c]));
                // index rises by one per frame, so w is at most one past the last window and a
                // single push_back opens it.
                const size_t w = static_cast<size_t>(index / windowFrames);
                if (w >= m_windows.size())
                    m_windows.push_back(0);
                m_windows[w] = std::max(m_windows[w], level);
                if (index >= partStart && index < partEnd) {
                    peak = std::max(peak, level);
                    if (scan.firstAbove < 0 && level > threshold)
                        scan.firstAbove = index;
                }
            }
            // Returning false stops decoding as soon as Cancel is seen.
            return !m_cancelled;
        },
        [this](int percent) { emit ScanAudioProgress(percent); });
    emit ScanAudioEnd();
    // Cancellation is checked before the reader's result, so a stopped decode reports kCancelled
    // and not kBadSource.
    if (m_cancelled)
        return kCancelled;
    if (r != AvSourceReader::Ok)
        return kBadSource;
    // totalFrames counts every decoded frame, not just those in the part.
    scan.totalFrames = index;
    scan.peak = peak;
    return 0;
}

bool cCopyAudioFileNCT::writeBody(qint64 position, const float* samples, qint64 frames, bool mix)
{
    const qint64 channels = m_format.Channels();
    const qint64 frameBytes = channels * static_cast<qint64>(sizeof(float));
    if (position > m_bodyFrames) {
        // Mixing past the end: the gap is silence, written a block at a time.
        const std::vector<float> silence(static_cast<size_t>(16384 * channels), 0.0f);
        if (!m_body->seek(m_bodyFrames * frameBytes))
            return false;
        while (m_bodyFrames < position) {
            const qint64 n = std::min<qint64>(16384, position - m_bodyFrames);
            if (m_body->write(reinterpret_cast<const char*>(silence.data()), n * frameBytes) != n * frameBytes)
                return false;
            m_bodyFrames += n;
        }
    }
    std::vector<float> merged;
    const float* data = samples;
    if (mix && position < m_bodyFrames) {
        const qint64 overlap = std::min(frames, m_bodyFrames - position);
        merged.assign(samples, samples + frames * channels);
        std::vector<float> existing(static_cast<size_t>(overlap * channels));
        const qint64 bytes = overlap * frameBytes;
        if (!m_body->seek(position * frameBytes) ||
            m_body->read(reinterpret_cast<char*>(existing.data()), bytes) != bytes)
            return false;
        for (size_t i = 0; i < existing.size(); ++i)
            merged[i] += existing[i];
        data = merged.data();
    }
    const qint64 bytes = frames * frameBytes;
    if (!m_body->seek(position * frameBytes) || m_body->write(reinterpret_cast<const char*>(data), bytes) != bytes)
        return false;
    // max keeps the length when a mix ends inside audio that is already there.
    m_bodyFrames = std::max(m_bodyFrames, position + frames);
    return true;
}

// Decodes part.source again, this time at the destination's rate and channels. outIndex counts
// decoded frames, and only those in [outFrom, outTo) are scaled by part.level and written. They go
// to the working file at writeAt + written when one is open, otherwise straight to the writer. For
// example, with outFrom 1000, outTo 5000 and chunks of 4096: the first chunk gives frames
// 1000..4095 (3096). The second gives 4096..4999 (904) and then ends decoding, so written is 4000.
qint32 cCopyAudioFileNCT::renderPart(const Part& part, qint64 writeAt, bool mix, qint64& written)
{
    written = 0;
    const int destRate = m_format.SampleRate();
    const int destChannels = m_format.Channels();
    qint64 outIndex = 0;
    bool writeFailed = false;
    std::vector<float> scaled;
    AvSourceReader reader;
    auto r = reader.Open(part.source);
    if (r != AvSourceReader::Ok) {
        m_lastErrorDetail = reader.ErrorText();
        return readerCode(r);
    }
    emit AddAudioStart(m_copyDescription);
    r = reader.Decode(
        destRate, destChannels,
        [&](const float* samples, qint64 frames) {
            const qint64 begin = std::max(outIndex, part.outFrom);
            const qint64 end = std::min(outIndex + frames, part.outTo);
            if (end > begin) {
                const qint64 n = end - begin;
                const float* first = samples + (begin - outIndex) * destChannels;
                scaled.assign(first, first + n * destChannels);
                if (part.level != 1.0f)
                    for (float& v : scaled)
                        v *= part.level;
                if (m_body) {
                    if (!writeBody(writeAt + written, scaled.data(), n, mix)) {
                        m_lastErrorDetail = QStringLiteral("Couldn't write the working file in '") +
                                            QDir::toNativeSeparators(workingFolder()) + QStringLiteral("': ") +
                                            m_body->errorString();
                        writeFailed = true;
                        return false;
                    }
                } else if (!m_writer->Write(scaled.data(), n)) {
                    m_lastErrorDetail = QStringLiteral("Couldn't write '") + m_destFileName + QStringLiteral("': ") +
                                        m_writer->ErrorText();
                    writeFailed = true;
                    return false;
                }
                written += n;
            }
            outIndex += frames;
            // Decoding stops once the range is passed, or on Cancel.
            return outIndex < part.outTo && !m_cancelled;
        },
        [this](int percent) { emit AddAudioProgress(percent); });
    emit AddAudioEnd();
    // Checked in this order so the error names the real cause: cancel first, then a failed write,
    // then the decoder's result.
    if (m_cancelled) {
        m_lastErrorDetail = ErrorDescription(kCancelled);
        return kCancelled;
    }
    if (writeFailed)
        return kBadDest;
    if (r != AvSourceReader::Ok) {
        m_lastErrorDetail =
            QStringLiteral("Couldn't decode '") + part.source + QStringLiteral("': ") + reader.ErrorText();
        return kBadSource;
    }
    return 0;
}

// Called by the first AddFile that needs the working file. The XXXXXX in the name is replaced to
// make it unique.
qint32 cCopyAudioFileNCT::openWorkingFile()
{
    const QString folder = workingFolder();
    auto body = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("zeze-audio-XXXXXX.raw")));
    if (!body->open()) {
        m_lastErrorDetail = QStringLiteral("Couldn't make a working file in '") + QDir::toNativeSeparators(folder) +
                            QStringLiteral("': ") + body->errorString();
        return kCannotCreateDest;
    }
    m_body = std::move(body);
    // Reset because the pending Parts only added their planned lengths. Rendering them now counts
    // what was actually written.
    m_bodyFrames = 0;
    // What was appended so far goes in first, one part after another.
    std::vector<Part> parts;
    // Swapped out so m_parts is empty whatever happens next. The Parts are rendered back to back
    // without mixing, in the order they were added.
    parts.swap(m_parts);
    for (const Part& part : parts) {
        qint64 written = 0;
        if (const qint32 rc = renderPart(part, m_bodyFrames, false, written))
            return rc;
    }
    return 0;
}

// Positions are in seconds. An endPosition of 0 or less means the end of the source, and a
// mixPosition of 0 or more mixes at that time in the destination instead of appending. The
// reported scale, percentage and peak are reset first so a failed call reports zeros.
bool cCopyAudioFileNCT::AddFile(const QString& sourceFile, double startPosition, double endPosition, double mixPosition)
{
    LogTrace trace(kClass + QStringLiteral("AddFile"), 10);
    trace.Line(QStringLiteral("Adding '") + sourceFile + QStringLiteral("', Start=") + QString::number(startPosition) +
               QStringLiteral(", End=") + QString::number(endPosition));
    m_lastErrorDetail.clear();
    m_sourceFilename = sourceFile;
    m_scaleFactor = 0;
    m_maxPercentage = 0;
    m_peakValue = 0;
    if (!m_writer)
        return fail(trace, kBadDest, QStringLiteral("No Destination File"));
    // !(x >= 0) rejects negatives and NaN, and isfinite rejects +infinity.
    if (!(startPosition >= 0) || !std::isfinite(startPosition)) // also refuses NaN
        return fail(trace, kBadStart, QStringLiteral("Bad Start"));
    // A NaN mixPosition is not refused and later counts as an append, since NaN >= 0 is false.
    if (std::isnan(endPosition) || std::isinf(endPosition))
        return fail(trace, kBadEnd, QStringLiteral("Bad End"));
    if (std::isinf(mixPosition))
        return fail(trace, kBadStart, QStringLiteral("Bad Mix Position"));
    const bool toEnd = !(endPosition > 0);
    if (!toEnd && startPosition > endPosition)
        return fail(trace, kStartAfterEnd, QStringLiteral("Bad Positions"));
    if (!toEnd && startPosition == endPosition)
        return fail(trace, kNoAudio, QStringLiteral("Nothing to add"));

    // First pass: length, levels and where the audio starts.
    Scan scan;
    const qint32 scanRc = scanSource(sourceFile, startPosition, toEnd ? -1 : endPosition, scan);
    if (scanRc != 0)
        return fail(trace, scanRc, QStringLiteral("Couldn't open '") + sourceFile + QLatin1Char('\''));
    const int sourceRate = scan.sampleRate;
    const qint64 partStart = scan.partStart;
    const qint64 partEndWanted = scan.partEnd;
    // Now checked in frames against the real length the scan found.
    if (scan.totalFrames == 0)
        return fail(trace, kNoAudio, QStringLiteral("Empty Source"));
    if (partStart >= scan.totalFrames)
        return fail(trace, kBadStart, QStringLiteral("Start beyond the end of the source"));
    if (!toEnd && partEndWanted > scan.totalFrames)
        return fail(trace, kBadEnd, QStringLiteral("End beyond the end of the source"));
    const qint64 partEnd = toEnd ? scan.totalFrames : partEndWanted;
    if (partEnd <= partStart)
        return fail(trace, kNoAudio, QStringLiteral("Nothing to add"));
    qint64 from = partStart;
    // With AutoTop on, the part starts at the first frame above the threshold. If no frame in the
    // part rises above it, nothing is left and the call fails with kBadRetain.
    if (m_autoTop) {
        if (scan.firstAbove < 0)
            return fail(trace, kBadRetain, QStringLiteral("AutoTop left no audio"));
        from = scan.firstAbove;
        trace.Line(QStringLiteral("AutoTop trimmed ") +
                   QString::number(static_cast<double>(from - partStart) / sourceRate) + QStringLiteral(" seconds"));
    }

    // Normalising scales the part's peak to the target percent of full scale, and a target outside
    // (0, 100] becomes 100. For example, peak 0.5 and target 90 give gain 1.8. Mode 1 only ever
    // raises the level and mode 2 only ever lowers it. The peak is measured from partStart, not
    // from the AutoTop start.
    double gain = 1.0;
    if (m_normalise && scan.peak > 0) {
        double target = m_normalisePercentage;
        if (!(target > 0) || target > 100)
            target = 100;
        gain = target / 100.0 / scan.peak;
        if (m_normalisationMode == 1)
            gain = std::max(gain, 1.0);
        else if (m_normalisationMode == 2)
            gain = std::min(gain, 1.0);
    }
    m_scaleFactor = gain;
    // The peak is reported as a percent and on the 16-bit scale (32767).
    m_maxPercentage = scan.peak * 100.0;
    m_peakValue = scan.peak * 32767.0;
    const bool mix = mixPosition >= 0;
    // A mixed part is also scaled by m_mixVolume percent.
    const float level = static_cast<float>(gain * (mix ? m_mixVolume / 100.0 : 1.0));

    // Second pass, decoding again at the destination's rate and channels: now
    // when mixing, else when the destination is finished.
    const int destRate = m_format.SampleRate();
    // Frame positions are converted from the source's rate to the destination's. For example,
    // frame 22050 at 22050 Hz is 1 s, which becomes frame 44100 at 44100 Hz.
    const Part part{sourceFile, std::llround(static_cast<double>(from) / sourceRate * destRate),
                    std::llround(static_cast<double>(partEnd) / sourceRate * destRate), level};
    // Appending with no working file only records the Part, adding its planned length to
    // m_bodyFrames so the duration can be reported. The decoding happens at finish.
    if (!mix && !m_body) {
        m_parts.push_back(part);
        m_bodyFrames += part.outTo - part.outFrom;
        m_destinationDuration = static_cast<double>(m_bodyFrames) / destRate;
        m_lastErrorCode = kNoProblem;
        return true;
    }
    if (!m_body) {
        if (const qint32 rc = openWorkingFile())
            return fail(trace, rc, m_lastErrorDetail);
    }
    // A mix lands at its time converted to destination frames, and an append lands at the current
    // end.
    const qint64 writeAt = mix ? std::llround(mixPosition * destRate) : m_bodyFrames;
    qint64 written = 0;
    const qint32 rc = renderPart(part, writeAt, mix, written);
    // Updated before the error check, so after a failure it reflects what reached the working
    // file.
    m_destinationDuration = static_cast<double>(m_bodyFrames) / destRate;
    if (rc)
        return fail(trace, rc, m_lastErrorDetail);
    m_lastErrorCode = kNoProblem;
    return true;
}

// Copies the working file to the writer when there is one, otherwise decodes each pending Part
// into the writer. On any failure the destination is abandoned.
bool cCopyAudioFileNCT::FinishDestAudioFile()
{
    LogTrace trace(kClass + QStringLiteral("FinishDestAudioFile"), 10);
    m_lastErrorDetail.clear();
    if (!m_writer)
        return fail(trace, kBadDest, QStringLiteral("No Destination File"));
    qint32 rc = 0;
    if (m_body) {
        const qint64 channels = m_format.Channels();
        const qint64 chunkFrames = 16384;
        std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
        // After the seek to the start, each read carries on from the previous one, a chunk of
        // 16384 frames at a time. Cancel is checked before each chunk.
        if (!m_body->seek(0))
            rc = kBadDest;
        for (qint64 done = 0; rc == 0 && done < m_bodyFrames;) {
            if (m_cancelled) {
                m_lastErrorDetail = ErrorDescription(kCancelled);
                rc = kCancelled;
                break;
            }
            const qint64 n = std::min(chunkFrames, m_bodyFrames - done);
            const qint64 bytes = n * channels * static_cast<qint64>(sizeof(float));
            if (m_body->read(reinterpret_cast<char*>(chunk.data()), bytes) != bytes) {
                m_lastErrorDetail = QStringLiteral("Couldn't read the working file in '") +
                                    QDir::toNativeSeparators(workingFolder()) + QStringLiteral("': ") +
                                    m_body->errorString();
                rc = kBadDest;
            } else if (!m_writer->Write(chunk.data(), n)) {
                rc = kBadDest;
            }
            // done still advances after a failure, but the loop stops because rc is set.
            done += n;
        }
    } else {
        // Nothing was mixed: each part goes from its decoder to the encoder.
        qint64 total = 0;
        // Parts are rendered back to back. total counts the frames actually written, and replaces
        // the planned length held in m_bodyFrames.
        for (const Part& part : m_parts) {
            qint64 written = 0;
            rc = renderPart(part, total, false, written);
            if (rc)
                break;
            total += written;
        }
        m_parts.clear();
        m_bodyFrames = total;
    }
    // The writer is finished only when every frame was written without error.
    if (rc == 0 && !m_writer->Finish())
        rc = kBadDest;
    if (rc) {
        // The detail defaults to the writer's error and is taken before closeDestination(true)
        // abandons the file and drops the writer.
        if (m_lastErrorDetail.isEmpty())
            m_lastErrorDetail =
                QStringLiteral("Couldn't write '") + m_destFileName + QStringLiteral("': ") + m_writer->ErrorText();
        const QString why = m_lastErrorDetail;
        closeDestination(true);
        return fail(trace, rc, QStringLiteral("Couldn't complete '") + m_destFileName + QStringLiteral("' ") + why);
    }
    // closeDestination(false) keeps the finished file and clears the rest of the state.
    m_destinationDuration = static_cast<double>(m_bodyFrames) / m_format.SampleRate();
    closeDestination(false);
    m_lastErrorCode = kNoProblem;
    return true;
}

// Returns false when no destination is open.
bool cCopyAudioFileNCT::AbandonDestAudioFile()
{
    LogTrace trace(kClass + QStringLiteral("AbandonDestAudioFile"), 10);
    if (!m_writer) {
        trace.Exit(QStringLiteral("No Destination File"));
        return false;
    }
    closeDestination(true);
    m_destinationDuration = 0;
    return true;
}

// A single source range copied into a new file of the given format. exitWith keeps the code the
// failing step stored when it is passed -1, deletes any temporary WAV, and reports the caller's
// source file name.
bool cCopyAudioFileNCT::CopyAudioFile(const QString& sourceFile, const QString& destFile, double startPosition,
                                      double endPosition, const QString& format)
{
    const QString name = kClass + QStringLiteral("CopyAudioFile");
    WriteDebugLog(QStringLiteral("Start ") + name + QStringLiteral(" from '") + sourceFile + QStringLiteral("' to '") +
                      destFile + QStringLiteral(", Start=") + QString::number(startPosition) +
                      QStringLiteral(", End=") + QString::number(endPosition),
                  10, liStart);
    m_lastErrorDetail.clear();
    QString tempWav;
    auto exitWith = [&](qint32 code, const QString& reason) {
        if (code >= 0)
            m_lastErrorCode = code;
        m_sourceFilename = sourceFile;
        if (!tempWav.isEmpty())
            QFile::remove(tempWav);
        WriteDebugLog(QStringLiteral("Exit ") + name + QStringLiteral(" - ") + reason, 10, liEnd);
        return false;
    };

    if (!QFileInfo(sourceFile).isFile())
        return exitWith(kCannotOpenSource, QStringLiteral("Source File Missing"));

    QString source = sourceFile;
    // Sources that need Media Foundation are first converted to a uniquely named WAV in the
    // working folder, and that WAV is used from then on. The user is shown a message when no
    // conversion is possible.
    if (MultimediaAPI::NeedsMediaFoundation(sourceFile)) {
        tempWav = QDir(workingFolder())
                      .filePath(QStringLiteral("zeze-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                QStringLiteral(".wav"));
        WriteDebugLog(QStringLiteral("Pre-Converting file '") + sourceFile + QStringLiteral("' to '") + tempWav +
                          QLatin1Char('\''),
                      10);
        bool converted = false;
        if (!MediaConversion::Available()) {
            ShowMessage(QStringLiteral("The file '") + sourceFile +
                            QStringLiteral("' cannot be converted because Corvane couldn't open a connection to the "
                                           "Media Foundation Services"),
                        MsgButtons::OK, MsgIcon::Exclamation);
        } else {
            const qint32 rc = MediaConversion::ConvertToWav(sourceFile, tempWav);
            if (rc == 0) {
                converted = true;
            } else {
                ShowMessage(
                    QStringLiteral("The file '") + sourceFile +
                        QStringLiteral(
                            "' cannot be imported because it could not be converted to a temporary WAV file '") +
                        tempWav + QStringLiteral("'\n\n") + MediaConversion::ResultText(rc),
                    MsgButtons::OK, MsgIcon::Exclamation);
            }
        }
        if (!converted)
            return exitWith(kBadSource, QStringLiteral("Media Foundation cannot process Source File"));
        source = tempWav;
    }

    // The source is checked before CreateDestinationFile runs, because that call deletes an
    // existing destination. An unreadable source therefore leaves the old file in place.
    const qint32 openRc = openSource(source);
    if (openRc != 0) {
        m_lastErrorCode = openRc;
        return exitWith(-1, QStringLiteral("Couldn't open Source File ") + GetLastErrorDescription());
    }
    if (!CreateDestinationFile(destFile, format))
        return exitWith(-1, QStringLiteral("Failed to create Dest File ") + GetLastErrorDescription());
    // No mix position is passed, so this call appends.
    const bool added = AddFile(source, startPosition, endPosition);
    m_sourceFilename = sourceFile; // the host's file, not the temporary WAV
    if (!added) {
        // The description is taken before the destination is abandoned.
        const QString description = GetLastErrorDescription();
        AbandonDestAudioFile();
        return exitWith(-1, QStringLiteral("Failed to Add From File") + description);
    }
    if (!FinishDestAudioFile())
        return exitWith(-1, QStringLiteral("Failed to finish Dest File ") + GetLastErrorDescription());

    if (!tempWav.isEmpty()) {
        // A problem is reported only if the temporary WAV is still there after the remove.
        if (!QFile::remove(tempWav) && QFileInfo::exists(tempWav))
            ReportProblem(QStringLiteral("removing the Media Foundation Temporary file '") + tempWav +
                              QLatin1Char('\''),
                          QString(), m_silentMode);
    }
    m_lastErrorCode = kNoProblem;
    WriteDebugLog(QStringLiteral("Finish ") + name, 10, liEnd);
    return true;
}

double cCopyAudioFileNCT::findExtro() const
{
    const float threshold =
        static_cast<float>(m_autoTopThreshold > 0 ? m_autoTopThreshold / 100.0 : kExtroDefaultThreshold);
    qint64 last = static_cast<qint64>(m_windows.size()) - 1;
    while (last >= 0 && m_windows[static_cast<size_t>(last)] <= threshold)
        --last;
    if (last < 0)
        return 0;
    qint64 first = 0;
    // Ends at or before last, because that window is above the threshold.
    while (m_windows[static_cast<size_t>(first)] <= threshold)
        ++first;
    const qint64 minGap = std::llround(kExtroMinGap / m_windowSeconds);
    const qint64 lookBack = std::llround(kExtroLookBack / m_windowSeconds);
    qint64 gapEnd = -1;
    qint64 run = 0;
    for (qint64 i = last; i >= first && i >= last - lookBack; --i) {
        if (m_windows[static_cast<size_t>(i)] <= threshold) {
            if (run == 0)
                gapEnd = i;
            if (++run >= minGap)
                return static_cast<double>(gapEnd + 1) * m_windowSeconds;
        } else {
            run = 0;
        }
    }
    // For example, with last 5000 and first 0, the result is max(0, 5001 - 500) = 4501 windows,
    // which is 45.01 s.
    const qint64 fallback = std::max(first, last + 1 - std::llround(kExtroFallback / m_windowSeconds));
    return static_cast<double>(fallback) * m_windowSeconds;
}

// A non-empty sourceFile is scanned in full first. An empty one reuses the windows of the previous
// scan, such as the one AddFile made. Returns -1 when there is no scan to use.
double cCopyAudioFileNCT::AutoFindExtro(const QString& sourceFile)
{
    LogTrace trace(kClass + QStringLiteral("AutoFindExtro"), 10);
    if (!sourceFile.isEmpty()) {
        m_sourceFilename = sourceFile;
        Scan scan;
        const qint32 rc = scanSource(sourceFile, 0, -1, scan);
        if (rc != 0) {
            fail(trace, rc, QStringLiteral("Couldn't scan '") + sourceFile + QLatin1Char('\''));
            return -1;
        }
    }
    if (m_windows.empty() || m_windowSeconds <= 0) {
        fail(trace, kBadSource, QStringLiteral("No Scan"));
        return -1;
    }
    const double extro = findExtro();
    trace.Line(QStringLiteral("Extro at ") + QString::number(extro));
    m_lastErrorCode = kNoProblem;
    return extro;
}

} // namespace zeze
