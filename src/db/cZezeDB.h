#pragma once
// cZezeDB: the one object a host creates to open a news database and read and
// write its items. The work is done by one store per concern (src/db/stores);
// this class owns the shared state, forwards each operation and raises the events.
#include "core/Export.h"
#include "core/Text.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

#include "components/playout/IAudioCallback.h"
#include "model/ZezeTypes.h"

class QSqlQuery;

namespace zeze {

// Connection layer (db/ado).
class Connection;
class Recordset;

// Records (model).
class cZezeStory;
class cZezeAudio;
class cZezeBulletin;
class cSendTo;
class cTwitterRSSFeed;

// Playout and directory components.
class DatabaseInfo;
class clsPlayoutSysAudio;
class clsCurrentUser;
class clsCategories;
class clsCategory;

// Web publisher (publish layer, registered from above; see RegisterTSWFactory).
class cZezeTSW;

class cZezeDBSettings;
struct DbContext;
class StoryStore;
class AudioStore;
class BulletinStore;
class HousekeepingStore;
class FeedStore;
class SendToStore;

// One picture of the category icon list: its key, the resource path and the PNG bytes.
// A null picture (empty key) stands for "nothing".
struct ZEZE_EXPORT CategoryIconPicture {
    QString Key;
    QString ResourcePath;
    QByteArray Png;
    bool isNull() const { return Key.isEmpty(); }
};

// New stories saved together (SaveNewStories), kept for the work after the
// caller's commit (NewStoriesCommitted).
struct ZEZE_EXPORT NewStoriesBatch {
    std::vector<std::shared_ptr<cZezeStory>> stories;
    // Optional, beside stories: a body's cleaning as CleanHtmlAndText gave it
    // when the story was made; a save finding the same body with the same
    // setting takes it rather than parsing the body again.
    struct KnownBody {
        QString body;
        bool stripEmptyEdgeParagraphs = true;
        CleanedHtml cleaned;
    };
    std::vector<KnownBody> knownBodies;
    std::vector<qint32> references; // stored, in the order of stories
    std::vector<bool> wasEdited;    // what each StorySaved will report
};

// Display queries and edit history hand out forward-only record sets as
// std::shared_ptr<Recordset>; nullptr means the query failed or no database is open.
using RecordsetPtr = std::shared_ptr<Recordset>;

class ZEZE_EXPORT cZezeDB : public QObject, public IAudioCallback {
    Q_OBJECT
public:
    explicit cZezeDB(QObject* parent = nullptr);
    ~cZezeDB() override;
    cZezeDB(const cZezeDB&) = delete;
    cZezeDB& operator=(const cZezeDB&) = delete;

    // ---- Opening and closing -------------------------------------------------
    // 0 = opened; -1 = not opened (no database given, no connection text, no
    // database information); other values are the error number of the failing step.
    qint32 OpenZezeDatabase(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                            enZezeAppType ApplicationType);
    bool ReadDatabaseSettings();
    qint32 CloseZezeDatabase(); // always 0

    // Changes other workstations commit arrive as this object's own events, within
    // a second: StorySaved, AudioSaved, BulletinSaved (with no item object) and
    // ItemDeleted, with ChangeFromElsewhere() true while they are raised; or
    // ChangedElsewhere when only "something changed" is known (an embedded
    // database, or a burst of changes). SettingsChangedElsewhere follows another
    // workstation's settings stamp. Kept across re-opens. pollMs (0: 250 ms) is how
    // often an embedded database is checked. Hosts keep their polling timer as the
    // fallback: ChangesPushed() is false where nothing can be heard.
    void setWatchChanges(bool on, int pollMs = 0);
    bool WatchChanges() const;
    bool ChangesPushed() const;
    // Each change is named (server database) rather than only noticed.
    bool ChangesNamed() const;
    bool ChangeFromElsewhere() const;
    // While such a change is raised: "saved", "moved", "priority", "locked" or "deleted".
    QString ChangeKindFromElsewhere() const;
    // True when the structure check reported an error; false when intact or closed.
    bool ValidateSCDatabase();
    bool AppendToLog(const QString& LogEntryText);
    QString LogLocation() const;

    std::shared_ptr<Connection> ADOConnection() const;
    void setADOConnection(std::shared_ptr<Connection> value);
    bool ISSqlServer() const;
    void setISSqlServer(bool value);
    std::shared_ptr<zeze::DatabaseInfo> DatabaseInfo() const;
    cZezeDBSettings* Settings() const;
    // The web publisher; nullptr when the publishing layer did not register itself.
    cZezeTSW* TSW() const;
    IAudioCallback* Callback() const;
    void setCallback(IAudioCallback* value); // not owned
    QObject* ParentApp() const;
    void setParentApp(QObject* value); // not owned
    std::shared_ptr<clsPlayoutSysAudio> PlayoutSysAudio() const;
    void setPlayoutSysAudio(std::shared_ptr<clsPlayoutSysAudio> value);
    std::shared_ptr<clsCurrentUser> CurrentUser() const;
    void setCurrentUser(std::shared_ptr<clsCurrentUser> value);
    bool SilentMode() const;
    void setSilentMode(bool value);
    qint32 DebugMode() const;
    void setDebugMode(qint32 value);
    // The host kind given to OpenZezeDatabase.
    enZezeAppType ApplicationType() const;
    QString ComputerName() const;
    QString DefaultLoginName() const;
    bool IsOpen() const; // a connection and database information are held
    // Why the open database refuses writes ("" when it accepts them): a database
    // made by a newer version of the software, or one this process cannot write.
    // Reading goes on; every write fails with this reason in its report.
    QString ReadOnlyReason() const;

