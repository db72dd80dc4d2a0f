#include "db/stores/BulletinStore.h"

#include "db/DbContext.h"
#include "db/TraceEnd.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/AudioRows.h"
#include "db/stores/StoreSql.h"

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

const QString kDisplayColumns = QStringLiteral("[Reference],[Category],[Title],[Created],[LastModified],[Locked]");

// Rows per multi-row INSERT of bulletin items (8 bound values each; well inside
// SQLite's parameter limit).
constexpr int kItemRowsPerInsert = 100;
// References per IN list when resolving items.
constexpr int kReferencesPerQuery = 500;

// Turns the bulletin's edited events back on however SaveBulletin ends.
class EditedEventsOff {
public:
    explicit EditedEventsOff(cZezeBulletin& bulletin) : m_bulletin(bulletin) { m_bulletin.setRaiseEditedEvents(false); }
    ~EditedEventsOff() { m_bulletin.setRaiseEditedEvents(true); }
    EditedEventsOff(const EditedEventsOff&) = delete;
    EditedEventsOff& operator=(const EditedEventsOff&) = delete;

private:
    cZezeBulletin& m_bulletin;
};

struct ItemRow {
    qint32 type = 0;
    bool referenceNull = false;
    qint32 reference = 0;
    bool locked = false;
    QString amends;
    QVariant referenceTime;
    QVariant duration;
};

} // namespace

std::shared_ptr<cZezeBulletin> BulletinStore::GetNewBulletin()
{
    auto bulletin = std::make_shared<cZezeBulletin>();
    bulletin->setCategory(0);
    return bulletin;
}

// ---- Reading --------------------------------------------------------------------------

