// story, audio, cart and bulletin commands.
#include "Commands.h"
#include "Tool.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/CartLock.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListRowText.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

namespace zezetool {

using namespace zeze;

namespace {

// ---- Stories -------------------------------------------------------------------

int runStoryAdd(Tool& t)
{
    // Every option check comes before Open, so a usage mistake never touches the database.
    if (!t.args.Has(QStringLiteral("title")))
        return t.Usage(QStringLiteral("story add needs --title"));
    if (t.args.Has(QStringLiteral("body")) && t.args.Has(QStringLiteral("body-file")))
        return t.Usage(QStringLiteral("give --body or --body-file, not both"));
    QString body = t.args.Value(QStringLiteral("body"));
    // The file is read as UTF-8 and replaces any --body text; with neither option the body is
    // empty.
    if (t.args.Has(QStringLiteral("body-file"))) {
        QFile f(t.args.Value(QStringLiteral("body-file")));
        if (!f.open(QIODevice::ReadOnly))
            return t.Fail(QStringLiteral("cannot read '%1': %2").arg(f.fileName(), f.errorString()));
        body = QString::fromUtf8(f.readAll());
    }
    // Both stay invalid unless given. Only valid ones are applied, after the destinations.
    QDateTime created, kill;
    if (t.args.Has(QStringLiteral("created"))) {
        // ParseDateTime gives an invalid value for text that does not match, and that is reported
        // as a usage error.
        created = Tool::ParseDateTime(t.args.Value(QStringLiteral("created")));
        if (!created.isValid())
            return t.Usage(QStringLiteral("--created takes \"yyyy-mm-dd hh:mm:ss\""));
    }
    if (t.args.Has(QStringLiteral("kill"))) {
        kill = Tool::ParseDateTime(t.args.Value(QStringLiteral("kill")));
        if (!kill.isValid())
            return t.Usage(QStringLiteral("--kill takes \"yyyy-mm-dd hh:mm:ss\""));
    }
    // Every --cart is checked before the database opens; one bad name rejects the whole story.
    for (const QString& c : t.args.Values(QStringLiteral("cart")))
        if (!cFolderCartStore::IsValidHDRef(c))
            return t.Usage(QStringLiteral("'%1' is not a cart (letters, digits, - and _)").arg(c));
    if (const int rc = t.Open())
        return rc;
    auto story = t.Db().GetNewStory();
    if (!story)
        return t.Fail(QStringLiteral("could not make a new story"));
    story->setTitle(t.args.Value(QStringLiteral("title")));
    // BodyHtml is applied to the body, notes and both web bodies alike, so each accepts the same
    // input forms.
    story->setBody(Tool::BodyHtml(body));
    // Without --category the story keeps the category GetNewStory set.
    if (t.args.Has(QStringLiteral("category"))) {
        qint16 cat = 0;
        // CategoryOption accepts a number or a name and returns a non-zero exit code on failure,
        // which is passed back unchanged.
        if (const int rc = t.CategoryOption(t.Db().StoryCategories(), QStringLiteral("story category"), cat))
            return rc;
        story->setCategory(cat);
    }
    // PriorityOption runs even without --priority, and whatever it leaves in priority is set on
    // the story.
    qint16 priority = 0;
    if (const int rc = t.PriorityOption(priority))
        return rc;
    story->setPriority(priority);
    if (t.args.Has(QStringLiteral("author")))
        story->setAuthor(t.args.Value(QStringLiteral("author")));
    if (t.args.Has(QStringLiteral("notes")))
        story->setNotes(Tool::BodyHtml(t.args.Value(QStringLiteral("notes"))));
    if (t.args.Has(QStringLiteral("web-title")))
        story->setWebTitle(t.args.Value(QStringLiteral("web-title")));
    if (t.args.Has(QStringLiteral("web-subtitle")))
        story->setWebSubTitle(t.args.Value(QStringLiteral("web-subtitle")));
    if (t.args.Has(QStringLiteral("web-body")))
        story->setWebBody(Tool::BodyHtml(t.args.Value(QStringLiteral("web-body"))));
    if (t.args.Has(QStringLiteral("web-body-short")))
        story->setWebBodyShort(Tool::BodyHtml(t.args.Value(QStringLiteral("web-body-short"))));
    if (t.args.Has(QStringLiteral("outcue")))
        story->setOutCue(t.args.Value(QStringLiteral("outcue")));
    // Carts were validated above and are added in the order given.
    for (const QString& c : t.args.Values(QStringLiteral("cart")))
        story->HDItems()->Add(c);
    const QStringList destinations = t.args.Values(QStringLiteral("destination"));
    // Default destinations are used only when none were named; naming any replaces the defaults
    // instead of adding to them.
    if (destinations.isEmpty())
        t.Db().AddDefaultDestinationsToStory(story);
    for (const QString& d : destinations) {
        qint16 number = 0;
        // An unknown destination stops the command before the save, so no story is filed.
        if (!Tool::ResolveCategory(t.Db().Destinations(), d, number))
            return t.Usage(QStringLiteral("there is no destination '%1'").arg(d));
        story->AddDestinationByNumber(number);
    }
    if (created.isValid())
        story->setCreated(created);
    if (kill.isValid())
        story->setKillDate(kill);
    // Clears the recorded problem, so FailWithProblem reports what this save ran into rather than
    // something older.
    ClearLastProblem();
    if (!t.Db().SaveStory(story))
        return t.FailWithProblem(QStringLiteral("could not save the story"));
    // A non-empty CorruptedReason still means the story was saved. Text mode notes it on stderr;
    // JSON carries it as a field.
    if (!story->CorruptedReason().isEmpty() && !t.Json())
        t.Err(QStringLiteral("saved with a note: ") + story->CorruptedReason());
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), story->Reference());
    o.insert(QStringLiteral("CorruptedReason"), story->CorruptedReason());
    // The text output is just the new reference, so a script can capture it.
    t.Emit(o, {QString::number(story->Reference())});
    return kExitOk;
}

int runStoryShow(Tool& t)
{
    qint32 ref = 0;
    // ReferenceWord parses positional word 0; a word that is not a reference gets BadReference's
    // exit code.
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    // LoadStory sets rc when the story cannot be loaded, and that code is returned as it is.
    auto story = t.LoadStory(ref, &rc);
    if (!story)
        return rc;
    // The same object feeds both outputs: JSON as it stands, text through Tool::StoryText.
    const QJsonObject o = t.StoryJson(*story);
    t.Emit(o, Tool::StoryText(o));
    return kExitOk;
}

