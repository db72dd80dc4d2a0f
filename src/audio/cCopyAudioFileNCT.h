#pragma once
// Copies audio from source files into a destination file of a chosen format:
// a part of each source (start and end positions), normalised, with leading
// silence trimmed, appended in turn or mixed over what is already there.
//
// Positions and durations are in seconds (double). An end position of 0 or
// less means "to the end of the source".
#include "core/Export.h"
#include "model/cAudioFormat.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace zeze {

class AvDestinationWriter;
class LogTrace;

class ZEZE_EXPORT cCopyAudioFileNCT : public QObject {
    Q_OBJECT
public:
    explicit cCopyAudioFileNCT(QObject* parent = nullptr);
    ~cCopyAudioFileNCT() override;

    QString SourceFilename() const { return m_sourceFilename; }
    QString DestFileName() const { return m_destFileName; }
    QString CopyDescription() const { return m_copyDescription; }
    void setCopyDescription(const QString& text) { m_copyDescription = text; }
    bool Normalise() const { return m_normalise; }
    void setNormalise(bool on) { m_normalise = on; }
    // Target peak in percent of full scale. 0 (unset) or less normalises to 100,
    // more than 100 is held at 100.
    double NormalisePercentage() const { return m_normalisePercentage; }
    void setNormalisePercentage(double percent) { m_normalisePercentage = percent; }
    // 0: raise or lower to the target; 1: only raise; 2: only lower.
    qint32 NormalisationMode() const { return m_normalisationMode; }
    void setNormalisationMode(qint32 mode) { m_normalisationMode = mode; }
    bool AutoTop() const { return m_autoTop; }
    void setAutoTop(bool on) { m_autoTop = on; }
    // Percent of full scale; leading audio at or below it is trimmed (0: digital silence only).
    double AutoTopThreshold() const { return m_autoTopThreshold; }
    void setAutoTopThreshold(double percent) { m_autoTopThreshold = percent; }
    // Percent at which a source mixed over the destination is added.
    double MixVolume() const { return m_mixVolume; }
    void setMixVolume(double percent) { m_mixVolume = percent; }
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool silent) { m_silentMode = silent; }
    // Where working files go (the destination while something is mixed over it,
    // sources pre-converted to WAV): hosts give the database's Temp folder.
    // Empty: the system's temporary folder.
    QString WorkingFolder() const { return m_workingFolder; }
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }

    // Scan of the current source: the gain applied to it, its peak in percent
    // of full scale and its peak in 16-bit sample units.
    double CurrentItemScaleFactor() const { return m_scaleFactor; }
    double CurrentItemMaxPercentage() const { return m_maxPercentage; }
    double CurrentItemPeakValue() const { return m_peakValue; }
    qint32 LastErrorCode() const { return m_lastErrorCode; }
    double DestinationDuration() const { return m_destinationDuration; }

    // format: a format string (see cAudioFormat). An existing file is replaced.
    bool CreateDestinationFile(const QString& destFile, const QString& format);
    // Appends the part of the source between the positions to the destination;
    // with mixPosition >= 0 (seconds into the destination) the part is instead
    // mixed over the destination from there at MixVolume, extending it if longer.
    bool AddFile(const QString& sourceFile, double startPosition, double endPosition, double mixPosition = -1);
    bool FinishDestAudioFile();
    // Closes and deletes an unfinished destination.
    bool AbandonDestAudioFile();
    bool CopyAudioFile(const QString& sourceFile, const QString& destFile, double startPosition, double endPosition,
                       const QString& format);
    // Seconds from the start of the source to where its ending (the last phrase
    // before the closing silence) starts. Scans sourceFile when given, else uses
    // the last scan. -1 when there is nothing to work from.
    double AutoFindExtro(const QString& sourceFile = QString());
    QString GetLastErrorDescription() const { return ErrorDescription(m_lastErrorCode); }
    // What went wrong with a file or a disk on the last failure, naming the file
    // or folder ("... No space left on device"); empty when there is nothing to add.
    QString LastErrorDetail() const { return m_lastErrorDetail; }
    // Any thread: the work in hand stops at its next block, fails with code 17 and
    // leaves no destination file. It stays set: this object is done with.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    static QString ErrorDescription(qint32 code);
    // Whether a destination can be made in the format (a format string; empty is
    // PCM WAVE): 16 (no problem) or the error code CreateDestinationFile would
    // give, with the description and the limit broken in *reason. The same rules
    // as the copy itself, for checking send-to locations as they are made.
    static qint32 CheckFormat(const QString& format, QString* reason = nullptr);

signals:
    void ScanAudioStart(const QString& description);
    void ScanAudioProgress(qint32 percent);
    void ScanAudioEnd();
    void AddAudioStart(const QString& description);
    void AddAudioProgress(qint32 percent);
    void AddAudioEnd();

private:
    struct Scan {
        qint64 totalFrames = 0;
        qint64 partStart = 0; // the requested part, in source frames
        qint64 partEnd = 0;
        int sampleRate = 0;
        double peak = 0;        // full scale = 1, inside the requested part
        qint64 firstAbove = -1; // first frame above the AutoTop threshold in the part
    };
    // A part of a source on its way into the destination, in destination frames.
    struct Part {
        QString source;
        qint64 outFrom = 0; // decoded frames (at the destination's rate) to skip
        qint64 outTo = 0;   // and where to stop
        float level = 1.0f;
    };
    bool fail(LogTrace& trace, qint32 code, const QString& reason);
    // 0 when opened, else the error code.
    qint32 openSource(const QString& sourceFile);
    qint32 scanSource(const QString& sourceFile, double startPosition, double endPosition, Scan& scan);
    bool writeBody(qint64 position, const float* samples, qint64 frames, bool mix);
    // Decodes a part into the working file at writeAt (mixed or not), or, with
    // no working file, straight into the destination. 0 or the error code.
    qint32 renderPart(const Part& part, qint64 writeAt, bool mix, qint64& written);
    // Moves the parts still waiting into a new working file.
    qint32 openWorkingFile();
    QString workingFolder() const;
    void closeDestination(bool remove);
    double findExtro() const;

    QString m_sourceFilename;
    QString m_destFileName;
    QString m_copyDescription;
    bool m_normalise = false;
    double m_normalisePercentage = 0;
    qint32 m_normalisationMode = 0;
    bool m_autoTop = false;
    double m_autoTopThreshold = 0;
    double m_mixVolume = 75;
    bool m_silentMode = false;
    double m_scaleFactor = 0;
    double m_maxPercentage = 0;
    double m_peakValue = 0;
    qint32 m_lastErrorCode = 0;
    QString m_lastErrorDetail;
    QString m_workingFolder;
    double m_destinationDuration = 0;

    cAudioFormat m_format;
    std::unique_ptr<AvDestinationWriter> m_writer;
    // Parts appended one after another go from decoder to encoder when the
    // destination is finished. Only once something is mixed does the
    // destination live in a working file (float, interleaved) until then, so
    // later sources can be mixed over earlier ones.
    std::vector<Part> m_parts;
    std::unique_ptr<QTemporaryFile> m_body;
    qint64 m_bodyFrames = 0; // the destination's length so far

    // Peak level per short window over the whole of the last scanned source.
    std::vector<float> m_windows;
    double m_windowSeconds = 0;
    std::atomic<bool> m_cancelled{false};
};

} // namespace zeze
