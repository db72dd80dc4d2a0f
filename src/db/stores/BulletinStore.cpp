/*
 * Reads, saves and deletes bulletins with their ordered item rows in the Bulletins and
 * BulletinItems tables, and answers title and lock queries. GetBulletin reads the bulletin row,
 * then the item rows in Position order, then loads the stories and audio items those rows name in
 * batches, and rebuilds the running order with edited events off. SaveBulletin passes one Save
 * state through checkBulletin, writeBulletinRow and writeItems inside a single transaction. Only
 * after the commit does afterBulletinSaved give the object its reference, clear Edited, stamp the
 * history and emit BulletinSaved. DeleteBulletin removes the row and its items together.
 */
#include "db/stores/BulletinStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/AudioRows.h"
#include "db/stores/AudioStore.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoreSql.h"
#include "db/stores/StoryStore.h"

#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QHash>
#include <QSet>

namespace zeze {

namespace {

// Columns of the display recordsets; DisplaySql swaps in text date columns when asked, and
// GetBulletinDisplayRS always uses these.
const QString kDisplayColumns = QStringLiteral("[Reference],[Category],[Title],[Created],[LastModified],[Locked]");

// Rows per multi-row INSERT of bulletin items (8 bound values each; well inside
// SQLite's parameter limit).
constexpr int kItemRowsPerInsert = 100;
// References per IN list when resolving items.
constexpr int kReferencesPerQuery = 500;

// Turns the bulletin's edited events back on however SaveBulletin ends.
class EditedEventsOff {
public:
    // Edited events go off on construction and back on in the destructor, so every return path out
    // of SaveBulletin after this point, early failures included, restores them.
    explicit EditedEventsOff(cZezeBulletin& bulletin) : m_bulletin(bulletin) { m_bulletin.setRaiseEditedEvents(false); }
    ~EditedEventsOff() { m_bulletin.setRaiseEditedEvents(true); }
    EditedEventsOff(const EditedEventsOff&) = delete;
    EditedEventsOff& operator=(const EditedEventsOff&) = delete;

private:
    cZezeBulletin& m_bulletin;
};

} // namespace

std::shared_ptr<cZezeBulletin> BulletinStore::GetNewBulletin()
{
    auto bulletin = std::make_shared<cZezeBulletin>();
    // A new bulletin starts in category 0 with no reference, so SaveBulletin inserts it as a new
    // row.
    bulletin->setCategory(0);
    return bulletin;
}

// ---- Reading --------------------------------------------------------------------------

// One stored item row of a bulletin.
struct BulletinStore::ItemRow {
    qint32 type = 0;
    // Kept apart from reference so a NULL ItemReference and a stored 0 can both be treated as an
    // empty placeholder.
    bool referenceNull = false;
    qint32 reference = 0;
    bool locked = false;
    QString amends;
    // Held as QVariant so a NULL stays null and the advert setters are only called for stored
    // values.
    QVariant referenceTime;
    QVariant duration;
};

// The stories and audio items the rows name, each read once.
struct BulletinStore::StoredItems {
    // Keyed by reference, so appendItems can find each row's object and tell which references were
    // never found.
    QHash<qint32, std::shared_ptr<cZezeStory>> stories;
    QHash<qint32, std::shared_ptr<cZezeAudio>> audios;
};

std::shared_ptr<cZezeBulletin> BulletinStore::GetBulletin(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletin"), 10);
    // Reference must be positive; any missing prerequisite returns nullptr without reporting a
    // problem.
    if (!m_ctx.databaseInfo || !m_ctx.HasConnection() || Reference <= 0) {
        trace.Exit(QStringLiteral("No DBInfo, Connection or Reference"));
        return nullptr;
    }
    auto bulletin = std::make_shared<cZezeBulletin>();
    bulletin->setRaiseEditedEvents(false); // filling is not editing
    QList<ItemRow> rows;
    // A missing bulletin row counts as a failure here, as does a read error, so the caller gets
    // nullptr in both cases.
    if (!readBulletinRow(Reference, *bulletin, trace) || !readItemRows(Reference, rows, trace))
        return nullptr;
    // Every story and audio item in a few batched reads rather than a round trip per item.
    appendItems(*bulletin, rows, readStoredItems(rows));
    // Events come back on and Edited is then cleared, so the freshly loaded bulletin starts out
    // unchanged.
    bulletin->setRaiseEditedEvents(true);
    bulletin->setEdited(false);
    return bulletin;
}

bool BulletinStore::readBulletinRow(qint32 reference, cZezeBulletin& bulletin, LogTrace& trace)
{
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [Bulletins] WHERE [Reference]=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {reference})) {
        // A read error is reported (quietly when silentMode is set), while a missing row below
        // only ends the trace.
        ReportProblem(QStringLiteral("reading Bulletin Reference ") + QString::number(reference),
                      rs.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("failed to read the Bulletin"));
        return false;
    }
    if (rs.IsEOF()) {
        trace.Exit(QStringLiteral("Bulletin not found"));
        return false;
    }
    auto field = [&](const char* column) { return rs.Fields(QLatin1String(column)); };
    bulletin.setReference(reference);
    // Each column is copied only when it is not NULL, so a NULL leaves the value the new
    // cZezeBulletin already holds.
    if (const Field f = field("Category"); !f.IsNull())
        bulletin.setCategory(qint16(f.Int()));
    // The time goes first: set after the title, it could regenerate a stored
    // title that happens to equal the default one.
    if (const Field f = field("BulletinTime"); !f.IsNull())
        bulletin.setBulletinTime(float(f.Double()));
    if (const Field f = field("Title"); !f.IsNull())
        bulletin.setTitle(f.Text());
    if (const Field f = field("BulletinType"); !f.IsNull())
        bulletin.setBulletinType(enBulletinType(f.Int()));
    if (const Field f = field("RecordHDReference"); !f.IsNull())
        bulletin.setRecordHDReference(f.Text());
    if (const Field f = field("MaxRecordingLength"); !f.IsNull())
        bulletin.setMaxRecordingLength(float(f.Double()));
    if (const Field f = field("PostRecordingTasks"); !f.IsNull())
        bulletin.setPostRecordingTasks(f.Text());
    if (const Field f = field("Created"); !f.IsNull())
        bulletin.setCreated(f.Date());
    if (const Field f = field("LastModified"); !f.IsNull())
        bulletin.setLastModified(f.Date());
    if (const Field f = field("ImportAdverts"); !f.IsNull())
        bulletin.setImportAdverts(f.Int() != 0);
    if (const Field f = field("StationDatabase"); !f.IsNull())
        bulletin.setStationDatabase(f.Text());
    if (const Field f = field("PadList"); !f.IsNull())
        bulletin.setPadList(f.Text());
    if (const Field f = field("PadPauses"); !f.IsNull())
        bulletin.setPadPauses(qint16(f.Int()));
    if (const Field f = field("UsedCount"); !f.IsNull())
        bulletin.setUsedCount(f.Int());
    if (const Field f = field("UsedHistory"); !f.IsNull())
        bulletin.setUsedHistory(f.Text());
    if (const Field f = field("Locked"); !f.IsNull())
        bulletin.setLocked(f.Int() != 0);
    return true;
}