int runStoryDelete(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    auto story = t.LoadStory(ref, &rc);
    if (!story)
        return rc;
    // Locked stories are refused before any delete is tried.
    if (story->flags() & sfLocked)
        return t.Fail(QStringLiteral("story %1 is locked").arg(ref));
    ClearLastProblem();
    // After a failure, a fresh GetStory tells a story that no longer exists apart from a delete
    // that failed while the story is still there.
    if (!t.Db().DeleteStory(ref, true, true)) {
        if (!t.Db().GetStory(ref))
            return t.Fail(QStringLiteral("there is no story %1").arg(ref));
        return t.FailWithProblem(QStringLiteral("could not delete story %1").arg(ref));
    }
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), ref);
    t.Emit(o, {QStringLiteral("Deleted story %1").arg(ref)});
    return kExitOk;
}

int runStoryPriority(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    qint64 p = 0;
    // The range 0..32767 fits qint16, so the casts below never wrap. Whether the number is a
    // defined priority is checked against the priority table once the story is found.
    if (!Tool::ParseInt(t.words.value(1), 0, 32767, p))
        return t.Usage(QStringLiteral("the priority is a whole number"));
    int rc = 0;
    // Loaded only to prove the story exists; ChangeStoryPriority works by reference.
    if (!t.LoadStory(ref, &rc))
        return rc;
    // For example, "story priority 12 3" stops here when priority 3 is not defined, even though 3
    // passed the range check.
    if (!t.Db().StoryPriorities()->Exists(qint16(p)))
        return t.Fail(QStringLiteral("there is no priority %1").arg(p));
    ClearLastProblem();
    if (!t.Db().ChangeStoryPriority(ref, qint16(p)))
        return t.FailWithProblem(QStringLiteral("could not change the priority of story %1").arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    o.insert(QStringLiteral("Priority"), p);
    t.Emit(o, {QStringLiteral("Story %1 now has priority %2").arg(ref).arg(p)});
    return kExitOk;
}

// Shared by story move and audio move; type selects both the category tree and the existence
// lookup.
int runItemMove(Tool& t, enZezeItemType type)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    if (const int rc = t.Open())
        return rc;
    // Any type other than nitStory uses the audio tree.
    clsCategories* tree = type == nitStory ? t.Db().StoryCategories() : t.Db().AudioCategories();
    qint16 cat = 0;
    // Positional word 1 is the category, by number or name; it is resolved before the item is
    // looked up.
    if (!Tool::ResolveCategory(tree, t.words.value(1), cat))
        return t.Usage(QStringLiteral("there is no category '%1'").arg(t.words.value(1)));
    // Checked first, so a missing item gets a plain "there is no ..." message instead of a move
    // failure.
    const bool exists = type == nitStory ? t.Db().GetStory(ref) != nullptr : t.Db().GetAudio(ref) != nullptr;
    if (!exists)
        return t.Fail(QStringLiteral("there is no %1 %2").arg(Tool::ItemTypeName(type)).arg(ref));
    ClearLastProblem();
    if (!t.Db().MoveItemToCategory(type, ref, cat))
        return t.FailWithProblem(QStringLiteral("could not move %1 %2").arg(Tool::ItemTypeName(type)).arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    o.insert(QStringLiteral("Category"), cat);
    t.Emit(o, {QStringLiteral("Moved %1 %2 to %3 %4")
                   .arg(Tool::ItemTypeName(type))
                   .arg(ref)
                   .arg(cat)
                   .arg(t.CategoryName(tree, cat))});
    return kExitOk;
}

int runStoryAttach(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    // Positional word 1 is the file. Directories and missing or empty files are refused before the
    // database is opened.
    const QString file = t.words.value(1);
    const QFileInfo fi(file);
    if (!fi.isFile() || fi.size() == 0)
        return t.Fail(QStringLiteral("'%1' is not a file with content").arg(file));
    int rc = 0;
    auto story = t.LoadStory(ref, &rc);
    if (!story)
        return rc;
    // An index of 0 means no attachment has that name; a positive index means the name is taken,
    // so a second file with the same name is refused.
    if (story->GetAttachedFileIndex(fi.fileName()) > 0)
        return t.Fail(QStringLiteral("story %1 already has an attachment '%2'").arg(ref).arg(fi.fileName()));
    // After adding, the attachments are read again and the name must now be found. A failure at
    // any of the three steps gives the same error.
    if (!t.Db().AddAttachmentToStory(story, fi.absoluteFilePath()) || !t.Db().ReadStoryAttachments(story) ||
        story->GetAttachedFileIndex(fi.fileName()) == 0)
        return t.Fail(QStringLiteral("could not attach '%1' to story %2").arg(file).arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    o.insert(QStringLiteral("Attachment"), fi.fileName());
    // The reported path is the stored copy, found through the name's index.
    o.insert(QStringLiteral("File"), story->AttachmentFullFileName(story->GetAttachedFileIndex(fi.fileName())));
    t.Emit(o, {o.value(QStringLiteral("File")).toString()});
    return kExitOk;
}

int runStoryLock(Tool& t, bool lock)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    if (const int rc = t.Open())
        return rc;
    // Only the flag is written, so a change another workstation made meanwhile stays.
    ClearLastProblem();
    // As in story delete, a failure is checked against GetStory to say whether the story exists at
    // all.
    if (!t.Db().SetStoryLock(ref, lock)) {
        if (!t.Db().GetStory(ref))
            return t.Fail(QStringLiteral("there is no story %1").arg(ref));
        return t.FailWithProblem(QStringLiteral("could not %1 story %2")
                                     .arg(lock ? QStringLiteral("lock") : QStringLiteral("unlock"))
                                     .arg(ref));
    }
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    o.insert(QStringLiteral("Locked"), lock);
    t.Emit(o,
           {QStringLiteral("Story %1 %2").arg(ref).arg(lock ? QStringLiteral("locked") : QStringLiteral("unlocked"))});
    return kExitOk;
}

// ---- Lists (the story list's own query and row texts) --------------------------

int runList(Tool& t, enZezeItemType type)
{
    QString error;
    // The default scope is the title, which every item type accepts.
    qint32 scope = slsTitle;
    if (t.args.Has(QStringLiteral("in"))) {
        const QString in = t.args.Value(QStringLiteral("in")).toLower();
        // title+body, title+body+web and all work only for stories; author works for stories and
        // audio. So "audio list --in all" and "bulletin list --in author" are usage errors.
        if (in == QLatin1String("title"))
            scope = slsTitle;
        else if (in == QLatin1String("title+body") && type == nitStory)
            scope = slsTitleBody;
        else if (in == QLatin1String("title+body+web") && type == nitStory)
            scope = slsTitleBodyWeb;
        else if (in == QLatin1String("author") && type != nitBulletin)
            scope = slsAuthor;
        else if (in == QLatin1String("all") && type == nitStory)
            scope = slsEntireStory;
        else
            return t.Usage(type == nitStory
                               ? QStringLiteral("--in takes title, title+body, title+body+web, author or all")
                               : QStringLiteral("--in takes title or author"));
    }
    // 0 when --hours is absent. --all only conflicts with --hours and otherwise leaves this at 0.
    qint64 hours = 0;
    if (t.args.Has(QStringLiteral("hours")) && t.args.Has(QStringLiteral("all")))
        return t.Usage(QStringLiteral("give --hours or --all, not both"));
    // IntOption limits the value to 1..1000000, so the qint32 cast below is exact.
    if (t.args.Has(QStringLiteral("hours")) && !t.IntOption(QStringLiteral("hours"), 1, 1000000, hours, &error))
        return t.Usage(error);
    // Used only when --soundex is given; otherwise the query is built without a replaced user.
    bool soundex = true;
    const bool soundexGiven = t.args.Has(QStringLiteral("soundex"));
    if (soundexGiven && !t.OnOffOption(QStringLiteral("soundex"), soundex, &error))
        return t.Usage(error);
    if (const int rc = t.Open())
        return rc;
    // Stories, audio and bulletins each have their own tree; any type other than story or audio
    // falls to the bulletin tree.
    clsCategories* tree = type == nitStory   ? t.Db().StoryCategories()
                          : type == nitAudio ? t.Db().AudioCategories()
                                             : t.Db().BulletinCategories();
    qint16 category = 0;
    // category starts at 0, and that is what the query receives unless CategoryOption sets another
    // value.
    if (const int rc = t.CategoryOption(tree, QStringLiteral("category"), category))
        return rc;

    // The query is the story list's own, with search text, scope, date range and now applied
    // before Build.
    StoryListQuery q = StoryListQuery::ForDatabase(t.Db(), type, category);
    q.setSearchText(t.args.Value(QStringLiteral("search")));
    q.setSearchScope(scope);
    q.setDateRangeHours(qint32(hours));
    // One timestamp drives both the date range and the row date texts, so they agree.
    const QDateTime now = QDateTime::currentDateTime();
    q.setNow(now);
    const std::shared_ptr<clsCurrentUser> user = t.User();
    if (soundexGiven) {
        // The choice is for this listing only: a memory-only copy of the user's
        // preferences keeps the stored preference as it is.
        auto copy = std::make_shared<clsCurrentUser>(user ? user->LoginName() : QStringLiteral("zezetool"));
        if (user)
            for (const QString& name : user->PreferenceNames())
                copy->setPreference(name, user->Preference(name));
        // Only the copy changes; the user's stored preference is left as it is.
        copy->setSoundExSearch(soundex);
        q.setCurrentUser(copy);
    }
    // Build supplies the WHERE and ORDER parts; only the story query also takes OuterWhere.
    const StoryListSql sql = q.Build();
    RecordsetPtr rs = type == nitStory   ? t.Db().GetStoriesDisplayRS(sql.Where, sql.Order, sql.OuterWhere)
                      : type == nitAudio ? t.Db().GetAudiosDisplayRS(sql.Where, sql.Order)
                                         : t.Db().GetBulletinsDisplayRS(sql.Where, sql.Order);
    // A null recordset means the query failed; an empty result is a valid, empty list.
    if (!rs)
        return t.Fail(QStringLiteral("the list query failed"));
    QJsonArray arr;
    QStringList text;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        // Row texts come from the story list's formatter, given the date mode Build chose and the
        // real user rather than the soundex copy.
        const StoryListRow row = StoryListRowText::FromRecord(*rs, type, sql.DateFieldMode, user.get(), now);
        QJsonObject o;
        o.insert(QStringLiteral("Reference"), row.Reference);
        o.insert(QStringLiteral("ItemType"), qint32(row.ItemType));
        o.insert(QStringLiteral("Category"), row.Category);
        o.insert(QStringLiteral("Title"), row.Title);
        o.insert(QStringLiteral("Date"), Tool::DateJson(row.Date));
        o.insert(QStringLiteral("DateText"), row.DateText);
        o.insert(QStringLiteral("CartText"), row.CartText);
        o.insert(QStringLiteral("Carts"), QJsonArray::fromStringList(row.Carts));
        o.insert(QStringLiteral("Locked"), row.Locked);
        // Priority, flags, highlight and read state appear only in story rows.
        if (type == nitStory) {
            o.insert(QStringLiteral("Priority"), row.Priority);
            o.insert(QStringLiteral("Flags"), row.Flags);
            o.insert(QStringLiteral("HasHighlightWords"), row.HasHighlightWords);
            o.insert(QStringLiteral("Read"), row.Read);
        }
        arr.append(o);
        // Three mark characters: '*' for unread (stories only, a space otherwise), 'L' for locked
        // and '!' for highlight words.
        QString marks;
        marks += type == nitStory && !row.Read ? QLatin1Char('*') : QLatin1Char(' ');
        marks += row.Locked ? QLatin1Char('L') : QLatin1Char(' ');
        marks += row.HasHighlightWords ? QLatin1Char('!') : QLatin1Char(' ');
        // The reference is right-aligned in 6 columns; the date and cart texts are left-aligned
        // (negative widths) in 11 and 9. Reference 42 prints as "    42".
        text << QStringLiteral("%1 %2  %3  %4  %5")
                    .arg(row.Reference, 6)
                    .arg(marks)
                    .arg(row.DateText, -11)
                    .arg(row.CartText, -9)
                    .arg(row.Title);
    }
    t.Emit(arr, text);
    return kExitOk;
}

