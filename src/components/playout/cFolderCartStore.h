#pragma once
// A playout system in a folder: each cart is one audio file plus a small JSON
// file with its details, both named after the cart:
//   <folder>/<cart>.json   {"Title", "Author", "OutCue", "PlayoutCategory", "NewsCategory", "AudioFile"}
//   <folder>/<cart>.<ext>  the audio (any format FFmpeg reads); absent for an empty cart
// A cart's duration is read from its audio file. Carts are identified by their
// exact text ("0100" and "100" are two carts); ranges compare them as numbers.
#include "components/playout/clsPlayoutSysAudio.h"

#include <QString>
#include <QStringList>

class QJsonObject;

namespace zeze {

class cFolderCartStore : public clsPlayoutSysAudio {
public:
    // The folder is created on first write.
    explicit cFolderCartStore(QString Folder);

    QString Folder() const { return m_folder; }

    // Failures are logged always and shown unless silent (default: shown).
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool value) { m_silentMode = value; }
    // Why the last operation failed; empty after a success.
    QString LastError() const { return m_lastError; }

    std::shared_ptr<clsHDItem> GetHDItem(const QString& HDReference, qint32 Mode = hdmFull) override;
    QString FindFreeHDRef(const QString& RangeStart, const QString& RangeEnd) override;
    // Refuses when the old cart does not exist or the new cart is taken.
    bool MoveHDItem(const QString& OldHDReference, const QString& NewHDReference) override;
    bool DeleteHDItem(const QString& HDReference, qint32 Flags) override;
    // Creates an empty cart when the cart does not exist. The duration is the
    // audio file's: an item's Duration is not stored.
    bool SaveHDItem(const QString& HDReference, const clsHDItem& Item, qint32 Mode = hdmFull,
                    qint32 Flags = hdfTriggerCallbacks) override;
    clsPlayoutCategories PlayoutCategories() override;
    QStringList HDReferences() override;
    qint32 HighestHDRef() const override { return 99999; }

    // Copies an audio file into a cart. The file must be audio FFmpeg can read.
    // An empty Title takes the file's base name. A cart that already holds audio is
    // refused unless Replace is true. Reports actHDSaved when Flags asks for it.
    bool ImportAudioFile(const QString& SourceFile, const QString& HDReference, const QString& Title = QString(),
                         const QString& Author = QString(), qint16 NewsCategory = 100,
                         const QString& PlayoutCategory = QString::fromLatin1(kZezePlayoutCategory),
                         bool Replace = false, qint32 Flags = hdfTriggerCallbacks);

    // Full name of the cart's audio file; empty when the cart has none.
    QString AudioFilename(const QString& HDReference) const;

    // Adds a playout category (kept in <folder>/PlayoutCategories.json).
    bool AddPlayoutCategory(const QString& Name);

    // Whether a text may name a cart here: 1 to 32 characters of letters, digits,
    // '-' and '_' (it becomes a file name).
    static bool IsValidHDRef(const QString& HDReference);

    // Duration in seconds of an audio file read with libavformat; negative when the
    // file is missing or not audio.
    static float ReadAudioDuration(const QString& FileName);

private:
    QString MetaFile(const QString& HDReference) const;
    bool ReadMeta(const QString& HDReference, QJsonObject& meta) const;
    bool WriteMeta(const QString& HDReference, const QJsonObject& meta) const;
    bool EnsureFolder();
    bool Fail(const QString& what, const QString& reason);

    QString m_folder;
    bool m_silentMode = false;
    QString m_lastError;
};

} // namespace zeze
