/*
 * Runs the bulletin editor's rules without a view. StartDrag turns a row into drag text, DragOver
 * previews the effect, and Drop reads the text's format and routes it to an internal move, a
 * bulletin swap, a story or audio insert, or a cart lookup. Every item change goes through
 * m_model, which keeps the bulletin, the rows and the length in step. Drops and the chooser need
 * m_db. Locks are checked on the item and on the whole bulletin through BulletinLocked before
 * anything changes. m_randomBase is fixed at construction and lets a drop recognise text made by
 * this editor's own StartDrag.
 */
#include "controls/bulletin/BulletinEditor.h"

#include "components/directory/clsCurrentUser.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "controls/common/DragText.h"
#include "core/Log.h"
#include "core/UiServices.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QRandomGenerator>

#include <algorithm>

namespace zeze {

namespace {

// The trace name that Drop and its helpers log under.
const QString kDropProc = QStringLiteral("uBulletin:lvwItems_OLEDragDrop");

} // namespace

// bounded(1, 1000001) excludes its upper bound, so the value lies in 1 to 1,000,000.
BulletinEditor::BulletinEditor(QObject* parent)
    : QObject(parent), m_randomBase(qint32(QRandomGenerator::global()->bounded(1, 1000001)))
{
    // The editor starts with an empty bulletin, so Bulletin() is non-null before setBulletin is
    // called or a database is given.
    m_model.setBulletin(std::make_shared<cZezeBulletin>());
}

BulletinEditor::~BulletinEditor() = default;

void BulletinEditor::setZezeDatabase(cZezeDB* db)
{
    m_db = db;
}

std::shared_ptr<cZezeBulletin> BulletinEditor::Bulletin() const
{
    return m_model.Bulletin();
}

void BulletinEditor::readCartDurations(iZezeItem* item) const
{
    // A story's carts are read without their audio: their durations come from
    // the playout system, or the story's times and the bulletin's would be short.
    auto* story = dynamic_cast<cZezeStory*>(item);
    // Without a database or a playout system, the durations stay as they were read.
    const auto playout = m_db ? m_db->PlayoutSysAudio() : nullptr;
    // Only a story that holds at least one cart is asked; other items keep their own durations.
    if (story && playout && story->HDItems() && story->HDItems()->Count() > 0)
        story->GetAudioDuration(playout.get());
}

void BulletinEditor::setBulletin(std::shared_ptr<cZezeBulletin> bulletin)
{
    // A null bulletin becomes the database's new bulletin, or a bare object when no database is
    // set.
    if (!bulletin)
        bulletin = m_db ? m_db->GetNewBulletin() : std::make_shared<cZezeBulletin>();
    // Cart durations are read and UpdateLength runs before the model gets the bulletin, so the
    // model's first LengthChanged already counts the carts.
    for (qint32 i = 1; i <= bulletin->NumberItems(); ++i)
        readCartDurations(bulletin->ZezeItem(i).get());
    bulletin->UpdateLength();
    m_model.setBulletin(std::move(bulletin));
    emit BulletinReplaced();
}

bool BulletinEditor::BulletinLocked() const
{
    const auto bulletin = Bulletin();
    if (!bulletin)
        return false;
    // The database is asked only when all three hold: a database is set, the reference is above 0
    // and the connection is open. Otherwise the object's own flag decides.
    if (m_db && bulletin->Reference() > 0 && m_db->IsOpen())
        return m_db->IsZezeItemLocked(nitBulletin, bulletin->Reference());
    return bulletin->Locked();
}

// ---- Dragging rows out --------------------------------------------------------------

QString BulletinEditor::StartDrag(qint32 row)
{
    LogTrace trace(QStringLiteral("uBulletin:lvwItems_OLEStartDrag"));
    // ItemAt gives nullptr for row 0 or a row past the end, so those rows produce a null text.
    const auto item = m_model.ItemAt(row);
    if (!item) {
        trace.Exit(QStringLiteral("No Item Selected"));
        return QString();
    }
    if (item->Locked()) {
        trace.Exit(QStringLiteral("Bulletin Zeze Item is Locked"));
        return QString();
    }
    WriteDebugLog(QStringLiteral("RaisingEvent BulletinEditingStarted"), 5);
    // The event is raised only after both checks pass, before the text is built.
    emit BulletinEditingStarted();
    ZezeItemDrag drag;
    drag.Reference = item->Reference();
    drag.ItemType = item->ItemType();
    // The row position and m_randomBase mark the text as this editor's own row; DragOver and Drop
    // read that pairing as an internal move.
    drag.BulletinStoryPosition = row;
    drag.RandomBulletinBaseReference = m_randomBase;
    const QString text = DragText::Write(drag);
    trace.Line(QStringLiteral("Setting DragText=") + text, 5);
    return text;
}

BulletinEditor::DropEffect BulletinEditor::DragOver(const QString& text, qint32 row, bool* highlight) const
{
    if (highlight)
        *highlight = false;
    const auto bulletin = Bulletin();
    if (!bulletin)
        return DropEffect::None;
    // Row 0 or a row past the end means the empty area below the rows, which never highlights.
    bool onRow = row >= 1 && row <= m_model.NumberItems();
    DropEffect effect = DropEffect::None;
    enZezeItemType dropped = nitUnknown;
    switch (DragText::FormatOf(text)) {
    case DragText::Format::HardDiskItem: {
        HardDiskItemDrag cart;
        if (!DragText::Read(text, cart))
            return DropEffect::None;
        // A cart always arrives as an audio item, so in a template it may only land on an audio
        // row.
        effect = DropEffect::Copy;
        dropped = nitAudio;
        break;
    }
    case DragText::Format::ZezeItem: {
        ZezeItemDrag item;
        if (!DragText::Read(text, item))
            return DropEffect::None;
        // An own row is a move whatever its type, and the template check below applies only to
        // copies.
        if (item.RandomBulletinBaseReference == m_randomBase && item.BulletinStoryPosition > 0) {
            effect = DropEffect::Move;
        } else if (item.ItemType == nitStory || item.ItemType == nitAudio) {
            effect = DropEffect::Copy;
            dropped = item.ItemType;
        } else if (item.ItemType == nitBulletin) {
            effect = DropEffect::Copy;
            onRow = false; // a bulletin replaces the whole list
        }
        // Other item types, such as adverts, leave the effect at None.
        break;
    }
    default:
        return DropEffect::None;
    }
    // In a template, a copy onto a row replaces that row. The row must therefore exist, be
    // unlocked and hold the dropped type. A dropped bulletin skips this check because onRow was
    // cleared.
    if (effect == DropEffect::Copy && onRow && bulletin->BulletinType() == btTemplate) {
        const auto target = m_model.ItemAt(row);
        if (!target || target->Locked() || target->ItemType() != dropped)
            effect = DropEffect::None;
    }
    if (highlight)
        *highlight = onRow && effect != DropEffect::None;
    return effect;
}

// ---- Drops -------------------------------------------------------------------------

BulletinEditor::DropEffect BulletinEditor::Drop(const QString& text, qint32 row)
{
    LogTrace trace(kDropProc);
    // Nothing can be loaded without a database, and an empty text is no drag.
    if (!m_db || text.isEmpty()) {
        trace.Exit(QStringLiteral("No Database or no Drag Text"));
        return DropEffect::None;
    }
    trace.Line(QStringLiteral("Drag Text=") + text, 5);
    // Any row outside 1..NumberItems counts as the empty area (0), which later means append or
    // move to the end.
    if (row < 1 || row > m_model.NumberItems())
        row = 0;
    switch (DragText::FormatOf(text)) {
    case DragText::Format::ZezeItem: {
        ZezeItemDrag item;
        QString why;
        if (!DragText::Read(text, item, &why)) {
            trace.Exit(QStringLiteral("Drag Text not understood - ") + why);
            return DropEffect::None;
        }
        // This is checked before the type switch, so an own row moves whatever its type, as
        // DragOver predicts.
        if (item.BulletinStoryPosition > 0 && item.RandomBulletinBaseReference == m_randomBase)
            return dropInternal(trace, item.BulletinStoryPosition, row);
        // Only bulletins, audio items and stories can be dropped; every other type is refused
        // here.
        switch (item.ItemType) {
        case nitBulletin:
            return dropBulletin(trace, item.Reference);
        case nitAudio:
            return dropItem(trace, nitAudio, item.Reference, row,
                            QStringLiteral("Bulletin is Template, Locked, or not a audio item"));
        case nitStory:
            return dropItem(trace, nitStory, item.Reference, row,
                            QStringLiteral("Bulletin is Template, Locked, or not a story item"));
        default:
            trace.Exit(QStringLiteral("Item type ") + QString::number(qint32(item.ItemType)) +
                       QStringLiteral(" cannot go into a bulletin"));
            return DropEffect::None;
        }
    }
    case DragText::Format::HardDiskItem: {
        HardDiskItemDrag cart;
        QString why;
        if (!DragText::Read(text, cart, &why)) {
            trace.Exit(QStringLiteral("Drag Text not understood - ") + why);
            return DropEffect::None;
        }
        // A cart goes through dropCart, which finds or creates the audio item for it.
        return dropCart(trace, cart.Reference, row);
    }
    default:
        trace.Exit(QStringLiteral("Unknown Drag Text format"));
        return DropEffect::None;
    }
}

BulletinEditor::DropEffect BulletinEditor::dropInternal(LogTrace& trace, qint32 position, qint32 row)
{
    const qint32 count = m_model.NumberItems();
    // The text may predate a removal; a position past the current count no longer names the
    // dragged row.
    if (position > count) {
        trace.Exit(QStringLiteral("Item is no longer in the list"));
        return DropEffect::None;
    }
    qint32 target = row;
    // Row 0 means the end of the list: with 3 items the target is 4. If the dragged item is
    // already row 3, nothing moves.
    if (target == 0) {
        if (position == count) {
            trace.Exit(QStringLiteral("Item is already at end of list"));
            return DropEffect::None;
        }
        target = count + 1;
    }
    if (target == position) {
        trace.Exit(QStringLiteral("Dropped onto self"));
        return DropEffect::None;
    }
    // The lock is checked after the no-op cases, so those exit with their own reason.
    if (BulletinLocked()) {
        trace.Exit(QStringLiteral("Bulletin is Locked"));
        return DropEffect::None;
    }
    // Dropped on the row just below: the order stays as it is.
    if (target != position + 1)
        m_model.MoveItem(position, target);
    // This is the row the item now holds. Moving 2 to target 5 lands at 4, because its old slot
    // closes up; moving 5 to target 2 lands at 2. When target is position + 1, this selects the
    // unmoved row.
    emit RowToSelect(position > target ? target : target - 1);
    return DropEffect::Move;
}

BulletinEditor::DropEffect BulletinEditor::dropBulletin(LogTrace& trace, qint32 reference)
{
    // The dropped bulletin is read first, so a missing one fails before any save question.
    auto dropped = m_db->GetBulletin(reference);
    if (!dropped) {
        trace.Exit(QStringLiteral("Bulletin not found"));
        return DropEffect::None;
    }
    const auto shown = Bulletin();
    // Only a saved bulletin (reference above 0) can match the shown one; two unsaved bulletins
    // never count as the same.
    if (shown && shown->Reference() > 0 && shown->Reference() == dropped->Reference()) {
        trace.Exit(QStringLiteral("Bulletin is already shown"));
        return DropEffect::None;
    }
    if (shown && shown->Edited()) {
        const MsgResult answer =
            ShowMessage(QStringLiteral("The current bulletin has been edited, do you want save the "
                                       "changes before opening the new bulletin?"),
                        MsgButtons::YesNoCancel, MsgIcon::Question);
        if (answer == MsgResult::Cancel) {
            trace.Exit(QStringLiteral("User cancelled"));
            return DropEffect::None;
        }
        if (answer == MsgResult::Yes) {
            // false asks the host to save under the current name.
            emit SaveBulletin(false);
            // The host saves; a bulletin still edited afterwards was not saved,
            // and replacing it now would throw the changes away.
            if (shown->Edited()) {
                trace.Exit(QStringLiteral("Current Bulletin was not saved"));
                return DropEffect::None;
            }
        }
    }
    // After an answer of No, or when nothing was edited, the shown bulletin's changes are dropped
    // and the new bulletin replaces it.
    setBulletin(dropped);
    return DropEffect::Copy;
}

BulletinEditor::DropEffect BulletinEditor::dropItem(LogTrace& trace, enZezeItemType type, qint32 reference, qint32 row,
                                                    const QString& templateReason)
{
    // The lock is checked before the database read, so a locked bulletin costs no lookup.
    if (BulletinLocked()) {
        trace.Exit(QStringLiteral("Bulletin is Locked"));
        return DropEffect::None;
    }
    std::shared_ptr<iZezeItem> item;
    // Only nitAudio and nitStory reach here; any other value would read a story.
    if (type == nitAudio)
        item = m_db->GetAudio(reference);
    else
        item = m_db->GetStory(reference);
    if (!item) {
        trace.Exit(QStringLiteral("Item not found"));
        return DropEffect::None;
    }
    // Durations are read before the item goes in, so the model's length update already counts the
    // story's carts.
    readCartDurations(item.get());
    // Row 0 appends, even to a template; the template check below applies only to a drop on a row.
    if (row == 0) {
        m_model.AppendItem(item);
        emit RowToSelect(m_model.NumberItems());
        return DropEffect::Copy;
    }
    // In a template the drop replaces the row's placeholder instead of inserting, so the number of
    // rows stays the same. templateReason names the failed check in the trace.
    if (Bulletin()->BulletinType() == btTemplate) {
        const auto target = m_model.ItemAt(row);
        if (!target || target->Locked() || target->ItemType() != type) {
            trace.Exit(templateReason);
            return DropEffect::None;
        }
        m_model.ReplaceItem(row, item);
    } else {
        // The item goes in before the row, pushing that row down one place.
        m_model.InsertItem(item, row);
    }
    emit RowToSelect(row);
    return DropEffect::Copy;
}

BulletinEditor::DropEffect BulletinEditor::dropCart(LogTrace& trace, const QString& cart, qint32 row)
{
    const QString templateReason =
        QStringLiteral("Bulletin is Template, Locked, or item is not an audio placeholder for this cart");
    if (BulletinLocked()) {
        trace.Exit(QStringLiteral("Bulletin is Locked"));
        return DropEffect::None;
    }
    // A positive reference means the cart already has an audio item. Otherwise the user is offered
    // to create one.
    const qint32 reference = m_db->GetAudioReferenceByHDRef(cart);
    trace.Line(QStringLiteral("Dropped Cart=") + cart + QStringLiteral(", AudioRef=") + QString::number(reference), 5);
    if (reference > 0)
        return dropItem(trace, nitAudio, reference, row, templateReason);

    const MsgResult answer =
        ShowMessage(QStringLiteral("Cart ") + cart +
                        QStringLiteral(" has not been added to the Zeze Audio Database so cannot be added to this "
                                       "Bulletin.\n\nDo you want it to be added to the Zeze Audio Database now?"),
                    MsgButtons::YesNo, MsgIcon::Question);
    if (answer != MsgResult::Yes) {
        trace.Exit(QStringLiteral("User didn't want non-audio cart added to the audio databse"));
        return DropEffect::None;
    }
    const auto playout = m_db->PlayoutSysAudio();
    // The cart must exist in the playout system; without a playout system, or for an unknown cart,
    // nothing is created.
    const auto hd = playout ? playout->GetHDItem(cart, hdmFull) : nullptr;
    if (!hd) {
        trace.Exit(QStringLiteral("Invalid Cart so could not be added to database"));
        return DropEffect::None;
    }
    auto audio = m_db->GetNewAudio();
    audio->setHDReference(cart);
    // The current user, when there is one, supplies the author and the default category.
    if (const auto user = m_db->CurrentUser()) {
        audio->setAuthor(user->LoginName());
        audio->setCategory(user->AudioDefaultCategory());
    }
    audio->setTitle(hd->Title());
    // A cart without audio reports a negative duration; it adds nothing to the length.
    audio->setAudioDuration(std::max(0.0f, hd->Duration()));
    // The new item must be saved to get the reference that dropItem reads it back by.
    if (!m_db->SaveAudio(audio, false)) {
        trace.Exit(QStringLiteral("Failed to SaveAudio"));
        return DropEffect::None;
    }
    // Going through dropItem applies the same lock and template checks as any other audio drop.
    return dropItem(trace, nitAudio, audio->Reference(), row, templateReason);
}

bool BulletinEditor::MoveRow(qint32 row, int direction)
{
    const qint32 count = m_model.NumberItems();
    const auto item = m_model.ItemAt(row);
    // ItemAt fails for rows outside 1..count; only the sign of direction is used.
    if (!item || direction == 0)
        return false;
    const qint32 neighbour = direction < 0 ? row - 1 : row + 1;
    // Row 1 cannot move up.
    if (neighbour < 1)
        return false;
    // When the last row moves down, its neighbour lies past the end and is not checked.
    if (item->Locked() || (neighbour <= count && m_model.ItemAt(neighbour)->Locked())) {
        WriteDebugLog(QStringLiteral("Exit uBulletin:MoveRow - Bulletin Zeze Item is Locked"), 5);
        return false;
    }
    ZezeItemDrag drag;
    drag.Reference = item->Reference();
    drag.ItemType = item->ItemType();
    drag.BulletinStoryPosition = row;
    drag.RandomBulletinBaseReference = m_randomBase;
    // Down one place is a drop on the row after the next one (or the end).
    qint32 target = direction < 0 ? row - 1 : row + 2;
    // With 5 rows: row 2 up targets 1. Row 2 down targets 4, which dropInternal lands at 3. Row 4
    // down targets 6, which becomes 0 (the end) and lands at 5. Row 5 down also gives 0, which
    // dropInternal refuses as already at the end.
    if (target > count)
        target = 0;
    if (direction > 0 && row == count)
        target = 0;
    // Routing through Drop gives the same bulletin-lock check, trace and RowToSelect as a dragged
    // row.
    return Drop(DragText::Write(drag), target) == DropEffect::Move;
}

// ---- The menu ----------------------------------------------------------------------

std::shared_ptr<iZezeItem> BulletinEditor::editableItem(qint32 row, LogTrace& trace)
{
    const auto item = m_model.ItemAt(row);
    if (!item) {
        trace.Exit(QStringLiteral("No Item Selected"));
        return nullptr;
    }
    // The item's own flag is checked before BulletinLocked, which may query the database.
    if (item->Locked()) {
        trace.Exit(QStringLiteral("Bulletin Zeze Item is Locked"));
        return nullptr;
    }
    if (BulletinLocked()) {
        trace.Exit(QStringLiteral("Bulletin is Locked"));
        return nullptr;
    }
    return item;
}

bool BulletinEditor::RemoveItem(qint32 row)
{
    LogTrace trace(QStringLiteral("uBulletin:mnuRemove_Click"));
    const auto item = editableItem(row, trace);
    if (!item)
        return false;
    m_model.RemoveItem(row);
    // This selects the row that slid into place, or the new last row. Removing the only row gives
    // min(1, 0) = 0.
    emit RowToSelect(std::min(row, m_model.NumberItems()));
    return true;
}

bool BulletinEditor::ResetItem(qint32 row)
{
    LogTrace trace(QStringLiteral("uBulletin:mnuReset_Click"));
    const auto item = editableItem(row, trace);
    if (!item)
        return false;
    std::shared_ptr<iZezeItem> empty;
    // A story or audio item gives way to a new blank item of the same type in the same place.
    // Adverts and bulletins leave empty null, so the reset fails.
    if (item->ItemType() == nitStory)
        empty = m_db ? m_db->GetNewStory() : std::make_shared<cZezeStory>();
    else if (item->ItemType() == nitAudio)
        empty = m_db ? m_db->GetNewAudio() : std::make_shared<cZezeAudio>();
    if (!empty) {
        trace.Exit(QStringLiteral("Item is not a story or audio item"));
        return false;
    }
    // The replacement goes through the model, so the views, the length and the undo record follow.
    return m_model.ReplaceItem(row, empty);
}

std::shared_ptr<iZezeItem> BulletinEditor::reread(const std::shared_ptr<iZezeItem>& item) const
{
    // An unsaved item (reference 0 or below) has no stored copy to read.
    if (!m_db || !item || item->Reference() <= 0)
        return nullptr;
    std::shared_ptr<iZezeItem> fresh;
    if (item->ItemType() == nitStory) {
        auto story = m_db->GetStory(item->Reference());
        if (story) {
            if (const auto* old = dynamic_cast<const cZezeStory*>(item.get()))
                story->setBulletinAmends(old->BulletinAmends());
        }
        fresh = story;
    } else if (item->ItemType() == nitAudio) {
        fresh = m_db->GetAudio(item->Reference());
    }
    if (fresh) {
        // The lock is copied after the read, so re-reading never unlocks a row the user locked.
        fresh->setLocked(item->Locked());
        readCartDurations(fresh.get());
    }
    return fresh;
}

bool BulletinEditor::RefreshStory(qint32 row)
{
    LogTrace trace(QStringLiteral("uBulletin:mnuRefreshStory_Click"));
    const auto item = m_model.ItemAt(row);
    if (!item) {
        trace.Exit(QStringLiteral("No Item Selected"));
        return false;
    }
    const auto fresh = reread(item);
    if (!fresh) {
        trace.Exit(QStringLiteral("Item could not be read"));
        return false;
    }
    // RefreshItem swaps the item without marking the bulletin edited.
    return m_model.RefreshItem(row, fresh);
}

bool BulletinEditor::RefreshBulletin()
{
    LogTrace trace(QStringLiteral("uBulletin:RefreshBulletin"));
    if (!m_db) {
        trace.Exit(QStringLiteral("No SCDatabase"));
        return false;
    }
    if (!Bulletin()) {
        trace.Exit(QStringLiteral("No Bulletin"));
        return false;
    }
    // Rows whose re-read fails are skipped, while the others are still refreshed.
    for (qint32 row = 1; row <= m_model.NumberItems(); ++row) {
        // An item deleted elsewhere stays as it was read: the running order keeps its place.
        if (const auto fresh = reread(m_model.ItemAt(row)))
            m_model.RefreshItem(row, fresh);
    }
    return true;
}

// ---- The chooser -------------------------------------------------------------------

QList<QPair<qint32, QString>> BulletinEditor::BulletinTitles() const
{
    QList<QPair<qint32, QString>> out;
    // Without a connection, or when the query fails, the list is empty.
    if (!m_db || !m_db->ADOConnection())
        return out;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [Reference],[Title] FROM [Bulletins] ORDER by [Title]"),
                 *m_db->ADOConnection()))
        return out;
    while (!rs.IsEOF()) {
        out.append({rs.Fields(QStringLiteral("Reference")).Int(), rs.Fields(QStringLiteral("Title")).Text()});
        rs.MoveNext();
    }
    return out;
}