// ---- Audio ---------------------------------------------------------------------

int runAudioAdd(Tool& t)
{
    // --cart is required and must be a valid cart name.
    const QString cart = t.args.Value(QStringLiteral("cart"));
    if (cart.isEmpty())
        return t.Usage(QStringLiteral("audio add needs --cart C"));
    if (!cFolderCartStore::IsValidHDRef(cart))
        return t.Usage(QStringLiteral("'%1' is not a cart (letters, digits, - and _)").arg(cart));
    // -1 stands for "no --duration". A given value must be finite and not negative; NaN would pass
    // a plain "< 0" test, hence isfinite.
    double duration = -1;
    if (t.args.Has(QStringLiteral("duration"))) {
        bool ok = false;
        duration = t.args.Value(QStringLiteral("duration")).toDouble(&ok);
        if (!ok || duration < 0 || !std::isfinite(duration))
            return t.Usage(QStringLiteral("--duration takes seconds"));
    }
    if (const int rc = t.Open())
        return rc;
    // Held like the cart store's own changes, so a move onto this cart cannot
    // pass its check while the row is being added.
    const CartLock lock(t.Carts().Folder(), {cart}, t.Carts().LockTimeout());
    // The lock is released by its destructor on every return, so it covers both the existence
    // check and the save. If it cannot be taken within the store's timeout, the command ends with
    // its error text.
    if (!lock.IsHeld())
        return t.Fail(lock.ErrorText());
    // One audio item per cart: an existing one is reported with its reference.
    if (const qint32 existing = t.Db().GetAudioReferenceByHDRef(cart))
        return t.Fail(QStringLiteral("cart %1 already has audio item %2").arg(cart).arg(existing));
    auto audio = t.Db().GetNewAudio();
    if (!audio)
        return t.Fail(QStringLiteral("could not make a new audio item"));
    // The cart may be absent from the store; the title, author and duration then have to come from
    // options or defaults.
    const auto item = t.Carts().GetHDItem(cart);
    audio->setHDReference(cart);
    // Explicit options win over the cart's own details.
    audio->setTitle(t.args.Value(QStringLiteral("title"), item ? item->Title() : QString()));
    audio->setAuthor(t.args.Value(QStringLiteral("author"), item ? item->Author() : QString()));
    if (item)
        audio->setOutCue(item->OutCue());
    // Duration comes from --duration first, then the cart's duration when it is not negative;
    // otherwise GetNewAudio's value stays.
    if (duration >= 0)
        audio->setAudioDuration(float(duration));
    else if (item && item->Duration() >= 0)
        audio->setAudioDuration(item->Duration());
    if (t.args.Has(QStringLiteral("category"))) {
        qint16 cat = 0;
        if (const int rc = t.CategoryOption(t.Db().AudioCategories(), QStringLiteral("audio category"), cat))
            return rc;
        audio->setCategory(cat);
    }
    // Checked after the cart's details are merged, so a cart with a title needs no --title; a
    // title of only spaces counts as empty.
    if (audio->Title().trimmed().isEmpty())
        return t.Usage(QStringLiteral("audio add needs --title (the cart has none)"));
    ClearLastProblem();
    if (!t.Db().SaveAudio(audio, false))
        return t.FailWithProblem(QStringLiteral("could not save the audio item"));
    QJsonObject o = t.AudioJson(*audio);
    t.Emit(o, {QString::number(audio->Reference())});
    return kExitOk;
}

