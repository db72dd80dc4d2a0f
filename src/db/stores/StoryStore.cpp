/*
 * Reads stories from the database into cZezeStory objects and writes them back, and makes small
 * changes (priority, lock flag, attachments) straight in the tables. A read takes a row through
 * readStoryRow, fills the attachment, destination and cart lists with readStoryLists in a few
 * chunked IN queries, and ends in finishStory, which marks the body's highlight words afresh. A
 * save hands one Save record from step to step: canSave guards, checkStory sets the dates, title,
 * GUID and cleaned body, then writeStoryRow, writeDestinations, writeStoryAudio and the history
 * run in one transaction. afterStorySaved (reference, carts, read list, events) follows only a
 * commit. SaveNewStories does this for many new stories with multi-row inserts and leaves
 * afterStorySaved to NewStoriesCommitted, while the store caches the Stories column sizes per
 * connection name and the last INSERT statement per column list.
 */
#include "db/stores/StoryStore.h"

#include "db/DbContext.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDBSettings.h"
#include "db/stores/CartRules.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoreSql.h"
#include "db/stores/StoryText.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UiServices.h"
#include "model/cZezeStory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>

namespace zeze {

namespace {

// Dates are stored to the second; the story keeps what was stored.
QDateTime nowToSecond()
{
    QDateTime now = Clock::Now();
    // Subtracts the milliseconds it reads, so 12:00:05.734 becomes 12:00:05.000; comparing the
    // object's dates with the stored ones then holds.
    return now.addMSecs(-now.time().msec());
}

QVariant dateOrNull(const QDateTime& d)
{
    // An invalid date becomes a null value that still carries the QDateTime type, so the bound
    // parameter keeps its date type and the column gets NULL.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDateTime>());
}

// A StoryDestinations row.
std::shared_ptr<cStoryDestination> destinationFrom(Recordset& rs)
{
    // Reads the current row by column name; the caller must have positioned the record set on a
    // row. Used by readStoryLists and ReadStoryDestinations, so both build destinations alike.
    auto d = std::make_shared<cStoryDestination>();
    d->setDestinationItemNumber(qint16(rs.Fields(QStringLiteral("DestinationItemNumber")).Int()));
    d->setStatus(rs.Fields(QStringLiteral("Status")).Int());
    d->setDateSent(rs.Fields(QStringLiteral("DateSent")).Date());
    return d;
}

// The hourglass for the length of a save, back on every way out.
class HourglassScope {
public:
    // Turned on in the constructor and off in the destructor, so every early return of SaveStory
    // and SaveNewStories after its creation restores the cursor.
    HourglassScope() { Ui().Hourglass(true); }
    ~HourglassScope() { Ui().Hourglass(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

} // namespace

// The texts a save writes, cleaned or as the editor gave them.
struct StoryStore::StoryTexts {
    // The five texts in the order the aggregate initialisers in writeStoryRow and SaveNewStories
    // give them: body, bodyShort, webBody, webBodyShort, notes.
    QString body, bodyShort, webBody, webBodyShort, notes;

    // The body was cleaned by the check (with its plain text, from one parse).
    StoryTexts cleaned(bool stripEdges, const QString& cleanBody) const
    {
        // An empty text skips the cleaner altogether and stays empty.
        auto clean = [stripEdges](const QString& html) {
            if (html.isEmpty())
                return html;
            bool ok = true;
            const QString c = CleanHtml(html, stripEdges, &ok);
            return ok ? c : html; // text the cleaner could not take is kept as it is
        };
        // The body is not cleaned here a second time: cleanBody comes from checkStory, which
        // cleaned it once together with its plain text.
        return {cleanBody, clean(bodyShort), clean(webBody), clean(webBodyShort), clean(notes)};
    }
    // Compares all five texts; writeStoryRow uses it to see whether cleaning changed anything and
    // a second try with the editor's texts could differ.
    bool operator==(const StoryTexts&) const = default;
};

// ---- state --------------------------------------------------------------------

bool StoryStore::hasDatabase() const
{
    // Both the database information and an open connection are needed; GetStory uses it as its
    // guard.
    return m_ctx.databaseInfo && m_ctx.HasConnection();
}

QString StoryStore::StoryFilesFolder() const
{
    const QString location = m_ctx.Location();
    // For a location of "/data/zeze" this gives "/data/zeze/StoryFiles"; with no location it is
    // empty, and attachmentFile then yields no file either.
    return location.isEmpty() ? QString() : QDir(location).filePath(QStringLiteral("StoryFiles"));
}

// Attachments are stored as "<reference>-<name>" in the story files folder: reference 42 and
// "photo.jpg" give "StoryFiles/42-photo.jpg". An empty result tells callers to skip the file.
QString StoryStore::attachmentFile(qint32 reference, const QString& name) const
{
    // Only a plain file name stays inside the story files folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // Read on each call, so a changed location is followed at once.
    const QString folder = StoryFilesFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::number(reference) + QLatin1Char('-') + name);
}

// The limit in characters of a Stories column, or 0 for no usable limit; both the key making and
// the refusal report depend on this.
qint32 StoryStore::columnSize(const QString& column)
{
    Connection& c = *m_ctx.connection;
    // The cache belongs to one connection name: a new connection rereads the catalog once. When
    // the catalog yields no columns, every lookup answers 0 until the connection changes.
    if (m_sizesConnection != c.ConnectionName()) {
        m_columnSizes.clear();
        // Kept under the name as the catalog spells it too, which callers
        // use: a save looks up without lower-casing.
        for (const CatalogColumn& col : Catalog::Columns(c, QStringLiteral("Stories"))) {
            // Example: a catalog column "Title" of 255 is kept as "title" and "Title", so "Title"
            // is found at once and "TITLE" through its lower-cased form.
            m_columnSizes.insert(col.name.toLower(), col.size);
            m_columnSizes.insert(col.name, col.size);
        }
        m_sizesConnection = c.ConnectionName();
    }
    // The exact spelling is tried first, so a save's lookups need no lower-casing; other spellings
    // fall back to the lower-cased key.
    auto found = m_columnSizes.constFind(column);
    if (found == m_columnSizes.cend())
        found = m_columnSizes.constFind(column.toLower());
    // A column missing from the catalog reads as 0, the same as no limit.
    const qint32 size = found == m_columnSizes.cend() ? 0 : *found;
    // Long text reports no useful limit.
    return size <= 0 || size >= kLongTextDefinedSize ? 0 : size;
}

// ---- new and read stories --------------------------------------------------------

std::shared_ptr<cZezeStory> StoryStore::GetNewStory()
{
    // The defaults every story starts from, read ones too: readStoryRow begins with this object,
    // so a NULL column keeps the value set here.
    auto story = std::make_shared<cZezeStory>();
    story->setStoryType(stStory);
    // dscLocal unless the current user has a default category; -1 there means the user has none.
    story->setCategory(qint16(dscLocal));
    if (m_ctx.currentUser) {
        story->setAuthor(m_ctx.currentUser->LoginName());
        const qint16 category = m_ctx.currentUser->StoryDefaultCategory();
        if (category != -1)
            story->setCategory(category);
    }
    // 200 words per minute when there are no settings to read.
    story->setWordsPerMinute(m_ctx.settings ? float(m_ctx.settings->ReadWordsPerMinute()) : 200.0f);
    story->setFullStory(true);
    story->setGUID(NewGuidText());
    story->setAttachmentPath(StoryFilesFolder());
    return story;
}

// One full story: its row, its three lists, and its body marked with today's highlight words. Null
// when there is no database, no positive reference, a failed query or no such row.
std::shared_ptr<cZezeStory> StoryStore::GetStory(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetStory"), 10);
    // A reference of 0 or below never names a stored story, so no query is made.
    if (!hasDatabase() || Reference <= 0) {
        trace.Exit(QStringLiteral("No database or reference"));
        return nullptr;
    }
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [Stories] WHERE [Reference]=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {Reference})) {
        trace.Exit(QStringLiteral("Couldn't read the story - ") + rs.LastErrorDescription());
        return nullptr;
    }
    // The row is read and the record set closed before the story's lists are
    // queried: a pending result would be lost on PostgreSQL.
    QString body;
    auto story = readStoryRow(rs, true, body);
    rs.Close();
    // Lists before finishStory: finishStory ends by clearing the edited flag, and the list readers
    // may set it.
    if (story) {
        readStoryLists({story});
        finishStory(story, true, body);
    }
    return story;
}

// Only the display columns (no body or web texts), so the story is not a full one and cannot be
// saved; null when the record set could not be opened.
std::shared_ptr<cZezeStory> StoryStore::GetStoryDisplay(qint32 Reference)
{
    RecordsetPtr rs = GetStoryDisplayRS(Reference);
    if (!rs)
        return nullptr;
    QString body;
    // The display row has no GUID or body; readStoryRow leaves the GetNewStory values there and
    // finishStory only clears the edited flag.
    auto story = readStoryRow(*rs, false, body);
    rs->Close();
    if (story)
        finishStory(story, false, body);
    return story;
}

// sqlQuery is the caller's full statement, run as it is. An empty or blank query, or no
// connection, gives an empty list without a report; a failed query is reported through
// ReportProblem, which follows silentMode.
QList<std::shared_ptr<cZezeStory>> StoryStore::GetStories(const QString& sqlQuery, bool FullInfo)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetStories"), 10);
    QList<std::shared_ptr<cZezeStory>> stories;
    // trimmed() makes a statement of spaces count as empty.
    if (sqlQuery.trimmed().isEmpty() || !m_ctx.HasConnection())
        return stories;
    Recordset rs;
    if (!rs.Open(sqlQuery, *m_ctx.connection)) {
        ReportProblem(QStringLiteral("reading the Stories from the database"), rs.LastErrorDescription(),
                      m_ctx.silentMode);
        return stories;
    }
    // Kept beside the stories, index for index: both are appended together, so bodies[i] belongs
    // to stories[i] in finishStory.
    QStringList bodies;
    while (!rs.IsEOF()) {
        QString body;
        if (auto story = readStoryRow(rs, FullInfo, body)) {
            stories.append(story);
            bodies.append(body);
        }
        rs.MoveNext();
    }
    rs.Close();
    // Many stories (a bulletin's): their lists in a few statements rather than three per story.
    if (FullInfo)
        readStoryLists(stories);
    // Every story is finished, full or not, so none of them comes back marked as edited.
    for (qsizetype i = 0; i < stories.size(); ++i)
        finishStory(stories[i], FullInfo, bodies[i]);
    return stories;
}

