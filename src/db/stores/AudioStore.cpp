/*
 * Keeps the Audio table in step with the editor's audio records and the playout system's carts,
 * matched through HDReference. Reads go through read-only recordsets. SaveAudio writes through an
 * optimistic recordset, then updates the cart, adds a history entry, and emits AudioSaved.
 * Callback receives the playout engine's saved, moved and deleted notices and turns them into
 * inserts or updates, cart renumbering in a transaction, or link and row removal. Category moves
 * and range refreshes reuse the same delete and update paths. The connection context m_ctx,
 * m_history, m_events and m_carts are shared by every method.
 */
#include "db/stores/AudioStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/cZezeDBSettings.h"
#include "db/stores/AudioRows.h"
#include "db/stores/CartRules.h"
#include "db/stores/HistoryStore.h"
#include "db/stores/StoreEvents.h"
#include "db/stores/StoreSql.h"

#include "components/directory/clsCategories.h"
#include "components/playout/clsHDItem.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "core/NamedElements.h"
#include "core/SqlText.h"
#include "core/Text.h"
#include "core/UiServices.h"
#include "model/cZezeAudio.h"

namespace zeze {

namespace {

// The setting holds two named elements: the cart (HDReference) and the capture time as XML date
// text (CapturedDateXML).
const QString kLastCapturedAudioKey = QStringLiteral("Stories.LastCapturedAudio");

// References per IN list when stamping the stories that use a cart.
constexpr qsizetype kReferencesPerQuery = 500;

// Text cut to what the column holds, so an over-long title cannot fail the whole save.
QString fitColumn(const Recordset& rs, const QString& column, const QString& text)
{
    // For example, with a DefinedSize of 50 a 60-character title is cut to its first 50
    // characters. A size of 0 or less, or one of at least kLongTextDefinedSize, leaves the text
    // whole.
    const qint32 size = rs.DefinedSize(column);
    if (size > 0 && size < kLongTextDefinedSize && text.size() > size)
        return text.left(size);
    return text;
}

} // namespace

// Uses the category's description when it has one. For example, category 5 with no description
// gives "Audio moved to category 5".
QString AudioStore::movedNote(const QString& kind, const clsCategories& categories, qint16 category)
{
    const auto node = categories.Item(category);
    if (node && !node->Description().isEmpty())
        return kind + QStringLiteral(" moved to ") + node->Description();
    return kind + QStringLiteral(" moved to category ") + QString::number(category);
}

// ---- Records and queries ------------------------------------------------------------

std::shared_ptr<cZezeAudio> AudioStore::GetNewAudio()
{
    // Starts in dacLocal. When a user is logged in, that user's default audio category and login
    // name replace it.
    auto audio = std::make_shared<cZezeAudio>();
    audio->setCategory(qint16(dacLocal));
    if (m_ctx.currentUser) {
        audio->setCategory(m_ctx.currentUser->AudioDefaultCategory());
        audio->setAuthor(m_ctx.currentUser->LoginName());
    }
    return audio;
}

QString AudioStore::DisplaySql(const QString& SQLWhere, const QString& SQLOrder, bool datesAsText)
{
    // DisplayDateColumns decides whether the date columns come back as text. WithWhereOrder adds
    // the given WHERE and ORDER parts.
    return WithWhereOrder(QStringLiteral("SELECT [Reference],[Category],[Title],[HDReference],") +
                              DisplayDateColumns(datesAsText) + QStringLiteral(" FROM [Audio]"),
                          SQLWhere, SQLOrder);
}

RecordsetPtr AudioStore::GetAudiosDisplayRS(const QString& SQLWhere, const QString& SQLOrder)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetAudiosDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    return OpenDisplayRS(m_ctx, trace, DisplaySql(SQLWhere, SQLOrder),
                         QStringLiteral("reading the Audios for Display from the database"));
}

RecordsetPtr AudioStore::GetAudioDisplayRS(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetAudioDisplayRS"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    return OpenDisplayRS(m_ctx, trace,
                         QStringLiteral("SELECT [Reference],[Category],[Title],[OutCue],[HDReference],[Created],"
                                        "[LastModified] FROM [Audio] WHERE [Reference]=?"),
                         QStringLiteral("reading the Audios for Display from the database"), {Reference});
}

std::shared_ptr<cZezeAudio> AudioStore::GetAudio(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetAudio"), 10);
    // A reference of 0 or less returns null without querying the database.
    if (!m_ctx.HasConnection() || Reference <= 0) {
        trace.Exit(QStringLiteral("No Connection or Reference"));
        return nullptr;
    }
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [Audio] WHERE [Reference]=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {Reference})) {
        trace.Exit(QStringLiteral("failed to read - ") + rs.LastErrorDescription());
        return nullptr;
    }
    if (rs.IsEOF()) {
        trace.Exit(QStringLiteral("Audio not found"));
        return nullptr;
    }
    return AudioFromRow(rs);
}