int runAudioShow(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    auto audio = t.LoadAudio(ref, &rc);
    if (!audio)
        return rc;
    const QJsonObject o = t.AudioJson(*audio);
    QStringList text;
    // Keys in a fixed display order. Numbers print through QString::number, so a duration of 8.0
    // shows as "8".
    for (const char* k : {"Reference", "HDReference", "Title", "Author", "OutCue", "Category", "AudioDuration",
                          "Created", "LastModified"}) {
        const QString key = QString::fromLatin1(k);
        const QJsonValue v = o.value(key);
        QString s = v.isDouble() ? QString::number(v.toDouble()) : v.toString();
        // Category gets its name in brackets and AudioDuration its formatted time.
        if (key == QLatin1String("Category"))
            s += QStringLiteral(" (") + o.value(QStringLiteral("CategoryName")).toString() + QLatin1Char(')');
        if (key == QLatin1String("AudioDuration"))
            s += QStringLiteral(" (") + FormatDuration(v.toDouble()) + QLatin1Char(')');
        // Only the dates: a title or author may hold a capital T.
        if (key == QLatin1String("Created") || key == QLatin1String("LastModified"))
            s.replace(QLatin1Char('T'), QLatin1Char(' '));
        // Each key is padded to 14 characters, left-aligned.
        text << QStringLiteral("%1: %2").arg(key, -14).arg(s);
    }
    // Path of the cart's audio file in the store. It is not part of AudioJson, so it is added to
    // both outputs here.
    const QString file = t.Carts().AudioFilename(audio->HDReference());
    text << QStringLiteral("%1: %2").arg(QStringLiteral("AudioFile"), -14).arg(file);
    QJsonObject j = o;
    j.insert(QStringLiteral("AudioFile"), file);
    t.Emit(j, text);
    return kExitOk;
}

int runAudioDelete(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    // LoadAudio fails first for a missing item, with its own exit code.
    if (!t.LoadAudio(ref, &rc))
        return rc;
    // The cart stays in the cart store: 'cart delete' removes audio.
    ClearLastProblem();
    if (!t.Db().DeleteAudio(ref, true, false, false))
        return t.FailWithProblem(QStringLiteral("could not delete audio item %1").arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), ref);
    t.Emit(o, {QStringLiteral("Deleted audio item %1").arg(ref)});
    return kExitOk;
}

// ---- Carts ---------------------------------------------------------------------