// Fills attachments, destinations and carts for many stories with three statements per chunk of
// references instead of three per story. Each story's lists are emptied first, so a failed query
// leaves that list empty rather than stale.
void StoryStore::readStoryLists(const QList<std::shared_ptr<cZezeStory>>& stories)
{
    // Grouped by reference: a story object that appears twice, or two objects of one reference,
    // all get the rows.
    QHash<qint32, QList<cZezeStory*>> byReference;
    for (const auto& story : stories) {
        story->ClearAttachments();
        story->HDItems()->Clear();
        // An unsaved story (reference 0 or below) is cleared but not queried.
        if (story->Reference() > 0)
            byReference[story->Reference()].append(story.get());
    }
    // The hash's key order is arbitrary; that is harmless because each query orders by reference
    // and position, and only the order within one story matters.
    const QList<qint32> references = byReference.keys();
    // Example: 1200 references make chunks of 500, 500 and 200, so nine queries in all.
    constexpr qsizetype kChunk = 500;
    for (qsizetype from = 0; from < references.size(); from += kChunk) {
        const QVariantList chunk = Slice(references, from, kChunk);
        const QString in = QStringLiteral(" IN ") + Placeholders(chunk.size());
        Recordset rs;
        // A failed query is passed over: those stories keep the empty list set above, and the next
        // list is still read.
        if (rs.Open(QStringLiteral("SELECT [StoryReference],[ImageFilename] FROM [StoryAttachments] WHERE "
                                   "[StoryReference]") +
                        in + QStringLiteral(" ORDER BY [StoryReference],[Position]"),
                    *m_ctx.connection, Recordset::adLockReadOnly, chunk)) {
            for (; !rs.IsEOF(); rs.MoveNext())
                for (cZezeStory* story : byReference.value(rs.Fields(0).Int()))
                    story->AddAttachment(rs.Fields(1).Text());
        }
        rs.Close();
        // Read through destinationFrom, so the columns come by name and SELECT * may carry more
        // columns than it uses.
        if (rs.Open(QStringLiteral("SELECT * FROM [StoryDestinations] WHERE [StoryReference]") + in +
                        QStringLiteral(" ORDER BY [StoryReference],[DestinationItemNumber]"),
                    *m_ctx.connection, Recordset::adLockReadOnly, chunk)) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                for (cZezeStory* story : byReference.value(rs.Fields(QStringLiteral("StoryReference")).Int()))
                    story->AddDestination(destinationFrom(rs));
            }
        }
        rs.Close();
        // Position order keeps the carts in the order the story lists them, as writeStoryAudio
        // stored them.
        if (rs.Open(QStringLiteral("SELECT StoryReference, HDReference FROM StoriesAudio WHERE StoryReference") + in +
                        QStringLiteral(" ORDER BY StoryReference, Position"),
                    *m_ctx.connection, Recordset::adLockReadOnly, chunk)) {
            for (; !rs.IsEOF(); rs.MoveNext())
                for (cZezeStory* story : byReference.value(rs.Fields(0).Int()))
                    story->HDItems()->Add(rs.Fields(1).Text());
        }
        rs.Close();
    }
}

// The display list's columns; HDReferences gathers the story's carts in position order into one
// value with the dialect's ordered-list aggregate, correlated to each Stories row.
QString StoryStore::DisplayBaseSql(bool datesAsText) const
{
    // Dates come as texts or as dates depending on datesAsText; DisplayDateColumns names the text
    // forms differently so ORDER BY on the date columns keeps its meaning.
    return QStringLiteral("SELECT [Reference],[Category],[Priority],[HasHighlightWords],[Flags],[Title],") +
           DisplayDateColumns(datesAsText) + QStringLiteral(",[Cut],") +
           m_ctx.Dialect().OrderedList(QStringLiteral("A.[HDReference]"),
                                       QStringLiteral("FROM [StoriesAudio] A WHERE A.[StoryReference] = "
                                                      "[Stories].[Reference]"),
                                       QStringLiteral("A.[Position]")) +
           QStringLiteral(" AS HDReferences FROM [Stories]");
}

// Builds the display statement from the host's fragments; an outer filter wraps the statement so
// it can filter on the display columns, HDReferences included.
QString StoryStore::DisplaySql(const QString& SQLWhere, const QString& SQLOrder, const QString& OuterSQLWhere,
                               bool datesAsText) const
{
    // The fragments are the host's SQL by contract and pass through as they are;
    // around an inner statement they name its columns, dates too.
    const bool outer = !OuterSQLWhere.trimmed().isEmpty();
    // With an outer filter the dates stay dates: the outer WHERE names the inner statement's
    // columns and expects them under their own names.
    QString sql = DisplayBaseSql(datesAsText && !outer);
    if (!SQLWhere.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + SQLWhere;
    // Example: SQLWhere "[Category]=3", outer "[Cut]<>''" and order "[Title]" give "SELECT * FROM
    // (SELECT ... FROM [Stories] WHERE [Category]=3) AS RES WHERE [Cut]<>'' ORDER BY [Title]".
    if (outer)
        sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") AS RES") + QStringLiteral(" WHERE ") +
              OuterSQLWhere;
    // Appended last, so with the wrapping in place it orders the outer result.
    if (!SQLOrder.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + SQLOrder;
    return sql;
}

// Null with a trace exit when there is no connection; a failed statement is reported by
// OpenDisplayRS, which also returns null.
RecordsetPtr StoryStore::GetStoriesDisplayRS(const QString& SQLWhere, const QString& SQLOrder,
                                             const QString& OuterSQLWhere)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetStoriesDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    return OpenDisplayRS(m_ctx, trace, DisplaySql(SQLWhere, SQLOrder, OuterSQLWhere),
                         QStringLiteral("reading the Stories for Display from the database"));
}

// The reference is a bound value, so each call repeats one statement text.
RecordsetPtr StoryStore::GetStoryDisplayRS(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetStoryDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    return OpenDisplayRS(m_ctx, trace, DisplayBaseSql() + QStringLiteral(" WHERE [Reference]=?"),
                         QStringLiteral("reading the Stories for Display from the database"), {Reference});
}

// Reads the caller's current row without moving or closing the record set; with FullInfo the three
// lists are added and the body marked afresh.
std::shared_ptr<cZezeStory> StoryStore::ReadStory(Recordset& rs, bool FullInfo)
{
    QString body;
    auto story = readStoryRow(rs, FullInfo, body);
    if (story) {
        if (FullInfo)
            readStoryLists({story});
        finishStory(story, FullInfo, body);
    }
    return story;
}

