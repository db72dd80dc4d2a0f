/*
 * Provides the one object a host uses for a news database: it builds a private block whose shared
 * DbContext is handed by reference to one store per concern, and most public methods forward
 * unchanged to the matching store. Store notifications arrive on a private StoreEvents object and
 * are re-raised as this object's own signals. Opening and closing run through a fresh
 * DatabaseOpening over that context, and a ChangeWatch is started after each successful open while
 * watching is switched on. The object also registers itself with the playout engine for cart
 * callbacks, and builds its web publisher from a factory shared by the whole process.
 */
#include "db/cZezeDB.h"

#include "db/ChangeWatch.h"
#include "db/DatabaseOpening.h"
#include "db/DbContext.h"
#include "db/DescriptionProvider.h"
#include "db/ado/Connection.h"
#include "db/cZezeDBSettings.h"
#include "db/stores/AudioStore.h"
#include "db/stores/BulletinStore.h"
#include "db/stores/CartRules.h"
#include "db/stores/CategoryStore.h"
#include "db/stores/FeedStore.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/HousekeepingStore.h"
#include "db/stores/SendToStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoreSql.h"
#include "db/stores/StoryStore.h"

#include "components/playout/DatabaseInfoService.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/UiServices.h"

#include <QDir>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace zeze {

namespace {

// The factory lives in a function-local static, so every cZezeDB in the process sees the same one
// whether it was registered before or after that object was made; it stays empty until
// RegisterTSWFactory is called.
cZezeDB::TSWFactory& tswFactory()
{
    static cZezeDB::TSWFactory factory;
    return factory;
}

// Takes the USER environment variable first and falls back to the password entry of the effective
// user id, so a process started without USER still gets a name.
QString loggedOnUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        // getpwuid can return null (no entry for the id); the name then stays empty and an empty
        // string is returned.
        if (const passwd* pw = getpwuid(geteuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name;
}

} // namespace

// Members are built in declaration order, not initializer-list order: ctx and events come before
// every store, and each store only receives stores declared above it, so all references it is
// given point at objects already built. Destruction runs in reverse, so dependent stores go before
// what they use. Reordering these fields would hand a store a reference to an object not yet
// constructed.
struct cZezeDB::Private {
    // Each store gets only the collaborators it uses.
    explicit Private(cZezeDB* owner)
        : carts(ctx), history(ctx), categories(ctx), audio(ctx, history, carts, events),
          stories(ctx, history, carts, audio, events), bulletins(ctx, stories, audio, history, events),
          housekeeping(
              ctx, stories, history, events,
              [owner](const QString& location, const QString& connect, const QString& name, enZezeAppType application) {
                  // Housekeeping re-opens through the owner's public method rather than
                  // DatabaseOpening, so the change watch is stopped and restarted around that
                  // re-open too; the raw owner pointer stays valid because this block lives and
                  // dies inside the owner.
                  return owner->OpenZezeDatabase(location, connect, name, application);
              }),
          feeds(ctx), sendTo(ctx)
    {
        // These two links are set in the body because they need the finished owner and the
        // already-built category store.
        ctx.db = owner;
        ctx.categories = &categories;
    }