QJsonObject cartJson(Tool& t, const QString& cart)
{
    // Always has HDReference and AudioFile. The cart's details appear only when the store has the
    // cart, and AudioReference only when the database is open, with 0 when no audio item uses the
    // cart.
    QJsonObject o;
    o.insert(QStringLiteral("HDReference"), cart);
    if (const auto item = t.Carts().GetHDItem(cart)) {
        o.insert(QStringLiteral("Title"), item->Title());
        o.insert(QStringLiteral("Author"), item->Author());
        o.insert(QStringLiteral("Duration"), double(item->Duration()));
        o.insert(QStringLiteral("PlayoutCategory"), item->PlayoutCategory());
        o.insert(QStringLiteral("NewsCategory"), item->NewsCategory());
    }
    o.insert(QStringLiteral("AudioFile"), t.Carts().AudioFilename(cart));
    if (t.Db().IsOpen())
        o.insert(QStringLiteral("AudioReference"), t.Db().GetAudioReferenceByHDRef(cart));
    return o;
}

int runCartImport(Tool& t)
{
    // Positional word 0 is the file; the cart name and the file are both checked before Open.
    const QString file = t.words.value(0);
    const QString cart = t.args.Value(QStringLiteral("cart"));
    if (cart.isEmpty())
        return t.Usage(QStringLiteral("cart import needs --cart C"));
    if (!cFolderCartStore::IsValidHDRef(cart))
        return t.Usage(QStringLiteral("'%1' is not a cart (letters, digits, - and _)").arg(cart));
    if (!QFileInfo(file).isFile())
        return t.Fail(QStringLiteral("there is no file '%1'").arg(file));
    if (const int rc = t.Open())
        return rc;
    // Details not given keep the cart's own when its audio is replaced.
    qint16 category = -1;
    // category starts at -1, and that value reaches ImportAudioFile when no --category is given.
    if (const int rc = t.CategoryOption(t.Db().AudioCategories(), QStringLiteral("audio category"), category))
        return rc;
    // The absolute path keeps the import independent of the working directory. Title and author
    // are empty when not given, and --replace allows replacing audio the cart already holds.
    if (!t.Carts().ImportAudioFile(QFileInfo(file).absoluteFilePath(), cart, t.args.Value(QStringLiteral("title")),
                                   t.args.Value(QStringLiteral("author")), category, QString(),
                                   t.args.Has(QStringLiteral("replace"))))
        return t.Fail(QStringLiteral("could not import '%1' into cart %2: %3").arg(file, cart, t.Carts().LastError()));
    // Read back after the import, so the output shows what the store now holds, including any
    // audio item the database made.
    const QJsonObject o = cartJson(t, cart);
    // The ", audio item N" part appears only when AudioReference is non-zero.
    t.Emit(o, {QStringLiteral("Cart %1: %2 (%3)%4")
                   .arg(cart, o.value(QStringLiteral("Title")).toString(),
                        FormatDuration(o.value(QStringLiteral("Duration")).toDouble()),
                        o.value(QStringLiteral("AudioReference")).toInt()
                            ? QStringLiteral(", audio item %1").arg(o.value(QStringLiteral("AudioReference")).toInt())
                            : QString())});
    return kExitOk;
}

int runCartList(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    QJsonArray arr;
    QStringList text;
    // Every cart in the store, described with the same object cart import prints.
    for (const QString& cart : t.Carts().HDReferences()) {
        const QJsonObject o = cartJson(t, cart);
        arr.append(o);
        const double d = o.value(QStringLiteral("Duration")).toDouble();
        // A negative duration shows as "empty". The cart is left-aligned in 8 columns and the
        // duration right-aligned in 6.
        text << QStringLiteral("%1  %2  %3%4")
                    .arg(cart, -8)
                    .arg(d < 0 ? QStringLiteral("empty") : FormatDuration(d), 6)
                    .arg(o.value(QStringLiteral("Title")).toString())
                    .arg(o.value(QStringLiteral("AudioReference")).toInt()
                             ? QStringLiteral("  [audio %1]").arg(o.value(QStringLiteral("AudioReference")).toInt())
                             : QString());
    }
    t.Emit(arr, text);
    return kExitOk;
}

int runCartMove(Tool& t)
{
    const QString from = t.words.value(0), to = t.words.value(1);
    // Both words must be valid cart names before the database is opened.
    if (!cFolderCartStore::IsValidHDRef(from) || !cFolderCartStore::IsValidHDRef(to))
        return t.Usage(QStringLiteral("carts are letters, digits, - and _"));
    if (const int rc = t.Open())
        return rc;
    // The cart store reports the move to the news database, which renumbers its rows.
    const qint32 audio = t.Db().GetAudioReferenceByHDRef(from);
    // The audio reference of the old cart, read just before the move, is what shows afterwards
    // whether the database followed.
    if (!t.Carts().MoveHDItem(from, to))
        return t.Fail(QStringLiteral("could not move cart %1 to %2: %3").arg(from, to, t.Carts().LastError()));
    // When the database could not follow (the renumbering failed and was rolled
    // back), the cut goes back too, so that rows and files still agree.
    const cZezeDBSettings* settings = t.Db().Settings();
    // Worked case: cart A has audio item 17 and moves to B. If stories follow audio changes and B
    // does not map to 17 afterwards, the files are moved back, and the command fails either way.
    // With no audio item (0) or the setting off, there is nothing to check.
    if (audio != 0 && settings && settings->UpdateStoriesWithAudioChanges() &&
        t.Db().GetAudioReferenceByHDRef(to) != audio) {
        const bool back = t.Carts().MoveHDItem(to, from);
        return t.Fail(
            back ? QStringLiteral("could not move cart %1 to %2: the news database could not follow").arg(from, to)
                 : QStringLiteral("cart %1 was moved to %2 but the news database could not follow, "
                                  "and moving it back failed: %3")
                       .arg(from, to, t.Carts().LastError()));
    }
    // Reported under the new cart name.
    const QJsonObject o = cartJson(t, to);
    t.Emit(o, {QStringLiteral("Moved cart %1 to %2").arg(from, to)});
    return kExitOk;
}

int runCartDelete(Tool& t)
{
    const QString cart = t.words.value(0);
    if (!cFolderCartStore::IsValidHDRef(cart))
        return t.Usage(QStringLiteral("carts are letters, digits, - and _"));
    if (const int rc = t.Open())
        return rc;
    // The cart must exist in the store; a missing one gets its own message instead of a delete
    // failure.
    if (!t.Carts().GetHDItem(cart))
        return t.Fail(QStringLiteral("there is no cart %1").arg(cart));
    if (!t.Carts().DeleteHDItem(cart, hdfTriggerCallbacks))
        return t.Fail(QStringLiteral("could not delete cart %1: %2").arg(cart, t.Carts().LastError()));
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), cart);
    t.Emit(o, {QStringLiteral("Deleted cart %1").arg(cart)});
    return kExitOk;
}