// The row's columns into a fresh story; the body is returned through body instead of set, because
// finishStory must strip its old marks and mark it again first.
std::shared_ptr<cZezeStory> StoryStore::readStoryRow(Recordset& rs, bool FullInfo, QString& body)
{
    // Null on a closed record set or one not on a row, so callers can loop to EOF without a check
    // of their own.
    if (!rs.IsOpen() || rs.IsBOF() || rs.IsEOF())
        return nullptr;
    auto story = GetNewStory();
    story->setReference(rs.Fields(QStringLiteral("Reference")).Int());
    // Overrides the full-story default from GetNewStory; only full stories pass canSave.
    if (!FullInfo)
        story->setFullStory(false);

    // Each column is looked up once; a column the row lacks reads as NULL.
    auto field = [&rs](const char* name) { return rs.Fields(QLatin1String(name)); };
    // Text columns under FullInfo are set as read, without the NULL checks the other columns get.
    auto text = [&field](const char* name) { return field(name).Text(); };

    // GUID and SourceReference only for full stories; a display story keeps the new GUID
    // GetNewStory made.
    if (FullInfo) {
        if (const Field f = field("GUID"); !f.IsNull())
            story->setGUID(f.Text());
        if (const Field f = field("SourceReference"); !f.IsNull())
            story->setSourceReference(f.Int());
    }
    if (const Field f = field("Category"); !f.IsNull())
        story->setCategory(qint16(f.Int()));
    if (const Field f = field("Type"); !f.IsNull())
        story->setStoryType(enStoryType(f.Int()));
    if (const Field f = field("Priority"); !f.IsNull())
        story->setPriority(qint16(f.Int()));
    if (const Field f = field("HasHighlightWords"); !f.IsNull())
        story->setHasHighlightWords(f.Int() != 0);
    if (const Field f = field("Flags"); !f.IsNull())
        story->setflags(f.Int());
    if (const Field f = field("Title"); !f.IsNull())
        story->setTitle(f.Text());
    if (const Field f = field("OutCue"); !f.IsNull())
        story->setOutCue(f.Text());
    if (const Field f = field("Cut"); !f.IsNull())
        story->setCut(f.Text());
    // The long texts are only in a full read; a display row would lack them anyway.
    if (FullInfo) {
        // Held back in body for finishStory, not set on the story.
        body = text("Body");
        story->setHyperlink(text("Hyperlink"));
        story->setOriginalAudioFile(text("OriginalAudioFile"));
        story->setAuthor(text("Author"));
        story->setBodyShort(text("BodyShort"));
        story->setWebTitle(text("WebTitle"));
        story->setWebSubTitle(text("WebSubTitle"));
        story->setWebBody(text("WebBody"));
        story->setWebBodyShort(text("WebBodyShort"));
        story->setDABBody(text("DABBody"));
        story->setExternalReference(text("ExternalReference"));
        story->setNotes(text("Notes"));
    }
    // Dates that are NULL in the row stay invalid in the story, and a later save writes them back
    // as NULL through dateOrNull.
    if (const Field f = field("StartDate"); !f.IsNull())
        story->setStartDate(f.Date());
    if (const Field f = field("EndDate"); !f.IsNull())
        story->setEndDate(f.Date());
    if (const Field f = field("KillDate"); !f.IsNull())
        story->setKillDate(f.Date());
    if (const Field f = field("Created"); !f.IsNull())
        story->setCreated(f.Date());
    if (const Field f = field("LastModified"); !f.IsNull())
        story->setLastModified(f.Date());
    return story;
}

// The last step of every read: a full story gets its body re-marked, and any story is marked
// unchanged.
void StoryStore::finishStory(const std::shared_ptr<cZezeStory>& story, bool FullInfo, const QString& storedBody)
{
    if (FullInfo) {
        // Stored bodies carry the marks of their last save; mark afresh with
        // today's words rather than wrapping the old marks again.
        QString body = RemoveHighlightMarkup(storedBody);
        // The flag is only set, never cleared here: a stored HasHighlightWords of 1 stays when
        // today's words find nothing.
        if (m_ctx.settings && m_ctx.settings->MarkHighlightWords(body))
            story->setHasHighlightWords(true);
        story->setBody(body);
        story->setFullStory(true);
    }
    // Done last, after every setter, so a freshly read story counts as unchanged.
    story->setEdited(false);
}

// Rereads the story's attachment names in position order; the list is emptied first, so on a
// failed query it is left empty and false is returned.
bool StoryStore::ReadStoryAttachments(const std::shared_ptr<cZezeStory>& clsStory)
{
    if (!clsStory || clsStory->Reference() <= 0 || !m_ctx.HasConnection())
        return false;
    // Emptied before the query, so it stays empty when the query fails.
    clsStory->ClearAttachments();
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [ImageFilename] FROM [StoryAttachments] WHERE [StoryReference] = ? ORDER BY "
                                "[Position]"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {clsStory->Reference()}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        clsStory->AddAttachment(rs.Fields(0).Text());
    return true;
}

// Adds the story's stored destinations in item-number order; false when there is no story, no
// reference, no connection or the query fails.
bool StoryStore::ReadStoryDestinations(const std::shared_ptr<cZezeStory>& clsStory)
{
    if (!clsStory || clsStory->Reference() <= 0 || !m_ctx.HasConnection())
        return false;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [StoryDestinations] WHERE [StoryReference] = ? ORDER BY "
                                "[DestinationItemNumber]"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {clsStory->Reference()}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        clsStory->AddDestination(destinationFrom(rs));
    return true;
}

// ---- saving ----------------------------------------------------------------------

// One save's state, handed from step to step.
struct StoryStore::Save {
    // Keeps references only: the caller's shared pointer, its story and the trace must outlive the
    // Save.
    Save(const std::shared_ptr<cZezeStory>& object, LogTrace& trace) : object(object), story(*object), trace(trace) {}

    // A reference to the caller's pointer, handed on unchanged in the StorySaved and
    // StorySavedAsNew events.
    const std::shared_ptr<cZezeStory>& object;
    cZezeStory& story;
    LogTrace& trace;
    bool wasEdited = false; // what the StorySaved event reports
    // The save's time to the second: LastModified, Created when unset, the history line and the
    // audio rows all use it.
    QDateTime now;
    QString body;      // marked with today's highlight words
    QString bodyText;  // its plain text
    QString cleanBody; // cleaned, or as it is when the cleaner could not take it
    // The stored row's reference; set by checkStory from the story, then by writeRow when a row is
    // inserted.
    qint32 reference = 0;
    // The reference the story had before the save; afterStorySaved compares it with reference to
    // see that the row had gone and was stored as new.
    qint32 oldReference = 0;
    // True for a reference of 0 or below, and set by writeRow when an update finds no row; new
    // rows skip the deletes of old list rows.
    bool isNew = false;
    // SaveStory's transaction: a failed write fails the save whole, so its
    // statements need no savepoint of their own (null: each keeps its own).
    Transaction* wholeLevel = nullptr;
    QString error;
    const NewStoriesBatch::KnownBody* knownBody = nullptr; // the body's cleaning, if made before
    const QString* highlightWords = nullptr;               // read once for a batch (null: read here)
};

// Saves one full story: the checks change the object itself, then the row, destinations, carts and
// history are written in one transaction and the after-save steps follow a commit.
bool StoryStore::SaveStory(const std::shared_ptr<cZezeStory>& clsStory)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveStory"), 10,
                   QStringLiteral("Start cZezeDB:SaveStory : ") +
                       (clsStory
                            ? QString::number(clsStory->Reference()) + QStringLiteral(" Story:") + clsStory->Title()
                            : QString()));
    // The database, a story and a full story are required before anything changes.
    if (!canSave(clsStory.get(), trace))
        return false;
    Save save(clsStory, trace);
    // Runs before the transaction: LastModified, an empty Created, an empty title or GUID and the
    // corrupted reason are set on the object and stay there even if the save then fails.
    checkStory(save);
    // Created after the checks, so the cursor shows only for the database work.
    HourglassScope hourglass;

    // The row, its lists and the history stand or fall together.
    trace.Line(QStringLiteral("Opening Stories table in database"));
    Connection& conn = *m_ctx.connection;
    Transaction tx(conn);
    if (!tx.IsActive()) {
        ReportInEditor(m_ctx, QStringLiteral("saving the Story"), conn.LastErrorDescription());
        trace.Exit(QStringLiteral("Couldn't open Story Records - ") + conn.LastErrorDescription());
        return false;
    }
    // The writes below then run without their own savepoints, as the whole save fails on any of
    // them.
    save.wholeLevel = &tx;
    // writeStoryRow reports its own refusal (with the columns found too long), so it returns
    // without saveFailed.
    if (!writeStoryRow(save))
        return false;
    if (!writeDestinations(save))
        return saveFailed(save, QStringLiteral("saving the Story's destinations"));
    if (!writeStoryAudio(save))
        return saveFailed(save, QStringLiteral("saving the Story's audio"));
    // Bookkeeping whose failure is only logged keeps its statement savepoints.
    save.wholeLevel = nullptr;
    // Only logged on failure; the history is written in the same transaction, so it commits with
    // the save.
    addSaveHistory(save);
    // With the transaction committed, the after-save steps can rely on the row and its lists being
    // stored.
    if (!tx.Commit()) {
        // The connection has ended a refused transaction (SQLite keeps it open).
        const QString description = conn.LastErrorDescription();
        ReportInEditor(m_ctx, QStringLiteral("saving the Story"), description);
        trace.Exit(QStringLiteral("Couldn't save story - ") + description);
        return false;
    }
    // Only after a commit: the reference, the carts in the playout system, the read list and the
    // events all describe a stored story.
    afterStorySaved(save);
    return true;
}