// The lowest reference among rows sharing the cart is returned. The result 0 stands for a failed
// query as well as for no row. cartDeleted and CanMoveHDItem both rely on 0 meaning none.
qint32 AudioStore::GetAudioReferenceByHDRef(const QString& HDReference)
{
    if (!m_ctx.HasConnection())
        return 0;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [Reference] FROM [Audio] WHERE [HDReference]=? ORDER BY [Reference]"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {HDReference}) ||
        rs.IsEOF())
        return 0;
    return rs.Fields(0).Int();
}

// ---- Saving ---------------------------------------------------------------------------

bool AudioStore::SaveAudio(const std::shared_ptr<cZezeAudio>& clsAudio, bool UpdateHDItem)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveAudio"), 10);
    if (!m_ctx.HasConnection() || !m_ctx.databaseInfo) {
        trace.Line(QStringLiteral("No Database File so exiting"), 5);
        const QString what =
            QStringLiteral("saving an Audio Item to the database because no Audio Database has been opened");
        // The error is shown only in the editor application. The "(#2)" suffix marks the case
        // where a connection exists but no database information does.
        if (m_ctx.applicationType == natEdit)
            ReportError(m_ctx.HasConnection() ? what + QStringLiteral(" (#2)") : what, 0, m_ctx.silentMode);
        trace.Exit(QStringLiteral("No Database"));
        return false;
    }
    if (!clsAudio) {
        trace.Line(QStringLiteral("Started SaveAudio Reference: No Audio Object"), 5);
        if (m_ctx.applicationType == natEdit)
            ReportError(QStringLiteral("saving an Audio Item to the database because no Audio was supplied to save"), 0,
                        m_ctx.silentMode);
        trace.Line(QStringLiteral("Finish SaveAudio"), 5);
        trace.Exit(QStringLiteral("No Audio Object"));
        return false;
    }
    trace.Line(QStringLiteral("Started SaveAudio Reference: ") + QString::number(clsAudio->Reference()), 10);

    // Captured before setEdited(false) at the end, so the AudioSaved signal can tell listeners
    // whether the record had unsaved edits.
    const bool wasEdited = clsAudio->Edited();
    const QDateTime now = Clock::Now();
    clsAudio->setLastModified(now);
    // A missing or non-positive Created date is replaced by the save time, so new records get
    // Created equal to LastModified.
    if (!clsAudio->Created().isValid() || ToOleDate(clsAudio->Created()) <= 0)
        clsAudio->setCreated(now);

    trace.Line(QStringLiteral("Opening Audio table in database"), 10);
    Recordset rs;
    // A reference of 0 or less matches no row, which leads to the AddNew branch below.
    if (!rs.Open(QStringLiteral("SELECT * FROM [Audio] WHERE [Reference]=?"), *m_ctx.connection,
                 Recordset::adLockOptimistic, {clsAudio->Reference()})) {
        trace.Line(QStringLiteral("Couldn't open Audio Records - ") + rs.LastErrorDescription(), 5);
        trace.Exit(QStringLiteral("Couldn't open Audio Records"));
        return false;
    }
    // A reference whose row has gone (deleted elsewhere) is saved as a new row
    // rather than failing with the edits lost.
    const bool isNew = clsAudio->Reference() <= 0 || rs.IsEOF();
    if (isNew) {
        trace.Line(QStringLiteral("Create new Audio record"), 10);
        if (!rs.AddNew()) {
            ReportInEditor(m_ctx, QStringLiteral("creating a new blank Audio record in the Zeze Database"),
                           rs.LastErrorDescription());
            trace.Line(QStringLiteral("Failed - ") + rs.LastErrorDescription(), 5);
            trace.Exit(QStringLiteral("Failed to add a row"));
            return false;
        }
    }

    trace.Line(QStringLiteral("Setting Title"), 10);
    // Each text column goes through fitColumn against the open recordset's column sizes, so an
    // over-long value is cut rather than failing the Update. HDReference is the only text column
    // written uncut.
    rs.setValue(QStringLiteral("Title"), fitColumn(rs, QStringLiteral("Title"), clsAudio->Title()));
    trace.Line(QStringLiteral("Setting Title SoundEx"), 10);
    // Written empty when switched off, so a changed title never keeps a stale key.
    rs.setValue(QStringLiteral("TitleSoundEx"),
                m_ctx.settings && m_ctx.settings->SoundExTitle()
                    ? fitColumn(rs, QStringLiteral("TitleSoundEx"), SoundexPhrase(clsAudio->Title()))
                    : QString());
    trace.Line(QStringLiteral("Setting Category"), 10);
    // Category is held as qint16 in the record and written as qint32.
    rs.setValue(QStringLiteral("Category"), qint32(clsAudio->Category()));
    rs.setValue(QStringLiteral("OutCue"), fitColumn(rs, QStringLiteral("OutCue"), clsAudio->OutCue()));
    rs.setValue(QStringLiteral("Created"), clsAudio->Created());
    rs.setValue(QStringLiteral("LastModified"), clsAudio->LastModified());
    rs.setValue(QStringLiteral("AudioDuration"), double(clsAudio->AudioDuration()));
    rs.setValue(QStringLiteral("Author"), fitColumn(rs, QStringLiteral("Author"), clsAudio->Author()));
    trace.Line(QStringLiteral("Setting HD References "), 10);
    rs.setValue(QStringLiteral("HDReference"), clsAudio->HDReference());

    trace.Line(QStringLiteral("Saving Audio in database (Recordset.Update)"), 10);
    if (!rs.Update()) {
        // The error text is taken before CancelUpdate. Cancelling takes the recordset out of its
        // pending edit before it is closed.
        const QString error = rs.LastErrorDescription();
        rs.CancelUpdate();
        ReportInEditor(m_ctx,
                       QStringLiteral("saving an Audio Item to the database (Cart ") + clsAudio->HDReference() +
                           QLatin1Char(')'),
                       error);
        trace.Line(QStringLiteral("Couldn't save Audio - ") + error, 5);
        trace.Line(QStringLiteral("Finished SaveAudio"), 10);
        return false;
    }
    // Read after Update, so a new row returns the reference the database assigned to it. That
    // reference is copied back into the record.
    const qint32 reference = rs.Fields(QStringLiteral("Reference")).Int();
    rs.Close();
    clsAudio->setReference(reference);

    // The playout side follows the saved row. Its save raises no callback: the echo
    // would rewrite this very row from the cart's own details.
    if (UpdateHDItem && m_ctx.playout && !clsAudio->HDReference().isEmpty()) {
        if (auto item = m_ctx.playout->GetHDItem(clsAudio->HDReference(), hdmFull)) {
            item->setTitle(clsAudio->Title());
            // A zero or negative duration leaves the cart's own duration unchanged.
            if (clsAudio->AudioDuration() > 0)
                item->setDuration(clsAudio->AudioDuration());
            // Only carts in the Zeze playout category carry a news category. Other carts keep
            // theirs.
            if (item->PlayoutCategory().compare(QLatin1String(kZezePlayoutCategory), Qt::CaseInsensitive) == 0)
                item->setNewsCategory(clsAudio->Category());
            if (!m_ctx.playout->SaveHDItem(clsAudio->HDReference(), *item, hdmFull, hdfNone))
                trace.Line(QStringLiteral("Couldn't update the HDItem of Cart ") + clsAudio->HDReference(), 5);
        }
    }

    clsAudio->setEdited(false);
    trace.Line(QStringLiteral("Adding to Edit History"), 10);
    // History is written and the last-filed time is set before the event, so listeners reacting to
    // AudioSaved see both.
    m_history.AddToEditHistory(nitAudio, reference, now, QString(), QStringLiteral("Audio Saved"));
    trace.Line(QStringLiteral("Setting LastAudioFiled"), 10);
    m_history.SetLastItemFiled(nitAudio, now);
    trace.Line(QStringLiteral("Raising AudioSaved Event"), 10);
    emit m_events.AudioSaved(reference, clsAudio, wasEdited);
    trace.Line(QStringLiteral("Finished SaveAudio"), 10);
    return true;
}

