/*
 * Builds the news database's table layouts and creates or upgrades them. Each per-table function
 * fills a Builder with columns, indexes and extra statements. NewsTableDefinition picks the
 * function by lowercased table name, and NewsTableNames fixes the order in which
 * ValidateDatabaseStructure passes each definition to CreateOrUpgradeTable under one schema lock.
 * The isJet flag picks the date column type, and only on non-Jet databases are the covering and
 * trigram statements added. MissingTables compares a catalog's names with a requested list without
 * regard to case.
 */
#include "db/schema/NewsTables.h"

#include "core/Log.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/SqlDialect.h"
#include "db/schema/TableBuilder.h"

namespace zeze {

namespace {

using L = QStringList;

// Collects one table's definition; isJet decides the date column type and whether server-only
// statements are added.
struct Builder {
    TableDefinition t;
    bool isJet;
    // Jet databases get adDate for every date column; any other database gets adDBTimeStamp.
    qint32 dateType() const { return isJet ? adDate : adDBTimeStamp; }
    // Every column added through this helper is nullable unless the caller passes false, and size
    // 0 is used for types that take no length.
    void field(const QString& name, qint32 type, qint32 size = 0, bool nullable = true)
    {
        AddFieldDefinition(t, name, type, size, nullable);
    }
    // Text columns default to 254 characters; feedFetchState passes 64 for HTTPLastModified, so
    // that column is 64 wide.
    void text(const QStringList& names, qint32 size = 254)
    {
        for (const QString& n : names)
            field(n, adVarWChar, size);
    }
    void memo(const QStringList& names)
    {
        for (const QString& n : names)
            field(n, adLongVarWChar);
    }
    void dates(const QStringList& names)
    {
        for (const QString& n : names)
            field(n, dateType());
    }
    // The index name is the table name plus the suffix, so "Stories" with "$Main" gives
    // "Stories$Main"; uniqueness is false unless asked for.
    void index(const QString& suffix, const QStringList& columns, bool unique = false)
    {
        AddUniqueIndexDefinition(t, t.TableName + suffix, unique, columns);
    }
};

// One layout shared by five tables. ItemNumber is the non-null key but is not auto-numbered, so
// whoever inserts a row must supply it.
void categoryLayout(Builder& b)
{
    b.field(QStringLiteral("ItemNumber"), adInteger, 0, false);
    b.field(QStringLiteral("ParentItemNumber"), adInteger);
    b.field(QStringLiteral("SortKey"), adInteger);
    b.field(QStringLiteral("Description"), adVarWChar, 254);
    b.field(QStringLiteral("BackColour"), adInteger);
    b.field(QStringLiteral("ForeColour"), adInteger);
    b.field(QStringLiteral("EndHours"), adInteger);
    b.field(QStringLiteral("KillHours"), adInteger);
    b.field(QStringLiteral("UserLong"), adInteger);
    b.field(QStringLiteral("IconReference"), adVarWChar, 254);
    // Marks the first index, $Main added just below, as primary and unique.
    b.t.FirstIndexPrimary = b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {QStringLiteral("ItemNumber")});
    // Leads with ParentItemNumber so children of one parent are found together, with ItemNumber
    // after it to order them.
    b.index(QStringLiteral("$ParentItemNumber"), {QStringLiteral("ParentItemNumber"), QStringLiteral("ItemNumber")});
}

// Sets FirstFieldAutoNumber and then adds the key, so it must come before any other field for the
// auto-number flag to land on it; Sources passes "ItemNumber" instead of "Reference".
void autoKey(Builder& b, const QString& name = QStringLiteral("Reference"))
{
    b.t.FirstFieldAutoNumber = true;
    b.field(name, adInteger, 0, false);
}

// Makes a single-column primary, unique $Main index, on Reference unless another column is named.
void mainIndex(Builder& b, const QString& column = QStringLiteral("Reference"))
{
    b.t.FirstIndexPrimary = b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {column});
}