bool StoryStore::SaveNewStories(NewStoriesBatch& batch)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveNewStories"), 10,
                   QStringLiteral("Start cZezeDB:SaveNewStories : %1 stories").arg(batch.stories.size()));
    // Cleared first, so a failed call leaves both lists empty and NewStoriesCommitted does nothing
    // with them.
    batch.references.clear();
    batch.wasEdited.clear();
    // An empty batch succeeds without opening a transaction.
    if (batch.stories.empty())
        return true;
    // Every story is checked before any is written; one unfit story fails the whole batch.
    for (const auto& story : batch.stories) {
        if (!canSave(story.get(), trace))
            return false;
        // A stored story would need an update, which this path does not make.
        if (story->Reference() > 0) {
            trace.Exit(QStringLiteral("Not a new story"));
            return false;
        }
    }
    // The returned rows are matched to the stories by GUID.
    std::vector<Save> saves;
    // Reserved so that emplace_back never moves the Saves: each one's knownBody and highlightWords
    // pointers and the byGuid indexes stay valid.
    saves.reserve(batch.stories.size());
    std::vector<RowValues> rows;
    rows.reserve(batch.stories.size());
    // GUID to index in saves; the RETURNING rows are matched back through it, as the insert's
    // order of returned rows is not relied on.
    QHash<QString, std::size_t> byGuid;
    // Read once: the list is re-read from the database only every few minutes anyway.
    const QString highlightWords = m_ctx.settings ? m_ctx.settings->HighlightWords() : QString();
    // Each story is checked and its row built before the transaction, so the database work holds
    // no text cleaning.
    for (const auto& story : batch.stories) {
        Save& save = saves.emplace_back(story, trace);
        save.highlightWords = &highlightWords;
        // knownBodies pairs with stories by index; stories past its end are cleaned here.
        // checkStory uses an entry only if its body and strip setting still match.
        if (saves.size() <= batch.knownBodies.size())
            save.knownBody = &batch.knownBodies[saves.size() - 1];
        // Gives blank GUIDs a new one before the duplicate check below, so only GUIDs the stories
        // already carried can clash.
        checkStory(save);
        const StoryTexts raw{save.body, story->BodyShort(), story->WebBody(), story->WebBodyShort(), story->Notes()};
        // Cleaned texts only: the batch has no second try with the editor's texts as writeStoryRow
        // has.
        rows.push_back(storyRow(save, raw.cleaned(stripEmptyEdges(), save.cleanBody)));
        // Two stories of one GUID could not be told apart in the returned rows.
        if (byGuid.contains(story->GUID())) {
            trace.Exit(QStringLiteral("Two stories with one GUID"));
            return false;
        }
        byGuid.insert(story->GUID(), saves.size() - 1);
    }
    HourglassScope hourglass;
    Connection& conn = *m_ctx.connection;
    Transaction tx(conn);
    if (!tx.IsActive()) {
        trace.Exit(QStringLiteral("Couldn't save stories - ") + conn.LastErrorDescription());
        return false;
    }
    // RETURNING gives each inserted row's Reference and GUID; a GUID that matches no story stops
    // the insert as a refusal.
    const bool written =
        InsertRows(conn, rows, QStringLiteral(" RETURNING [Reference],[GUID]"), [&](const QVariantList& row) {
            // Example: a returned row (517, "{abc...}") sets saves[byGuid["{abc...}"]].reference
            // to 517.
            const auto at = byGuid.constFind(row.at(1).toString());
            if (at == byGuid.cend())
                return false;
            saves[*at].reference = row.at(0).toInt();
            return true;
        });
    // A story still at reference 0 or below got no row back, and the batch fails as a whole.
    if (!written || std::any_of(saves.begin(), saves.end(), [](const Save& s) { return s.reference <= 0; })) {
        trace.Exit(QStringLiteral("Couldn't save stories - ") + conn.LastErrorDescription());
        return false;
    }
    // Each story is new (checkStory set isNew), so these only insert and never delete old list
    // rows; wholeLevel stays null in this path.
    for (Save& save : saves)
        if (!writeDestinations(save) || !writeStoryAudio(save)) {
            trace.Exit(QStringLiteral("Couldn't save the stories' lists - ") + conn.LastErrorDescription());
            return false;
        }
    // Bookkeeping as addSaveHistory does it, its failures only logged.
    std::vector<std::pair<qint32, QDateTime>> history;
    history.reserve(saves.size());
    for (const Save& save : saves)
        history.emplace_back(save.reference, save.now);
    trace.Line(QStringLiteral("Adding to Edit History"));
    // One history call for the whole batch, each story with its own save time; failures here are
    // not checked, as in addSaveHistory.
    m_history.AddToEditHistory(nitStory, history, QStringLiteral("Story Saved"));
    // The last story's time stands for the batch.
    m_history.SetLastItemFiled(nitStory, saves.back().now);
    // The outputs are filled only after this commit, so a caller sees references only for stored
    // stories.
    if (!tx.Commit()) {
        trace.Exit(QStringLiteral("Couldn't save stories - ") + conn.LastErrorDescription());
        return false;
    }
    // In batch order, the order NewStoriesCommitted pairs them with batch.stories.
    for (const Save& save : saves) {
        batch.references.push_back(save.reference);
        batch.wasEdited.push_back(save.wasEdited);
    }
    return true;
}

// The after-save steps for a batch SaveNewStories committed, story by story in batch order.
void StoryStore::NewStoriesCommitted(const NewStoriesBatch& batch)
{
    LogTrace trace(QStringLiteral("cZezeDB:NewStoriesCommitted"), 10);
    // The read list written once; each story's own mark below is then no change.
    if (m_ctx.currentUser)
        m_ctx.currentUser->AddReadStories(batch.references);
    // Bounded by both lists: after a failed SaveNewStories references is empty and nothing
    // happens.
    for (std::size_t i = 0; i < batch.stories.size() && i < batch.references.size(); ++i) {
        // A fresh Save with only reference and wasEdited: oldReference stays 0, so no
        // StorySavedAsNew is raised for a batch story.
        Save save(batch.stories[i], trace);
        save.reference = batch.references[i];
        save.wasEdited = i < batch.wasEdited.size() && batch.wasEdited[i];
        // Sets each story's reference, updates its carts, clears edited, adds it to the read list
        // and raises StorySaved.
        afterStorySaved(save);
    }
}

// The three preconditions of a save, in this order: an open database, a story, and a full story;
// each failure is reported in the editor and ends the trace.
bool StoryStore::canSave(const cZezeStory* story, LogTrace& trace)
{
    if (!m_ctx.databaseInfo || !m_ctx.HasConnection()) {
        ReportInEditor(m_ctx, QStringLiteral("saving a story because no Story Database has been opened"), QString());
        trace.Exit(QStringLiteral("No Database File so exiting"));
        return false;
    }
    if (!story) {
        ReportInEditor(m_ctx, QStringLiteral("saving a story because no Story was supplied to save"), QString());
        trace.Exit(QStringLiteral("No Story Object supplied"));
        return false;
    }
    if (!story->FullStory()) {
        ReportInEditor(m_ctx, QStringLiteral("saving a story because the supplied Story was not a 'Full' story"),
                       QString());
        trace.Exit(QStringLiteral("Not full story so can't save"));
        return false;
    }
    return true;
}