std::shared_ptr<cZezeBulletin> BulletinStore::GetBulletin(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletin"), 10);
    if (!m_ctx.databaseInfo || !m_ctx.HasConnection() || Reference <= 0) {
        trace.Exit(QStringLiteral("No DBInfo, Connection or Reference"));
        return nullptr;
    }
    Connection& c = *m_ctx.connection;
    auto bulletin = std::make_shared<cZezeBulletin>();
    // Filling is not editing.
    bulletin->setRaiseEditedEvents(false);
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT * FROM [Bulletins] WHERE [Reference]=?"), c, Recordset::adLockReadOnly,
                     {Reference})) {
            ReportProblem(QStringLiteral("reading Bulletin Reference ") + QString::number(Reference),
                          rs.LastErrorDescription(), m_ctx.silentMode);
            trace.Exit(QStringLiteral("failed to read the Bulletin"));
            return nullptr;
        }
        if (rs.IsEOF()) {
            trace.Exit(QStringLiteral("Bulletin not found"));
            return nullptr;
        }
        auto field = [&](const char* column) { return rs.Fields(QLatin1String(column)); };
        bulletin->setReference(Reference);
        if (const Field f = field("Category"); !f.IsNull())
            bulletin->setCategory(qint16(f.Int()));
        // The time goes first: set after the title, it could regenerate a stored
        // title that happens to equal the default one.
        if (const Field f = field("BulletinTime"); !f.IsNull())
            bulletin->setBulletinTime(float(f.Double()));
        if (const Field f = field("Title"); !f.IsNull())
            bulletin->setTitle(f.Text());
        if (const Field f = field("BulletinType"); !f.IsNull())
            bulletin->setBulletinType(enBulletinType(f.Int()));
        if (const Field f = field("RecordHDReference"); !f.IsNull())
            bulletin->setRecordHDReference(f.Text());
        if (const Field f = field("MaxRecordingLength"); !f.IsNull())
            bulletin->setMaxRecordingLength(float(f.Double()));
        if (const Field f = field("PostRecordingTasks"); !f.IsNull())
            bulletin->setPostRecordingTasks(f.Text());
        if (const Field f = field("Created"); !f.IsNull())
            bulletin->setCreated(f.Date());
        if (const Field f = field("LastModified"); !f.IsNull())
            bulletin->setLastModified(f.Date());
        if (const Field f = field("ImportAdverts"); !f.IsNull())
            bulletin->setImportAdverts(f.Int() != 0);
        if (const Field f = field("StationDatabase"); !f.IsNull())
            bulletin->setStationDatabase(f.Text());
        if (const Field f = field("PadList"); !f.IsNull())
            bulletin->setPadList(f.Text());
        if (const Field f = field("PadPauses"); !f.IsNull())
            bulletin->setPadPauses(qint16(f.Int()));
        if (const Field f = field("UsedCount"); !f.IsNull())
            bulletin->setUsedCount(f.Int());
        if (const Field f = field("UsedHistory"); !f.IsNull())
            bulletin->setUsedHistory(f.Text());
        if (const Field f = field("Locked"); !f.IsNull())
            bulletin->setLocked(f.Int() != 0);
    }

    // The item rows first, then every story and audio item in a few batched reads
    // rather than a round trip per item.
    QList<ItemRow> items;
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT * FROM [BulletinItems] WHERE BulletinReference=? ORDER BY Position"), c,
                     Recordset::adLockReadOnly, {Reference})) {
            ReportProblem(QStringLiteral("reading the items of Bulletin Reference ") + QString::number(Reference),
                          rs.LastErrorDescription(), m_ctx.silentMode);
            trace.Exit(QStringLiteral("failed to read the Bulletin items"));
            return nullptr;
        }
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ItemRow row;
            row.type = rs.Fields(QStringLiteral("ItemType")).Int();
            const Field reference = rs.Fields(QStringLiteral("ItemReference"));
            row.referenceNull = reference.IsNull();
            row.reference = reference.Int();
            row.locked = rs.Fields(QStringLiteral("Locked")).Int() != 0;
            row.amends = rs.Fields(QStringLiteral("BulletinAmends")).Text();
            row.referenceTime = rs.Value(QStringLiteral("ReferenceTime"));
            row.duration = rs.Value(QStringLiteral("AudioDuration"));
            items.append(row);
        }
    }
    QList<qint32> storyRefs, audioRefs;
    for (const ItemRow& row : items) {
        if (row.referenceNull || row.reference <= 0)
            continue;
        if (row.type == nitStory && !storyRefs.contains(row.reference))
            storyRefs.append(row.reference);
        else if (row.type == nitAudio && !audioRefs.contains(row.reference))
            audioRefs.append(row.reference);
    }
    QHash<qint32, std::shared_ptr<cZezeStory>> stories;
    for (int i = 0; i < storyRefs.size(); i += kReferencesPerQuery) {
        const auto found = m_ctx.db->GetStories(
            QStringLiteral("SELECT * FROM [Stories] WHERE [Reference] IN (") +
                NumberTexts(storyRefs, i, kReferencesPerQuery).join(QLatin1Char(',')) + QLatin1Char(')'),
            true);
        for (const auto& story : found)
            if (story)
                stories.insert(story->Reference(), story);
    }
    QHash<qint32, std::shared_ptr<cZezeAudio>> audios;
    for (int i = 0; i < audioRefs.size(); i += kReferencesPerQuery) {
        Recordset rs;
        const QVariantList chunk = Slice(audioRefs, i, kReferencesPerQuery);
        if (!rs.Open(QStringLiteral("SELECT * FROM [Audio] WHERE [Reference] IN ") + Placeholders(chunk.size()), c,
                     Recordset::adLockReadOnly, chunk))
            continue;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto audio = AudioFromRow(rs);
            audios.insert(audio->Reference(), audio);
        }
    }

    QSet<qint32> storiesUsed, audiosUsed;
    for (const ItemRow& row : items) {
        std::shared_ptr<iZezeItem> item;
        switch (row.type) {
        case nitStory: {
            std::shared_ptr<cZezeStory> story;
            // An empty placeholder is stored with reference 0 (or none).
            if (row.referenceNull || row.reference <= 0) {
                story = m_ctx.db->GetNewStory();
            } else if (stories.contains(row.reference)) {
                // Each place in the running order has its own object (its own amends
                // and lock), so a story used twice is read again.
                story = storiesUsed.contains(row.reference) ? m_ctx.db->GetStory(row.reference)
                                                            : stories.value(row.reference);
                storiesUsed.insert(row.reference);
            }
            if (story) {
                story->setBulletinAmends(row.amends);
                story->setEdited(false);
                item = story;
            }
            break;
        }
        case nitAudio: {
            std::shared_ptr<cZezeAudio> audio;
            if (row.referenceNull || row.reference <= 0) {
                audio = m_ctx.db->GetNewAudio();
            } else if (audios.contains(row.reference)) {
                audio = audiosUsed.contains(row.reference) ? m_ctx.db->GetAudio(row.reference)
                                                           : audios.value(row.reference);
                audiosUsed.insert(row.reference);
            }
            item = audio;
            break;
        }
        case nitAdvert: {
            auto advert = std::make_shared<cZezeAdvert>();
            if (!row.duration.isNull())
                advert->setAudioDuration(row.duration.toFloat());
            if (!row.referenceTime.isNull())
                advert->setReferenceTime(row.referenceTime.toFloat());
            item = advert;
            break;
        }
        default:
            break;
        }
        if (!item)
            continue; // the story or audio item no longer exists
        item->setLocked(row.locked);
        bulletin->AppendItem(item);
    }
    bulletin->setRaiseEditedEvents(true);
    bulletin->setEdited(false);
    return bulletin;
}