    DbContext ctx;
    // Created in the constructor body rather than here, then linked back to the owner and into
    // ctx.settings.
    std::unique_ptr<cZezeDBSettings> settings;
    // Mutable so the const TSW() accessor can create the publisher on first use.
    mutable std::shared_ptr<cZezeTSW> tsw;
    StoreEvents events; // passed on as this object's signals
    CartRules carts;
    HistoryStore history;
    CategoryStore categories;
    AudioStore audio;
    StoryStore stories;
    BulletinStore bulletins;
    HousekeepingStore housekeeping;
    FeedStore feeds;
    SendToStore sendTo;
    // Made on the first startWatch and kept afterwards; stopping does not destroy it.
    std::unique_ptr<ChangeWatch> watch;
    // The wish to watch, remembered across closes and re-opens; the watch itself only runs while a
    // database is open.
    bool watchChanges = false;
    // The last poll interval asked for; 0 leaves the watch's own default in place.
    int watchPollMs = 0;
};

cZezeDB::cZezeDB(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    Clock::UseMachineTimeZoneFile();
    d->settings = std::make_unique<cZezeDBSettings>();
    // Back-link into this object, cleared again in the destructor.
    d->settings->setZezeDB(this);
    d->ctx.settings = d->settings.get();
    // Only called when a factory is registered; otherwise TSW() tries again later. It runs after
    // settings exist and ctx.settings points at them.
    if (tswFactory())
        d->tsw = tswFactory()(*this);
    d->ctx.computerName = QSysInfo::machineHostName();
    d->ctx.defaultLoginName = loggedOnUserName();
    // Each store event is connected signal-to-signal to the same-named signal of this object, so
    // hosts connect only to cZezeDB.
    const StoreEvents* events = &d->events;
    connect(events, &StoreEvents::AudioSaved, this, &cZezeDB::AudioSaved);
    connect(events, &StoreEvents::BulletinSaved, this, &cZezeDB::BulletinSaved);
    connect(events, &StoreEvents::StorySaved, this, &cZezeDB::StorySaved);
    connect(events, &StoreEvents::StorySavedAsNew, this, &cZezeDB::StorySavedAsNew);
    connect(events, &StoreEvents::ItemDeleted, this, &cZezeDB::ItemDeleted);
    connect(events, &StoreEvents::HouseKeepingStarted, this, &cZezeDB::HouseKeepingStarted);
    connect(events, &StoreEvents::HouseKeepingCategory, this, &cZezeDB::HouseKeepingCategory);
    connect(events, &StoreEvents::HouseKeepingFinished, this, &cZezeDB::HouseKeepingFinished);
    InstallDescriptionProvider();
}

cZezeDB::~cZezeDB()
{
    // Closes only when something is still held, which also stops the change watch inside
    // CloseZezeDatabase.
    if (d->ctx.databaseInfo || d->ctx.connection)
        CloseZezeDatabase();
    // The publisher may call back into this object while it goes.
    d->tsw.reset();
    // Unregistering here keeps the playout engine, which may outlive this object through its
    // shared pointer, from calling Callback on a destroyed object.
    if (d->ctx.playout)
        d->ctx.playout->UnregisterCallback(this);
    // Cleared before the private block and its settings are destroyed, so nothing reaching through
    // the settings finds this object half gone.
    d->settings->setZezeDB(nullptr);
}

void cZezeDB::RegisterTSWFactory(TSWFactory factory)
{
    // Replaces the factory for the whole process; objects that already made a publisher keep
    // theirs, others make one on their next TSW() call.
    tswFactory() = std::move(factory);
}

// ---- Opening and closing -----------------------------------------------------

qint32 cZezeDB::OpenZezeDatabase(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                                 enZezeAppType ApplicationType)
{
    // The watch is stopped before the connection is replaced and restarted only when the open
    // returns 0 with watching switched on; after a failed open it stays stopped.
    if (d->watch)
        d->watch->Stop();
    // A new DatabaseOpening is made over the shared context for each call; its result code is
    // passed back unchanged.
    const qint32 rc = DatabaseOpening(d->ctx).Open(DBLocation, DBConnect, DBName, ApplicationType);
    // A re-opened database is listened to again.
    if (rc == 0 && d->watchChanges)
        startWatch();
    return rc;
}

void cZezeDB::startWatch()
{
    // Creates the watch once; later calls reuse the same object.
    if (!d->watch)
        d->watch = std::make_unique<ChangeWatch>(*this, d->ctx);
    // The interval is only changed when positive: after setWatchChanges(true, 500) then
    // setWatchChanges(true, 0), the existing watch keeps polling every 500 ms.
    if (d->watchPollMs > 0)
        d->watch->setPollMs(d->watchPollMs);
    // With no database open the watch is created but not started; the next successful
    // OpenZezeDatabase starts it.
    if (IsOpen())
        d->watch->Start();
}

void cZezeDB::setWatchChanges(bool on, int pollMs)
{
    // Stored even when switching off, so a later re-open follows the last choice.
    d->watchChanges = on;
    d->watchPollMs = pollMs;
    if (on)
        startWatch();
    else if (d->watch)
        d->watch->Stop();
}

bool cZezeDB::WatchChanges() const
{
    return d->watchChanges;
}
bool cZezeDB::ChangesPushed() const
{
    // False before any open, while closed, and whenever the watch is stopped, so hosts can fall
    // back to their own polling.
    return d->watch && d->watch->IsActive();
}
bool cZezeDB::ChangesNamed() const
{
    // Only meaningful while changes are pushed; otherwise false without asking the watch.
    return ChangesPushed() && d->watch->NamesChanges();
}
bool cZezeDB::ChangeFromElsewhere() const
{
    // Read from the shared context, which the change handling sets while it raises events for
    // another workstation's change.
    return d->ctx.changeFromElsewhere;
}
QString cZezeDB::ChangeKindFromElsewhere() const
{
    return d->ctx.changeKind;
}

bool cZezeDB::ReadDatabaseSettings()
{
    LogTrace trace(QStringLiteral("cZezeDB:ReadDatabaseSettings"), 10);
    if (!d->settings) {
        trace.Exit(QStringLiteral("No Settings object"));
        return false;
    }
    // Category and priority trees are refreshed before the settings are read; their results are
    // ignored and true is returned either way.
    UpdateCategoryTree();
    UpdatePriorityTree();
    trace.Line(QStringLiteral("Reading Database Settings"), 5);
    d->settings->ReadSettings();
    return true;
}

qint32 cZezeDB::CloseZezeDatabase()
{
    if (d->watch)
        d->watch->Stop();
    // The watch is stopped before closing so it is no longer running once the connection goes.
    return DatabaseOpening(d->ctx).Close();
}

bool cZezeDB::ValidateSCDatabase()
{
    return DatabaseOpening(d->ctx).ValidateStructureAgain();
}

bool cZezeDB::AppendToLog(const QString& LogEntryText)
{
    // Writes to the activity log under the database location held in the context.
    return d->ctx.AppendToActivityLog(d->ctx.Location(), LogEntryText);
}

QString cZezeDB::LogLocation() const
{
    // No location (nothing open) gives an empty path rather than a relative "Logs"; a location of
    // /srv/news gives /srv/news/Logs.
    const QString location = d->ctx.Location();
    if (location.isEmpty())
        return QString();
    return QDir(location).filePath(QStringLiteral("Logs"));
}

std::shared_ptr<Connection> cZezeDB::ADOConnection() const
{
    return d->ctx.connection;
}
void cZezeDB::setADOConnection(std::shared_ptr<Connection> value)
{
    // Only swaps the held pointer; the previous connection is not closed here, and IsOpen then
    // depends on the new value.
    d->ctx.connection = std::move(value);
}
bool cZezeDB::ISSqlServer() const
{
    return d->ctx.isSqlServer;
}
void cZezeDB::setISSqlServer(bool value)
{
    d->ctx.isSqlServer = value;
}
std::shared_ptr<zeze::DatabaseInfo> cZezeDB::DatabaseInfo() const
{
    return d->ctx.databaseInfo;
}
cZezeDBSettings* cZezeDB::Settings() const
{
    return d->settings.get();
}

cZezeTSW* cZezeDB::TSW() const
{
    // A publisher registered after this object was made is created on first use.
    if (!d->tsw && tswFactory())
        d->tsw = tswFactory()(*const_cast<cZezeDB*>(this));
    return d->tsw.get();
}

IAudioCallback* cZezeDB::Callback() const
{
    return d->ctx.hostCallback;
}
void cZezeDB::setCallback(IAudioCallback* value)
{
    d->ctx.hostCallback = value;
}
QObject* cZezeDB::ParentApp() const
{
    return d->ctx.parentApp;
}
void cZezeDB::setParentApp(QObject* value)
{
    d->ctx.parentApp = value;
}
std::shared_ptr<clsPlayoutSysAudio> cZezeDB::PlayoutSysAudio() const
{
    return d->ctx.playout;
}
void cZezeDB::setPlayoutSysAudio(std::shared_ptr<clsPlayoutSysAudio> value)
{
    // The engine reports cart changes to this object for as long as it is ours.
    if (d->ctx.playout == value)
        return;
    // The old engine is unregistered before it is replaced; passing nullptr just unregisters.
    if (d->ctx.playout)
        d->ctx.playout->UnregisterCallback(this);
    d->ctx.playout = std::move(value);
    if (d->ctx.playout)
        d->ctx.playout->RegisterCallback(this);
}
std::shared_ptr<clsCurrentUser> cZezeDB::CurrentUser() const
{
    return d->ctx.currentUser;
}
void cZezeDB::setCurrentUser(std::shared_ptr<clsCurrentUser> value)
{
    d->ctx.currentUser = std::move(value);
}
bool cZezeDB::SilentMode() const
{
    return d->ctx.silentMode;
}
void cZezeDB::setSilentMode(bool value)
{
    d->ctx.silentMode = value;
}
qint32 cZezeDB::DebugMode() const
{
    return zeze::DebugMode();
}
void cZezeDB::setDebugMode(qint32 value)
{
    zeze::setDebugMode(value);
}
enZezeAppType cZezeDB::ApplicationType() const
{
    return d->ctx.applicationType;
}
QString cZezeDB::ComputerName() const
{
    return d->ctx.computerName;
}
QString cZezeDB::DefaultLoginName() const
{
    return d->ctx.defaultLoginName;
}
bool cZezeDB::IsOpen() const
{
    // Both a connection and database information are needed; a connection set through
    // setADOConnection alone does not count as open.
    return d->ctx.databaseInfo && d->ctx.HasConnection();
}
QString cZezeDB::ReadOnlyReason() const
{
    // Empty when no connection is held, the same as for a writable database.
    return d->ctx.HasConnection() ? d->ctx.connection->ReadOnlyReason() : QString();
}

DbContext& cZezeDB::Context() const
{
    // Hands out mutable shared state even through a const cZezeDB, because the private block is
    // reached through a pointer.
    return d->ctx;
}

// ---- Stories -------------------------------------------------------------------

std::shared_ptr<cZezeStory> cZezeDB::GetNewStory()
{
    // From here on, story methods forward their arguments and results unchanged to the story
    // store.
    return d->stories.GetNewStory();
}
std::shared_ptr<cZezeStory> cZezeDB::GetStory(qint32 Reference)
{
    return d->stories.GetStory(Reference);
}
std::shared_ptr<cZezeStory> cZezeDB::GetStoryDisplay(qint32 Reference)
{
    return d->stories.GetStoryDisplay(Reference);
}
QList<std::shared_ptr<cZezeStory>> cZezeDB::GetStories(const QString& sqlQuery, bool FullInfo)
{
    return d->stories.GetStories(sqlQuery, FullInfo);
}
RecordsetPtr cZezeDB::GetStoriesDisplayRS(const QString& SQLWhere, const QString& SQLOrder,
                                          const QString& OuterSQLWhere)
{
    return d->stories.GetStoriesDisplayRS(SQLWhere, SQLOrder, OuterSQLWhere);
}
bool cZezeDB::ReadDisplayRows(enZezeItemType ItemType, const QString& SQLWhere, const QString& SQLOrder,
                              const QString& OuterSQLWhere,
                              const std::function<void(std::unique_ptr<QSqlQuery>&)>& read)
{
    LogTrace trace(QStringLiteral("cZezeDB:ReadDisplayRows"), 10);
    // Without a connection nothing is run and `read` is never called.
    if (!d->ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // The PostgreSQL driver parses a date for each value asked for; as texts
    // they cost a list only for the rows it shows.
    const bool datesAsText = d->ctx.connection->backend() == Backend::PostgreSQL;
    // Stories build their statement from the store instance and use OuterSQLWhere; audio and
    // bulletins use static builders and ignore it, and any other item type returns false without
    // running a statement.
    switch (ItemType) {
    case nitStory:
        return zeze::ReadDisplayRows(d->ctx, trace,
                                     d->stories.DisplaySql(SQLWhere, SQLOrder, OuterSQLWhere, datesAsText),
                                     QStringLiteral("reading the Stories for Display from the database"), read);
    case nitAudio:
        return zeze::ReadDisplayRows(d->ctx, trace, AudioStore::DisplaySql(SQLWhere, SQLOrder, datesAsText),
                                     QStringLiteral("reading the Audios for Display from the database"), read);
    case nitBulletin:
        return zeze::ReadDisplayRows(d->ctx, trace, BulletinStore::DisplaySql(SQLWhere, SQLOrder, datesAsText),
                                     QStringLiteral("reading the Audios for Display from the database"), read);
    default:
        trace.Exit(QStringLiteral("Not a list item type"));
        return false;
    }
}
RecordsetPtr cZezeDB::GetStoryDisplayRS(qint32 Reference)
{
    return d->stories.GetStoryDisplayRS(Reference);
}
bool cZezeDB::ReadStoryAttachments(const std::shared_ptr<cZezeStory>& clsStory)
{
    return d->stories.ReadStoryAttachments(clsStory);
}
bool cZezeDB::AddAttachmentToStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& SourceFilename,
                                   const QString& strAttachFilename)
{
    return d->stories.AddAttachmentToStory(clsStory, SourceFilename, strAttachFilename);
}
bool cZezeDB::RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename)
{
    return d->stories.RemoveAttachmentFromStory(clsStory, Filename);
}
bool cZezeDB::MoveStoryAttachment(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename, bool MoveUp)
{
    return d->stories.MoveStoryAttachment(clsStory, Filename, MoveUp);
}
bool cZezeDB::SaveStory(const std::shared_ptr<cZezeStory>& clsStory)
{
    return d->stories.SaveStory(clsStory);
}
bool cZezeDB::SaveNewStories(NewStoriesBatch& batch)
{
    return d->stories.SaveNewStories(batch);
}
void cZezeDB::NewStoriesCommitted(const NewStoriesBatch& batch)
{
    d->stories.NewStoriesCommitted(batch);
}
bool cZezeDB::DeleteStory(qint32 Reference, bool CheckAudio, bool TriggerAudioCallbacks)
{
    return d->stories.DeleteStory(Reference, CheckAudio, TriggerAudioCallbacks);
}
bool cZezeDB::ChangeStoryPriority(qint32 Reference, qint16 NewPriority)
{
    return d->stories.ChangeStoryPriority(Reference, NewPriority);
}
bool cZezeDB::SetStoryLock(qint32 Reference, bool Locked)
{
    return d->stories.SetStoryLock(Reference, Locked);
}
void cZezeDB::AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>& Story)
{
    d->stories.AddDefaultDestinationsToStory(Story);
}