// Prepares a story for writing: records the save's state in save, fills in what a stored row needs
// and builds the corrupted reason the story keeps.
void StoryStore::checkStory(Save& save)
{
    cZezeStory& story = save.story;
    LogTrace& trace = save.trace;
    cZezeDBSettings* settings = m_ctx.settings;

    // Captured before this method changes the story, so StorySaved reports the editor's own edits.
    save.wasEdited = story.Edited();
    // Read once, so every date this save writes is the same second.
    save.now = nowToSecond();
    save.reference = save.oldReference = story.Reference();
    // A story never stored (reference 0 or below) is inserted; the rest are updated.
    save.isNew = save.reference <= 0;
    story.setLastModified(save.now);
    // Created is kept across saves and set only on the first.
    if (!story.Created().isValid())
        story.setCreated(save.now);

    QString reason;
    // A blank title is replaced and noted; only a real title is checked for invalid characters.
    if (!TrimBlanks(story.Title()).isEmpty()) {
        reason += InvalidCharacterEntry(story.Title(), QStringLiteral("Invalid characters in title"), false);
    } else {
        reason += QStringLiteral("No story title, ");
        story.setTitle(QStringLiteral("Untitled Story"));
    }
    // A story always reaches the row with a GUID; SaveNewStories matches its returned rows through
    // it.
    if (story.GUID().trimmed().isEmpty())
        story.setGUID(NewGuidText());

    // The body is marked afresh (earlier marks removed first).
    save.body = RemoveHighlightMarkup(story.Body());
    // A batch's words, read once in SaveNewStories, take the place of the settings read here.
    const QString highlightWords =
        save.highlightWords ? *save.highlightWords : (settings ? settings->HighlightWords() : QString());
    // With no settings or no words the body is left unmarked and HasHighlightWords keeps its
    // value.
    if (settings && !highlightWords.isEmpty()) {
        trace.Line(QStringLiteral("Checking for Highlight words"));
        story.setHasHighlightWords(settings->MarkHighlightWords(save.body, highlightWords));
    }

    trace.Line(QStringLiteral("Checking for Empty Story"));
    // An empty body skips the cleaner, so bodyText and cleanBody stay empty and the check below
    // reports no body.
    if (!save.body.isEmpty()) {
        const bool strip = stripEmptyEdges();
        // The earlier cleaning is used only when it was made with the same edge-stripping setting
        // and for exactly this marked body; otherwise the body is parsed here.
        const CleanedHtml cleaned =
            save.knownBody && save.knownBody->stripEmptyEdgeParagraphs == strip && save.knownBody->body == save.body
                ? save.knownBody->cleaned
                : CleanHtmlAndText(save.body, strip);
        save.bodyText = cleaned.text;
        save.cleanBody = cleaned.ok ? cleaned.html : save.body;
    }
    // Judged on the plain text: a body of only markup counts as empty.
    if (save.bodyText.trimmed().isEmpty()) {
        reason += QStringLiteral("No story body, ");
        trace.Line(QStringLiteral("Story body text is empty"));
    }
    trace.Line(QStringLiteral("Checking for invalid characters"));
    QString bodyEntry = InvalidCharacterEntry(save.bodyText, QStringLiteral("Invalid character in story body"), true);
    // The HTML parser drops control characters from the text it yields; the
    // source is checked too, HTML white space (tab, form feed) aside (taken
    // out of a copy only when the source has a control character at all).
    if (bodyEntry.isEmpty() &&
        !InvalidCharacterEntry(save.body, QStringLiteral("Invalid character in story body"), true).isEmpty())
        bodyEntry = InvalidCharacterEntry(QString(save.body).remove(QChar(9)).remove(QChar(12)),
                                          QStringLiteral("Invalid character in story body"), true);
    // Each entry ends in ", ", as the literal ones above do, so one chop below removes just the
    // last separator: no title and no body give "No story title, No story body".
    reason += bodyEntry;
    if (!reason.isEmpty())
        reason.chop(2); // the trailing ", "
    // Set on every save, so a story that now passes clears its earlier reason.
    story.setCorruptedReason(reason);
}

// The search keys of the texts, each cut to its column's size through columnSize; the body's key
// comes from its plain text and the web texts and notes from the texts being written.
StoryKeys StoryStore::makeKeys(const Save& save, const StoryTexts& texts)
{
    const cZezeStory& story = save.story;
    return MakeStoryKeys(m_ctx.settings,
                         {story.Title(), save.bodyText, story.WebTitle(), story.WebSubTitle(), texts.webBody,
                          texts.webBodyShort, texts.notes, true},
                         [this](const QString& column) { return columnSize(column); });
}

// The Stories row of one save; writeRow uses the same row for the UPDATE and for the INSERT, so
// both write the same columns.
RowValues StoryStore::storyRow(const Save& save, const StoryTexts& texts)
{
    const cZezeStory& story = save.story;
    const StoryKeys keys = makeKeys(save, texts);
    RowValues row(QStringLiteral("Stories"), 40); // some thirty-five columns
    // Each value sits beside its column name; the order of these calls is the INSERT's column
    // order, which the cached INSERT statement in writeRow is keyed on.
    row.set("Title", story.Title())
        .set("TitleSoundEx", keys.title)
        .set("Category", qint32(story.Category()))
        .set("Type", qint32(story.StoryType()))
        .set("Priority", qint32(story.Priority()))
        .set("OutCue", story.OutCue())
        .set("Cut", story.Cut())
        .set("OriginalAudioFile", story.OriginalAudioFile())
        .set("Created", dateOrNull(story.Created()))
        .set("LastModified", dateOrNull(story.LastModified()))
        .set("StartDate", dateOrNull(story.StartDate()))
        .set("EndDate", dateOrNull(story.EndDate()))
        .set("KillDate", dateOrNull(story.KillDate()))
        .set("ExternalReference", story.ExternalReference())
        .set("GUID", story.GUID())
        .set("SourceReference", story.SourceReference())
        .set("Author", story.Author())
        .set("Hyperlink", story.Hyperlink())
        .set("Body", texts.body)
        .set("BodySoundEx", keys.body)
        .set("BodyShort", texts.bodyShort)
        .set("DABBody", story.DABBody())
        .set("WebTitle", story.WebTitle())
        .set("WebTitleSoundEx", keys.webTitle)
        .set("WebSubTitle", story.WebSubTitle())
        .set("WebSubTitleSoundEx", keys.webSubTitle)
        .set("WebBody", texts.webBody)
        .set("WebBodySoundEx", keys.webBody)
        .set("WebBodyShort", texts.webBodyShort)
        .set("WebBodyShortSoundEx", keys.webBodyShort)
        .set("Flags", story.flags())
        .set("HasHighlightWords", qint32(story.HasHighlightWords() ? 1 : 0))
        .set("Notes", texts.notes)
        .set("NotesSoundEx", keys.notes);
    return row;
}

// Writes the Stories row, first with cleaned texts and, when those are refused and differ, with
// the texts as the editor gave them; reports the refusal itself when both fail.
bool StoryStore::writeStoryRow(Save& save)
{
    // When the cleaned texts are refused, the texts as the editor gave them are tried.
    const cZezeStory& story = save.story;
    const StoryTexts raw{save.body, story.BodyShort(), story.WebBody(), story.WebBodyShort(), story.Notes()};
    const StoryTexts clean = raw.cleaned(stripEmptyEdges(), save.cleanBody);
    // Without a difference a second try would only repeat the first, so none is made.
    const bool secondTry = !(clean == raw);
    // The limits a refusal names are read before a failure can spoil the transaction.
    if (save.wholeLevel)
        columnSize(QStringLiteral("Title"));
    // A second try needs the first one undone alone.
    bool written = writeRow(save, storyRow(save, clean), secondTry ? nullptr : save.wholeLevel);
    // save.error holds the first refusal's description from writeRow; it is logged before the
    // second try overwrites it.
    if (!written && secondTry) {
        save.trace.Line(QStringLiteral("Failed - ") + save.error);
        written = writeRow(save, storyRow(save, raw), save.wholeLevel);
    }
    // The report names too-long columns from the cache read above.
    if (!written)
        reportRowRefused(save);
    return written;
}

bool StoryStore::stripEmptyEdges() const
{
    return m_ctx.settings ? m_ctx.settings->StripEmptyEdgeParagraphs() : true;
}

// Writes one Stories row: an UPDATE by reference, or an INSERT with RETURNING when the story is
// new or its row has gone. The new reference goes to save.reference and a refusal's description to
// save.error.
bool StoryStore::writeRow(Save& save, const RowValues& row, Transaction* wholeLevel)
{
    // Update the row, or add it when it is new (or no longer there).
    Connection& conn = *m_ctx.connection;
    // Held for the write when a transaction is given and released when this method returns.
    std::optional<AllOrNothing> whole;
    if (wholeLevel)
        whole.emplace(*wholeLevel);
    save.trace.Line(QStringLiteral("Saving Story in database (Recordset.Update)"));
    // Example: reference 42 binds the row's values and then 42 for the WHERE mark, as updateSql
    // expects the where clause's values after values().
    if (!save.isNew) {
        const qint64 rows =
            conn.Execute(row.updateSql(QStringLiteral("[Reference]=?")), row.values() + QVariantList{save.reference});
        // rows is the count the connection reports; above 0 the story's row was updated.
        if (rows > 0)
            return true;
        // Below 0 is a refusal.
        if (rows < 0) {
            save.error = conn.LastErrorDescription();
            return false;
        }
        // 0 rows means no row has that reference; the story is inserted and gets a new reference,
        // and afterStorySaved raises StorySavedAsNew for it.
        save.isNew = true; // the row has gone: store the story as a new one
    }
    save.trace.Line(QStringLiteral("Create new Story record"));
    // The statement is rebuilt only when the column list changes; storyRow always gives the same
    // list, so it is built once per store.
    if (row.columns() != m_insertColumns) {
        m_insertColumns = row.columns();
        m_insertSql = row.insertSql() + QStringLiteral(" RETURNING [Reference]");
    }
    // SQLite takes another path from the other backends; both read the one returned reference.
    if (conn.backend() == Backend::SQLite) {
        // The one row back is read without a record set, and the texts (the
        // body above all) are bound as UTF-8, as SQLite stores them.
        std::optional<qint32> reference;
        // The callback keeps the first column of the returned row as the new reference.
        if (!conn.ExecuteRows(m_insertSql, row.values(), [&](const QVariantList& values) {
                reference = values.value(0).toInt();
                return true;
            })) {
            save.error = conn.LastErrorDescription();
            return false;
        }
        // No row came back: the insert gave no reference.
        if (!reference)
            return false;
        save.reference = *reference;
        return save.reference > 0;
    }
    // The other backends open the INSERT as a record set and read the RETURNING row from it.
    Recordset rs;
    // A statement that ran but returned no row also fails.
    if (!rs.Open(m_insertSql, conn, Recordset::adLockReadOnly, row.values()) || rs.IsEOF()) {
        save.error = rs.LastErrorDescription();
        return false;
    }
    save.reference = rs.Fields(0).Int();
    return save.reference > 0;
}