// The story table: an auto-numbered Reference, a required 36-character GUID, then text, long-text
// and date columns, with the priority and flag columns held as small integers.
void stories(Builder& b, const SqlDialect& d)
{
    autoKey(b);
    b.field(QStringLiteral("GUID"), adVarWChar, 36, false);
    b.field(QStringLiteral("SourceReference"), adInteger);
    b.dates({QStringLiteral("Created")});
    // Category, Type, Priority, HasHighlightWords and Flags become adSmallInt columns.
    for (const char* n : {"Category", "Type", "Priority", "HasHighlightWords", "Flags"})
        b.field(QLatin1String(n), adSmallInt);
    b.text({QStringLiteral("Title"), QStringLiteral("TitleSoundEx"), QStringLiteral("Author")});
    b.memo({QStringLiteral("Hyperlink"), QStringLiteral("Body"), QStringLiteral("BodySoundEx"),
            QStringLiteral("BodyShort"), QStringLiteral("BodyShortSoundEx")});
    b.text({QStringLiteral("WebTitle"), QStringLiteral("WebTitleSoundEx"), QStringLiteral("WebSubTitle"),
            QStringLiteral("WebSubTitleSoundEx")});
    b.memo({QStringLiteral("WebBody"), QStringLiteral("WebBodySoundEx"), QStringLiteral("WebBodyShort"),
            QStringLiteral("WebBodyShortSoundEx"), QStringLiteral("DABBody")});
    b.text({QStringLiteral("OutCue"), QStringLiteral("Cut"), QStringLiteral("OriginalAudioFile"),
            QStringLiteral("ExternalReference")});
    b.memo({QStringLiteral("Notes"), QStringLiteral("NotesSoundEx")});
    b.dates({QStringLiteral("LastModified"), QStringLiteral("StartDate"), QStringLiteral("EndDate"),
             QStringLiteral("KillDate")});
    mainIndex(b);
    // Gives each of these four columns its own index, for example "Stories$GUID" on GUID.
    for (const char* n : {"ExternalReference", "GUID", "Created", "LastModified"})
        b.index(QLatin1Char('$') + QLatin1String(n), {QLatin1String(n)});
    b.index(QStringLiteral("$CategoryStories"), {QStringLiteral("Category")});
    b.index(QStringLiteral("$PriorityStories"), {QStringLiteral("Priority")});
    // Jet gets no covering index and no trigram indexes; these statements are only for other
    // dialects.
    if (!b.isJet) {
        // Orders by Created, Reference and Category and carries the columns the story list shows,
        // so that list can be served from this index.
        AddTableStatement(b.t, d.CoveringIndex(QStringLiteral("Stories$StoryListDisplay"), QStringLiteral("Stories"),
                                               {QStringLiteral("Created ASC"), QStringLiteral("Reference ASC"),
                                                QStringLiteral("Category ASC")},
                                               {QStringLiteral("Priority"), QStringLiteral("HasHighlightWords"),
                                                QStringLiteral("Flags"), QStringLiteral("Title"),
                                                QStringLiteral("LastModified")}));
        // Substring searches of the story list; additive, and skipped (logged)
        // where the server lacks pg_trgm.
        if (d.hasFeature(SqlDialect::TrigramSearch)) {
            // Comes before the trigram index statements, which need the extension to exist.
            AddTableStatement(b.t, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
            // One statement per column the dialect returns for Title, Body and TitleSoundEx.
            for (const QString& s : d.TrigramIndexes(QStringLiteral("Stories"),
                                                     {QStringLiteral("Title"), QStringLiteral("Body"),
                                                      QStringLiteral("TitleSoundEx")}))
                AddTableStatement(b.t, s);
        }
    }
}

// The audio table; its covering index lists the newest audio first (Created DESC), and only on
// non-Jet databases.
void audio(Builder& b, const SqlDialect& d)
{
    autoKey(b);
    b.text({QStringLiteral("HDReference")});
    b.dates({QStringLiteral("Created"), QStringLiteral("LastModified")});
    b.field(QStringLiteral("Category"), adSmallInt);
    b.text({QStringLiteral("Title"), QStringLiteral("TitleSoundEx"), QStringLiteral("OutCue"),
            QStringLiteral("Author")});
    b.field(QStringLiteral("AudioDuration"), adSingle);
    mainIndex(b);
    // Unique, so two Audio rows with the same HDReference are refused.
    b.index(QStringLiteral("$HDReference"), {QStringLiteral("HDReference")}, true);
    if (!b.isJet)
        AddTableStatement(b.t, d.CoveringIndex(QStringLiteral("Audio$AudioListDisplay"), QStringLiteral("Audio"),
                                               {QStringLiteral("Created DESC"), QStringLiteral("Category ASC")},
                                               {QStringLiteral("Reference"), QStringLiteral("HDReference"),
                                                QStringLiteral("LastModified"), QStringLiteral("Title")}));
}

// Links stories to audio with no auto-numbered key; the first index, on StoryReference and
// Position, is unique but not marked primary.
void storiesAudio(Builder& b)
{
    b.field(QStringLiteral("StoryReference"), adInteger, 0, false);
    b.field(QStringLiteral("Position"), adSmallInt, 0, false);
    b.field(QStringLiteral("HDReference"), adVarWChar, 254, false);
    b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {QStringLiteral("StoryReference"), QStringLiteral("Position")});
    // Finds every story that uses a given audio file.
    b.index(QStringLiteral("$HDStories"), {QStringLiteral("HDReference"), QStringLiteral("StoryReference")});
}