bool BulletinStore::readItemRows(qint32 reference, QList<ItemRow>& rows, LogTrace& trace)
{
    Recordset rs;
    // Ordering by Position makes the list order the running order that appendItems rebuilds.
    if (!rs.Open(QStringLiteral("SELECT * FROM [BulletinItems] WHERE BulletinReference=? ORDER BY Position"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {reference})) {
        ReportProblem(QStringLiteral("reading the items of Bulletin Reference ") + QString::number(reference),
                      rs.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("failed to read the Bulletin items"));
        return false;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ItemRow row;
        row.type = rs.Fields(QStringLiteral("ItemType")).Int();
        const Field itemReference = rs.Fields(QStringLiteral("ItemReference"));
        row.referenceNull = itemReference.IsNull();
        row.reference = itemReference.Int();
        row.locked = rs.Fields(QStringLiteral("Locked")).Int() != 0;
        row.amends = rs.Fields(QStringLiteral("BulletinAmends")).Text();
        // Raw values are kept here, unlike the converted fields above, so that NULL can be told
        // apart later.
        row.referenceTime = rs.Value(QStringLiteral("ReferenceTime"));
        row.duration = rs.Value(QStringLiteral("AudioDuration"));
        rows.append(row);
    }
    return true;
}

BulletinStore::StoredItems BulletinStore::readStoredItems(const QList<ItemRow>& rows)
{
    QList<qint32> storyRefs, audioRefs;
    // Collects each distinct story and audio reference once; placeholders (NULL or <= 0) need no
    // read.
    for (const ItemRow& row : rows) {
        if (row.referenceNull || row.reference <= 0)
            continue;
        if (row.type == nitStory && !storyRefs.contains(row.reference))
            storyRefs.append(row.reference);
        else if (row.type == nitAudio && !audioRefs.contains(row.reference))
            audioRefs.append(row.reference);
    }
    StoredItems stored;
    // Chunks of kReferencesPerQuery references: 1200 story references give three queries, at
    // offsets 0, 500 and 1000, taking 500, 500 and 200. The story IN list is built from number
    // texts, while the audio query below binds placeholders.
    for (int i = 0; i < storyRefs.size(); i += kReferencesPerQuery) {
        const auto found = m_stories.GetStories(
            QStringLiteral("SELECT * FROM [Stories] WHERE [Reference] IN (") +
                NumberTexts(storyRefs, i, kReferencesPerQuery).join(QLatin1Char(',')) + QLatin1Char(')'),
            true);
        // Null results are skipped, so any story not returned is simply missing from the map.
        for (const auto& story : found)
            if (story)
                stored.stories.insert(story->Reference(), story);
    }
    for (int i = 0; i < audioRefs.size(); i += kReferencesPerQuery) {
        Recordset rs;
        const QVariantList chunk = Slice(audioRefs, i, kReferencesPerQuery);
        // If a chunk fails to open it is skipped, so its audio items are not in the map and
        // appendItems leaves those rows out.
        if (!rs.Open(QStringLiteral("SELECT * FROM [Audio] WHERE [Reference] IN ") + Placeholders(chunk.size()),
                     *m_ctx.connection, Recordset::adLockReadOnly, chunk))
            continue;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto audio = AudioFromRow(rs);
            stored.audios.insert(audio->Reference(), audio);
        }
    }
    return stored;
}

