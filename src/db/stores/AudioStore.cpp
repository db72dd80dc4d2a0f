// Not built yet: every operation reports failure.
#include "db/stores/AudioStore.h"

#include "db/DbContext.h"

namespace zeze {

std::shared_ptr<cZezeAudio> AudioStore::GetNewAudio() { return nullptr; }
RecordsetPtr AudioStore::GetAudiosDisplayRS(const QString&, const QString&) { return nullptr; }
RecordsetPtr AudioStore::GetAudioDisplayRS(qint32) { return nullptr; }
std::shared_ptr<cZezeAudio> AudioStore::GetAudio(qint32) { return nullptr; }
qint32 AudioStore::GetAudioReferenceByHDRef(const QString&) { return 0; }
bool AudioStore::SaveAudio(const std::shared_ptr<cZezeAudio>&, bool) { return false; }
bool AudioStore::DeleteAudio(qint32, bool, bool, bool) { return false; }
bool AudioStore::MoveItemToCategory(enZezeItemType, qint32, qint16) { return false; }
bool AudioStore::UpdateAudioFromHDRange(const QString&, const QString&, bool) { return false; }
bool AudioStore::CanAutoAlterAudio(const QString&) { return false; }
bool AudioStore::AudioInCaptureAudioRange(const QString&) { return false; }
void AudioStore::SetLastCapturedAudio(const QString&) {}
QString AudioStore::GetLastCapturedAudio() { return {}; }
QDateTime AudioStore::GetLastCapturedAudioDate() { return {}; }
void AudioStore::Callback(qint32, qint32, const QString&, const QString&) {}

} // namespace zeze