// ---- Bulletins -----------------------------------------------------------------

int runBulletinCreate(Tool& t)
{
    // -1 means no --time; otherwise the value is seconds after midnight.
    float bulletinTime = -1;
    if (t.args.Has(QStringLiteral("time"))) {
        // With format "H:mm", "8:05" gives 29100 seconds.
        const QTime tm = QTime::fromString(t.args.Value(QStringLiteral("time")), QStringLiteral("H:mm"));
        if (!tm.isValid())
            return t.Usage(QStringLiteral("--time takes hh:mm"));
        bulletinTime = float(tm.msecsSinceStartOfDay() / 1000);
    }
    // Dynamic unless --type template is given; any other word is a usage error.
    enBulletinType btype = btDynamic;
    if (t.args.Has(QStringLiteral("type"))) {
        const QString v = t.args.Value(QStringLiteral("type")).toLower();
        if (v == QLatin1String("template"))
            btype = btTemplate;
        else if (v != QLatin1String("dynamic"))
            return t.Usage(QStringLiteral("--type takes dynamic or template"));
    }
    // One parsed --item: the item type, plus the reference or, for an advert, its seconds.
    struct Spec {
        enZezeItemType type;
        qint64 value;
    };
    QList<Spec> specs;
    for (const QString& item : t.args.Values(QStringLiteral("item"))) {
        // The text before the first ':' is the kind, compared without case; everything after it is
        // the value.
        const QString kind = item.section(QLatin1Char(':'), 0, 0).toLower();
        const QString value = item.section(QLatin1Char(':'), 1);
        Spec s{nitUnknown, 0};
        if (kind == QLatin1String("story"))
            s.type = nitStory;
        else if (kind == QLatin1String("audio"))
            s.type = nitAudio;
        else if (kind == QLatin1String("advert"))
            s.type = nitAdvert;
        // References must be at least 1 and advert seconds at least 0, both up to 2147483647, so
        // "story:0" and "clip:5" are refused. All items are parsed before Open, so a bad one
        // writes nothing.
        if (s.type == nitUnknown || !Tool::ParseInt(value, s.type == nitAdvert ? 0 : 1, 2147483647, s.value))
            return t.Usage(QStringLiteral("--item takes story:REF, audio:REF or advert:SECONDS ('%1')").arg(item));
        specs << s;
    }
    if (const int rc = t.Open())
        return rc;
    auto b = t.Db().GetNewBulletin();
    if (!b)
        return t.Fail(QStringLiteral("could not make a new bulletin"));
    b->setBulletinType(btype);
    if (bulletinTime >= 0)
        b->setBulletinTime(bulletinTime);
    if (t.args.Has(QStringLiteral("title")))
        b->setTitle(t.args.Value(QStringLiteral("title")));
    if (t.args.Has(QStringLiteral("category"))) {
        qint16 cat = 0;
        if (const int rc = t.CategoryOption(t.Db().BulletinCategories(), QStringLiteral("bulletin category"), cat))
            return rc;
        b->setCategory(cat);
    }
    // Items are appended in the order given. A story or audio item that cannot be loaded ends the
    // command before the save, so no bulletin is stored.
    for (const Spec& s : specs) {
        std::shared_ptr<iZezeItem> item;
        if (s.type == nitStory) {
            int rc = 0;
            auto story = t.LoadStory(qint32(s.value), &rc);
            if (!story)
                return rc;
            // The story's duration is read through the cart store before the story is appended.
            story->GetAudioDuration(&t.Carts());
            item = story;
        } else if (s.type == nitAudio) {
            int rc = 0;
            auto audio = t.LoadAudio(qint32(s.value), &rc);
            if (!audio)
                return rc;
            item = audio;
        } else {
            auto advert = std::make_shared<cZezeAdvert>();
            advert->setAudioDuration(float(s.value));
            // The advert's reference time is the bulletin time, or the current time of day when no
            // --time was given.
            const float at =
                bulletinTime >= 0 ? bulletinTime : float(QTime::currentTime().msecsSinceStartOfDay() / 1000);
            advert->setReferenceTime(at);
            item = advert;
        }
        b->AppendItem(item);
    }
    // The length is recomputed from the appended items before the save.
    b->UpdateLength();
    ClearLastProblem();
    if (!t.Db().SaveBulletin(b))
        return t.FailWithProblem(QStringLiteral("could not save the bulletin"));
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), b->Reference());
    o.insert(QStringLiteral("Title"), b->Title());
    t.Emit(o, {QString::number(b->Reference())});
    return kExitOk;
}

int runBulletinShow(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    auto b = t.LoadBulletin(ref, &rc);
    if (!b)
        return rc;
    const QJsonObject o = t.BulletinJson(*b);
    QStringList text;
    text << QStringLiteral("Reference:   %1").arg(b->Reference()) << QStringLiteral("Title:       %1").arg(b->Title())
         << QStringLiteral("Category:    %1 %2")
                .arg(b->Category())
                .arg(t.CategoryName(t.Db().BulletinCategories(), b->Category()))
         << QStringLiteral("Type:        %1")
                .arg(b->BulletinType() == btTemplate ? QStringLiteral("template") : QStringLiteral("dynamic"))
         << QStringLiteral("Length:      %1").arg(FormatDuration(b->Length()))
         << QStringLiteral("NumberItems: %1").arg(b->NumberItems())
         << QStringLiteral("Locked:      %1").arg(b->Locked() ? QStringLiteral("yes") : QStringLiteral("no"));
    // Items are numbered from 1. The type is left-aligned in 8 columns, the reference and duration
    // right-aligned in 6 each.
    int pos = 0;
    for (const QJsonValue& v : o.value(QStringLiteral("Items")).toArray()) {
        const QJsonObject it = v.toObject();
        text << QStringLiteral("%1. %2 %3  %4  %5%6")
                    .arg(++pos, 2)
                    .arg(Tool::ItemTypeName(enZezeItemType(it.value(QStringLiteral("ItemType")).toInt())), -8)
                    .arg(it.value(QStringLiteral("Reference")).toInt(), 6)
                    .arg(FormatDuration(it.value(QStringLiteral("Duration")).toDouble()), 6)
                    .arg(it.value(QStringLiteral("Title")).toString())
                    .arg(it.value(QStringLiteral("Locked")).toBool() ? QStringLiteral("  [locked]") : QString());
    }
    t.Emit(o, text);
    return kExitOk;
}

