#pragma once
// Story rows, their linked audio, destinations and attachments, and the story
// display queries.
//
// SaveStory writes the story row, its StoriesAudio rows, new Audio rows for its
// carts, its destinations and the edit-history line in one transaction: a
// failure anywhere leaves the database as it was and the story object keeps its
// Edited flag (and Reference 0 when it was new).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class AudioStore;
class CartRules;
class HistoryStore;
class StoreEvents;
class LogTrace;
class Recordset;
class RowValues;
struct StoryKeys;
class Transaction;

class StoryStore {
public:
    StoryStore(DbContext& ctx, HistoryStore& history, const CartRules& carts, AudioStore& audio, StoreEvents& events)
        : m_ctx(ctx), m_history(history), m_carts(carts), m_audio(audio), m_events(events)
    {
    }

    std::shared_ptr<cZezeStory> GetNewStory();
    std::shared_ptr<cZezeStory> GetStory(qint32 Reference);
    std::shared_ptr<cZezeStory> GetStoryDisplay(qint32 Reference);
    QList<std::shared_ptr<cZezeStory>> GetStories(const QString& sqlQuery, bool FullInfo);
    RecordsetPtr GetStoriesDisplayRS(const QString& SQLWhere, const QString& SQLOrder, const QString& OuterSQLWhere);
    // The statement GetStoriesDisplayRS opens; datesAsText: with
    // DisplayDateColumns(true) when there is no OuterSQLWhere.
    QString DisplaySql(const QString& SQLWhere, const QString& SQLOrder, const QString& OuterSQLWhere,
                       bool datesAsText = false) const;
    RecordsetPtr GetStoryDisplayRS(qint32 Reference);
    bool ReadStoryAttachments(const std::shared_ptr<cZezeStory>& clsStory);
    bool AddAttachmentToStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& SourceFilename,
                              const QString& strAttachFilename);
    bool RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename);
    bool MoveStoryAttachment(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename, bool MoveUp);
    bool SaveStory(const std::shared_ptr<cZezeStory>& clsStory);
    // New stories as SaveStory saves each: their rows in multi-row INSERTs,
    // their history lines together and the last-item-filed stamp once, in one
    // transaction (a savepoint inside the caller's). False when any was
    // refused (the trace says why; nothing of them is kept). The objects take
    // the checks' changes now, and their references, the read marks and the
    // events only in NewStoriesCommitted, after the caller's commit.
    bool SaveNewStories(NewStoriesBatch& batch);
    void NewStoriesCommitted(const NewStoriesBatch& batch);
    bool DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks);
    // Deletes many stories as DeleteStory deletes one, with a few statements for
    // them all: their rows go in one transaction (all or none), then their
    // attachment files, the alterable carts no remaining story uses, one
    // "Story Deleted" history line and one ItemDeleted per story. Only stories
    // this call really removed count: one another workstation deleted first gets
    // no history line and no event. False when the rows could not be deleted
    // (reported; nothing else is done) or none of the stories was there.
    bool DeleteStories(const std::vector<qint32>& References);
    bool ChangeStoryPriority(qint32 Reference, qint16 NewPriority);
    // Sets or clears sfLocked in the stored flags and nothing else, in one
    // statement, so another workstation's change made meanwhile stays. False
    // when there is no such story or the database refused.
    bool SetStoryLock(qint32 Reference, bool Locked);
    void AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>& Story);

    // A story from the current row of rs (nullptr at BOF/EOF). Without FullInfo
    // only the columns the row has are read and the story stays display-only.
    // With FullInfo it queries the story's lists on the same connection, which
    // on PostgreSQL discards rows rs has not fetched yet: use it on a last row.
    std::shared_ptr<cZezeStory> ReadStory(Recordset& rs, bool FullInfo);
    // Loads the story's destinations (ordered by item number).
    bool ReadStoryDestinations(const std::shared_ptr<cZezeStory>& clsStory);

    // The story-list statement before any WHERE: the display columns and the
    // HDReferences column (carts in position order, comma-separated, NULL when none).
    QString DisplayBaseSql(bool datesAsText = false) const;
    // The story files folder ("<database folder>/StoryFiles"; "" while closed).
    QString StoryFilesFolder() const;

private:
    // Reading in two steps, so a caller can close its record set before the
    // story's lists are queried: the row's columns (body returned as stored)...
    std::shared_ptr<cZezeStory> readStoryRow(Recordset& rs, bool FullInfo, QString& body);
    // ...then the lists of full stories (ReadStoryLists), and last this: the
    // body marked with today's highlight words, Edited cleared.
    void finishStory(const std::shared_ptr<cZezeStory>& story, bool FullInfo, const QString& storedBody);
    // The attachments, destinations and carts of one or many stories, a few statements in all.
    void readStoryLists(const QList<std::shared_ptr<cZezeStory>>& stories);
    bool hasDatabase() const;
    // "<story files folder>/<reference>-<name>"; "" while closed or for a name
    // with a folder part, which would land outside the folder.
    QString attachmentFile(qint32 reference, const QString& name) const;
    // DeleteStories' work once the database and the references were checked.
    bool deleteStories(const std::vector<qint32>& references, LogTrace& trace);
    // Defined sizes of the Stories text columns (0: no useful limit).
    qint32 columnSize(const QString& column);

    // SaveStory's steps, in the order it takes them.
    struct Save;
    struct StoryTexts;
    // False, reported, without an open database or a full story to save.
    bool canSave(const cZezeStory* story, LogTrace& trace);
    // Dates, default title and GUID, highlight marks and the corrupted reason.
    void checkStory(Save& save);
    StoryKeys makeKeys(const Save& save, const StoryTexts& texts);
    RowValues storyRow(const Save& save, const StoryTexts& texts);
    bool stripEmptyEdges() const;
    // The row with cleaned texts, else with the texts as given; reported when refused.
    bool writeStoryRow(Save& save);
    // wholeLevel: see AllOrNothing (null: the statements keep their savepoints).
    bool writeRow(Save& save, const RowValues& row, Transaction* wholeLevel);
    void reportRowRefused(Save& save);
    bool writeDestinations(Save& save);
    bool writeStoryAudio(Save& save);
    void addSaveHistory(Save& save);
    // Reports a failed list write (the transaction rolls back as it goes).
    bool saveFailed(Save& save, const QString& what);
    // After the commit: the object takes its reference, the carts and the
    // user's read list are updated and the events raised.
    void afterStorySaved(Save& save);
    void updateCarts(const cZezeStory& story, LogTrace& trace);

    DbContext& m_ctx;
    HistoryStore& m_history; // edit history and the last-item-filed stamps
    const CartRules& m_carts;
    AudioStore& m_audio; // the Audio rows of carts a deleted story leaves unused
    StoreEvents& m_events;
    QString m_sizesConnection; // the connection the cached sizes were read from
    QHash<QString, qint32> m_columnSizes;
    // The story row's INSERT text, made once for its columns (the same from save to save).
    QStringList m_insertColumns;
    QString m_insertSql;
};

} // namespace zeze