// The bulletin table, keyed by an auto-numbered Reference and indexed by Title.
void bulletins(Builder& b)
{
    autoKey(b);
    b.field(QStringLiteral("Category"), adSmallInt);
    b.text({QStringLiteral("Title")});
    b.field(QStringLiteral("BulletinType"), adInteger);
    b.field(QStringLiteral("BulletinTime"), adSingle);
    b.text({QStringLiteral("RecordHDReference")});
    b.field(QStringLiteral("MaxRecordingLength"), adSingle);
    b.memo({QStringLiteral("PostRecordingTasks")});
    b.dates({QStringLiteral("Created"), QStringLiteral("LastModified")});
    b.field(QStringLiteral("ImportAdverts"), adInteger);
    b.text({QStringLiteral("StationDatabase"), QStringLiteral("PadList")});
    b.field(QStringLiteral("PadPauses"), adInteger);
    b.field(QStringLiteral("UsedCount"), adInteger);
    b.memo({QStringLiteral("UsedHistory")});
    b.field(QStringLiteral("Locked"), adSmallInt);
    mainIndex(b);
    b.index(QStringLiteral("$Title"), {QStringLiteral("Title")});
}

// BulletinReference, Position, ItemReference and ItemType are all required integers; neither
// first-index flag is set here, unlike the $Main indexes of most other tables.
void bulletinItems(Builder& b)
{
    for (const char* n : {"BulletinReference", "Position", "ItemReference", "ItemType"})
        b.field(QLatin1String(n), adInteger, 0, false);
    b.field(QStringLiteral("Locked"), adSmallInt);
    b.field(QStringLiteral("ReferenceTime"), adSingle);
    b.field(QStringLiteral("AudioDuration"), adSingle);
    b.memo({QStringLiteral("BulletinAmends")});
    b.index(QStringLiteral("$Main"), {QStringLiteral("BulletinReference"), QStringLiteral("Position")});
    // Finds the bulletins that contain a given item of a given type.
    b.index(QStringLiteral("$RefType"), {QStringLiteral("ItemReference"), QStringLiteral("ItemType")});
}