// A Zeze playout cart carries its own news category. Any other cart goes to the audio category at
// index 1, or to dacLocal when there is none.
qint16 AudioStore::categoryForHDItem(const clsHDItem& item) const
{
    if (item.PlayoutCategory().compare(QLatin1String(kZezePlayoutCategory), Qt::CaseInsensitive) == 0)
        return item.NewsCategory();
    if (const auto first = m_ctx.audioCategories.ItemByIndex(1))
        return first->ItemNumber();
    return qint16(dacLocal);
}

// An insert is tried only when allowInsert is set and no row has this cart. The update by
// HDReference runs only when nothing was inserted and allowUpdate is set. For example, a known
// cart with both flags set skips the insert and is updated.
void AudioStore::insertOrUpdateFromHDItem(const clsHDItem& item, bool allowInsert, bool allowUpdate)
{
    if (!m_ctx.HasConnection())
        return;
    Connection& c = *m_ctx.connection;
    const QString cart = item.HDReference();
    const QDateTime now = Clock::Now();
    const qint16 category = categoryForHDItem(item);
    qint64 inserted = 0;
    if (allowInsert) {
        // Looking first keeps the usual case (the cart is already known) free of a
        // failing statement; the unique index still guards against a racing insert.
        Recordset existing;
        const bool known = existing.Open(QStringLiteral("SELECT COUNT(*) FROM [Audio] WHERE [HDReference]=?"), c,
                                         Recordset::adLockReadOnly, {cart}) &&
                           !existing.IsEOF() && existing.Fields(0).Int() > 0;
        existing.Close();
        if (!known) {
            WriteDebugLog(QStringLiteral("Setting Audio Item Title SoundEx"), 10);
            const QString soundEx =
                m_ctx.settings && m_ctx.settings->SoundExTitle() ? SoundexPhrase(item.Title()) : QString();
            RowValues row(QStringLiteral("Audio"));
            // Text is cut to 254 characters, and the sound-alike key is empty when that setting is
            // off.
            row.set("HDReference", cart)
                .set("Title", item.Title().left(254))
                .set("TitleSoundEx", soundEx.left(254))
                .set("Created", now)
                .set("LastModified", now)
                .set("Category", qint32(category))
                .set("OutCue", item.OutCue().left(254))
                .set("Author", item.Author().left(254))
                .set("AudioDuration", double(item.Duration()));
            WriteDebugLog(QStringLiteral("Attempting INSERT Query"), 10);
            inserted = c.Execute(row.insertSql(), row.values());
            if (inserted < 0) {
                WriteDebugLog(QStringLiteral("Error INSERTing Record (potentially valid to error as maybe already be "
                                             "in DB): ") +
                                  c.LastErrorDescription(),
                              10);
                // A failed insert counts as nothing inserted, so with allowUpdate the row is
                // updated instead.
                inserted = 0;
            } else {
                WriteDebugLog(QString::number(inserted) + QStringLiteral(" INSERTed"), 10);
            }
        }
    }
    if (inserted == 0 && allowUpdate) {
        WriteDebugLog(QStringLiteral("No Records affected, switching to UPDATE query"), 10);
        RowValues row(QStringLiteral("Audio"));
        // Only the title, duration, category and modified time are refreshed. OutCue, Author and
        // Created keep their stored values.
        row.set("Title", item.Title().left(254))
            .set("AudioDuration", double(item.Duration()))
            .set("Category", qint32(category))
            .set("LastModified", now);
        // The WHERE matches by cart, so every row sharing that HDReference is updated.
        const qint64 updated =
            c.Execute(row.updateSql(QStringLiteral("[HDReference]=?")), row.values() + QVariantList{cart});
        if (updated < 0)
            WriteDebugLog(QStringLiteral("Error UPDATEing Record (possibly valid): ") + c.LastErrorDescription(), 10);
        else
            WriteDebugLog(QString::number(updated) + QStringLiteral(" UPDATEd"), 10);
    }
}