// ---- Audio -----------------------------------------------------------------------

std::shared_ptr<cZezeAudio> cZezeDB::GetNewAudio()
{
    return d->audio.GetNewAudio();
}
RecordsetPtr cZezeDB::GetAudiosDisplayRS(const QString& SQLWhere, const QString& SQLOrder)
{
    return d->audio.GetAudiosDisplayRS(SQLWhere, SQLOrder);
}
RecordsetPtr cZezeDB::GetAudioDisplayRS(qint32 Reference)
{
    return d->audio.GetAudioDisplayRS(Reference);
}
std::shared_ptr<cZezeAudio> cZezeDB::GetAudio(qint32 Reference)
{
    return d->audio.GetAudio(Reference);
}
qint32 cZezeDB::GetAudioReferenceByHDRef(const QString& HDReference)
{
    return d->audio.GetAudioReferenceByHDRef(HDReference);
}
bool cZezeDB::SaveAudio(const std::shared_ptr<cZezeAudio>& clsAudio, bool UpdateHDItem)
{
    return d->audio.SaveAudio(clsAudio, UpdateHDItem);
}
bool cZezeDB::DeleteAudio(qint32 Reference, bool CheckStories, bool DeleteHDItem, bool TriggerAudioCallbacks)
{
    return d->audio.DeleteAudio(Reference, CheckStories, DeleteHDItem, TriggerAudioCallbacks);
}
bool cZezeDB::MoveItemToCategory(enZezeItemType ItemType, qint32 Reference, qint16 Category)
{
    return d->audio.MoveItemToCategory(ItemType, Reference, Category);
}
bool cZezeDB::UpdateAudioFromHDRange(const QString& StartHDRef, const QString& EndHDRef, bool SilentMode)
{
    return d->audio.UpdateAudioFromHDRange(StartHDRef, EndHDRef, SilentMode);
}
// Cart range checks go to the cart rules, not to the audio store.
bool cZezeDB::CanAutoAlterAudio(const QString& HDReference)
{
    return d->carts.CanAutoAlterAudio(HDReference);
}
bool cZezeDB::AudioInCaptureAudioRange(const QString& HDReference)
{
    return d->carts.AudioInCaptureAudioRange(HDReference);
}
void cZezeDB::SetLastCapturedAudio(const QString& HDReference)
{
    d->audio.SetLastCapturedAudio(HDReference);
}
QString cZezeDB::GetLastCapturedAudio()
{
    return d->audio.GetLastCapturedAudio();
}
QDateTime cZezeDB::GetLastCapturedAudioDate()
{
    return d->audio.GetLastCapturedAudioDate();
}