RecordsetPtr BulletinStore::GetBulletinsDisplayRS(const QString& SQLWhere, const QString& SQLOrder)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletinsDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    const QString sql = WithWhereOrder(
        QStringLiteral("SELECT ") + kDisplayColumns + QStringLiteral(" FROM [Bulletins]"), SQLWhere, SQLOrder);
    return OpenDisplayRS(m_ctx, trace, sql, QStringLiteral("reading the Audios for Display from the database"));
}

RecordsetPtr BulletinStore::GetBulletinDisplayRS(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetBulletinDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    return OpenDisplayRS(m_ctx, trace,
                         QStringLiteral("SELECT ") + kDisplayColumns +
                             QStringLiteral(" FROM [Bulletins] WHERE [Reference]=?"),
                         QStringLiteral("reading the Audios for Display from the database"), {Reference});
}

// ---- Saving and deleting ----------------------------------------------------------

bool BulletinStore::SaveBulletin(const std::shared_ptr<cZezeBulletin>& Bulletin)
{
    WriteDebugLog(QStringLiteral("Start cZezeDB:SaveBulletin"), 5, liStart);
    TraceEnd trace(QStringLiteral("cZezeDB:SaveBulletin"), 5);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No DB Connection"));
        return false;
    }
    if (!m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No DBInfo"));
        return false;
    }
    if (m_ctx.DBName().isEmpty()) {
        trace.Exit(QStringLiteral("No DBInfoName"));
        return false;
    }
    if (!Bulletin) {
        trace.Exit(QStringLiteral("No Bulletin Object"));
        return false;
    }
    trace.Line(QStringLiteral("Ref:") + QString::number(Bulletin->Reference()) + QStringLiteral(", Title:") +
                   Bulletin->Title(),
               10);
    Connection& c = *m_ctx.connection;
    EditedEventsOff eventsOff(*Bulletin);
    const bool wasEdited = Bulletin->Edited();
    const QDateTime now = Clock::Now();
    Bulletin->setLastModified(now);
    if (!Bulletin->Created().isValid() || ToOleDate(Bulletin->Created()) <= 0)
        Bulletin->setCreated(now);
    if (Bulletin->Title().isEmpty())
        Bulletin->setTitle(QStringLiteral("Untitled Bulletin"));

    // The row and all its items in one transaction: a failure leaves the stored
    // bulletin as it was. On SQLite the transaction takes the write lock at once,
    // waiting for other workstations within the connection's busy timeout.
    trace.Line(QStringLiteral("SaveBulletin BeginTrans"), 10);
    Transaction tx(c);
    if (!tx.IsActive()) {
        ReportProblem(QStringLiteral("opening a Database Transaction to save the Bulletin so the Bulletin was not "
                                     "saved. It may save if you try again "),
                      c.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("failed to begin a transaction"));
        return false;
    }
    auto fail = [&](const QString& what, const QString& error) {
        ReportProblem(what, error, m_ctx.silentMode);
        trace.Line(QStringLiteral("SaveBulletin RollbackTrans"), 10);
        tx.Rollback();
        trace.Exit(QStringLiteral("failed - ") + error);
        return false;
    };
    const QList<QPair<QString, QVariant>> columns = {
        {QStringLiteral("Category"), qint32(Bulletin->Category())},
        {QStringLiteral("Created"), Bulletin->Created()},
        {QStringLiteral("LastModified"), Bulletin->LastModified()},
        {QStringLiteral("Title"), Bulletin->Title()},
        {QStringLiteral("BulletinType"), qint32(Bulletin->BulletinType())},
        {QStringLiteral("BulletinTime"), double(Bulletin->BulletinTime())},
        {QStringLiteral("RecordHDReference"), Bulletin->RecordHDReference()},
        {QStringLiteral("MaxRecordingLength"), double(Bulletin->MaxRecordingLength())},
        {QStringLiteral("PostRecordingTasks"), Bulletin->PostRecordingTasks()},
        {QStringLiteral("ImportAdverts"), Bulletin->ImportAdverts() ? 1 : 0},
        {QStringLiteral("StationDatabase"), Bulletin->StationDatabase()},
        {QStringLiteral("PadList"), Bulletin->PadList()},
        {QStringLiteral("PadPauses"), qint32(Bulletin->PadPauses())},
        {QStringLiteral("Locked"), Bulletin->Locked() ? 1 : 0},
        {QStringLiteral("UsedCount"), Bulletin->UsedCount()},
        {QStringLiteral("UsedHistory"), Bulletin->UsedHistory()},
    };
    // An existing row is updated in place: the statement waits for another
    // workstation's lock on the row and then writes (last save wins), where a
    // read-then-compare update would be refused after the wait. The reference is
    // copied into the bulletin only once everything is committed.
    qint32 reference = Bulletin->Reference();
    bool isNew = reference <= 0;
    if (!isNew) {
        QStringList sets;
        QVariantList values;
        for (const auto& column : columns) {
            sets << QLatin1Char('[') + column.first + QStringLiteral("]=?");
            values << column.second;
        }
        values << reference;
        const qint64 rows = c.Execute(QStringLiteral("UPDATE [Bulletins] SET ") + sets.join(QLatin1Char(',')) +
                                          QStringLiteral(" WHERE [Reference]=?"),
                                      values);
        if (rows < 0)
            return fail(QStringLiteral("saving the Bulletin"), c.LastErrorDescription());
        isNew = rows == 0; // the row has gone: stored again as a new one
    }
    if (isNew) {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT * FROM [Bulletins] WHERE [Reference]=?"), c, Recordset::adLockOptimistic,
                     {0})) {
            ReportProblem(QStringLiteral("opening the Bulletins Records to save a bulletin"), rs.LastErrorDescription(),
                          m_ctx.silentMode);
            tx.Rollback();
            trace.Exit(QStringLiteral("failed to open recordset"));
            return false;
        }
        if (!rs.AddNew())
            return fail(QStringLiteral("saving the Bulletin"), rs.LastErrorDescription());
        for (const auto& column : columns)
            if (!rs.setValue(column.first, column.second))
                return fail(QStringLiteral("saving the Bulletin"), rs.LastErrorDescription());
        if (!rs.Update()) {
            const QString error = rs.LastErrorDescription();
            rs.CancelUpdate();
            return fail(QStringLiteral("saving the Bulletin"), error);
        }
        reference = rs.Fields(QStringLiteral("Reference")).Int();
        rs.Close();
        if (reference <= 0)
            return fail(QStringLiteral("saving the Bulletin"), QStringLiteral("no reference was given to the new row"));
    }

    if (c.Execute(QStringLiteral("DELETE FROM BulletinItems WHERE BulletinReference=?"), {reference}) < 0)
        return fail(QStringLiteral("saving the Bulletin"), c.LastErrorDescription());
    // Every value is bound; the rows go in a few multi-row statements.
    const QString insertHead = QStringLiteral("INSERT INTO BulletinItems (BulletinReference,Position,ItemReference,"
                                              "ItemType,Locked,BulletinAmends,ReferenceTime,AudioDuration) VALUES ");
    QStringList tuples;
    QVariantList values;
    auto flush = [&]() {
        if (tuples.isEmpty())
            return true;
        const bool ok = c.Execute(insertHead + tuples.join(QLatin1Char(',')), values) >= 0;
        tuples.clear();
        values.clear();
        return ok;
    };
    const qint32 count = Bulletin->NumberItems();
    for (qint32 position = 1; position <= count; ++position) {
        const auto item = Bulletin->ZezeItem(position);
        if (!item)
            continue;
        values << reference << position;
        if (item->ItemType() == nitAdvert) {
            const auto* advert = dynamic_cast<const cZezeAdvert*>(item.get());
            values << item->Reference() << qint32(nitAdvert) << (item->Locked() ? 1 : 0) << QVariant()
                   << (advert ? double(advert->ReferenceTime()) : 0.0)
                   << (advert ? double(advert->AudioDuration()) : 0.0);
        } else {
            QString amends;
            if (const auto* story = dynamic_cast<const cZezeStory*>(item.get()))
                amends = story->BulletinAmends();
            values << item->Reference() << qint32(item->ItemType()) << (item->Locked() ? 1 : 0) << amends << QVariant()
                   << QVariant();
        }
        tuples << QStringLiteral("(?,?,?,?,?,?,?,?)");
        if (tuples.size() >= kItemRowsPerInsert && !flush())
            return fail(QStringLiteral("saving the Bulletin"), c.LastErrorDescription());
    }
    if (!flush())
        return fail(QStringLiteral("saving the Bulletin"), c.LastErrorDescription());

    trace.Line(QStringLiteral("SaveBulletin CommitTrans"), 10);
    if (!tx.Commit()) {
        const QString error = c.LastErrorDescription();
        ReportProblem(QStringLiteral("committing the bulletin to the database"), error, m_ctx.silentMode);
        trace.Exit(QStringLiteral("commit failed - ") + error);
        return false;
    }
    // Committed: only now does the object take the reference and lose its Edited flag.
    Bulletin->setReference(reference);
    Bulletin->setRaiseEditedEvents(true);
    Bulletin->setEdited(false);

    m_ctx.db->SetLastItemFiled(nitBulletin, now);
    trace.Line(QStringLiteral("Adding to Edit History"), 10);
    m_ctx.db->AddToEditHistory(nitBulletin, reference, now, QString(), QStringLiteral("Bulletin Saved"));
    emit m_ctx.db->BulletinSaved(reference, Bulletin, wasEdited);
    return true;
}

