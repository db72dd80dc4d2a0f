// Not built yet: every operation reports failure.
#include "db/stores/StoryStore.h"

#include "db/DbContext.h"

namespace zeze {

std::shared_ptr<cZezeStory> StoryStore::GetNewStory() { return nullptr; }
std::shared_ptr<cZezeStory> StoryStore::GetStory(qint32) { return nullptr; }
std::shared_ptr<cZezeStory> StoryStore::GetStoryDisplay(qint32) { return nullptr; }
QList<std::shared_ptr<cZezeStory>> StoryStore::GetStories(const QString&, bool) { return {}; }
RecordsetPtr StoryStore::GetStoriesDisplayRS(const QString&, const QString&, const QString&) { return nullptr; }
RecordsetPtr StoryStore::GetStoryDisplayRS(qint32) { return nullptr; }
bool StoryStore::ReadStoryAttachments(const std::shared_ptr<cZezeStory>&) { return false; }
bool StoryStore::AddAttachmentToStory(const std::shared_ptr<cZezeStory>&, const QString&, const QString&) { return false; }
bool StoryStore::RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>&, const QString&) { return false; }
bool StoryStore::MoveStoryAttachment(const std::shared_ptr<cZezeStory>&, const QString&, bool) { return false; }
bool StoryStore::SaveStory(const std::shared_ptr<cZezeStory>&) { return false; }
bool StoryStore::DeleteStory(qint32, bool, bool) { return false; }
bool StoryStore::ChangeStoryPriority(qint32, qint16) { return false; }
void StoryStore::AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>&) {}

} // namespace zeze