void cZezeDB::Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2)
{
    // Cart changes reported by the playout engine are handled entirely by the audio store.
    d->audio.Callback(CallbackType, SubType, Param1, Param2);
}
bool cZezeDB::CanMoveHDItem(const QString& OldHDReference, const QString& NewHDReference, QString& Reason)
{
    return d->audio.CanMoveHDItem(OldHDReference, NewHDReference, Reason);
}
// The remaining IAudioCallback notifications are accepted and ignored.
void cZezeDB::HardDiskItemsFound(qint32) {}
void cZezeDB::Progress(qint32) {}
void cZezeDB::Progress2(qint32, qint32, const QString&) {}
void cZezeDB::ProgressEnd() {}
void cZezeDB::ProgressStart(const QString&) {}

// ---- Bulletins ---------------------------------------------------------------------

std::shared_ptr<cZezeBulletin> cZezeDB::GetNewBulletin()
{
    return d->bulletins.GetNewBulletin();
}
std::shared_ptr<cZezeBulletin> cZezeDB::GetBulletin(qint32 Reference)
{
    return d->bulletins.GetBulletin(Reference);
}
bool cZezeDB::SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin)
{
    return d->bulletins.SaveBulletin(Bulletin);
}
bool cZezeDB::DeleteBulletin(qint32 Reference)
{
    return d->bulletins.DeleteBulletin(Reference);
}
RecordsetPtr cZezeDB::GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder)
{
    return d->bulletins.GetBulletinsDisplayRS(SQLWhere, SQLOrder);
}
RecordsetPtr cZezeDB::GetBulletinDisplayRS(qint32 Reference)
{
    return d->bulletins.GetBulletinDisplayRS(Reference);
}
bool cZezeDB::BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference)
{
    return d->bulletins.BulletinTitleExists(Title, ReturnedBulletinReference);
}
bool cZezeDB::BulletinTitleExistsInCategory(const QString& Title, float Category, qint32& ReturnedBulletinReference)
{
    return d->bulletins.BulletinTitleExistsInCategory(Title, Category, ReturnedBulletinReference);
}
bool cZezeDB::SetBulletinLock(qint32 BulletinReference, bool Locked)
{
    return d->bulletins.SetBulletinLock(BulletinReference, Locked);
}
bool cZezeDB::IsZezeItemLocked(enZezeItemType ZezeItemType, qint32 ItemReference)
{
    // Answered by the bulletin store for every item type, not only bulletins.
    return d->bulletins.IsZezeItemLocked(ZezeItemType, ItemReference);
}