void BulletinStore::appendItems(cZezeBulletin& bulletin, const QList<ItemRow>& rows, const StoredItems& stored)
{
    // References already handed out, so a second use of the same item gets a separate object.
    QSet<qint32> storiesUsed, audiosUsed;
    for (const ItemRow& row : rows) {
        std::shared_ptr<iZezeItem> item;
        switch (row.type) {
        case nitStory: {
            std::shared_ptr<cZezeStory> story;
            // An empty placeholder is stored with reference 0 (or none).
            if (row.referenceNull || row.reference <= 0) {
                // Placeholder rows become a fresh empty story, so the empty place survives the
                // round trip.
                story = m_stories.GetNewStory();
            } else if (stored.stories.contains(row.reference)) {
                // Each place in the running order has its own object (its own amends
                // and lock), so a story used twice is read again.
                story = storiesUsed.contains(row.reference) ? m_stories.GetStory(row.reference)
                                                            : stored.stories.value(row.reference);
                // Example: story 42 at positions 2 and 5; position 2 takes the batch-read object,
                // and position 5 finds 42 in storiesUsed and reads it again through GetStory.
                storiesUsed.insert(row.reference);
            }
            if (story) {
                // Amends belong to this place in the running order; Edited is cleared after they
                // are copied in so the story starts unchanged.
                story->setBulletinAmends(row.amends);
                story->setEdited(false);
                item = story;
            }
            break;
        }
        case nitAudio: {
            std::shared_ptr<cZezeAudio> audio;
            if (row.referenceNull || row.reference <= 0) {
                audio = m_audio.GetNewAudio();
            } else if (stored.audios.contains(row.reference)) {
                audio = audiosUsed.contains(row.reference) ? m_audio.GetAudio(row.reference)
                                                           : stored.audios.value(row.reference);
                audiosUsed.insert(row.reference);
            }
            // May still be null when the reference was not found; the check below then drops the
            // row.
            item = audio;
            break;
        }
        case nitAdvert: {
            // Adverts are rebuilt from the row alone: only the duration and reference time are
            // stored for them.
            auto advert = std::make_shared<cZezeAdvert>();
            if (!row.duration.isNull())
                advert->setAudioDuration(row.duration.toFloat());
            if (!row.referenceTime.isNull())
                advert->setReferenceTime(row.referenceTime.toFloat());
            item = advert;
            break;
        }
        // Any other item type is dropped on reading.
        default:
            break;
        }
        if (!item)
            continue; // the story or audio item no longer exists
        // The lock is per place, stored on the item row rather than on the story or audio item.
        item->setLocked(row.locked);
        bulletin.AppendItem(item);
    }
}

