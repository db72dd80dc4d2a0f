/*
 * Carries out the story list's database commands as static functions that take the database by
 * reference and keep no state between calls. A drop on a category node goes through DropActionFor,
 * which picks one action from the dragged item's type and the node's type. DropOnCategory then
 * performs that action and returns it with a success flag and, for a new story or bulletin, the
 * new item. CopyToCategory and CopyStory make new items by clearing an item's reference and dates
 * before saving it. WriteItems and ReadItems turn rows into newline-separated drag text and back.
 */
#include "controls/storylist/StoryListCommands.h"

#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Log.h"
#include "db/cZezeDB.h"
#include "model/cStoryDestination.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QMimeData>

namespace zeze {

// Refusals come before any type check: a locked item, a reference of 0 or less, or a node number
// of 0 or less.
StoryListCommands::DropAction StoryListCommands::DropActionFor(const ZezeItemDrag& item, enZezeItemType nodeType,
                                                               qint16 nodeCategory)
{
    // A branch root is "all categories", not a place an item can live.
    if (item.Locked || item.Reference <= 0 || nodeCategory <= 0)
        return DropAction::None;
    // Audio dropped on a story node gives NewStory and on a bulletin node NewBulletin; a bulletin
    // only moves between bulletin nodes.
    switch (item.ItemType) {
    case nitStory:
        if (nodeType == nitStory)
            return DropAction::Move;
        if (nodeType == nitBulletin)
            return DropAction::NewBulletin;
        return DropAction::None;
    case nitAudio:
        if (nodeType == nitAudio)
            return DropAction::Move;
        if (nodeType == nitStory)
            return DropAction::NewStory;
        if (nodeType == nitBulletin)
            return DropAction::NewBulletin;
        return DropAction::None;
    case nitBulletin:
        return nodeType == nitBulletin ? DropAction::MoveBulletin : DropAction::None;
    default:
        return DropAction::None;
    }
}

StoryListCommands::DropResult StoryListCommands::DropOnCategory(cZezeDB& db, const ZezeItemDrag& item,
                                                                enZezeItemType nodeType, qint16 nodeCategory)
{
    LogTrace trace(QStringLiteral("uStoryList:DropOnCategory"), 10);
    DropResult r;
    r.Action = DropActionFor(item, nodeType, nodeCategory);
    switch (r.Action) {
    case DropAction::None:
        break;
    case DropAction::Move:
        r.Ok = db.MoveItemToCategory(item.ItemType, item.Reference, nodeCategory);
        break;
    case DropAction::NewStory: {
        // A new story is asked for only when the audio was read, so a missing audio leaves Ok
        // false while Action still says NewStory.
        auto audio = db.GetAudio(item.Reference);
        auto story = audio ? db.GetNewStory() : nullptr;
        if (!story)
            break;
        story->setTitle(audio->Title());
        // The title is text; the body is HTML.
        story->setBody(QStringLiteral("<p>") + audio->Title().toHtmlEscaped() + QStringLiteral("</p>"));
        story->setOutCue(audio->OutCue());
        story->setCategory(nodeCategory);
        // The audio's cart goes onto the story only when it has an HD reference; an empty one adds
        // no cart.
        if (!audio->HDReference().isEmpty())
            story->HDItems()->Add(audio->HDReference());
        // Nothing is saved here: the caller gets the new story in Item and Ok only means it was
        // built.
        r.Item = story;
        r.Ok = true;
        break;
    }
    case DropAction::NewBulletin: {
        // Held as iZezeItem so that either a story or an audio item can be appended to the
        // bulletin.
        std::shared_ptr<iZezeItem> dropped;
        if (item.ItemType == nitStory)
            dropped = db.GetStory(item.Reference);
        else
            dropped = db.GetAudio(item.Reference);
        auto bulletin = dropped ? db.GetNewBulletin() : nullptr;
        if (!bulletin)
            break;
        bulletin->setCategory(nodeCategory);
        bulletin->AppendItem(dropped);
        r.Item = bulletin;
        r.Ok = true;
        break;
    }
    case DropAction::MoveBulletin: {
        auto bulletin = db.GetBulletin(item.Reference);
        // Dropping a bulletin on the category it already has leaves Ok false and saves nothing.
        if (!bulletin || bulletin->Category() == nodeCategory)
            break;
        bulletin->setCategory(nodeCategory);
        r.Ok = db.SaveBulletin(bulletin);
        break;
    }
    }
    return r;
}

bool StoryListCommands::CopyToCategory(cZezeDB& db, const ZezeItemDrag& item, qint16 category)
{
    // A category of 0 or less (a branch root) is refused, as in DropActionFor.
    if (category <= 0)
        return false;
    switch (item.ItemType) {
    case nitStory:
        return CopyStory(db, item.Reference, category) != nullptr;
    case nitAudio: {
        auto audio = db.GetAudio(item.Reference);
        if (!audio)
            return false;
        // With the reference cleared, the save stores a new item and the original keeps its row
        // and category.
        audio->ClearReference();
        audio->ResetDates();
        audio->setCategory(category);
        return db.SaveAudio(audio, false);
    }
    case nitBulletin: {
        auto bulletin = db.GetBulletin(item.Reference);
        if (!bulletin)
            return false;
        bulletin->ClearReference();
        bulletin->ResetDates();
        bulletin->setCategory(category);
        return db.SaveBulletin(bulletin);
    }
    default:
        return false;
    }
}

std::shared_ptr<cZezeStory> StoryListCommands::CopyStory(cZezeDB& db, qint32 reference, qint16 category)
{
    LogTrace trace(QStringLiteral("uStoryList:CopyStory"), 10);
    auto story = db.GetStory(reference);
    if (!story)
        return nullptr;
    // A new reference empties these lists (they belong to the old row): kept here.
    QList<qint16> destinations;
    // Destination slots run from 1 to NumberDestinations; an empty slot is skipped.
    for (qint16 i = 1; i <= story->NumberDestinations(); ++i)
        if (const auto d = story->Destination(i))
            destinations << d->DestinationItemNumber();
    QList<QPair<QString, QString>> attachments; // the original's file, the name
    for (qint16 i = 1; i <= story->NumberAttachments(); ++i)
        attachments.append({story->AttachmentFullFileName(i), story->AttachmentFileName(i)});
    story->ClearReference();
    story->ResetDates();
    // Its own item in feeds and on the web, and open to editing.
    story->setGUID(QString());
    // The lock is cleared both in the flag bits and through setLocked.
    story->setflags(story->flags() & ~qint32(sfLocked));
    story->setLocked(false);
    // The default category of 0 keeps the original's category.
    if (category > 0)
        story->setCategory(category);
    for (const qint16 number : destinations)
        story->AddDestinationByNumber(number);
    if (!db.SaveStory(story)) {
        trace.Exit(QStringLiteral("Copy not saved"));
        return nullptr;
    }
    // Attachments go onto the copy only after it is saved. A failed attachment is only logged, and
    // the copy is still returned.
    for (const auto& [file, name] : attachments)
        if (!db.AddAttachmentToStory(story, file, name))
            trace.Line(QStringLiteral("Attachment not copied: ") + name, 5);
    return story;
}

bool StoryListCommands::Archive(cZezeDB& db, enZezeItemType type, qint32 reference)
{
    // A reference of 0 or less is refused without touching the database.
    return reference > 0 && db.MoveItemToCategory(type, reference, dscArchive);
}

bool StoryListCommands::ToggleStoryLock(cZezeDB& db, qint32 reference)
{
    auto story = db.GetStory(reference);
    if (!story)
        return false;
    // XOR flips the bit: a locked story becomes unlocked, and an unlocked one becomes locked.
    story->setflags(story->flags() ^ sfLocked);
    return db.SaveStory(story);
}

bool StoryListCommands::AddCartToStory(cZezeDB& db, qint32 storyReference, const HardDiskItemDrag& cart)
{
    LogTrace trace(QStringLiteral("uStoryList:AddCartToStory"), 10);
    bool number = false;
    // The cart reference must parse as a positive integer: "42" passes, while "0", "-3" or "abc"
    // are refused.
    if (cart.Reference.toLongLong(&number) <= 0 || !number)
        return false;
    auto story = db.GetStory(storyReference);
    if (!story)
        return false;
    // Dragged from this story's own cart list back onto it: nothing to do.
    if (cart.StoryHDItemPosition > 0 && cart.StoryHDItemPosition <= story->HDItems()->Count()) {
        const auto own = story->HDItems()->Item(cart.StoryHDItemPosition);
        if (own && own->HDReference() == cart.Reference)
            return false;
    }
    auto playout = db.PlayoutSysAudio();
    // Without a playout system no cart can be found, so the story is left unchanged.
    auto found = playout ? playout->GetHDItem(cart.Reference) : nullptr;
    if (!found) {
        trace.Exit(QStringLiteral("No such cart"));
        return false;
    }
    story->HDItems()->Add(found);
    return db.SaveStory(story);
}

QString StoryListCommands::WriteItems(const QList<ZezeItemDrag>& items)
{
    QStringList lines;
    for (const ZezeItemDrag& item : items)
        lines.append(DragText::Write(item));
    // One line per item and no trailing newline; an empty list gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

QList<ZezeItemDrag> StoryListCommands::ReadItems(const QMimeData* data)
{
    if (!data)
        return {};
    QString text;
    // The list's own MIME type wins over plain text when both are present.
    if (data->hasFormat(DragText::MimeType)) {
        const QByteArray bytes = data->data(DragText::MimeType);
        // Checked before decoding: a UTF-8 character takes at most 4 bytes, so this is the largest
        // byte count the character limit below allows.
        if (bytes.size() > DragText::MaxLength * 4 * MaxDraggedItems)
            return {};
        text = QString::fromUtf8(bytes);
    } else if (data->hasText()) {
        text = data->text();
    }
    if (text.size() > DragText::MaxLength * MaxDraggedItems)
        return {};
    // SkipEmptyParts drops blank lines, so a trailing newline adds no item.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // No lines, or more than 1000, refuses the whole drag.
    if (lines.isEmpty() || lines.size() > MaxDraggedItems)
        return {};
    QList<ZezeItemDrag> items;
    for (QString line : lines) {
        // The line is a copy, so a CRLF line ending can be trimmed to LF here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        ZezeItemDrag item;
        // One unreadable line discards every item read so far.
        if (!DragText::Read(line, item))
            return {};
        items.append(item);
    }
    return items;
}

} // namespace zeze