// ---- Categories ----------------------------------------------------------------------

bool cZezeDB::UpdateCategoryTree()
{
    return d->categories.UpdateCategoryTree();
}
bool cZezeDB::UpdatePriorityTree()
{
    return d->categories.UpdatePriorityTree();
}
clsCategories* cZezeDB::StoryCategories() const
{
    // These return pointers into the shared context; they stay valid for the life of this object
    // and show each tree as last refreshed.
    return &d->ctx.storyCategories;
}
clsCategories* cZezeDB::StoryPriorities() const
{
    return &d->ctx.storyPriorities;
}
clsCategories* cZezeDB::AudioCategories() const
{
    return &d->ctx.audioCategories;
}
clsCategories* cZezeDB::BulletinCategories() const
{
    return &d->ctx.bulletinCategories;
}
clsCategories* cZezeDB::Destinations() const
{
    return &d->ctx.destinations;
}
bool cZezeDB::SaveCategoryNode(clsCategories* collection, const clsCategory& node)
{
    // A collection that is not one of this object's five gives an empty table name, and the call
    // fails without writing anything.
    const QString table = d->categories.TableOf(collection);
    if (table.isEmpty())
        return false;
    return d->categories.SaveNode(table, node);
}
qint32 cZezeDB::NumberCategoryIcons() const
{
    // The icon list is served by static store functions, so it needs no open database.
    return CategoryStore::NumberCategoryIcons();
}
CategoryIconPicture cZezeDB::CategoryIcon(qint32 Index) const
{
    return CategoryStore::CategoryIcon(Index);
}
CategoryIconPicture cZezeDB::CategoryIconByKey(const QString& Key) const
{
    return CategoryStore::CategoryIconByKey(Key);
}