// The edit history table; its $Main index is plain, with no primary or unique flag set.
void editHistory(Builder& b)
{
    // Reference is auto-numbered here: the history insert does not supply it, and
    // a NOT NULL key without a number would refuse every insert on a new database.
    autoKey(b);
    b.field(QStringLiteral("ItemType"), adInteger, 0, false);
    b.field(QStringLiteral("ItemReference"), adInteger, 0, false);
    b.dates({QStringLiteral("ActionDate")});
    b.text({QStringLiteral("LoginName"), QStringLiteral("ComputerName")});
    b.memo({QStringLiteral("Notes")});
    b.index(QStringLiteral("$Main"), {QStringLiteral("Reference")});
    // Finds the history of one item, by type and then reference.
    b.index(QStringLiteral("$RefType"), {QStringLiteral("ItemType"), QStringLiteral("ItemReference")});
}

// The only table whose auto-numbered key is called ItemNumber; mainIndex is told so as well.
void sources(Builder& b)
{
    autoKey(b, QStringLiteral("ItemNumber"));
    b.text({QStringLiteral("CaptureNetworkName"), QStringLiteral("ConfigurationFile"), QStringLiteral("Name")});
    b.dates({QStringLiteral("LastUsed")});
    mainIndex(b, QStringLiteral("ItemNumber"));
}

// The primary key on StoryReference and DestinationItemNumber allows one row per story and
// destination.
void storyDestinations(Builder& b)
{
    b.field(QStringLiteral("StoryReference"), adInteger, 0, false);
    b.field(QStringLiteral("DestinationItemNumber"), adSmallInt, 0, false);
    // DateSent and ConfirmationKey accept NULL: the story save inserts without a
    // confirmation key and passes an unset send date as NULL.
    b.field(QStringLiteral("DateSent"), b.dateType(), 0, true);
    b.field(QStringLiteral("ConfirmationKey"), adVarWChar, 64, true);
    // Status is required, although DateSent and ConfirmationKey may be null.
    b.field(QStringLiteral("Status"), adInteger, 0, false);
    b.t.FirstIndexPrimary = b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {QStringLiteral("StoryReference"), QStringLiteral("DestinationItemNumber")});
    // Looks rows up by confirmation key and then by status.
    b.index(QStringLiteral("$ConfirmKey"), {QStringLiteral("ConfirmationKey"), QStringLiteral("Status")});
}

void sendTo(Builder& b)
{
    autoKey(b);
    b.field(QStringLiteral("Description"), adVarWChar, 254, false);
    b.field(QStringLiteral("ItemType"), adInteger, 0, false);
    b.field(QStringLiteral("FileType"), adInteger, 0, false);
    b.text({QStringLiteral("FormatString"), QStringLiteral("FilePath"), QStringLiteral("FilenamePrefix"),
            QStringLiteral("FilenameFormat"), QStringLiteral("FilenameSuffix")});
    mainIndex(b);
}

// Feed subscriptions; Source is 255 wide, one more than the default text width.
void twitterRssFeeds(Builder& b)
{
    autoKey(b);
    b.field(QStringLiteral("FeedType"), adInteger, 0, false);
    b.field(QStringLiteral("Source"), adVarWChar, 255);
    b.field(QStringLiteral("Category"), adSmallInt);
    b.field(QStringLiteral("Priority"), adSmallInt);
    b.field(QStringLiteral("LastStatusID"), adVarWChar, 50);
    b.dates({QStringLiteral("LastRetrieval")});
    mainIndex(b);
    b.index(QStringLiteral("$Source"), {QStringLiteral("Source")});
}

