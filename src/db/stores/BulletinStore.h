#pragma once
// Bulletin rows with their items, the bulletin display queries and the lock flag.
#include <QList>
#include <QString>
#include <memory>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class AudioStore;
class HistoryStore;
class StoreEvents;
class StoryStore;
class LogTrace;

class BulletinStore {
public:
    BulletinStore(DbContext& ctx, StoryStore& stories, AudioStore& audio, HistoryStore& history, StoreEvents& events)
        : m_ctx(ctx), m_stories(stories), m_audio(audio), m_history(history), m_events(events)
    {
    }

    std::shared_ptr<cZezeBulletin> GetNewBulletin();
    std::shared_ptr<cZezeBulletin> GetBulletin(qint32 Reference);
    bool SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin);
    bool DeleteBulletin(qint32 Reference);
    RecordsetPtr GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder);
    // The statement GetBulletinsDisplayRS opens (datesAsText: DisplayDateColumns(true)).
    static QString DisplaySql(const QString& SQLWhere, const QString& SQLOrder, bool datesAsText = false);
    RecordsetPtr GetBulletinDisplayRS(qint32 Reference);
    bool BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference);
    bool BulletinTitleExistsInCategory(const QString& Title, float Category, qint32& ReturnedBulletinReference);
    bool SetBulletinLock(qint32 BulletinReference, bool Locked);
    bool IsZezeItemLocked(enZezeItemType ZezeItemType, qint32 ItemReference);

private:
    // GetBulletin's steps: the row, the item rows, the stories and audio items
    // they name, then the items in running order.
    struct ItemRow;
    struct StoredItems;
    bool readBulletinRow(qint32 reference, cZezeBulletin& bulletin, LogTrace& trace);
    bool readItemRows(qint32 reference, QList<ItemRow>& rows, LogTrace& trace);
    StoredItems readStoredItems(const QList<ItemRow>& rows);
    void appendItems(cZezeBulletin& bulletin, const QList<ItemRow>& rows, const StoredItems& stored);

    // SaveBulletin's steps, in the order it takes them.
    struct Save;
    bool canSave(const cZezeBulletin* bulletin, LogTrace& trace);
    // Dates and the default title.
    void checkBulletin(Save& save);
    bool writeBulletinRow(Save& save);
    bool writeItems(Save& save);
    // After the commit: the object takes its reference; history and the event.
    void afterBulletinSaved(Save& save, const std::shared_ptr<cZezeBulletin>& object);

    DbContext& m_ctx;
    StoryStore& m_stories; // the bulletin's stories and audio items are read through these
    AudioStore& m_audio;
    HistoryStore& m_history;
    StoreEvents& m_events;
};

} // namespace zeze