// ---- Edit history ------------------------------------------------------------------------

bool cZezeDB::AddToEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QDateTime& HistoryDate,
                               const QString& LoginName, const QString& Notes)
{
    return d->history.AddToEditHistory(ItemType, ItemReference, HistoryDate, LoginName, Notes);
}
RecordsetPtr cZezeDB::GetEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QString& LoginName,
                                     const QString& ComputerName)
{
    return d->history.GetEditHistory(ItemType, ItemReference, LoginName, ComputerName);
}
QString cZezeDB::GetItemTitle(enZezeItemType ZezeItemType, const QString& ItemReference, bool ExtendedTitle)
{
    return d->history.GetItemTitle(ZezeItemType, ItemReference, ExtendedTitle);
}
QDateTime cZezeDB::GetLastItemFiled(enZezeItemType ZezeItemType)
{
    return d->history.GetLastItemFiled(ZezeItemType);
}
void cZezeDB::SetLastItemFiled(enZezeItemType ZezeItemType, const QDateTime& ItemDate)
{
    d->history.SetLastItemFiled(ZezeItemType, ItemDate);
}
qint32 cZezeDB::GetLastItemReference(enZezeItemType ZezeItemType)
{
    return d->history.GetLastItemReference(ZezeItemType);
}

// ---- Housekeeping --------------------------------------------------------------------------

