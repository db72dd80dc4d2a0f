#pragma once
// Export of an audio item to a send-to location: either the item's audio
// converted to the location's format, or a transport file (a zip archive with
// the audio as it is and an XML description of the item).
#include "model/ZezeTypes.h"

#include <QByteArray>
#include <QString>

namespace zeze {

class cSendTo;
class cZezeAudio;
class clsPlayoutSysAudio;

// What the transport file's description says about the item.
struct AudioItemDetails {
    QString Cart;
    QString Title;
    QString Author;
    QString OutCue;
    double Duration = 0; // seconds
    qint16 Category = 0;
};

class cAudioItemExport {
public:
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool silent) { m_silentMode = silent; }
    // Why the last export failed; empty after a success.
    QString LastError() const { return m_lastError; }
    // Full name of the file the last successful export wrote.
    QString LastDestination() const { return m_lastDestination; }

    // Writes folder/fileName from sourceFile. sftAudioFile converts to formatString
    // (empty: the default format, PCM WAVE); sftAudioTransportFile writes the zip.
    // fileName is used as one name inside folder: path separators in it are
    // replaced. The folder must exist. An existing file is replaced only once
    // the new one is complete.
    bool ExportFile(const QString& sourceFile, const AudioItemDetails& item, const QString& folder,
                    const QString& fileName, const QString& formatString, enSendToFileType fileType);

    // The item's cart file from the playout system, into the location's folder
    // under cSendTo::GetFilename.
    bool ExportItem(const cZezeAudio& audio, const cSendTo& sendTo, clsPlayoutSysAudio& playout);

    // The transport zip: audioFile stored as audioEntryName, and the description
    // as the same base name with ".xml".
    static bool WriteTransportFile(const QString& zipFile, const QString& audioFile, const QString& audioEntryName,
                                   const AudioItemDetails& item, QString* error = nullptr);
    static QByteArray DescriptionXml(const AudioItemDetails& item, const QString& audioEntryName);
    // A file name made safe to use as a single name inside a folder.
    static QString SafeFileName(const QString& fileName);

private:
    bool fail(const QString& what, const QString& reason);

    bool m_silentMode = false;
    QString m_lastError;
    QString m_lastDestination;
};

} // namespace zeze