RecordsetPtr BulletinStore::GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletinsDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    // The SQL comes from DisplaySql without text dates; OpenDisplayRS reports any failure with the
    // given text.
    return OpenDisplayRS(m_ctx, trace, DisplaySql(SQLWhere, SQLOrder),
                         QStringLiteral("reading the Audios for Display from the database"));
}

QString BulletinStore::DisplaySql(const QString& SQLWhere, const QString& SQLOrder, bool datesAsText)
{
    // With datesAsText the Created and LastModified columns are replaced by
    // DisplayDateColumns(true), keeping the same column order.
    const QString columns = datesAsText ? QStringLiteral("[Reference],[Category],[Title],") + DisplayDateColumns(true) +
                                              QStringLiteral(",[Locked]")
                                        : kDisplayColumns;
    // WithWhereOrder adds the caller's WHERE and ORDER BY text to the statement.
    return WithWhereOrder(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM [Bulletins]"), SQLWhere,
                          SQLOrder);
}

RecordsetPtr BulletinStore::GetBulletinDisplayRS(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletinDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    // The reference is bound rather than spliced into the SQL.
    return OpenDisplayRS(m_ctx, trace,
                         QStringLiteral("SELECT ") + kDisplayColumns +
                             QStringLiteral(" FROM [Bulletins] WHERE [Reference]=?"),
                         QStringLiteral("reading the Audios for Display from the database"), {Reference});
}

// ---- Saving and deleting ----------------------------------------------------------

// One save's state, handed from step to step; a failed step leaves what failed and why.
struct BulletinStore::Save {
    // The bulletin and trace are referenced, not copied, so the steps change the caller's object
    // directly.
    Save(cZezeBulletin& bulletin, LogTrace& trace) : bulletin(bulletin), trace(trace) {}

    cZezeBulletin& bulletin;
    LogTrace& trace;
    // One timestamp shared by LastModified, Created, the last-filed stamp and the edit history
    // entry.
    QDateTime now;
    bool wasEdited = false; // what the BulletinSaved event reports
    // The stored reference: 0 (or less) for a new bulletin until writeBulletinRow inserts the row
    // and reads it back.
    qint32 reference = 0;
    QString what, error;

    // Returns false so each step can end with a single "return save.failed(...)".
    bool failed(const QString& failedWhat, const QString& failedError)
    {
        what = failedWhat;
        error = failedError;
        return false;
    }
};