// Images attached to stories; the non-Jet covering index orders them by story and position and
// carries ImageFilename.
void storyAttachments(Builder& b, const SqlDialect& d)
{
    autoKey(b);
    b.field(QStringLiteral("StoryReference"), adInteger, 0, false);
    b.field(QStringLiteral("Position"), adInteger, 0, false);
    b.text({QStringLiteral("ImageFilename")});
    mainIndex(b);
    b.index(QStringLiteral("$StoryReference"), {QStringLiteral("StoryReference")});
    if (!b.isJet)
        AddTableStatement(b.t, d.CoveringIndex(QStringLiteral("StoryAttachments$StoryReferencePosition"),
                                               QStringLiteral("StoryAttachments"),
                                               {QStringLiteral("StoryReference ASC"), QStringLiteral("Position ASC")},
                                               {QStringLiteral("ImageFilename")}));
}

// Feed items already filed, one row per subscription and item (the item's
// identity hashed), so no item is filed twice: not after a restart, not by two
// capture hosts at once, not after housekeeping removed its story.
void capturedFeedItems(Builder& b)
{
    // With ItemKey, the unique primary key that refuses a second row for the same subscription and
    // item.
    b.field(QStringLiteral("FeedReference"), adInteger, 0, false);
    b.field(QStringLiteral("ItemKey"), adVarWChar, 64, false);
    b.field(QStringLiteral("StoryReference"), adInteger);
    b.dates({QStringLiteral("Captured")});
    b.t.FirstIndexPrimary = b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {QStringLiteral("FeedReference"), QStringLiteral("ItemKey")});
}

// What the last fetch of a subscription's feed left: the HTTP validators for
// the next conditional request, and when and why it last failed.
void feedFetchState(Builder& b)
{
    // The only column of the unique primary $Main index, so each subscription keeps at most one
    // fetch state row.
    b.field(QStringLiteral("FeedReference"), adInteger, 0, false);
    b.text({QStringLiteral("ETag")});
    b.text({QStringLiteral("HTTPLastModified")}, 64);
    b.dates({QStringLiteral("LastAttempt")});
    b.text({QStringLiteral("LastError")});
    b.t.FirstIndexPrimary = b.t.FirstIndexUnique = true;
    b.index(QStringLiteral("$Main"), {QStringLiteral("FeedReference")});
}

// One row per setting name: Item, up to 250 characters, is the primary key, and Value is long
// text.
void settings(Builder& b)
{
    b.field(QStringLiteral("Item"), adVarWChar, 250, false);
    b.field(QStringLiteral("Value"), adLongVarWChar);
    mainIndex(b, QStringLiteral("Item"));
}

// No key and no index are defined for this table.
void description(Builder& b)
{
    // The same columns the database information service writes.
    b.text({QStringLiteral("Title"), QStringLiteral("StationName")});
    b.field(QStringLiteral("Version"), adSingle);
    b.field(QStringLiteral("SubType"), adInteger);
    b.dates({QStringLiteral("LastAccessed")});
    b.text({QStringLiteral("LastAccessedSoftware")});
}

} // namespace

// The order tables are created in by ValidateDatabaseStructure; EmbeddedFileCheck treats a
// database holding any one of these names as a news database.
QStringList NewsTableNames()
{
    return {QStringLiteral("Settings"),          QStringLiteral("StoryCategories"), QStringLiteral("StoryPriorities"),
            QStringLiteral("AudioCategories"),   QStringLiteral("Stories"),         QStringLiteral("Audio"),
            QStringLiteral("StoriesAudio"),      QStringLiteral("BulletinCategories"), QStringLiteral("Bulletins"),
            QStringLiteral("BulletinItems"),     QStringLiteral("EditHistory"),     QStringLiteral("Destinations"),
            QStringLiteral("Sources"),           QStringLiteral("StoryDestinations"), QStringLiteral("SendTo"),
            QStringLiteral("TwitterRSSFeeds"),   QStringLiteral("StoryAttachments"), QStringLiteral("Description"),
            QStringLiteral("CapturedFeedItems"), QStringLiteral("FeedFetchState")};
}