bool BulletinStore::DeleteBulletin(qint32 Reference)
{
    WriteDebugLog(QStringLiteral("Start cZezeDB:DeleteBulletin ") + QString::number(Reference), 5, liStart);
    TraceEnd trace(QStringLiteral("cZezeDB:DeleteBulletin"), 5);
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
        const bool ok =
            tx.IsActive() &&
            c.Execute(QStringLiteral("DELETE FROM [Bulletins] WHERE [Reference]=?"), {Reference}) >= 0 &&
            c.Execute(QStringLiteral("DELETE FROM [BulletinItems] WHERE [BulletinReference]=?"), {Reference}) >= 0 &&
            tx.Commit();
        if (!ok) {
            const QString error = c.LastErrorDescription();
            tx.Rollback();
            ReportProblem(QStringLiteral("Deleting Bulletin Reference ") + QString::number(Reference), error,
                          m_ctx.silentMode);
            trace.Exit(QStringLiteral("Failed to delete Bulletin from DB"));
            return false;
        }
    }
    m_ctx.db->AddToEditHistory(nitBulletin, Reference, Clock::Now(), QString(), QStringLiteral("Bulletin Deleted"));
    trace.Line(QStringLiteral("Raising BulletinDeleted Event"), 10);
    emit m_ctx.db->ItemDeleted(nitBulletin, Reference);
    return true;
}

// ---- Titles and locks -------------------------------------------------------------

bool BulletinStore::BulletinTitleExists(const QString& Title, qint32& ReturnedBulletinReference)
{
    ReturnedBulletinReference = 0;
    if (!m_ctx.HasConnection())
        return false;
    Recordset rs;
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
    WriteDebugLog(QStringLiteral("Start cZezeDB:IsZezeItemLocked "), 10, liStart);
    TraceEnd trace(QStringLiteral("cZezeDB:IsZezeItemLocked"), 10);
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
    const qint32 value = rs.Fields(0).Int();
    trace.Line(QStringLiteral("Bulletin Found: Lock=") + QString::number(value), 10);
    return value != 0;
}

} // namespace zeze
