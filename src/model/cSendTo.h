#pragma once
// A named export target: a folder, a rule for the exported file's name and, for
// audio, the kind of file to produce.
#include "core/Export.h"
#include <QString>
#include <memory>

#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cSendTo {
public:
    // 0 = not stored. Library use: set by the storage when saved or read.
    qint32 Reference() const { return m_reference; }
    void setReference(qint32 value) { m_reference = value; }

    QString Description() const { return m_description; }
    void setDescription(const QString& value) { m_description = value; }
    // The kind of item this location accepts.
    enZezeItemType ItemType() const { return m_itemType; }
    void setItemType(enZezeItemType value) { m_itemType = value; }
    enSendToFileType FileType() const { return m_fileType; }
    void setFileType(enSendToFileType value) { m_fileType = value; }
    // Target audio format (cAudioFormat's form); used with sftAudioFile only.
    QString FormatString() const { return m_formatString; }
    void setFormatString(const QString& value) { m_formatString = value; }
    // Destination folder; not part of GetFilename.
    QString Filepath() const { return m_filepath; }
    void setFilepath(const QString& value) { m_filepath = value; }
    QString FilenamePrefix() const { return m_filenamePrefix; }
    void setFilenamePrefix(const QString& value) { m_filenamePrefix = value; }
    // Markers: <CARTNUMBER>, <HDREFERENCE> (audio), <REFERENCE>, <ITEMTITLE>, <TITLE>.
    QString FilenameFormat() const { return m_filenameFormat; }
    void setFilenameFormat(const QString& value) { m_filenameFormat = value; }
    QString FilenameSuffix() const { return m_filenameSuffix; }
    void setFilenameSuffix(const QString& value) { m_filenameSuffix = value; }

    // "Advert", "Story", "Audio", "Bulletin" or "?".
    QString ItemTypeDescription() const;
    // "Audio File" or "Transport File" for audio locations, else "?".
    QString FileTypeDescription() const;

    // FilenameFormat with the item's values; empty for a missing item or another kind.
    QString GetFilenamePart(const iZezeItem* ZezeItem) const;
    QString GetFilenamePart(const std::shared_ptr<iZezeItem>& ZezeItem) const
    {
        return GetFilenamePart(ZezeItem.get());
    }
    // Prefix + part + suffix, with the extension for audio locations; no folder.
    QString GetFilename(const iZezeItem* ZezeItem) const;
    QString GetFilename(const std::shared_ptr<iZezeItem>& ZezeItem) const { return GetFilename(ZezeItem.get()); }

private:
    qint32 m_reference = 0;
    QString m_description = QStringLiteral("New Send-To Location");
    enZezeItemType m_itemType = nitAudio;
    enSendToFileType m_fileType = sftAudioTransportFile;
    QString m_formatString;
    QString m_filepath = QStringLiteral("C:\\Temp");
    QString m_filenamePrefix = QStringLiteral("Audio ");
    QString m_filenameFormat = QStringLiteral("<TITLE>");
    QString m_filenameSuffix = QStringLiteral(" Export");
};

} // namespace zeze