bool cZezeDB::PerformHouseKeeping()
{
    // Housekeeping may re-open the database through the callback given to its store, raising the
    // HouseKeeping signals as it goes.
    return d->housekeeping.PerformHouseKeeping();
}
bool cZezeDB::HouseKeeping() const
{
    return d->housekeeping.HouseKeeping();
}
bool cZezeDB::CheckDatabaseHealthy()
{
    return d->housekeeping.CheckDatabaseHealthy();
}
bool cZezeDB::GetSQLServerDBSize(const QString& Name, qint16& DataMb, qint16& LogMb, qint16& DataGb, qint16& LogGb)
{
    return d->housekeeping.GetSQLServerDBSize(Name, DataMb, LogMb, DataGb, LogGb);
}

// ---- Feeds -------------------------------------------------------------------------------------

std::shared_ptr<cTwitterRSSFeed> cZezeDB::GetFeedSettings(qint32 Reference)
{
    // Feed subscription methods forward unchanged to the feed store.
    return d->feeds.GetFeedSettings(Reference);
}
bool cZezeDB::SaveFeedSettings(const std::shared_ptr<cTwitterRSSFeed>& clsFeed)
{
    return d->feeds.SaveFeedSettings(clsFeed);
}
bool cZezeDB::DeleteTwitterRSSFeedSettings(qint32 Reference)
{
    return d->feeds.DeleteTwitterRSSFeedSettings(Reference);
}
qint16 cZezeDB::GetTwitterUserCategoryFromScreenName(const QString& ScreenName)
{
    return d->feeds.GetTwitterUserCategoryFromScreenName(ScreenName);
}
qint16 cZezeDB::GetRSSFeedCategoryFromURL(const QString& URL)
{
    return d->feeds.GetRSSFeedCategoryFromURL(URL);
}
qint16 cZezeDB::GetStoryPriorityFromTwitterUser(const QString& ScreenName)
{
    return d->feeds.GetStoryPriorityFromTwitterUser(ScreenName);
}
qint16 cZezeDB::GetStoryPriorityFromRSSFeed(const QString& URL)
{
    return d->feeds.GetStoryPriorityFromRSSFeed(URL);
}
qint32 cZezeDB::GetTwitterSourceReference()
{
    return d->feeds.GetTwitterSourceReference();
}
bool cZezeDB::UpdateTwitterRSSFeedLastRetrieved(const QString& source, const QString& lastID, const QDateTime& lastDate,
                                                enCaptureFeedType FeedType)
{
    return d->feeds.UpdateTwitterRSSFeedLastRetrieved(source, lastID, lastDate, FeedType);
}
bool cZezeDB::TwitterUsernameSubscribedTo(qint32 Reference, const QString& Username)
{
    return d->feeds.TwitterUsernameSubscribedTo(Reference, Username);
}
bool cZezeDB::RSSFeedSubscribedTo(qint32 Reference, const QString& URL)
{
    return d->feeds.RSSFeedSubscribedTo(Reference, URL);
}

// ---- Send-to -------------------------------------------------------------------------------------

QList<std::shared_ptr<cSendTo>> cZezeDB::GetSendToLocations(enZezeItemType ItemType)
{
    // Send-to methods forward unchanged to the send-to store; the default item type in the
    // declaration is passed on as given.
    return d->sendTo.GetSendToLocations(ItemType);
}
std::shared_ptr<cSendTo> cZezeDB::GetSendToLocationByDescription(const QString& SendToDescription)
{
    return d->sendTo.GetSendToLocationByDescription(SendToDescription);
}
std::shared_ptr<cSendTo> cZezeDB::GetSendToLocation(qint32 Reference)
{
    return d->sendTo.GetSendToLocation(Reference);
}
bool cZezeDB::SaveSendToLocations(const QList<std::shared_ptr<cSendTo>>& Locations)
{
    return d->sendTo.SaveSendToLocations(Locations);
}

} // namespace zeze