// ---- Deleting -------------------------------------------------------------------------

bool AudioStore::DeleteAudio(qint32 Reference, bool CheckStories, bool DeleteHDItem, bool TriggerAudioCallbacks)
{
    LogTrace trace(QStringLiteral("cZezeDB:DeleteAudio"), 5,
                   QStringLiteral("Start cZezeDB:DeleteAudio ") + QString::number(Reference));
    if (!CanChangeDatabase(m_ctx, trace))
        return false;
    if (Reference <= 0) {
        trace.Exit(QStringLiteral("No Reference"));
        return false;
    }
    Connection& c = *m_ctx.connection;
    QString cart;
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT [HDReference] FROM [Audio] WHERE [Reference]=?"), c,
                     Recordset::adLockReadOnly, {Reference})) {
            ReportProblem(QStringLiteral("opening the Audio list in the Database to delete Audio Reference ") +
                              QString::number(Reference),
                          rs.LastErrorDescription(), m_ctx.silentMode);
            trace.Exit(QStringLiteral("error opening Audio DB Query"));
            return false;
        }
        if (rs.IsEOF()) {
            trace.Exit(QStringLiteral("Audio DB Query empty"));
            return false;
        }
        cart = rs.Fields(0).Text();
    }

    // The link count comes from StoriesAudio. A failed count query leaves used at 0, and the
    // delete goes ahead.
    if (!cart.isEmpty() && CheckStories) {
        Recordset rs;
        qint32 used = 0;
        if (rs.Open(QStringLiteral("SELECT COUNT([StoryReference]) FROM [StoriesAudio] WHERE [HDReference]=?"), c,
                    Recordset::adLockReadOnly, {cart}) &&
            !rs.IsEOF())
            used = rs.Fields(0).Int();
        // The editor never deletes a cut its stories still use; silent mode only
        // drops the message box.
        if (used > 0 && m_ctx.applicationType == natEdit) {
            if (!m_ctx.silentMode)
                ShowMessage(QStringLiteral("Cart ") + cart +
                                QStringLiteral(" cannot be deleted as it is still in use by ") + QString::number(used) +
                                QLatin1Char(' ') + (used == 1 ? QStringLiteral("story,") : QStringLiteral("stories")),
                            MsgButtons::OK, MsgIcon::Exclamation);
            trace.Exit(QStringLiteral("Cart still in use in other story"));
            return false;
        }
    }

    if (DeleteHDItem && m_ctx.playout && !cart.isEmpty()) {
        trace.Line(QStringLiteral("Deleting HDItem"), 10);
        // With hdfTriggerCallbacks the engine's delete notice can reach cartDeleted and remove the
        // row before the DELETE below runs.
        if (!m_ctx.playout->DeleteHDItem(cart, TriggerAudioCallbacks ? hdfTriggerCallbacks : hdfNone))
            trace.Line(QStringLiteral("Couldn't delete HDItem ") + cart, 5);
    }

    // The history entry and the ItemDeleted signal depend on this row count. A count of 0 still
    // returns true.
    const qint64 rows = c.Execute(QStringLiteral("DELETE FROM [Audio] WHERE [Reference]=?"), {Reference});
    if (rows < 0) {
        ReportProblem(QStringLiteral("Deleting Audio Reference ") + QString::number(Reference),
                      c.LastErrorDescription(), m_ctx.silentMode);
        trace.Exit(QStringLiteral("Failed to delete Audio from DB"));
        return false;
    }
    // No row left means the playout engine's delete callback removed it already,
    // with its history entry and event.
    if (rows > 0) {
        m_history.AddToEditHistory(nitAudio, Reference, Clock::Now(), QString(), QStringLiteral("Audio Deleted"));
        trace.Line(QStringLiteral("Raising AudioDeleted"), 10);
        emit m_events.ItemDeleted(nitAudio, Reference);
    }
    return true;
}

