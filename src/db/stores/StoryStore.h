#pragma once
// Story rows, their linked audio, destinations and attachments, and the story
// display queries.
#include <QList>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class StoryStore {
public:
    explicit StoryStore(DbContext& ctx) : m_ctx(ctx) {}

    std::shared_ptr<cZezeStory> GetNewStory();
    std::shared_ptr<cZezeStory> GetStory(qint32 Reference);
    std::shared_ptr<cZezeStory> GetStoryDisplay(qint32 Reference);
    QList<std::shared_ptr<cZezeStory>> GetStories(const QString& sqlQuery, bool FullInfo);
    RecordsetPtr GetStoriesDisplayRS(const QString& SQLWhere, const QString& SQLOrder, const QString& OuterSQLWhere);
    RecordsetPtr GetStoryDisplayRS(qint32 Reference);
    bool ReadStoryAttachments(const std::shared_ptr<cZezeStory>& clsStory);
    bool AddAttachmentToStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& SourceFilename,
                              const QString& strAttachFilename);
    bool RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename);
    bool MoveStoryAttachment(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename, bool MoveUp);
    bool SaveStory(const std::shared_ptr<cZezeStory>& clsStory);
    bool DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks);
    bool ChangeStoryPriority(qint32 Reference, qint16 NewPriority);
    void AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>& Story);

private:
    DbContext& m_ctx;
};

} // namespace zeze