int runBulletinLock(Tool& t, bool lock)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    // The bulletin must exist before its lock is changed.
    if (!t.LoadBulletin(ref, &rc))
        return rc;
    if (!t.Db().SetBulletinLock(ref, lock))
        return t.Fail(QStringLiteral("could not %1 bulletin %2")
                          .arg(lock ? QStringLiteral("lock") : QStringLiteral("unlock"))
                          .arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), ref);
    // Locked is read back from the database rather than echoing what was asked.
    o.insert(QStringLiteral("Locked"), t.Db().IsZezeItemLocked(nitBulletin, ref));
    t.Emit(
        o,
        {QStringLiteral("Bulletin %1 %2").arg(ref).arg(lock ? QStringLiteral("locked") : QStringLiteral("unlocked"))});
    return kExitOk;
}

int runBulletinDelete(Tool& t)
{
    qint32 ref = 0;
    if (!t.ReferenceWord(0, ref))
        return t.BadReference();
    int rc = 0;
    const auto b = t.LoadBulletin(ref, &rc);
    if (!b)
        return rc;
    // The bulletin's row holds the lock; it was read with the rest.
    if (b->Locked())
        return t.Fail(QStringLiteral("bulletin %1 is locked").arg(ref));
    ClearLastProblem();
    if (!t.Db().DeleteBulletin(ref))
        return t.FailWithProblem(QStringLiteral("could not delete bulletin %1").arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), ref);
    t.Emit(o, {QStringLiteral("Deleted bulletin %1").arg(ref)});
    return kExitOk;
}

// Help text shared by story, audio and bulletin list; story and audio list each append their own
// --in line.
const char* kListHelp = "  --category C       a category (number or name) with everything under it;\n"
                        "                     the archive (900) only when asked for\n"
                        "  --search TEXT      words to find; \"CART:n\" finds the items holding cart n,\n"
                        "                     \"AUTHOR:name\" by author; \"<All Items>\" lists everything\n"
                        "  --hours H | --all  only items of the last H hours, or all (the default)\n"
                        "  --soundex on|off   also find words that sound alike (default: your preference)\n";

} // namespace