bool BulletinStore::SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveBulletin"), 5);
    if (!canSave(Bulletin.get(), trace))
        return false;
    // Set before checkBulletin, so setting LastModified, Created or Title there raises no edited
    // events.
    EditedEventsOff eventsOff(*Bulletin);
    Save save(*Bulletin, trace);
    // Runs before the transaction opens, so the object is already stamped even if the save then
    // fails.
    checkBulletin(save);

    // The row and all its items in one transaction: a failure leaves the stored
    // bulletin as it was. On SQLite the transaction takes the write lock at once,
    // waiting for other workstations within the connection's busy timeout.
    Connection& c = *m_ctx.connection;
    trace.Line(QStringLiteral("SaveBulletin BeginTrans"), 10);
    Transaction tx(c);
    if (!tx.IsActive()) {
        ReportProblem(QStringLiteral("opening a Database Transaction to save the Bulletin so the Bulletin was not "
                                     "saved. It may save if you try again "),
                      c.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("failed to begin a transaction"));
        return false;
    }
    // Short-circuits: the items are not written when the row fails, and either failure rolls back
    // both.
    if (!writeBulletinRow(save) || !writeItems(save)) {
        ReportProblem(save.what, save.error, m_ctx.silentMode);
        trace.Line(QStringLiteral("SaveBulletin RollbackTrans"), 10);
        tx.Rollback();
        trace.Exit(QStringLiteral("failed - ") + save.error);
        return false;
    }
    trace.Line(QStringLiteral("SaveBulletin CommitTrans"), 10);
    // A failed commit leaves the object without its new reference and still marked edited.
    if (!tx.Commit()) {
        const QString error = c.LastErrorDescription();
        ReportProblem(QStringLiteral("committing the bulletin to the database"), error, m_ctx.silentMode);
        trace.Exit(QStringLiteral("commit failed - ") + error);
        return false;
    }
    afterBulletinSaved(save, Bulletin);
    return true;
}

bool BulletinStore::canSave(const cZezeBulletin* bulletin, LogTrace& trace)
{
    // The checks run in this order, and the first missing piece ends the save, recorded only in
    // the trace.
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No DB Connection"));
        return false;
    }
    if (!m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No DBInfo"));
        return false;
    }
    // A database name is required, besides the connection and the database info.
    if (m_ctx.DBName().isEmpty()) {
        trace.Exit(QStringLiteral("No DBInfoName"));
        return false;
    }
    if (!bulletin) {
        trace.Exit(QStringLiteral("No Bulletin Object"));
        return false;
    }
    trace.Line(QStringLiteral("Ref:") + QString::number(bulletin->Reference()) + QStringLiteral(", Title:") +
                   bulletin->Title(),
               10);
    return true;
}

void BulletinStore::checkBulletin(Save& save)
{
    cZezeBulletin& bulletin = save.bulletin;
    // Captured before this method changes any field, so BulletinSaved reports the user's edits and
    // not this stamping.
    save.wasEdited = bulletin.Edited();
    save.now = Clock::Now();
    save.reference = bulletin.Reference();
    bulletin.setLastModified(save.now);
    // A Created that is invalid or converts to an OLE date of 0 or less is treated as unset and
    // takes the save time.
    if (!bulletin.Created().isValid() || ToOleDate(bulletin.Created()) <= 0)
        bulletin.setCreated(save.now);
    // An empty title is stored as "Untitled Bulletin", so a saved bulletin is never untitled.
    if (bulletin.Title().isEmpty())
        bulletin.setTitle(QStringLiteral("Untitled Bulletin"));
}