// ---- Category moves ------------------------------------------------------------------

bool AudioStore::MoveItemToCategory(enZezeItemType ItemType, qint32 Reference, qint16 Category)
{
    LogTrace trace(QStringLiteral("cZezeDB:MoveItemToCategory"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // ItemTable names the table for the item type. An empty name means the type is not a story,
    // audio or bulletin.
    const QString table = ItemTable(ItemType);
    if (table.isEmpty()) {
        trace.Exit(QStringLiteral("Not a Story, Audio or Bulletin"));
        return false;
    }
    const QDateTime now = Clock::Now();
    // LastModified is stamped along with the category, so a moved item sorts as recently changed.
    const qint64 rows = m_ctx.connection->Execute(
        QStringLiteral("UPDATE ") + table + QStringLiteral(" SET [Category]=?,[LastModified]=? WHERE [Reference]=?"),
        {qint32(Category), now, Reference});
    if (rows < 0) {
        trace.Exit(QStringLiteral("Update failed - ") + m_ctx.connection->LastErrorDescription());
        return false;
    }
    // No row updated means the reference does not exist in that table. This returns false with no
    // history entry or event.
    if (rows == 0) {
        trace.Exit(QStringLiteral("No item moved"));
        return false;
    }

    switch (ItemType) {
    case nitStory: {
        trace.Line(QStringLiteral("Adding to Edit History"), 10);
        m_history.AddToEditHistory(nitStory, Reference, now, QString(),
                                   movedNote(QStringLiteral("Story"), m_ctx.storyCategories, Category));
        // A null record pointer tells listeners to reload the story from the database.
        emit m_events.StorySaved(Reference, nullptr, true);
        // Archiving a story also archives each linked audio item that is not already archived.
        // Each reference is taken once, in link position order. The moves run only after the
        // recordset is closed.
        if (Category == dscArchive) {
            QList<qint32> toArchive;
            Recordset rs;
            if (rs.Open(QStringLiteral("SELECT Audio.Reference, Audio.Category FROM StoriesAudio LEFT OUTER JOIN"
                                       " Audio ON StoriesAudio.HDReference = Audio.HDReference"
                                       " WHERE (StoriesAudio.StoryReference = ?) ORDER BY StoriesAudio.Position"),
                        *m_ctx.connection, Recordset::adLockReadOnly, {Reference})) {
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    if (rs.Fields(0).IsNull())
                        continue; // a linked cart without an Audio row
                    if (rs.Fields(1).Int() != dacArchive && !toArchive.contains(rs.Fields(0).Int()))
                        toArchive.append(rs.Fields(0).Int());
                }
            }
            rs.Close();
            // Each audio move goes back through this method with nitAudio, which also offers to
            // move the cart into the archive range.
            for (qint32 audio : toArchive)
                MoveItemToCategory(nitAudio, audio, qint16(dacArchive));
        }
        break;
    }
    case nitAudio:
        if (Category == dacArchive)
            moveCartToArchiveRange(Reference);
        m_history.AddToEditHistory(nitAudio, Reference, now, QString(),
                                   movedNote(QStringLiteral("Audio"), m_ctx.audioCategories, Category));
        emit m_events.AudioSaved(Reference, nullptr, true);
        break;
    case nitBulletin:
        m_history.AddToEditHistory(nitBulletin, Reference, now, QString(),
                                   movedNote(QStringLiteral("Bulletin"), m_ctx.bulletinCategories, Category));
        emit m_events.BulletinSaved(Reference, nullptr, true);
        break;
    default:
        break;
    }
    return true;
}

// Only acts when the cart lies outside the archive range from the settings. It then asks the user
// before moving the cart to the first free cart that FindFreeHDRef returns. Nothing happens
// without playout, settings, a row, or a cart.
void AudioStore::moveCartToArchiveRange(qint32 reference)
{
    if (!m_ctx.playout || !m_ctx.settings)
        return;
    QString cart;
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT HDReference FROM Audio WHERE Reference=?"), *m_ctx.connection,
                     Recordset::adLockReadOnly, {reference}) ||
            rs.IsEOF())
            return;
        cart = rs.Fields(0).Text();
    }
    if (cart.isEmpty())
        return;
    const QString start = QString::number(m_ctx.settings->ArchiveAudioRangeStart());
    const QString end = QString::number(m_ctx.settings->ArchiveAudioRangeEnd());
    if (m_ctx.playout->HDRefInRange(cart, start, end))
        return;
    const QString freeCart = m_ctx.playout->FindFreeHDRef(start, end);
    if (freeCart.isEmpty()) {
        ShowMessage(QStringLiteral("There are no free carts available in the Archive Audio Cart Range for it to be "
                                   "moved to so you should manually move this as soon as possible."),
                    MsgButtons::OK, MsgIcon::Information);
        return;
    }
    // Anything but Yes leaves the cart where it is, even though its row is already in the archive
    // category.
    if (ShowMessage(QStringLiteral("Do you want Cart ") + cart + QStringLiteral(" to be moved to Cart ") + freeCart +
                        QStringLiteral(" in the Archive Audio area?"),
                    MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return;
    if (!m_ctx.playout->MoveHDItem(cart, freeCart)) {
        ReportProblem(QStringLiteral("moving Cart ") + cart + QStringLiteral(" to Cart ") + freeCart, QString(),
                      m_ctx.silentMode);
        return;
    }
    // The engine's renumbering callback normally brings the rows along; when it is
    // not connected (or switched off by the settings) the rows are moved here.
    if (GetAudioReferenceByHDRef(cart) == reference)
        cartRenumbered(cart, freeCart);
}

// ---- Playout range refresh ------------------------------------------------------------

bool AudioStore::UpdateAudioFromHDRange(const QString& StartHDRef, const QString& EndHDRef, bool SilentMode)
{
    LogTrace trace(QStringLiteral("cZezeDB:UpdateAudioFromHDRange"), 5);
    if (!m_ctx.playout) {
        trace.Exit(QStringLiteral("No PlayoutSysAudio"));
        return false;
    }
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    IUiServices& ui = Ui();
    if (!SilentMode) {
        ui.ProgressShow(QStringLiteral("Reading Audio from Database..."));
        ui.ProgressTask(QStringLiteral("Reading Audio from Database..."));
    }
    // The rows are all collected and the recordset closed before any deletes or updates run on the
    // same table.
    struct Row {
        qint32 reference;
        QString cart;
    };
    QList<Row> rows;
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT [Reference],[HDReference] FROM [Audio]  WHERE [HDReference]>=? AND "
                                    "[HDReference]<=?"),
                     *m_ctx.connection, Recordset::adLockReadOnly, {StartHDRef, EndHDRef})) {
            ReportProblem(QStringLiteral("reading the Audio from the database"), rs.LastErrorDescription(),
                          m_ctx.silentMode || SilentMode);
            if (!SilentMode)
                ui.ProgressHide();
            trace.Exit(QStringLiteral("failed to get Recordset"));
            return false;
        }
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.append({rs.Fields(0).Int(), rs.Fields(1).Text()});
    }
    auto task = [&](const QString& text) {
        if (!SilentMode)
            ui.ProgressTask(text);
    };
    // Each row is handled by what the cart gives back. A cart that cannot be read is treated as
    // invalid, and one with a negative duration as deleted; both lose their row. A cart with a
    // duration of 0 or more is refreshed. For example, row 5 of 20 shows 25 percent.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (!SilentMode) {
            ui.ProgressPercent(int((qint64(i) * 100) / rows.size()));
            // The task text changes only on every tenth row, so large ranges do not redraw the
            // text for each cart.
            if (i % 10 == 0)
                task(QStringLiteral("Reading Cart '") + row.cart + QStringLiteral("'..."));
        }
        const auto item = m_ctx.playout->GetHDItem(row.cart, hdmFull);
        if (!item) {
            task(QStringLiteral("Removing invalid Audio '") + row.cart + QStringLiteral("'..."));
            // Deleted without the story-use check, without touching the cart, and without
            // callbacks.
            DeleteAudio(row.reference, false, false, false);
        } else if (item->Duration() >= 0) {
            task(QStringLiteral("Updating Audio for Cart '") + row.cart + QStringLiteral("'..."));
            insertOrUpdateFromHDItem(*item, true, true);
        } else {
            task(QStringLiteral("Removing deleted Audio '") + row.cart + QStringLiteral("'..."));
            DeleteAudio(row.reference, false, false, false);
        }
        // Events are processed after every row, including in silent mode, so the interface stays
        // responsive during long ranges.
        ui.ProcessEvents();
    }
    task(QStringLiteral("Updating Displays..."));
    if (!SilentMode)
        ui.ProgressPercent(100);
    // Reference -1 with no record signals that many audio rows may have changed.
    emit m_events.AudioSaved(-1, nullptr, true);
    if (!SilentMode)
        ui.ProgressHide();
    return true;
}

