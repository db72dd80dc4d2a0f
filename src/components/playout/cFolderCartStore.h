#pragma once
// A playout system in a folder: each cart is one audio file plus a small JSON
// file with its details, both named after the cart:
//   <folder>/<cart>.json   {"Title", "Author", "OutCue", "PlayoutCategory", "NewsCategory", "AudioFile",
//                           "Duration", "AudioSize"}
//   <folder>/<cart>.<ext>  the audio, <ext> named after its format (wav, mp3, mp2, ogg, opus, flac,
//                          m4a, wma, aiff, aac); absent for an empty cart
//   <folder>/.locks/<cart> the cart's lock (see CartLock)
// A cart's duration is its audio file's, measured at import (kept with the file's
// size) or read again. Carts are identified by their exact text ("0100" and "100"
// are two carts); ranges compare them as numbers.
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Export.h"

#include <QString>
#include <QStringList>

class QJsonObject;

namespace zeze {

class ZEZE_EXPORT cFolderCartStore : public clsPlayoutSysAudio {
public:
    // The folder is created on first write.
    explicit cFolderCartStore(QString Folder);

    QString Folder() const { return m_folder; }

    // How long a change waits for another process's change of the same cart.
    int LockTimeout() const { return m_lockTimeoutMs; }
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    // Failures are logged always and shown unless silent (default: shown).
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool value) { m_silentMode = value; }
    // Why the last operation failed; empty after a success.
    QString LastError() const { return m_lastError; }

    std::shared_ptr<clsHDItem> GetHDItem(const QString& HDReference, qint32 Mode = hdmFull) override;
    QString FindFreeHDRef(const QString& RangeStart, const QString& RangeEnd) override;
    // Refuses when the old cart does not exist, the new cart holds audio, or a
    // listener refuses (IAudioCallback::CanMoveHDItem). Never removes a file.
    bool MoveHDItem(const QString& OldHDReference, const QString& NewHDReference) override;
    bool DeleteHDItem(const QString& HDReference, qint32 Flags) override;
    // Creates an empty cart when the cart does not exist. The duration is the
    // audio file's: an item's Duration is not stored.
    bool SaveHDItem(const QString& HDReference, const clsHDItem& Item, qint32 Mode = hdmFull,
                    qint32 Flags = hdfTriggerCallbacks) override;
    clsPlayoutCategories PlayoutCategories() override;
    QStringList HDReferences() override;
    qint32 HighestHDRef() const override { return 99999; }

    // Copies an audio file into a cart. The file must be a self-contained audio
    // file holding samples. A cart that already holds audio is refused unless
    // Replace is true. Details left empty (NewsCategory negative) keep the cart's
    // own; a new cart takes the file's base name as title, category 100 and the
    // "Zeze" playout category. Reports actHDSaved, while the cart is still held,
    // when Flags asks for it.
    bool ImportAudioFile(const QString& SourceFile, const QString& HDReference, const QString& Title = QString(),
                         const QString& Author = QString(), qint16 NewsCategory = -1,
                         const QString& PlayoutCategory = QString(), bool Replace = false,
                         qint32 Flags = hdfTriggerCallbacks);

    // Full name of the cart's audio file; empty when the cart has none.
    QString AudioFilename(const QString& HDReference) const;

    // Adds a playout category (kept in <folder>/PlayoutCategories.json).
    bool AddPlayoutCategory(const QString& Name);

    // Whether a text may name a cart here: 1 to 32 characters of letters, digits,
    // '-' and '_' (it becomes a file name).
    static bool IsValidHDRef(const QString& HDReference);

    // Duration in seconds of an audio file; 0 when it holds no samples, negative
    // when it is missing or not a self-contained audio file.
    static float ReadAudioDuration(const QString& FileName);

private:
    QString metaFile(const QString& HDReference) const;
    bool readMeta(const QString& HDReference, QJsonObject& meta) const;
    bool writeMeta(const QString& HDReference, const QJsonObject& meta) const;
    bool ensureFolder();
    bool fail(const QString& what, const QString& reason);

    QString m_folder;
    bool m_silentMode = false;
    QString m_lastError;
    int m_lockTimeoutMs = 120000;
};

} // namespace zeze