bool BulletinStore::writeBulletinRow(Save& save)
{
    const cZezeBulletin& bulletin = save.bulletin;
    Connection& c = *m_ctx.connection;
    // Column and value pairs shared by the UPDATE and the insert; booleans become 1 or 0 and
    // floats become doubles.
    RowValues row(QStringLiteral("Bulletins"));
    row.set("Category", qint32(bulletin.Category()))
        .set("Created", bulletin.Created())
        .set("LastModified", bulletin.LastModified())
        .set("Title", bulletin.Title())
        .set("BulletinType", qint32(bulletin.BulletinType()))
        .set("BulletinTime", double(bulletin.BulletinTime()))
        .set("RecordHDReference", bulletin.RecordHDReference())
        .set("MaxRecordingLength", double(bulletin.MaxRecordingLength()))
        .set("PostRecordingTasks", bulletin.PostRecordingTasks())
        .set("ImportAdverts", bulletin.ImportAdverts() ? 1 : 0)
        .set("StationDatabase", bulletin.StationDatabase())
        .set("PadList", bulletin.PadList())
        .set("PadPauses", qint32(bulletin.PadPauses()))
        .set("Locked", bulletin.Locked() ? 1 : 0)
        .set("UsedCount", bulletin.UsedCount())
        .set("UsedHistory", bulletin.UsedHistory());
    const QString saving = QStringLiteral("saving the Bulletin");
    // An existing row is updated in place: the statement waits for another
    // workstation's lock on the row and then writes (last save wins), where a
    // read-then-compare update would be refused after the wait. The reference is
    // copied into the bulletin only once everything is committed.
    if (save.reference > 0) {
        // The reference is appended as the last bound value, matching the "?" in the WHERE clause.
        const qint64 rows =
            c.Execute(row.updateSql(QStringLiteral("[Reference]=?")), row.values() + QVariantList{save.reference});
        // Negative means an error, a positive count means the row was updated, and 0 falls through
        // to insert a new row with a new reference.
        if (rows < 0)
            return save.failed(saving, c.LastErrorDescription());
        if (rows > 0)
            return true;
        // The row has gone: stored again as a new one.
    }
    Recordset rs;
    // Opened with reference 0 only to get an updatable recordset to add the new row to.
    if (!rs.Open(QStringLiteral("SELECT * FROM [Bulletins] WHERE [Reference]=?"), c, Recordset::adLockOptimistic, {0}))
        return save.failed(QStringLiteral("opening the Bulletins Records to save a bulletin"),
                           rs.LastErrorDescription());
    if (!rs.AddNew())
        return save.failed(saving, rs.LastErrorDescription());
    // Values go column by column in the order RowValues collected them.
    for (qsizetype i = 0; i < row.columns().size(); ++i)
        if (!rs.setValue(row.columns()[i], row.values()[i]))
            return save.failed(saving, rs.LastErrorDescription());
    if (!rs.Update()) {
        // The error text is taken before CancelUpdate, which could replace it.
        const QString error = rs.LastErrorDescription();
        rs.CancelUpdate();
        return save.failed(saving, error);
    }
    // The database assigns the new reference; a value of 0 or less is treated as a failure below.
    save.reference = rs.Fields(QStringLiteral("Reference")).Int();
    rs.Close();
    if (save.reference <= 0)
        return save.failed(saving, QStringLiteral("no reference was given to the new row"));
    return true;
}