// Reports a refused Stories row, naming every limited text longer than its column before the
// database's own description.
void StoryStore::reportRowRefused(Save& save)
{
    // Name what is too long; the database's own message follows.
    const cZezeStory& story = save.story;
    QStringList tooLong;
    // The texts that have a size limit; the long texts and body are not checked.
    const std::pair<const char*, QString> limited[] = {{"Title", story.Title()},
                                                       {"Author", story.Author()},
                                                       {"WebTitle", story.WebTitle()},
                                                       {"WebSubTitle", story.WebSubTitle()},
                                                       {"OutCue", story.OutCue()},
                                                       {"Cut", story.Cut()},
                                                       {"OriginalAudioFile", story.OriginalAudioFile()},
                                                       {"ExternalReference", story.ExternalReference()},
                                                       {"GUID", story.GUID()}};
    for (const auto& [column, text] : limited) {
        const qint32 size = columnSize(QLatin1String(column));
        // Counted in code points, so a character outside the Basic Multilingual Plane counts once
        // and not twice.
        const qsizetype length = text.toUcs4().size();
        // Columns without a usable limit (size 0) are never named.
        if (size > 0 && length > size)
            tooLong << QStringLiteral("the %1 is longer than its limit of %2 characters (%3)")
                           .arg(QLatin1String(column))
                           .arg(size)
                           .arg(length);
    }
    QString error = save.error;
    // Example: a 300-character title against 255 gives "the Title is longer than its limit of 255
    // characters (300) - " followed by the database's message.
    if (!tooLong.isEmpty())
        error = tooLong.join(QStringLiteral(", ")) + QStringLiteral(" - ") + error;
    // isNew is also true when an update found the row gone and the insert was then refused.
    ReportInEditor(m_ctx,
                   save.isNew ? QStringLiteral("creating a new blank record in the Zeze Database")
                              : QStringLiteral("saving the Story"),
                   error);
    save.trace.Exit(QStringLiteral("Couldn't save story - ") + error);
}

// Reports a failed list write with the connection's last description and ends the trace; returns
// false so callers can return its result.
bool StoryStore::saveFailed(Save& save, const QString& what)
{
    const QString description = m_ctx.connection->LastErrorDescription();
    ReportInEditor(m_ctx, what, description);
    save.trace.Exit(QStringLiteral("Couldn't save story - ") + description);
    return false;
}

// Writes the story's destinations as rows keyed by story and destination item number, then removes
// the stored rows of numbers no longer listed.
bool StoryStore::writeDestinations(Save& save)
{
    // The destinations in one upsert (no failing statement inside the
    // transaction), then the rows of destinations no longer listed go.
    Connection& conn = *m_ctx.connection;
    // The reference as a bound value, reused by every statement.
    const QVariant ref(save.reference);
    // Destinations are numbered from 1, as the loop below counts them.
    const qint16 count = save.story.NumberDestinations();
    // With no destinations a new story has nothing to write, and a stored one loses all its rows.
    if (count == 0)
        return save.isNew ||
               conn.Execute(QStringLiteral("DELETE FROM [StoryDestinations] WHERE [StoryReference]=?"), {ref}) >= 0;
    std::vector<RowValues> rows;
    // Maps an item number to its row in rows, so a later duplicate takes the first one's place
    // instead of adding a second row.
    QHash<qint32, std::size_t> rowOf; // a number listed twice: its last values win, as row by row
    // The reference first, then every listed number, for the NOT IN delete below.
    QVariantList keep{ref};
    for (qint16 i = 1; i <= count; ++i) {
        const auto d = save.story.Destination(i);
        // An empty place in the list is passed over and writes no row.
        if (!d)
            continue;
        const qint32 number = d->DestinationItemNumber();
        RowValues row(QStringLiteral("StoryDestinations"));
        row.set("StoryReference", ref)
            .set("DestinationItemNumber", number)
            .set("DateSent", dateOrNull(d->DateSent()))
            .set("Status", d->Status());
        // Example: numbers 3, 5, 3 give rows [3, 5] with the second 3's values, and keep {ref, 3,
        // 5, 3}.
        if (const auto seen = rowOf.constFind(number); seen != rowOf.cend()) {
            rows[*seen] = row;
        } else {
            rowOf.insert(number, rows.size());
            rows.push_back(row);
        }
        // Duplicates go into keep too; a repeated value in NOT IN changes nothing.
        keep << number;
    }
    // Held for the upsert and the delete when the save runs in one transaction.
    std::optional<AllOrNothing> whole;
    if (save.wholeLevel)
        whole.emplace(*save.wholeLevel);
    // The key columns are the conflict target; the other columns of an existing row take the new
    // values.
    if (!rows.empty() && !InsertRows(conn, rows,
                                     rows.front().upsertClause(
                                         {QStringLiteral("StoryReference"), QStringLiteral("DestinationItemNumber")})))
        return false;
    // keep holds the reference plus one value per number, so the list gets one placeholder fewer
    // than keep's size. A new story has no old rows to remove.
    return save.isNew || conn.Execute(QStringLiteral("DELETE FROM [StoryDestinations] WHERE [StoryReference]=? AND "
                                                     "[DestinationItemNumber] NOT IN ") +
                                          Placeholders(keep.size() - 1),
                                      keep) >= 0;
}

// Writes the story's cart links in list order and adds an Audio row for each cart the newsroom may
// alter, then removes links past the list's end.
bool StoryStore::writeStoryAudio(Save& save)
{
    // Linked audio rows in list order, and an Audio row for each cart the
    // newsroom may alter that has none yet; each kind in one statement.
    Connection& conn = *m_ctx.connection;
    const cZezeStory& story = save.story;
    const QVariant ref(save.reference);
    // Carts are numbered from 1; each place becomes one StoriesAudio row at that position.
    clsHDItems* items = save.story.HDItems();
    const qint32 itemCount = items->Count();
    // With no carts a new story writes nothing and a stored story loses all its links.
    if (itemCount == 0)
        return save.isNew ||
               conn.Execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=?"), {ref}) >= 0;
    // Without settings the title key is made.
    const bool titleKey = m_ctx.settings ? m_ctx.settings->SoundExTitle() : true;
    // The audio category: dacLocal when it exists, or else the first defined category; with no
    // categories at all dacLocal stays.
    qint16 audioCategory = qint16(dacLocal);
    if (!m_ctx.audioCategories.Exists(audioCategory) && m_ctx.audioCategories.Count() > 0)
        audioCategory = m_ctx.audioCategories.ItemByIndex(1)->ItemNumber();
    std::vector<RowValues> links, audios;
    QString titleSoundEx; // the same for every cart of the story
    // Every place gets a link row, an empty cart reference included, so positions stay 1 to
    // itemCount.
    for (qint32 i = 1; i <= itemCount; ++i) {
        const auto item = items->Item(i);
        const QString hd = item ? item->HDReference() : QString();
        RowValues link(QStringLiteral("StoriesAudio"));
        link.set("StoryReference", ref).set("HDReference", hd).set("Position", i);
        links.push_back(link);
        // Only carts the newsroom may alter get an Audio row.
        if (hd.isEmpty() || !m_carts.CanAutoAlterAudio(hd))
            continue;
        save.trace.Line(QStringLiteral("Check/Inserting Audio ") + hd);
        if (titleKey) {
            save.trace.Line(QStringLiteral("Setting Audio Item Title SoundEx"));
            // Made at most once per call, from the story's title cut to the size of the
            // TitleSoundEx column.
            if (titleSoundEx.isNull())
                titleSoundEx = CutKeyToSize(SoundexPhrase(story.Title()), columnSize(QStringLiteral("TitleSoundEx")));
        }
        // A cart that already has its row keeps it (one row per cart; of two
        // places of one cart the first gives the row).
        RowValues audio(QStringLiteral("Audio"));
        // A new Audio row takes the story's title, out cue and author, the save's time and the
        // cart's duration.
        audio.set("HDReference", hd)
            .set("Title", story.Title())
            .set("TitleSoundEx", titleKey ? titleSoundEx : QString())
            .set("Created", save.now)
            .set("LastModified", save.now)
            .set("Category", qint32(audioCategory))
            .set("OutCue", story.OutCue())
            .set("Author", story.Author())
            .set("AudioDuration", double(item->Duration()));
        audios.push_back(audio);
    }
    // Held for the inserts and the delete when the save runs in one transaction.
    std::optional<AllOrNothing> whole;
    if (save.wholeLevel)
        whole.emplace(*save.wholeLevel);
    // Links are upserted on story and position; Audio rows that clash are left as they are, so a
    // cart that already has one keeps it.
    if (!InsertRows(conn, links,
                    links.front().upsertClause({QStringLiteral("StoryReference"), QStringLiteral("Position")})) ||
        !InsertRows(conn, audios, QStringLiteral(" ON CONFLICT DO NOTHING")))
        return false;
    // Example: a story that had four carts and now has two upserts positions 1 and 2 and deletes 3
    // and 4.
    return save.isNew ||
           conn.Execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [StoryReference]=? AND [Position]>?"),
                        {ref, itemCount}) >= 0;
}

