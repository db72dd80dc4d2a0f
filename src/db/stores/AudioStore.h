#pragma once
// Audio rows, the cart ranges and the reactions to the playout engine's callbacks.
#include <QDateTime>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class AudioStore {
public:
    explicit AudioStore(DbContext& ctx) : m_ctx(ctx) {}

    std::shared_ptr<cZezeAudio> GetNewAudio();
    RecordsetPtr GetAudiosDisplayRS(const QString& SQLWhere, const QString& SQLOrder);
    RecordsetPtr GetAudioDisplayRS(qint32 Reference);
    std::shared_ptr<cZezeAudio> GetAudio(qint32 Reference);
    qint32 GetAudioReferenceByHDRef(const QString& HDReference);
    bool SaveAudio(const std::shared_ptr<cZezeAudio>& clsAudio, bool UpdateHDItem);
    bool DeleteAudio(qint32 Reference, bool CheckStories, bool DeleteHDItem, bool TriggerAudioCallbacks);
    bool MoveItemToCategory(enZezeItemType ItemType, qint32 Reference, qint16 Category);
    bool UpdateAudioFromHDRange(const QString& StartHDRef, const QString& EndHDRef, bool SilentMode);
    bool CanAutoAlterAudio(const QString& HDReference);
    bool AudioInCaptureAudioRange(const QString& HDReference);
    void SetLastCapturedAudio(const QString& HDReference);
    QString GetLastCapturedAudio();
    QDateTime GetLastCapturedAudioDate();
    // IAudioCallback::Callback of cZezeDB.
    void Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2);

private:
    DbContext& m_ctx;
};

} // namespace zeze