bool BulletinStore::writeItems(Save& save)
{
    Connection& c = *m_ctx.connection;
    const QString saving = QStringLiteral("saving the Bulletin");
    // All item rows are deleted and written again inside the caller's transaction, so a rollback
    // restores the old items.
    if (c.Execute(QStringLiteral("DELETE FROM BulletinItems WHERE BulletinReference=?"), {save.reference}) < 0)
        return save.failed(saving, c.LastErrorDescription());
    // Every value is bound; the rows go in a few multi-row statements.
    QString head, marks;
    QStringList tuples;
    QVariantList values;
    // Sends the batched tuples as one INSERT and empties the batch; an empty batch counts as
    // success.
    auto flush = [&]() {
        if (tuples.isEmpty())
            return true;
        const bool ok = c.Execute(head + tuples.join(QLatin1Char(',')), values) >= 0;
        tuples.clear();
        values.clear();
        return ok;
    };
    // Positions are 1-based, as ZezeItem takes them.
    const qint32 count = save.bulletin.NumberItems();
    for (qint32 position = 1; position <= count; ++position) {
        const auto item = save.bulletin.ZezeItem(position);
        // A null item is skipped but its position number is still used, so stored positions can
        // have gaps.
        if (!item)
            continue;
        const auto* advert = dynamic_cast<const cZezeAdvert*>(item.get());
        const auto* story = dynamic_cast<const cZezeStory*>(item.get());
        // The type comes from ItemType; if the cast does not give an advert, the advert columns
        // are written as 0.0.
        const bool isAdvert = item->ItemType() == nitAdvert;
        RowValues row(QStringLiteral("BulletinItems"));
        // Non-adverts get BulletinAmends (empty for anything that is not a story) and NULL times,
        // and adverts get the reverse.
        row.set("BulletinReference", save.reference)
            .set("Position", position)
            .set("ItemReference", item->Reference())
            .set("ItemType", qint32(item->ItemType()))
            .set("Locked", item->Locked() ? 1 : 0)
            .set("BulletinAmends", isAdvert ? QVariant() : QVariant(story ? story->BulletinAmends() : QString()))
            .set("ReferenceTime", isAdvert ? QVariant(advert ? double(advert->ReferenceTime()) : 0.0) : QVariant())
            .set("AudioDuration", isAdvert ? QVariant(advert ? double(advert->AudioDuration()) : 0.0) : QVariant());
        // Every row has the same columns, so the INSERT head and one row's placeholder tuple are
        // taken from the first row and reused.
        if (head.isEmpty()) {
            head = row.insertHead();
            marks = row.marks();
        }
        tuples << marks;
        values += row.values();
        // Example: 250 items flush at 100 and 200 and the last 50 go below, making three INSERTs
        // of at most 800 bound values each.
        if (tuples.size() >= kItemRowsPerInsert && !flush())
            return save.failed(saving, c.LastErrorDescription());
    }
    if (!flush())
        return save.failed(saving, c.LastErrorDescription());
    return true;
}

void BulletinStore::afterBulletinSaved(Save& save, const std::shared_ptr<cZezeBulletin>& object)
{
    // Committed: only now does the object take the reference and lose its Edited flag.
    cZezeBulletin& bulletin = save.bulletin;
    // Reference and the cleared Edited flag are applied only here, after the commit, so a failed
    // save leaves the object as a new or edited bulletin.
    bulletin.setReference(save.reference);
    bulletin.setRaiseEditedEvents(true);
    bulletin.setEdited(false);

    // History writes happen after the commit and outside the transaction.
    m_history.SetLastItemFiled(nitBulletin, save.now);
    save.trace.Line(QStringLiteral("Adding to Edit History"), 10);
    m_history.AddToEditHistory(nitBulletin, save.reference, save.now, QString(), QStringLiteral("Bulletin Saved"));
    // Reports the Edited state captured in checkBulletin, not the flag just cleared.
    emit m_events.BulletinSaved(save.reference, object, save.wasEdited);
}