void AddItemCommands(QList<Command>& c)
{
    // Value-taking options shared by story and audio list; bulletin list has a shorter set without
    // in and soundex.
    const QStringList listOptions = {QStringLiteral("category"), QStringLiteral("search"), QStringLiteral("in"),
                                     QStringLiteral("hours"), QStringLiteral("soundex")};
    // Each entry lists the command words, usage, help text, options that take a value, flag
    // options, the fewest and most positional words, and the handler.
    c.append({{QStringLiteral("story"), QStringLiteral("add")},
              QStringLiteral("--title T [options]"),
              QStringLiteral("Files a new story and prints its reference.\n"
                             "  --title T              the title\n"
                             "  --body TEXT | --body-file FILE\n"
                             "                         the text read on air: HTML, or plain text (paragraphs\n"
                             "                         separated by blank lines)\n"
                             "  --category C           story category, number or name (default: yours)\n"
                             "  --priority N           0 to 9\n"
                             "  --author A --notes N --outcue O\n"
                             "  --web-title T --web-subtitle S --web-body B --web-body-short B\n"
                             "  --cart C               a playout cart of the story (repeatable)\n"
                             "  --destination D        a destination, number or name (repeatable; default:\n"
                             "                         the default destinations)\n"
                             "  --created DATE --kill DATE\n"
                             "                         local \"yyyy-mm-dd hh:mm:ss\" (imports, tests)"),
              {QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("body-file"), QStringLiteral("category"),
               QStringLiteral("priority"), QStringLiteral("author"), QStringLiteral("notes"),
               QStringLiteral("web-title"), QStringLiteral("web-subtitle"), QStringLiteral("web-body"),
               QStringLiteral("web-body-short"), QStringLiteral("outcue"), QStringLiteral("cart"),
               QStringLiteral("destination"), QStringLiteral("created"), QStringLiteral("kill")},
              {},
              0,
              0,
              runStoryAdd});
    c.append({{QStringLiteral("story"), QStringLiteral("show")},
              QStringLiteral("REF"),
              QStringLiteral("Shows every property of a story, its carts, durations, attachments and destinations."),
              {},
              {},
              1,
              1,
              runStoryShow});
    // The list, move and lock entries wrap shared runners in lambdas that fix the item type or the
    // lock direction; --all is a flag.
    c.append({{QStringLiteral("story"), QStringLiteral("list")},
              QStringLiteral("[options]"),
              QStringLiteral("Lists the stories the story list would show, with its row texts (date, cart\n"
                             "column, title; * unread, L locked, ! highlight words).\n") +
                  QString::fromLatin1(kListHelp) +
                  QStringLiteral("  --in SCOPE         title, title+body, title+body+web, author or all"),
              listOptions,
              {QStringLiteral("all")},
              0,
              0,
              [](Tool& t) { return runList(t, nitStory); }});
    c.append({{QStringLiteral("story"), QStringLiteral("delete")},
              QStringLiteral("REF"),
              QStringLiteral("Deletes a story (not a locked one) with its attachments; audio only it used goes too."),
              {},
              {},
              1,
              1,
              runStoryDelete});
    c.append({{QStringLiteral("story"), QStringLiteral("priority")},
              QStringLiteral("REF N"),
              QStringLiteral("Sets a story's priority."),
              {},
              {},
              2,
              2,
              runStoryPriority});
    c.append({{QStringLiteral("story"), QStringLiteral("move")},
              QStringLiteral("REF CATEGORY"),
              QStringLiteral("Moves a story to another category (number or name)."),
              {},
              {},
              2,
              2,
              [](Tool& t) { return runItemMove(t, nitStory); }});
    c.append({{QStringLiteral("story"), QStringLiteral("attach")},
              QStringLiteral("REF FILE"),
              QStringLiteral("Copies a file into the story files folder and attaches it to the story."),
              {},
              {},
              2,
              2,
              runStoryAttach});
    c.append({{QStringLiteral("story"), QStringLiteral("lock")},
              QStringLiteral("REF"),
              QStringLiteral("Locks a story."),
              {},
              {},
              1,
              1,
              [](Tool& t) { return runStoryLock(t, true); }});
    c.append({{QStringLiteral("story"), QStringLiteral("unlock")},
              QStringLiteral("REF"),
              QStringLiteral("Unlocks a story."),
              {},
              {},
              1,
              1,
              [](Tool& t) { return runStoryLock(t, false); }});

    c.append({{QStringLiteral("audio"), QStringLiteral("add")},
              QStringLiteral("--cart C [options]"),
              QStringLiteral("Adds an audio item for a playout cart and prints its reference.\n"
                             "  --title T --author A   (default: the cart's)\n"
                             "  --duration SECONDS     (default: the cart's audio)\n"
                             "  --category C           audio category, number or name"),
              {QStringLiteral("cart"), QStringLiteral("title"), QStringLiteral("author"), QStringLiteral("duration"),
               QStringLiteral("category")},
              {},
              0,
              0,
              runAudioAdd});
    c.append({{QStringLiteral("audio"), QStringLiteral("list")},
              QStringLiteral("[options]"),
              QStringLiteral("Lists audio items as the story list shows them.\n") + QString::fromLatin1(kListHelp) +
                  QStringLiteral("  --in SCOPE         title or author"),
              listOptions,
              {QStringLiteral("all")},
              0,
              0,
              [](Tool& t) { return runList(t, nitAudio); }});
    c.append({{QStringLiteral("audio"), QStringLiteral("show")},
              QStringLiteral("REF"),
              QStringLiteral("Shows an audio item and its cart's file."),
              {},
              {},
              1,
              1,
              runAudioShow});
    c.append({{QStringLiteral("audio"), QStringLiteral("delete")},
              QStringLiteral("REF"),
              QStringLiteral("Deletes an audio item (the cart stays; see 'cart delete')."),
              {},
              {},
              1,
              1,
              runAudioDelete});
    c.append({{QStringLiteral("audio"), QStringLiteral("move")},
              QStringLiteral("REF CATEGORY"),
              QStringLiteral("Moves an audio item to another category."),
              {},
              {},
              2,
              2,
              [](Tool& t) { return runItemMove(t, nitAudio); }});

    // Exactly one positional word, the file; --replace is a flag with no value.
    c.append({{QStringLiteral("cart"), QStringLiteral("import")},
              QStringLiteral("FILE --cart C [options]"),
              QStringLiteral("Puts an audio file (WAV, MP3, MP2, Ogg, Opus, FLAC, M4A, WMA, AIFF or AAC)\n"
                             "into the cart store. The news database follows: carts in the alter range get\n"
                             "their audio item.\n"
                             "  --title T --author A   the cart's details (default title: the file name)\n"
                             "  --category C           the news category of the cart\n"
                             "  --replace              replace audio the cart already holds; details not\n"
                             "                         given stay as they are"),
              {QStringLiteral("cart"), QStringLiteral("title"), QStringLiteral("author"), QStringLiteral("category")},
              {QStringLiteral("replace")},
              1,
              1,
              runCartImport});
    c.append({{QStringLiteral("cart"), QStringLiteral("list")},
              QString(),
              QStringLiteral("Lists the carts of the cart store with duration, title and audio item."),
              {},
              {},
              0,
              0,
              runCartList});
    c.append({{QStringLiteral("cart"), QStringLiteral("move")},
              QStringLiteral("OLD NEW"),
              QStringLiteral("Renumbers a cart; audio items and stories follow."),
              {},
              {},
              2,
              2,
              runCartMove});
    c.append({{QStringLiteral("cart"), QStringLiteral("delete")},
              QStringLiteral("C"),
              QStringLiteral("Deletes a cart; the news database follows."),
              {},
              {},
              1,
              1,
              runCartDelete});

    c.append({{QStringLiteral("bulletin"), QStringLiteral("create")},
              QStringLiteral("[options]"),
              QStringLiteral("Makes a bulletin and prints its reference.\n"
                             "  --title T                  (default: the date and the next quarter hour)\n"
                             "  --category C               bulletin category\n"
                             "  --type dynamic|template\n"
                             "  --time hh:mm               when it goes on air\n"
                             "  --item story:REF | audio:REF | advert:SECONDS\n"
                             "                             the running order (repeatable, in order)"),
              {QStringLiteral("title"), QStringLiteral("category"), QStringLiteral("type"), QStringLiteral("time"),
               QStringLiteral("item")},
              {},
              0,
              0,
              runBulletinCreate});
    c.append({{QStringLiteral("bulletin"), QStringLiteral("show")},
              QStringLiteral("REF"),
              QStringLiteral("Shows a bulletin with its running order and length."),
              {},
              {},
              1,
              1,
              runBulletinShow});
    // Bulletin list takes no --in or --soundex option.
    c.append({{QStringLiteral("bulletin"), QStringLiteral("list")},
              QStringLiteral("[options]"),
              QStringLiteral("Lists bulletins as the story list shows them.\n") + QString::fromLatin1(kListHelp),
              {QStringLiteral("category"), QStringLiteral("search"), QStringLiteral("hours")},
              {QStringLiteral("all")},
              0,
              0,
              [](Tool& t) { return runList(t, nitBulletin); }});
    c.append({{QStringLiteral("bulletin"), QStringLiteral("lock")},
              QStringLiteral("REF"),
              QStringLiteral("Locks a bulletin."),
              {},
              {},
              1,
              1,
              [](Tool& t) { return runBulletinLock(t, true); }});
    c.append({{QStringLiteral("bulletin"), QStringLiteral("unlock")},
              QStringLiteral("REF"),
              QStringLiteral("Unlocks a bulletin."),
              {},
              {},
              1,
              1,
              [](Tool& t) { return runBulletinLock(t, false); }});
    c.append({{QStringLiteral("bulletin"), QStringLiteral("delete")},
              QStringLiteral("REF"),
              QStringLiteral("Deletes a bulletin (not a locked one)."),
              {},
              {},
              1,
              1,
              runBulletinDelete});
}

} // namespace zezetool