// ---- Cart ranges and the last captured audio ---------------------------------------------

void AudioStore::SetLastCapturedAudio(const QString& HDReference)
{
    if (!m_ctx.settings)
        return;
    const QString value = BuildNamedElement(QStringLiteral("HDReference"), HDReference) +
                          BuildNamedElement(QStringLiteral("CapturedDateXML"), XMLDateText(Clock::Now()));
    // Overwrites the previous value, so only the last capture is kept.
    m_ctx.settings->setDatabaseSetting(kLastCapturedAudioKey, QString(), value);
}

QString AudioStore::GetLastCapturedAudio()
{
    if (!m_ctx.settings)
        return QString();
    const QString value = m_ctx.settings->DatabaseSetting(kLastCapturedAudioKey, QString()).toString();
    if (value.isEmpty())
        return QString();
    return ParseNamedElement(value, QStringLiteral("HDReference"));
}

QDateTime AudioStore::GetLastCapturedAudioDate()
{
    if (!m_ctx.settings)
        return QDateTime();
    const QString value = m_ctx.settings->DatabaseSetting(kLastCapturedAudioKey, QString()).toString();
    // A missing setting yields empty text and so an invalid QDateTime.
    const QString date = ParseNamedElement(value, QStringLiteral("CapturedDateXML"));
    if (date.isEmpty())
        return QDateTime();
    return XMLDateFromText(date);
}