bool BulletinEditor::ChooseBulletin(qint32 reference)
{
    LogTrace trace(QStringLiteral("uBulletin:comboTitle_Click"));
    if (!m_db) {
        trace.Exit(QStringLiteral("No Database"));
        return false;
    }
    const auto shown = Bulletin();
    // Only an edited bulletin prompts. Cancel keeps it, and No drops its changes.
    if (shown && shown->Edited()) {
        const MsgResult answer = ShowMessage(QStringLiteral("Do you want to save the current bulletin?"),
                                             MsgButtons::YesNoCancel, MsgIcon::Question);
        if (answer == MsgResult::Cancel) {
            trace.Exit(QStringLiteral("User cancelled"));
            return false;
        }
        if (answer == MsgResult::Yes) {
            // Saving writes the lock column from the object: keep a lock another
            // workstation set since this bulletin was read.
            if (shown->Reference() > 0 && m_db->IsOpen())
                shown->setLocked(m_db->IsZezeItemLocked(nitBulletin, shown->Reference()));
            // Unlike dropBulletin, this saves straight through the database instead of asking the
            // host.
            if (!m_db->SaveBulletin(shown)) {
                trace.Exit(QStringLiteral("Failed to save the current Bulletin"));
                return false;
            }
        }
    }
    // The chosen bulletin is read after the save, so choosing the shown one shows its saved state.
    // If it is not found, the shown bulletin stays, already saved.
    auto chosen = m_db->GetBulletin(reference);
    if (!chosen) {
        trace.Exit(QStringLiteral("Bulletin not found"));
        return false;
    }
    setBulletin(chosen);
    return true;
}

} // namespace zeze