bool BulletinStore::DeleteBulletin(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:DeleteBulletin"), 5,
                   QStringLiteral("Start cZezeDB:DeleteBulletin ") + QString::number(Reference));
    // CanChangeDatabase decides whether the database may be changed, and Reference must be at
    // least 1.
    if (!CanChangeDatabase(m_ctx, trace))
        return false;
    if (Reference < 1) {
        trace.Exit(QStringLiteral("No Reference"));
        return false;
    }
    Connection& c = *m_ctx.connection;
    {
        // The item rows go with the bulletin, so none are left pointing at nothing.
        Transaction tx(c);
        // Short-circuits at the first failure; deleting a reference that has no row still succeeds
        // and is still recorded and announced below.
        const bool ok =
            tx.IsActive() &&
            c.Execute(QStringLiteral("DELETE FROM [Bulletins] WHERE [Reference]=?"), {Reference}) >= 0 &&
            c.Execute(QStringLiteral("DELETE FROM [BulletinItems] WHERE [BulletinReference]=?"), {Reference}) >= 0 &&
            tx.Commit();
        if (!ok) {
            // The error is read before Rollback, which could replace it.
            const QString error = c.LastErrorDescription();
            tx.Rollback();
            ReportProblem(QStringLiteral("Deleting Bulletin Reference ") + QString::number(Reference), error,
                          m_ctx.silentMode);
            trace.Exit(QStringLiteral("Failed to delete Bulletin from DB"));
            return false;
        }
    }
    // History and the ItemDeleted event come only after a successful commit.
    m_history.AddToEditHistory(nitBulletin, Reference, Clock::Now(), QString(), QStringLiteral("Bulletin Deleted"));
    trace.Line(QStringLiteral("Raising BulletinDeleted Event"), 10);
    emit m_events.ItemDeleted(nitBulletin, Reference);
    return true;
}

// ---- Titles and locks -------------------------------------------------------------

bool BulletinStore::BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference)
{
    // Reset first, so any false return leaves the reference at 0.
    ReturnedBulletinReference = 0;
    if (!m_ctx.HasConnection())
        return false;
    Recordset rs;
    // ORDER BY Reference returns the lowest reference when several bulletins share the title.
    if (!rs.Open(QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Title]=? ORDER BY [Reference]"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {Title}) ||
        rs.IsEOF())
        return false;
    ReturnedBulletinReference = rs.Fields(0).Int();
    return true;
}

bool BulletinStore::BulletinTitleExistsInCategory(const QString& Title, float Category,
                                                  qint32& ReturnedBulletinReference)
{
    // Reset first, as in BulletinTitleExists; the float category is bound as a double for the
    // comparison.
    ReturnedBulletinReference = 0;
    if (!m_ctx.HasConnection())
        return false;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [Reference] FROM [Bulletins] WHERE [Title]=? and [Category]=? "
                                "ORDER BY [Reference]"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {Title, double(Category)}) ||
        rs.IsEOF())
        return false;
    ReturnedBulletinReference = rs.Fields(0).Int();
    return true;
}

bool BulletinStore::SetBulletinLock(qint32 BulletinReference, bool Locked)
{
    LogTrace trace(QStringLiteral("cZezeDB:SetBulletinLocked"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Object"));
        return false;
    }
    // An update that matches no row still returns true; only a statement error is reported.
    if (m_ctx.connection->Execute(QStringLiteral("UPDATE Bulletins SET Locked=? WHERE Reference=?"),
                                  {Locked ? 1 : 0, BulletinReference}) < 0) {
        ReportProblem(QStringLiteral("Locking Bulletin reference ") + QString::number(BulletinReference),
                      m_ctx.connection->LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("Error Locking bulletin"));
        return false;
    }
    return true;
}

bool BulletinStore::IsZezeItemLocked(enZezeItemType ZezeItemType, qint32 ItemReference)
{
    LogTrace trace(QStringLiteral("cZezeDB:IsZezeItemLocked"), 10, QStringLiteral("Start cZezeDB:IsZezeItemLocked "));
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Object"));
        return false;
    }
    // Only bulletins keep a lock of their own in the database.
    if (ZezeItemType != nitBulletin)
        return false;
    trace.Line(QStringLiteral("Bulletin Reference ") + QString::number(ItemReference), 10);
    Recordset rs;
    if (!rs.Open(QStringLiteral("Select [Locked] From Bulletins WHERE Reference=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {ItemReference}) ||
        rs.IsEOF()) {
        trace.Line(QStringLiteral("Bulletin Not Found"), 10);
        return false;
    }
    // Any non-zero stored value counts as locked.
    const qint32 value = rs.Fields(0).Int();
    trace.Line(QStringLiteral("Bulletin Found: Lock=") + QString::number(value), 10);
    return value != 0;
}

} // namespace zeze