// ---- Playout engine callbacks ---------------------------------------------------------

QList<qint32> AudioStore::storiesUsingCart(const QString& cart)
{
    QList<qint32> stories;
    Recordset rs;
    // A failed query returns an empty list. The callers then stamp no stories and emit no story
    // events.
    if (!rs.Open(QStringLiteral("SELECT DISTINCT Stories.Reference FROM Stories LEFT OUTER JOIN"
                                " StoriesAudio ON Stories.Reference = StoriesAudio.StoryReference"
                                " WHERE (StoriesAudio.HDReference = ?)"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {cart}))
        return stories;
    for (; !rs.IsEOF(); rs.MoveNext())
        stories.append(rs.Fields(0).Int());
    return stories;
}

bool AudioStore::stampStories(const QList<qint32>& stories, const QDateTime& now)
{
    // The references are sent in chunks of 500. For example, 1200 stories give three UPDATEs of
    // 500, 500 and 200, each binding now before its chunk. An empty list runs no query and returns
    // true.
    for (qsizetype from = 0; from < stories.size(); from += kReferencesPerQuery) {
        const QVariantList chunk = Slice(stories, from, kReferencesPerQuery);
        if (m_ctx.connection->Execute(QStringLiteral("UPDATE Stories SET LastModified=? WHERE Reference IN ") +
                                          Placeholders(chunk.size()),
                                      QVariantList{now} + chunk) < 0)
            return false;
    }
    return true;
}

void AudioStore::storiesTouched(const QList<qint32>& stories, const QDateTime& now)
{
    if (stories.isEmpty())
        return;
    // Both the story and the audio last-filed times move to the same instant.
    m_history.SetLastItemFiled(nitStory, now);
    m_history.SetLastItemFiled(nitAudio, now);
    for (qint32 story : stories)
        emit m_events.StorySaved(story, nullptr, true);
}

bool AudioStore::CanMoveHDItem(const QString& oldCart, const QString& newCart, QString& reason)
{
    Q_UNUSED(oldCart);
    // With no database open, nothing can conflict, so the move is allowed.
    if (!m_ctx.HasConnection())
        return true;
    // Renumbering onto a cart that has its own row would leave two rows claiming
    // one cut (or, with the unique index, half the rows moved).
    const qint32 existing = GetAudioReferenceByHDRef(newCart);
    if (existing == 0)
        return true;
    reason = QStringLiteral("cart %1 is in use by audio item %2").arg(newCart).arg(existing);
    return false;
}

bool AudioStore::cartRenumbered(const QString& oldCart, const QString& newCart)
{
    Connection& c = *m_ctx.connection;
    const QList<qint32> stories = storiesUsingCart(oldCart);
    const QDateTime now = Clock::Now();
    const QString what = QStringLiteral("renumbering Cart ") + oldCart + QStringLiteral(" to Cart ") + newCart;
    {
        // The links, the stories' stamps and the audio row move together, or not at all.
        Transaction tx(c);
        // The steps short-circuit in order: links, story stamps, audio row, then commit. The first
        // failure skips the rest.
        const bool done =
            tx.IsActive() &&
            c.Execute(QStringLiteral("UPDATE StoriesAudio SET HDReference=? WHERE HDReference=?"),
                      {newCart, oldCart}) >= 0 &&
            stampStories(stories, now) &&
            c.Execute(QStringLiteral("UPDATE Audio SET LastModified=?, HDReference=? WHERE HDReference=?"),
                      {now, newCart, oldCart}) >= 0 &&
            tx.Commit();
        if (!done) {
            const QString why = c.LastErrorDescription();
            // Rolled back only while the transaction is still active.
            if (tx.IsActive())
                tx.Rollback();
            ReportProblem(what, why, m_ctx.silentMode);
            return false;
        }
    }
    // Stamps and signals go out only after a successful commit, outside the transaction scope.
    storiesTouched(stories, now);
    return true;
}

// The link removal and the story stamps share one transaction. The audio rows are deleted
// afterwards, each through DeleteAudio. If the transaction fails, the rows and links stay and only
// a debug log records it.
void AudioStore::cartDeleted(const QString& cart)
{
    Connection& c = *m_ctx.connection;
    const QList<qint32> stories = storiesUsingCart(cart);
    const QDateTime now = Clock::Now();
    {
        Transaction tx(c);
        if (!tx.IsActive()) {
            WriteDebugLog(
                QStringLiteral("Couldn't remove Cart ") + cart + QStringLiteral(" - ") + c.LastErrorDescription(), 5);
            return;
        }
        if (c.Execute(QStringLiteral("DELETE FROM [StoriesAudio] WHERE [HDReference]=?"), {cart}) < 0 ||
            !stampStories(stories, now) || !tx.Commit()) {
            WriteDebugLog(
                QStringLiteral("Couldn't remove Cart ") + cart + QStringLiteral(" - ") + c.LastErrorDescription(), 5);
            return;
        }
    }
    storiesTouched(stories, now);
    // Every row of the cart goes, duplicates from older databases included; a row
    // that will not delete ends the loop instead of spinning on it.
    for (qint32 reference = GetAudioReferenceByHDRef(cart); reference != 0;) {
        if (!DeleteAudio(reference, false, false, false))
            break;
        const qint32 next = GetAudioReferenceByHDRef(cart);
        if (next == reference)
            break;
        reference = next;
    }
}

void AudioStore::Callback(qint32 CallbackType, qint32, const QString& Param1, const QString& Param2)
{
    // Nothing happens unless a connection and settings exist and the setting to update stories
    // with audio changes is on.
    if (!m_ctx.HasConnection() || !m_ctx.settings || !m_ctx.settings->UpdateStoriesWithAudioChanges())
        return;
    switch (CallbackType) {
    case actHDSaved: {
        WriteDebugLog(QStringLiteral("iAudiocallback HDSaved ") + Param1, 10);
        // The cart rules decide whether this cart may be altered automatically. When they refuse,
        // only a cart that already has a row is handled, with updates turned off.
        if (m_carts.CanAutoAlterAudio(Param1)) {
            WriteDebugLog(QStringLiteral("Can alter audio"), 10);
            const auto item = m_ctx.playout->GetHDItem(Param1, hdmFull);
            if (item && item->Duration() >= 0)
                insertOrUpdateFromHDItem(*item, true, true);
        } else {
            WriteDebugLog(QStringLiteral("Can't alter audio"), 10);
            if (GetAudioReferenceByHDRef(Param1) != 0 && m_ctx.playout) {
                WriteDebugLog(QStringLiteral("Will update audio as is manually in the DB"), 10);
                if (const auto item = m_ctx.playout->GetHDItem(Param1, hdmFull))
                    insertOrUpdateFromHDItem(*item, true, false);
            }
        }
        break;
    }
    case actHDMoved:
        // Ignores a notice with either cart empty, or with both carts the same.
        if (!Param1.isEmpty() && !Param2.isEmpty() && Param1 != Param2)
            cartRenumbered(Param1, Param2);
        break;
    case actHDDeleted:
        if (!Param1.isEmpty())
            cartDeleted(Param1);
        break;
    default:
        break;
    }
}

} // namespace zeze