    // The publishing layer sits above this one; hosts register how a publisher is
    // made (cZezeTSW::RegisterWithDatabase). Without it TSW() is nullptr.
    using TSWFactory = std::function<std::shared_ptr<cZezeTSW>(cZezeDB&)>;
    static void RegisterTSWFactory(TSWFactory factory);

    // ---- Stories -------------------------------------------------------------
    std::shared_ptr<cZezeStory> GetNewStory();
    std::shared_ptr<cZezeStory> GetStory(qint32 Reference);
    std::shared_ptr<cZezeStory> GetStoryDisplay(qint32 Reference);
    QList<std::shared_ptr<cZezeStory>> GetStories(const QString& sqlQuery, bool FullInfo);
    RecordsetPtr GetStoriesDisplayRS(const QString& SQLWhere, const QString& SQLOrder,
                                     const QString& OuterSQLWhere = QString());
    RecordsetPtr GetStoryDisplayRS(qint32 Reference);
    bool ReadStoryAttachments(const std::shared_ptr<cZezeStory>& clsStory);
    bool AddAttachmentToStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& SourceFilename,
                              const QString& strAttachFilename = QString());
    bool RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename);
    bool MoveStoryAttachment(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename, bool MoveUp);
    bool SaveStory(const std::shared_ptr<cZezeStory>& clsStory);
    // New stories saved as SaveStory saves each, in a few statements for them
    // all, inside the caller's transaction when one is open; the objects learn
    // their references, are marked read and raise StorySaved only from
    // NewStoriesCommitted, which the caller runs once its transaction committed.
    // False, reported to the log only, when any was refused: nothing of them
    // is kept, and they may be saved one by one.
    bool SaveNewStories(NewStoriesBatch& batch);
    void NewStoriesCommitted(const NewStoriesBatch& batch);
    bool DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks);
    bool ChangeStoryPriority(qint32 Reference, qint16 NewPriority);
    // Locks or unlocks a stored story: only its sfLocked flag changes. False when
    // the story is not there (or the database refused).
    bool SetStoryLock(qint32 Reference, bool Locked);
    void AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>& Story);

    // ---- Audio ---------------------------------------------------------------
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

    // IAudioCallback: the playout engine reports cart changes here (kinds 2, 6, 8
    // act; Param1 is the cart, Param2 the new cart of a renumbering).
    void Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2) override;
    void HardDiskItemsFound(qint32 NumberFound) override;
    void Progress(qint32 Percent) override;
    void Progress2(qint32 Value, qint32 Maximum, const QString& Text) override;
    void ProgressEnd() override;
    void ProgressStart(const QString& Caption) override;
    // Refuses to renumber a cut onto a cart that has an Audio row of its own.
    bool CanMoveHDItem(const QString& OldHDReference, const QString& NewHDReference, QString& Reason) override;

    // ---- Bulletins -----------------------------------------------------------
    std::shared_ptr<cZezeBulletin> GetNewBulletin();
    std::shared_ptr<cZezeBulletin> GetBulletin(qint32 Reference);
    bool SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin);
    bool DeleteBulletin(qint32 Reference);
    RecordsetPtr GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder);
    RecordsetPtr GetBulletinDisplayRS(qint32 Reference);

    // The statement of GetStoriesDisplayRS, GetAudiosDisplayRS or
    // GetBulletinsDisplayRS (by ItemType; OuterSQLWhere for stories only) run
    // (forward-only on SQLite) and handed to `read` as executed, the values as the driver
    // gives them, for a list reading many rows without a record set converting
    // each value. On PostgreSQL the dates come as texts, in the columns
    // CreatedText and LastModifiedText (Created and LastModified around an
    // OuterSQLWhere). `read` runs no other statement on the connection. On
    // PostgreSQL the result is whole on the client, and `read` may take the
    // query to keep reading it later (it holds nothing on the server); a query
    // left is finished. False when the statement fails (reported as those
    // report it) or the type lists none.
    bool ReadDisplayRows(enZezeItemType ItemType, const QString& SQLWhere, const QString& SQLOrder,
                         const QString& OuterSQLWhere, const std::function<void(std::unique_ptr<QSqlQuery>&)>& read);
    bool BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference);
    bool BulletinTitleExistsInCategory(const QString& Title, float Category, qint32& ReturnedBulletinReference);
    bool SetBulletinLock(qint32 BulletinReference, bool Locked);
    bool IsZezeItemLocked(enZezeItemType ZezeItemType, qint32 ItemReference);

    // ---- Categories, priorities and destinations -----------------------------
    bool UpdateCategoryTree();
    bool UpdatePriorityTree();
    clsCategories* StoryCategories() const;
    clsCategories* StoryPriorities() const;
    clsCategories* AudioCategories() const;
    clsCategories* BulletinCategories() const;
    clsCategories* Destinations() const;
    // Writes one node to the table behind collection (one of the five above).
    bool SaveCategoryNode(clsCategories* collection, const clsCategory& node);
    qint32 NumberCategoryIcons() const;
    CategoryIconPicture CategoryIcon(qint32 Index) const; // 1-based
    CategoryIconPicture CategoryIconByKey(const QString& Key) const;

    // ---- Edit history and bookkeeping ----------------------------------------
    bool AddToEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QDateTime& HistoryDate,
                          const QString& LoginName, const QString& Notes);
    RecordsetPtr GetEditHistory(enZezeItemType ItemType, qint32 ItemReference = 0, const QString& LoginName = QString(),
                                const QString& ComputerName = QString());
    QString GetItemTitle(enZezeItemType ZezeItemType, const QString& ItemReference, bool ExtendedTitle = false);
    QDateTime GetLastItemFiled(enZezeItemType ZezeItemType);
    void SetLastItemFiled(enZezeItemType ZezeItemType, const QDateTime& ItemDate);
    qint32 GetLastItemReference(enZezeItemType ZezeItemType);

    // ---- Housekeeping and health ---------------------------------------------
    bool PerformHouseKeeping();
    bool HouseKeeping() const;
    bool CheckDatabaseHealthy();
    bool GetSQLServerDBSize(const QString& Name, qint16& DataMb, qint16& LogMb, qint16& DataGb, qint16& LogGb);

    // ---- Feed capture subscriptions ------------------------------------------
    std::shared_ptr<cTwitterRSSFeed> GetFeedSettings(qint32 Reference);
    bool SaveFeedSettings(const std::shared_ptr<cTwitterRSSFeed>& clsFeed);
    bool DeleteTwitterRSSFeedSettings(qint32 Reference);
    qint16 GetTwitterUserCategoryFromScreenName(const QString& ScreenName);
    qint16 GetRSSFeedCategoryFromURL(const QString& URL);
    qint16 GetStoryPriorityFromTwitterUser(const QString& ScreenName);
    qint16 GetStoryPriorityFromRSSFeed(const QString& URL);
    qint32 GetTwitterSourceReference();
    bool UpdateTwitterRSSFeedLastRetrieved(const QString& source, const QString& lastID, const QDateTime& lastDate,
                                           enCaptureFeedType FeedType);
    bool TwitterUsernameSubscribedTo(qint32 Reference, const QString& Username);
    bool RSSFeedSubscribedTo(qint32 Reference, const QString& URL);

    // ---- Send-to locations ---------------------------------------------------
    QList<std::shared_ptr<cSendTo>> GetSendToLocations(enZezeItemType ItemType = nitUnknown);
    std::shared_ptr<cSendTo> GetSendToLocationByDescription(const QString& SendToDescription);
    std::shared_ptr<cSendTo> GetSendToLocation(qint32 Reference);
    // For the settings dialogs: replaces the whole set in one transaction.
    bool SaveSendToLocations(const QList<std::shared_ptr<cSendTo>>& Locations);

    // ---- Library internals ---------------------------------------------------
    // The state shared with the stores (for the stores and their tests).
    DbContext& Context() const;

signals:
    void AudioSaved(qint32 Reference, std::shared_ptr<zeze::cZezeAudio> ZezeAudio, bool Edited);
    void BulletinSaved(qint32 Reference, std::shared_ptr<zeze::cZezeBulletin> clsBulletin, bool Edited);
    void StorySaved(qint32 Reference, std::shared_ptr<zeze::cZezeStory> ZezeStory, bool Edited);
    // SaveStory found the story's row gone (another workstation deleted it) and
    // stored the text as a new story, so nothing the journalist wrote is lost;
    // raised before StorySaved so the host can tell the user.
    void StorySavedAsNew(qint32 OldReference, qint32 NewReference, std::shared_ptr<zeze::cZezeStory> ZezeStory);
    void ItemDeleted(zeze::enZezeItemType ZezeItemType, qint32 Reference);
    void HouseKeepingStarted();
    void HouseKeepingCategory(zeze::enZezeItemType ZezeItemType, qint16 Category, const QString& Action);
    void HouseKeepingFinished();
    void ChangedElsewhere();
    void SettingsChangedElsewhere();

private:
    void startWatch();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zeze