// Writes the history line and the last-filed time of one save; its results are not checked, so a
// failure does not stop the save.
void StoryStore::addSaveHistory(Save& save)
{
    // Bookkeeping rides in the save's transaction (one commit); its own
    // failures do not undo the save.
    save.trace.Line(QStringLiteral("Adding to Edit History"));
    // One Story Saved line under the save's reference and time.
    m_history.AddToEditHistory(nitStory, save.reference, save.now, QString(), QStringLiteral("Story Saved"));
    save.trace.Line(QStringLiteral("Setting LastStoryFiled"));
    // The save's time becomes the last time a story was filed.
    m_history.SetLastItemFiled(nitStory, save.now);
}

// The steps after a committed save: the object's reference, the carts in the playout system, the
// edited flag, the read list and the events.
void StoryStore::afterStorySaved(Save& save)
{
    cZezeStory& story = save.story;
    LogTrace& trace = save.trace;
    const qint32 reference = save.reference;
    // Only now does the object learn its reference; the lists the reference
    // change would empty were just stored, so they are kept.
    if (story.Reference() != reference) {
        // The attachments and destinations are copied out before setReference and added back after
        // it.
        QStringList attachments;
        for (qint16 i = 1; i <= story.NumberAttachments(); ++i)
            attachments << story.AttachmentFileName(i);
        std::vector<std::shared_ptr<cStoryDestination>> destinations;
        for (qint16 i = 1; i <= story.NumberDestinations(); ++i)
            destinations.push_back(story.Destination(i));
        // Only here does the object take the new reference; a save that failed leaves the old one
        // on it.
        story.setReference(reference);
        for (const QString& a : attachments)
            story.AddAttachment(a);
        for (const auto& d : destinations)
            story.AddDestination(d);
    }
    // After the commit, so the playout system changes only for a stored story.
    updateCarts(story, trace);
    // The stored object now matches its row.
    story.setEdited(false);
    // An old positive reference that differs means the update found no row and the story was
    // inserted; listeners learn of both references.
    if (save.oldReference > 0 && reference != save.oldReference) {
        trace.Line(QStringLiteral("Story ") + QString::number(save.oldReference) +
                   QStringLiteral(" had been deleted; saved as new Story ") + QString::number(reference));
        emit m_events.StorySavedAsNew(save.oldReference, reference, save.object);
    }
    trace.Line(QStringLiteral("Adding Story to User Read list"));
    // The user's read list takes the story, so the saver's own save is not shown as unread.
    if (m_ctx.currentUser)
        m_ctx.currentUser->AddReadStory(reference);

    trace.Line(QStringLiteral("Raising StorySaved Event"));
    // wasEdited was taken before checkStory changed the story.
    emit m_events.StorySaved(reference, save.object, save.wasEdited);
}

// Copies the story's title, out cue and author to each cart the newsroom may alter in the playout
// system; failures are only logged.
void StoryStore::updateCarts(const cZezeStory& story, LogTrace& trace)
{
    // The playout system is told after the database has the story, so a failed
    // save changes nothing there.
    clsHDItems* items = story.HDItems();
    const qint32 itemCount = items->Count();
    const cZezeDBSettings* settings = m_ctx.settings;
    // Nothing is done without carts, settings that ask for it, or a playout system.
    if (itemCount == 0 || !settings || !settings->UpdateAudioWithStoryDetails() || !m_ctx.playout)
        return;
    for (qint32 i = 1; i <= itemCount; ++i) {
        const auto item = items->Item(i);
        // Empty places and carts the newsroom may not alter are passed over.
        if (!item || item->HDReference().isEmpty() || !m_carts.CanAutoAlterAudio(item->HDReference()))
            continue;
        // The full cart is read, so saving it back keeps its other details.
        std::shared_ptr<clsHDItem> hd = m_ctx.playout->GetHDItem(item->HDReference(), hdmFull);
        if (!hd)
            continue;
        hd->setTitle(story.Title());
        // An empty author does not clear the cart's author; title and out cue are always copied.
        if (!story.Author().isEmpty())
            hd->setAuthor(story.Author());
        hd->setOutCue(story.OutCue());
        // Saved with callbacks, so the playout system's listeners learn of the change; a refusal
        // goes to the trace only.
        if (!m_ctx.playout->SaveHDItem(item->HDReference(), *hd, hdmFull, hdfTriggerCallbacks))
            trace.Line(QStringLiteral("Couldn't update cart ") + item->HDReference());
    }
}

// ---- deleting and priority -------------------------------------------------------

// DeleteStory and DeleteStories are in StoryDeleting.cpp.