// Matches the name without regard to case but keeps the caller's spelling; "STORIES" gets the
// stories layout with TableName "STORIES". An unknown name returns an empty TableDefinition.
TableDefinition NewsTableDefinition(const QString& table, const SqlDialect& d, bool isJet)
{
    Builder b{TableDefinition(), isJet};
    const QString n = table.toLower();
    b.t.TableName = table;
    // The five tables that share categoryLayout are grouped in the second branch.
    if (n == QLatin1String("settings"))
        settings(b);
    else if (n == QLatin1String("storycategories") || n == QLatin1String("storypriorities") ||
             n == QLatin1String("audiocategories") || n == QLatin1String("bulletincategories") ||
             n == QLatin1String("destinations"))
        categoryLayout(b);
    else if (n == QLatin1String("stories"))
        stories(b, d);
    else if (n == QLatin1String("audio"))
        audio(b, d);
    else if (n == QLatin1String("storiesaudio"))
        storiesAudio(b);
    else if (n == QLatin1String("bulletins"))
        bulletins(b);
    else if (n == QLatin1String("bulletinitems"))
        bulletinItems(b);
    else if (n == QLatin1String("edithistory"))
        editHistory(b);
    else if (n == QLatin1String("sources"))
        sources(b);
    else if (n == QLatin1String("storydestinations"))
        storyDestinations(b);
    else if (n == QLatin1String("sendto"))
        sendTo(b);
    else if (n == QLatin1String("twitterrssfeeds"))
        twitterRssFeeds(b);
    else if (n == QLatin1String("storyattachments"))
        storyAttachments(b, d);
    else if (n == QLatin1String("description"))
        description(b);
    else if (n == QLatin1String("capturedfeeditems"))
        capturedFeedItems(b);
    else if (n == QLatin1String("feedfetchstate"))
        feedFetchState(b);
    else
        return TableDefinition();
    // Only reached for a known name; the unknown case has already returned.
    return b.t;
}

// The two tables listed last in NewsTableNames.
QStringList TablesAddedSinceVersion()
{
    return {QStringLiteral("CapturedFeedItems"), QStringLiteral("FeedFetchState")};
}

// Returns the requested names in the caller's order and spelling, compared in lower case; if the
// catalog has "stories" but not "feedfetchstate", then ["Stories", "FeedFetchState"] gives
// ["FeedFetchState"].
QStringList MissingTables(Connection& connection, const QStringList& tables)
{
    QStringList have;
    for (const QString& t : Catalog::Tables(connection))
        have << t.toLower();
    QStringList missing;
    for (const QString& t : tables)
        if (!have.contains(t.toLower()))
            missing << t;
    return missing;
}

// Returns -1 without an open connection, 0 when every table was created or upgraded, or else the
// first nonzero CreateOrUpgradeTable result.
qint32 ValidateDatabaseStructure(Connection* connection, bool IsJet, bool silent)
{
    LogTrace trace(QStringLiteral("cZezeDB:ValidateDatabaseStructure"));
    if (!connection || !connection->IsOpen()) {
        trace.Exit(QStringLiteral("No DBConnection"));
        return -1;
    }
    // One lock for the whole check, so a second host waits and then finds all done.
    connection->BeginSchemaChange();
    qint32 result = 0;
    for (const QString& name : NewsTableNames()) {
        // Each definition uses the connection's own dialect, so the covering and trigram
        // statements match the server.
        result = CreateOrUpgradeTable(connection, NewsTableDefinition(name, connection->Dialect(), IsJet), IsJet,
                                      silent);
        if (result != 0) {
            trace.Exit(QStringLiteral("Couldn't create or upgrade ") + name);
            // Stops at the first failing table and leaves the tables after it unchecked; the loop
            // exit still reaches EndSchemaChange.
            break;
        }
    }
    // Runs on both the success and the failure path, so the schema lock begun above is always
    // ended.
    connection->EndSchemaChange();
    return result;
}

} // namespace zeze
