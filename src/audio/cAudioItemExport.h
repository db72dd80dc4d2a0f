#pragma once
// Export of an audio item to a send-to location: either the item's audio
// converted to the location's format, or a transport file (a zip archive with
// the audio as it is and an XML description of the item).
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace zeze {

class cCopyAudioFileNCT;
class cSendTo;
class cZezeAudio;
class clsPlayoutSysAudio;

// What the transport file's description says about the item.
struct ZEZE_EXPORT AudioItemDetails {
    QString Cart;
    QString Title;
    QString Author;
    QString OutCue;
    double Duration = 0; // seconds
    qint16 Category = 0;
};

// What an item's export reads from the playout system and the location, so the
// file work can run apart from them (on a worker thread).
struct ZEZE_EXPORT AudioItemExportPlan {
    QString SourceFile;
    AudioItemDetails Item;
    QString Folder;
    QString FileName;
    QString FormatString;
    enSendToFileType FileType = sftAudioFile;
};

class ZEZE_EXPORT cAudioItemExport {
public:
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool silent) { m_silentMode = silent; }
    // Why the last export failed; empty after a success.
    QString LastError() const { return m_lastError; }
    // Full name of the file the last successful export wrote.
    QString LastDestination() const { return m_lastDestination; }
    // Where conversions keep their working files (the database's Temp folder);
    // empty: the system's temporary folder.
    QString WorkingFolder() const { return m_workingFolder; }
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }

    // Any thread: the export in hand stops, fails with the cancel text and
    // leaves the destination as it was. It stays set for this object.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }
    // Called on the exporting thread with 0..100 and the step in hand.
    using ProgressHandler = std::function<void(int percent, const QString& task)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

    // Writes folder/fileName from sourceFile. sftAudioFile converts to formatString
    // (empty: the default format, PCM WAVE); sftAudioTransportFile writes the zip.
    // fileName is used as one name inside folder: path separators in it are
    // replaced, and a name too long for the file system is shortened (whole
    // characters, the extension kept). The folder must exist. An existing file is
    // replaced, in one rename, only once the new one is complete.
    bool ExportFile(const QString& sourceFile, const AudioItemDetails& item, const QString& folder,
                    const QString& fileName, const QString& formatString, enSendToFileType fileType);

    // The item's cart file from the playout system, into the location's folder
    // under cSendTo::GetFilename.
    bool ExportItem(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout);
    // The first half of ExportItem: looks the cart up and fills the plan.
    bool PlanItem(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout,
                  AudioItemExportPlan& plan);
    bool ExportPlan(const AudioItemExportPlan& plan)
    {
        return ExportFile(plan.SourceFile, plan.Item, plan.Folder, plan.FileName, plan.FormatString, plan.FileType);
    }

    // The transport zip: audioFile stored as audioEntryName, and the description
    // as the same base name with ".xml" (never the audio entry's own name).
    static bool WriteTransportFile(const QString& zipFile, const QString& audioFile, const QString& audioEntryName,
                                   const AudioItemDetails& item, QString* error = nullptr);
    static QByteArray DescriptionXml(const AudioItemDetails& item, const QString& audioEntryName);
    // A file name made safe to use as a single name inside a folder.
    static QString SafeFileName(const QString& fileName);
    // The name cut at a character boundary to at most maxBytes of UTF-8, its
    // extension kept.
    static QString FitFileName(const QString& fileName, qsizetype maxBytes);

private:
    bool fail(const QString& what, const QString& reason);

    bool m_silentMode = false;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_copyMutex;
    cCopyAudioFileNCT* m_copy = nullptr; // the conversion in hand, for Cancel
    ProgressHandler m_progress;
    QString m_lastError;
    QString m_lastDestination;
    QString m_workingFolder;
};

} // namespace zeze