bool StoryStore::ChangeStoryPriority(qint32 Reference, qint16 NewPriority)
{
    // Sets one story's priority by a single-column update, leaving the rest of the row as stored.
    LogTrace trace(QStringLiteral("cZezeDB:ChangeStoryPriority"), 10);
    if (!m_ctx.HasConnection() || Reference <= 0) {
        trace.Exit(QStringLiteral("No connection or reference"));
        return false;
    }
    // Only a priority defined in the context's list may be stored.
    if (!m_ctx.storyPriorities.Exists(NewPriority)) {
        trace.Exit(QStringLiteral("Priority ") + QString::number(NewPriority) + QStringLiteral(" is not defined"));
        return false;
    }
    // The new priority and the reference as bound values.
    const qint64 rows = m_ctx.connection->Execute(
        QStringLiteral("UPDATE [Stories] SET [Priority] = ? WHERE [Reference]=?"), {qint32(NewPriority), Reference});
    // A refusal goes through ReportProblem, which follows silentMode.
    if (rows < 0) {
        ReportProblem(QStringLiteral("changing the Priority of Story Reference ") + QString::number(Reference),
                      m_ctx.connection->LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    // 0 rows: no story has this reference.
    if (rows == 0) {
        trace.Exit(QStringLiteral("No such story"));
        return false;
    }
    // Raised with no story object and as edited, so listeners reread the story.
    emit m_events.StorySaved(Reference, nullptr, true);
    return true;
}

// Sets or clears the story's lock bit in Flags by a single update on the stored value.
bool StoryStore::SetStoryLock(qint32 Reference, bool Locked)
{
    LogTrace trace(QStringLiteral("cZezeDB:SetStoryLock"), 10);
    if (!m_ctx.HasConnection() || Reference <= 0) {
        trace.Exit(QStringLiteral("No connection or reference"));
        return false;
    }
    // The flag bit alone: a whole-row write would undo what other workstations
    // changed since the story was read, or bring back a deleted story.
    const QString flags = Locked ? QStringLiteral("COALESCE([Flags],0) | ") + QString::number(qint32(sfLocked))
                                 : QStringLiteral("COALESCE([Flags],0) & ") + QString::number(~qint32(sfLocked));
    // Example: locking ORs the stored flags with sfLocked; unlocking ANDs them with its
    // complement, clearing only that bit. COALESCE lets a NULL Flags act as 0.
    const qint64 rows = m_ctx.connection->Execute(QStringLiteral("UPDATE [Stories] SET [Flags] = ") + flags +
                                                      QStringLiteral(" WHERE [Reference]=?"),
                                                  {Reference});
    if (rows < 0) {
        const QString description = m_ctx.connection->LastErrorDescription();
        ReportInEditor(
            m_ctx,
            (Locked ? QStringLiteral("locking Story Reference ") : QStringLiteral("unlocking Story Reference ")) +
                QString::number(Reference),
            description);
        trace.Exit(QStringLiteral("Failed - ") + description);
        return false;
    }
    // 0 rows: no story has this reference.
    if (rows == 0) {
        trace.Exit(QStringLiteral("No such story"));
        return false;
    }
    // As for a priority change: no object, edited, so listeners reread the story.
    emit m_events.StorySaved(Reference, nullptr, true);
    return true;
}

// Adds to the story each destination whose UserLong is 1; a null story is left alone.
void StoryStore::AddDefaultDestinationsToStory(const std::shared_ptr<cZezeStory>& Story)
{
    if (!Story)
        return;
    const clsCategories& destinations = m_ctx.destinations;
    // The destination list is indexed from 1.
    for (qint32 i = 1; i <= destinations.Count(); ++i) {
        const auto node = destinations.ItemByIndex(i);
        // Added by item number, so the story makes its own destination.
        if (node && node->UserLong() == 1)
            Story->AddDestinationByNumber(node->ItemNumber());
    }
}

// ---- attachments -----------------------------------------------------------------

bool StoryStore::AddAttachmentToStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& SourceFilename,
                                      const QString& strAttachFilename)
{
    // Copies a file into the story files folder and records it as the story's next attachment; the
    // story must be stored, as its reference names the file.
    if (!m_ctx.HasConnection() || !clsStory)
        return false;
    const QFileInfo source(SourceFilename);
    // The source must be an existing, non-empty file.
    if (SourceFilename.isEmpty() || !source.isFile() || source.size() <= 0)
        return false;
    LogTrace trace(QStringLiteral("AddAttachmentToStory"), 10);
    // The attachment keeps the source's file name unless another is given.
    const QString name = strAttachFilename.isEmpty() ? source.fileName() : strAttachFilename;
    // Files are kept under the story's reference: an unsaved story has none yet,
    // and a name with a folder part would land outside the story files folder.
    const QString target = clsStory->Reference() > 0 ? attachmentFile(clsStory->Reference(), name) : QString();
    // No reference, no folder or a name with a folder part all end here before any file is
    // touched.
    if (target.isEmpty()) {
        trace.Exit(QStringLiteral("unsaved story or unusable file name (") + name + QLatin1Char(')'));
        return false;
    }
    // An attachment of that name already listed counts as added and is not copied again.
    if (clsStory->GetAttachedFileIndex(name) > 0) {
        trace.End(QStringLiteral("Finish AddAttachmentToStory - already exists"));
        return true;
    }
    // The folder is made when missing; its result is not checked, a failed copy below reports the
    // problem.
    QDir().mkpath(StoryFilesFolder());
    // A file of the same name is replaced, because QFile::copy does not overwrite.
    if (QFileInfo::exists(target))
        QFile::remove(target); // a file the story no longer lists
    QFile in(SourceFilename);
    // The file is copied before the row is written, so a recorded attachment always had its file.
    if (!in.copy(target)) {
        trace.Line(QStringLiteral("Error copying attachment (") + SourceFilename + QStringLiteral(") : ") +
                   in.errorString() + QStringLiteral(" Error No:") + QString::number(int(in.error())));
        return false;
    }
    Connection& conn = *m_ctx.connection;
    // The next position: the highest stored plus 1, or 1 when the story has none or the query
    // fails. Example: positions 1 and 2 give 3.
    qint32 position = 1;
    {
        Recordset rs;
        if (rs.Open(QStringLiteral("SELECT MAX([Position]) FROM [StoryAttachments] WHERE [StoryReference] = ?"), conn,
                    Recordset::adLockReadOnly, {clsStory->Reference()}) &&
            !rs.IsEOF() && !rs.Fields(0).IsNull())
            position = rs.Fields(0).Int() + 1;
    }
    // Anything but a positive row count counts as a failure.
    if (conn.Execute(QStringLiteral("INSERT INTO [StoryAttachments] ([StoryReference], [Position], [ImageFilename]) "
                                    "VALUES (?,?,?)"),
                     {clsStory->Reference(), position, name}) <= 0) {
        // The copied file is taken away again, so no file is left without its row.
        QFile::remove(target);
        trace.Exit(QStringLiteral("Failed - ") + conn.LastErrorDescription());
        return false;
    }
    // The object learns the attachment only after the row is stored.
    clsStory->AddAttachment(name);
    return true;
}

// Removes an attachment's row and then its file, and rereads the story's attachment list from the
// database.
bool StoryStore::RemoveAttachmentFromStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename)
{
    if (!m_ctx.HasConnection() || !clsStory || clsStory->Reference() <= 0)
        return false;
    LogTrace trace(QStringLiteral("RemoveAttachmentFromStory"), 10,
                   QStringLiteral("Start RemoveAttachmentFromStory : ") + Filename);
    Connection& conn = *m_ctx.connection;
    // A name with no row deletes nothing and is not a failure; only a refusal stops here.
    if (conn.Execute(
            QStringLiteral("DELETE FROM [StoryAttachments] WHERE [StoryReference] = ? AND [ImageFilename] = ?"),
            {clsStory->Reference(), Filename}) < 0) {
        trace.Exit(QStringLiteral("Failed - ") + conn.LastErrorDescription());
        return false;
    }
    trace.Line(QStringLiteral("Removing attachment '") + Filename + QLatin1Char('\''));
    // The same file name attachmentFile gives when adding; a name with a folder part gives none
    // and no file is touched.
    const QString file = attachmentFile(clsStory->Reference(), Filename);
    if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
        trace.Line(QStringLiteral("Error deleting file"));
    // The object's list is rebuilt from the stored rows rather than edited in place.
    ReadStoryAttachments(clsStory);
    return true;
}

// Swaps an attachment's position with the nearest one above or below it, inside one transaction,
// and rereads the list.
bool StoryStore::MoveStoryAttachment(const std::shared_ptr<cZezeStory>& clsStory, const QString& Filename, bool MoveUp)
{
    if (!m_ctx.HasConnection() || !clsStory || clsStory->Reference() <= 0)
        return false;
    LogTrace trace(QStringLiteral("MoveStoryAttachment"), 10);
    Connection& conn = *m_ctx.connection;
    const qint32 story = clsStory->Reference();
    qint32 attachment = 0;
    qint32 position = 0;
    {
        Recordset rs;
        // The attachment's own row key and position; when two rows share the name the first one
        // returned is moved.
        if (!rs.Open(QStringLiteral("SELECT [Reference],[Position] FROM [StoryAttachments] WHERE [StoryReference] = ? "
                                    "AND [ImageFilename] = ?"),
                     conn, Recordset::adLockReadOnly, {story, Filename}) ||
            rs.IsEOF()) {
            trace.End(QStringLiteral("Finish MoveStoryAttachment - attachment (") + Filename +
                      QStringLiteral(") not found in database"));
            return false;
        }
        attachment = rs.Fields(QStringLiteral("Reference")).Int();
        position = rs.Fields(QStringLiteral("Position")).Int();
    }
    qint32 neighbour = 0;
    {
        Recordset rs;
        // The lowest position for a move up, the highest for a move down; an attachment already
        // there cannot move.
        const QString limit = MoveUp ? QStringLiteral("SELECT MIN([Position]) AS limitpos ")
                                     : QStringLiteral("SELECT MAX([Position]) AS limitpos ");
        // Also false when the story has no attachments (a NULL limit).
        if (!rs.Open(limit + QStringLiteral(" FROM [StoryAttachments] WHERE [StoryReference] = ?"), conn,
                     Recordset::adLockReadOnly, {story}) ||
            rs.IsEOF() || rs.Fields(0).IsNull() || rs.Fields(0).Int() == position) {
            trace.End(QStringLiteral("Finish MoveStoryAttachment - attachment already at ") +
                      (MoveUp ? QStringLiteral("top") : QStringLiteral("bottom")));
            return false;
        }
        rs.Close();
        // The nearest position on the side of the move: the largest below for up, the smallest
        // above for down.
        const QString next = MoveUp ? QStringLiteral("SELECT MAX([Position]) FROM [StoryAttachments] WHERE "
                                                     "[StoryReference] = ? AND [Position] < ?")
                                    : QStringLiteral("SELECT MIN([Position]) FROM [StoryAttachments] WHERE "
                                                     "[StoryReference] = ? AND [Position] > ?");
        // Example: positions 1, 2 and 5, moving the one at 5 up: the limit is 1, so it may move,
        // and the neighbour is 2.
        if (!rs.Open(next, conn, Recordset::adLockReadOnly, {story, position}) || rs.IsEOF() || rs.Fields(0).IsNull()) {
            trace.Exit(QStringLiteral("no neighbour found"));
            return false;
        }
        neighbour = rs.Fields(0).Int();
    }
    // The three updates stand or fall together.
    Transaction tx(conn);
    // The attachment is parked at -1, the neighbour takes its position, then the parked row takes
    // the neighbour's, so at no step do two of the story's rows share a position. In the example:
    // 5 to -1, 2 to 5, -1 to 2.
    const bool ok =
        tx.IsActive() &&
        conn.Execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = -1 WHERE [Reference] = ? AND "
                                    "[StoryReference] = ?"),
                     {attachment, story}) >= 0 &&
        conn.Execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = ? WHERE [Position] = ? AND "
                                    "[StoryReference] = ?"),
                     {position, neighbour, story}) >= 0 &&
        conn.Execute(QStringLiteral("UPDATE [StoryAttachments] SET [Position] = ? WHERE [Position] = -1 AND "
                                    "[StoryReference] = ?"),
                     {neighbour, story}) >= 0 &&
        tx.Commit();
    // The description is read before the rollback, as the rollback may replace it.
    if (!ok) {
        const QString description = conn.LastErrorDescription();
        tx.Rollback();
        trace.Line(QStringLiteral("Transaction error : ") + description);
        return false;
    }
    trace.Line(QStringLiteral("Position updated"));
    // The object takes the new order from the stored rows.
    ReadStoryAttachments(clsStory);
    return true;
}

} // namespace zeze
