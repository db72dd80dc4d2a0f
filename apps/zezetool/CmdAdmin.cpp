// init, info, categories, category set, history, settings, housekeeping,
// send-to locations and feed subscriptions.
#include "Commands.h"
#include "Tool.h"
#include "audio/cCopyAudioFileNCT.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/DatabaseInfo.h"
#include "components/playout/DatabaseInfoService.h"
#include "components/playout/cFolderCartStore.h"
#include "core/FileSystemKind.h"
#include "core/Job.h"
#include "core/Log.h"
#include "core/PasswordCodec.h"
#include "core/SqlText.h"
#include "db/HousekeepingJob.h"
#include "db/ado/Backend.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "db/schema/NewsTables.h"
#include "db/stores/CaptureStore.h"
#include "model/cAudioFormat.h"
#include "model/cSendTo.h"
#include "model/cTwitterRSSFeed.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimeZone>

namespace zezetool {

using namespace zeze;

// Long names, without "--", of the global options that take a value. Args::Parse treats any name
// missing from its valueOptions as a flag, so such an option's value would land among the
// positional words.
QStringList GlobalValueOptions()
{
    return {QStringLiteral("db"),    QStringLiteral("server"), QStringLiteral("name"),
            QStringLiteral("carts"), QStringLiteral("user"),   QStringLiteral("debug")};
}

// Global options used as flags; under Args::Parse "--json=1" is refused, because flags take no
// inline value.
QStringList GlobalFlagOptions()
{
    return {QStringLiteral("json"), QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("help"),
            QStringLiteral("version")};
}

namespace {

qint64 countRows(Tool& t, const QString& table)
{
    // Gives -1 when there is no connection, the query fails or no row comes back, so info still
    // shows the other counts. The table name goes between brackets as given; callers pass only
    // fixed names.
    auto c = t.Db().ADOConnection();
    if (!c)
        return -1;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'), *c) || rs.IsEOF())
        return -1;
    return rs.Fields(0).Value().toLongLong();
}

// Serves both init and info. init may store --station and installs the templates; then both
// describe the database as one JSON object and as aligned text lines.
int runInfo(Tool& t, bool init)
{
    // The station is handed to the ui before Open, so it is already there while the database is
    // opened or created.
    if (init && t.args.Has(QStringLiteral("station")))
        t.ui.setPresetInput(t.args.Value(QStringLiteral("station")));
    if (const int rc = t.Open(init))
        return rc;
    auto info = t.Db().DatabaseInfo();
    // Written only when it differs from the stored name, so running init again with the same name
    // stores nothing.
    if (init && t.args.Has(QStringLiteral("station")) && info &&
        info->StationName() != t.args.Value(QStringLiteral("station"))) {
        DatabaseInfoService service;
        if (!service.StoreStationName(*info, t.args.Value(QStringLiteral("station"))))
            return t.Fail(QStringLiteral("could not store the station name"));
    }
    if (init)
        t.InstallTemplates();
    ConnectionText ct;
    // The connection text with its catalog is parsed for the backend and, for an embedded
    // database, the file path; the ConnectText shown is t.DBConnect() passed through
    // MaskConnectionText.
    ConnectionText::Parse(t.DBConnectWithCatalog(), ct);
    QJsonObject o;
    o.insert(QStringLiteral("Backend"), BackendName(ct.backend));
    o.insert(QStringLiteral("Location"), t.Location());
    o.insert(QStringLiteral("ConnectText"), MaskConnectionText(t.DBConnect()));
    o.insert(QStringLiteral("DBName"), t.DBName());
    if (!t.IsServer())
        o.insert(QStringLiteral("File"), ct.FilePath());
    o.insert(QStringLiteral("StationName"), info ? info->StationName() : QString());
    o.insert(QStringLiteral("Title"), info ? info->Title() : QString());
    // Three decimals, so a version of 1.5 shows as "1.500"; without database info all three fields
    // are "".
    o.insert(QStringLiteral("Version"), info ? QString::number(double(info->Version()), 'f', 3) : QString());
    o.insert(QStringLiteral("Carts"), t.CartsFolder());
    // An embedded database must stay on a local disk; a shared working folder is on the network.
    const FileSystemKind fs = FileSystemOf(t.Location());
    o.insert(QStringLiteral("FileSystem"), !fs.known    ? QStringLiteral("unknown")
                                           : fs.network ? QStringLiteral("network (%1)").arg(fs.name)
                                                        : QStringLiteral("local (%1)").arg(fs.name));
    o.insert(QStringLiteral("User"), t.User() ? t.User()->LoginName() : QString());
    QJsonObject counts;
    counts.insert(QStringLiteral("Stories"), countRows(t, QStringLiteral("Stories")));
    counts.insert(QStringLiteral("Audio"), countRows(t, QStringLiteral("Audio")));
    counts.insert(QStringLiteral("Bulletins"), countRows(t, QStringLiteral("Bulletins")));
    counts.insert(QStringLiteral("SendTo"), countRows(t, QStringLiteral("SendTo")));
    counts.insert(QStringLiteral("Feeds"), countRows(t, QStringLiteral("TwitterRSSFeeds")));
    // Carts are counted from the cart store's references, not from a table.
    counts.insert(QStringLiteral("Carts"), qint64(t.Carts().HDReferences().size()));
    o.insert(QStringLiteral("Counts"), counts);
    QStringList text;
    // The text follows this fixed order, not the JSON's. Title appears only in JSON, and File is
    // skipped for a server because it was never inserted.
    for (const char* k : {"Backend", "Location", "FileSystem", "ConnectText", "DBName", "File", "StationName",
                          "Version", "Carts", "User"}) {
        if (o.contains(QString::fromLatin1(k)))
            text << QStringLiteral("%1: %2")
                        .arg(QString::fromLatin1(k), -12)
                        .arg(o.value(QString::fromLatin1(k)).toString());
    }
    // QJsonObject keeps its keys sorted, so the counts print as Audio, Bulletins, Carts, Feeds,
    // SendTo, Stories; a failed count prints -1.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        text << QStringLiteral("%1: %2").arg(it.key(), -12).arg(it.value().toInteger());
    t.Emit(o, text);
    return kExitOk;
}

// ---- Categories ----------------------------------------------------------------

QJsonObject nodeJson(const clsCategory& n, bool destinations)
{
    // Builds one node and, recursively, its whole subtree. A destination reports Default (UserLong
    // 1) instead of SortByTitle.
    QJsonObject o;
    o.insert(QStringLiteral("ItemNumber"), n.ItemNumber());
    o.insert(QStringLiteral("Description"), n.Description());
    o.insert(QStringLiteral("ParentItemNumber"), n.ParentItemNumber());
    o.insert(QStringLiteral("KillHours"), n.KillHours());
    o.insert(QStringLiteral("SortKey"), n.SortKey());
    o.insert(QStringLiteral("IconReference"), n.IconReference());
    if (destinations)
        o.insert(QStringLiteral("Default"), n.UserLong() == 1);
    else
        o.insert(QStringLiteral("SortByTitle"), n.SortOrder() == csmTitle);
    QJsonArray children;
    // Children are numbered from 1 to NumberChildren inclusive.
    for (qint32 i = 1; i <= n.NumberChildren(); ++i)
        children.append(nodeJson(*n.Child(i), destinations));
    o.insert(QStringLiteral("Children"), children);
    return o;
}

void nodeText(const clsCategory& n, int depth, bool destinations, QStringList& out)
{
    // Two spaces per level: depth 2, number 12, name Sport gives "    12  Sport".
    QString line =
        QString(depth * 2, QLatin1Char(' ')) + QString::number(n.ItemNumber()) + QStringLiteral("  ") + n.Description();
    QStringList notes;
    if (n.KillHours() > 0)
        notes << QStringLiteral("expires after %1 h").arg(n.KillHours());
    if (destinations && n.UserLong() == 1)
        notes << QStringLiteral("default");
    if (!destinations && n.SortOrder() == csmTitle)
        notes << QStringLiteral("sorted by title");
    // The bracket is added only when there are notes, e.g. "  [expires after 48 h, default]".
    if (!notes.isEmpty())
        line += QStringLiteral("  [") + notes.join(QStringLiteral(", ")) + QLatin1Char(']');
    out << line;
    for (qint32 i = 1; i <= n.NumberChildren(); ++i)
        nodeText(*n.Child(i), depth + 1, destinations, out);
}

int runCategories(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    const QString kind = t.words.value(0);
    // CategoryTree gives null for a kind it does not know, a missing word included.
    clsCategories* tree = t.CategoryTree(kind);
    if (!tree)
        return t.Usage(QStringLiteral("categories takes story, audio, bulletin, priorities or destinations"));
    // The destinations tree is told apart by pointer, so its nodes show the default flag rather
    // than the sort order.
    const bool dest = tree == t.Db().Destinations();
    QJsonArray arr;
    QStringList text;
    text << tree->RootCaption();
    // Top-level nodes start at depth 1, so they sit indented under the root caption line.
    for (qint32 i = 1; i <= tree->NumberChildren(); ++i) {
        arr.append(nodeJson(*tree->Child(i), dest));
        nodeText(*tree->Child(i), 1, dest, text);
    }
    t.Emit(arr, text);
    return kExitOk;
}

int runCategorySet(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    clsCategories* tree = t.CategoryTree(t.words.value(0));
    if (!tree)
        return t.Usage(QStringLiteral("category set takes story, audio, bulletin, priorities or destinations"));
    qint64 number = 0;
    // 1 to 32767 keeps the number within qint16, the type the tree's items take.
    if (!Tool::ParseInt(t.words.value(1), 1, 32767, number))
        return t.Usage(QStringLiteral("the category number must be a whole number from 1 to 32767"));
    const bool dest = tree == t.Db().Destinations();
    const auto existing = tree->Item(qint16(number));
    clsCategory node;
    // An existing node is copied whole, so options not given keep their stored values. A new node
    // starts from fixed colours and a sort key equal to its number: 25 sorts as 25.
    if (existing)
        node.CopyValuesFrom(*existing);
    else {
        node.setItemNumber(qint16(number));
        node.setBackColour(0xFFFFFF);
        node.setForeColour(kSystemColourWindowText);
        node.setSortKey(qint32(number));
    }
    QString error;
    if (t.args.Has(QStringLiteral("category-name")))
        node.setDescription(t.args.Value(QStringLiteral("category-name")));
    // Checked after the name option is applied: an existing node may keep its name, but a new one
    // must be given one.
    if (!existing && node.Description().trimmed().isEmpty())
        return t.Usage(QStringLiteral("a new category needs --name"));
    if (t.args.Has(QStringLiteral("parent"))) {
        qint64 parent = 0;
        if (!t.IntOption(QStringLiteral("parent"), 0, 32767, parent, &error))
            return t.Usage(error);
        // Parent 0 puts the node at the top level and needs no lookup. Any other parent must exist
        // in this tree and must not be the node itself.
        if (parent == number || (parent != 0 && !tree->Exists(qint16(parent))))
            return t.Usage(QStringLiteral("there is no parent category %1").arg(parent));
        // A parent below its own child would hang the tree in a loop.
        for (qint16 d : tree->DescendantNumbers(qint16(number)))
            if (d == parent)
                return t.Usage(QStringLiteral("category %1 lies under %2").arg(parent).arg(number));
        node.setParentItemNumber(qint16(parent));
    }
    if (t.args.Has(QStringLiteral("kill-hours"))) {
        qint64 hours = 0;
        // Expiry takes 0 to 1000000 hours.
        if (!t.IntOption(QStringLiteral("kill-hours"), 0, 1000000, hours, &error))
            return t.Usage(error);
        node.setKillHours(qint32(hours));
    }
    if (t.args.Has(QStringLiteral("sort-by-title"))) {
        // Each of these two options is refused on the other kind of tree.
        if (dest)
            return t.Usage(QStringLiteral("--sort-by-title is for categories, not destinations"));
        bool on = false;
        if (!t.OnOffOption(QStringLiteral("sort-by-title"), on, &error))
            return t.Usage(error);
        node.setUserLong(on ? csmTitle : csmDefault);
    }
    if (t.args.Has(QStringLiteral("default"))) {
        if (!dest)
            return t.Usage(QStringLiteral("--default is for destinations"));
        bool on = false;
        if (!t.OnOffOption(QStringLiteral("default"), on, &error))
            return t.Usage(error);
        node.setUserLong(on ? 1 : 0);
    }
    // Nothing is written until every option has been checked, so one bad option leaves the stored
    // node as it was.
    if (!t.Db().SaveCategoryNode(tree, node))
        return t.Fail(QStringLiteral("could not save category %1").arg(number));
    t.Emit(nodeJson(node, dest), {QStringLiteral("Saved %1 %2").arg(number).arg(node.Description())});
    return kExitOk;
}

// ---- History -------------------------------------------------------------------

int runHistory(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    // Without --type the type stays nitUnknown, without --ref the ref stays 0, and login and
    // computer are "" when not given.
    enZezeItemType type = nitUnknown;
    if (t.args.Has(QStringLiteral("type")) && !Tool::ParseItemType(t.args.Value(QStringLiteral("type")), type))
        return t.Usage(QStringLiteral("--type takes story, audio or bulletin"));
    qint64 ref = 0;
    QString error;
    if (t.args.Has(QStringLiteral("ref")) && !t.IntOption(QStringLiteral("ref"), 1, 2147483647, ref, &error))
        return t.Usage(error);
    auto rs = t.Db().GetEditHistory(type, qint32(ref), t.args.Value(QStringLiteral("login")),
                                    t.args.Value(QStringLiteral("computer")));
    if (!rs)
        return t.Fail(QStringLiteral("could not read the edit history"));
    // The server reports column names in lower case: name them as the schema does,
    // so scripts read the same keys from either database.
    QStringList names;
    {
        // The schema's own field list for this dialect supplies the spelling. A reported column
        // matching a field without regard to case takes that field's name; one with no match keeps
        // the backend's name.
        const TableDefinition def =
            NewsTableDefinition(QStringLiteral("EditHistory"), t.Db().ADOConnection()->Dialect(), false);
        for (qint32 i = 0; i < rs->FieldCount(); ++i) {
            QString name = rs->Fields(i).Name();
            for (int k = 0; k < def.FieldCount; ++k)
                if (def.FieldNames[size_t(k)].compare(name, Qt::CaseInsensitive) == 0)
                    name = def.FieldNames[size_t(k)];
            names << name;
        }
    }
    QJsonArray rows;
    QStringList text;
    while (!rs->IsEOF()) {
        QJsonObject row;
        QStringList cells;
        for (qint32 i = 0; i < rs->FieldCount(); ++i) {
            const QVariant v = rs->Fields(i).Value();
            // Dates go out in the tool's JSON date form and its text form. A null becomes JSON
            // null and an empty cell, so the tab-separated columns stay in line.
            if (v.typeId() == QMetaType::QDateTime) {
                row.insert(names.at(i), Tool::DateJson(v.toDateTime()));
                cells << Tool::DateText(v.toDateTime());
            } else if (v.isNull()) {
                row.insert(names.at(i), QJsonValue::Null);
                cells << QString();
            } else {
                row.insert(names.at(i), QJsonValue::fromVariant(v));
                cells << v.toString();
            }
        }
        rows.append(row);
        text << cells.join(QLatin1Char('\t'));
        rs->MoveNext();
    }
    // The tab-separated header of column names goes first, but only when there is a row, so an
    // empty history prints no lines.
    if (!rows.isEmpty())
        text.prepend(names.join(QLatin1Char('\t')));
    t.Emit(rows, text);
    return kExitOk;
}

// ---- Settings ------------------------------------------------------------------

// Count: a count or size (never negative); Int: colours and flags, which may be
// system colour numbers above 0x7FFFFFFF (stored negative).
enum class Kind { Bool, Int, Count, Text, Password, Zone };
// One known setting: its stored key, the kind that decides how it is checked and shown, and its
// default as text.
struct Key {
    const char* name;
    Kind kind;
    // Numeric kinds keep their default as digits; defaultOf turns them into a number.
    const char* def;
};

// Every stored key with its default (what the settings object uses).
const Key kKeys[] = {
    {"Email.Enabled", Kind::Bool, "0"},
    {"Email.ServerLogin", Kind::Bool, "0"},
    {"Email.Server", Kind::Text, ""},
    {"Email.UserName", Kind::Text, ""},
    {"Email.Password", Kind::Password, ""},
    {"Stories.ReadWordsPerMinute", Kind::Count, "200"},
    {"Stories.NormalTextColour", Kind::Int, "0"},
    {"Stories.NormalBold", Kind::Int, "0"},
    {"Stories.NormalItalic", Kind::Int, "0"},
    {"Stories.NormalUnderLine", Kind::Int, "0"},
    {"Stories.NormalStrikeThru", Kind::Int, "0"},
    {"Stories.NormalSize", Kind::Count, "3"},
    {"Stories.NormalFont", Kind::Text, "Tahoma"},
    {"Stories.HighLightTextColour", Kind::Int, "255"},
    {"Stories.HighLightBold", Kind::Int, "1"},
    {"Stories.HighLightItalic", Kind::Int, "0"},
    {"Stories.HighLightUnderLine", Kind::Int, "0"},
    {"Stories.HighLightStrikeThru", Kind::Int, "0"},
    {"Stories.HighLightSize", Kind::Count, "3"},
    {"Stories.HighLightFont", Kind::Text, "Tahoma"},
    {"Stories.HighlightWords", Kind::Text, ""},
    {"Audio.UpdateAudioWithStoryDetails", Kind::Bool, "0"},
    {"Audio.DeleteStoryAudio", Kind::Bool, "0"},
    {"Audio.UpdateStoriesWithAudioChanges", Kind::Bool, "1"},
    {"Audio.WarnForAudioInCaptureRange", Kind::Bool, "1"},
    {"Audio.AlwaysCreatePeakFiles", Kind::Bool, "0"},
    {"Audio.AlterAudioRangeStart", Kind::Count, "9001"},
    {"Audio.AlterAudioRangeEnd", Kind::Count, "9999"},
    {"Audio.CaptureRangeStart", Kind::Count, "0"},
    {"Audio.CaptureRangeEnd", Kind::Count, "0"},
    {"Audio.ArchiveRangeStart", Kind::Count, "9900"},
    {"Audio.ArchiveRangeEnd", Kind::Count, "9999"},
    {"Stories.SoundExTitle", Kind::Bool, "1"},
    {"Stories.SoundExBody", Kind::Bool, "0"},
    {"Stories.SoundExWebTitle", Kind::Bool, "1"},
    {"Stories.SoundExWebSubTitle", Kind::Bool, "1"},
    {"Stories.SoundExWebBody", Kind::Bool, "0"},
    {"Stories.SoundExWebBodyShort", Kind::Bool, "0"},
    {"Stories.SoundExNotes", Kind::Bool, "0"},
    {"Stories.StripEmptyEdgeParagraphs", Kind::Bool, "1"},
    {"Stories.WarnBodyNotWebBodyChanged", Kind::Bool, "1"},
    {"Stories.WarnTitleNotWebTitleChanged", Kind::Bool, "1"},
    {"Stories.WarnNoBody", Kind::Bool, "1"},
    {"Stories.WarnNoWebBody", Kind::Bool, "0"},
    {"Stories.WarnNoWebShortBody", Kind::Bool, "0"},
    {"Stories.WarnNoWebTitle", Kind::Bool, "0"},
    {"Stories.WarnNoWebSubTitle", Kind::Bool, "0"},
    {"Stories.WarnNoAudioOutCue", Kind::Bool, "1"},
    {"Stories.DisplayImagesPanel", Kind::Bool, "1"},
    {"Stories.MaxImages", Kind::Count, "3"},
    {"Stories.FixedImageSize", Kind::Bool, "0"},
    {"Stories.ImageWidth", Kind::Count, "800"},
    {"Stories.ImageHeight", Kind::Count, "600"},
    {"Stories.ImageBackColour", Kind::Int, "16777215"},
    {"Twitter.Username", Kind::Text, ""},
    {"Twitter.PostField", Kind::Count, "2"},
    {"Twitter.Prefix", Kind::Text, ""},
    {"Twitter.Suffix", Kind::Text, ""},
    {"Twitter.Enabled", Kind::Bool, "0"},
    {"AudioBoo.Enabled", Kind::Bool, "0"},
    {"Facebook.Enabled", Kind::Bool, "0"},
    {"Settings.ReloadSettingsPrompt", Kind::Bool, "1"},
    {"TSW.WarnIfMissingWebTitle", Kind::Bool, "1"},
    {"TSW.WarnIfMissingWebSubTitle", Kind::Bool, "1"},
    {"TSW.WarnIfMissingWebBody", Kind::Bool, "1"},
    {"TSW.WarnIfMissingShortWebBody", Kind::Bool, "1"},
    {"TSW.PublishNotifyEmailAddress", Kind::Text, ""},
    {"TSW.PublishAudio", Kind::Bool, "1"},
    {"TSW.PublishImages", Kind::Bool, "1"},
    {"TSW.DestinationType", Kind::Count, "1"},
    {"TSW.DestinationLocation", Kind::Text, ""},
    {"TSW.PortNumber", Kind::Count, "21"},
    {"TSW.UserName", Kind::Text, ""},
    {"TSW.Password", Kind::Password, ""},
    {"TSW.CACertificateFile", Kind::Text, ""},
    {"TSW.SSHKnownHostsFile", Kind::Text, ""},
    {"TSW.SSHPrivateKeyFile", Kind::Text, ""},
    {"TSW.IndividualStoryTemplate", Kind::Text, "storytemplate.htm"},
    {"TSW.IndividualStoryDestination", Kind::Text, "zeze/story*.htm"},
    {"TSW.BulletinStoryTemplate", Kind::Text, "storytemplate.htm"},
    {"TSW.BulletinStoryDestination", Kind::Text, "zeze/bulletinstory?.htm"},
    {"TSW.BulletinListTemplate", Kind::Text, "bulletintemplate.htm"},
    {"TSW.BulletinListDestination", Kind::Text, "zeze/bulletin.htm"},
    {"TSW.RSSDestinationFilename", Kind::Text, "zeze/zeze.xml"},
    {"TSW.PublishedBaseLocation", Kind::Text, "http://www.example.com/"},
    {"TSW.RSSTitle", Kind::Text, ""},
    {"TSW.RSSDescription", Kind::Text, ""},
    {"TSW.RSSSiteURL", Kind::Text, "http://"},
    {"TSW.RSSCopyright", Kind::Text, ""},
    {"TSW.RSSImageURL", Kind::Text, "http://"},
    {"TSW.RSSAuthorsNames", Kind::Text, ""},
    {"TSW.RSSAuthorsEmails", Kind::Text, ""},
    {"TSW.AllowScriptsInBodies", Kind::Bool, "0"},
    {"Settings.LastChanged", Kind::Text, ""},
    {"Station.TimeZone", Kind::Zone, ""},
};

const Key* findKey(const QString& name)
{
    // Case is ignored, so "stories.readwordsperminute" finds Stories.ReadWordsPerMinute; the table
    // is searched in order and the first match wins.
    for (const Key& k : kKeys)
        if (name.compare(QString::fromLatin1(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QVariant defaultOf(const Key& k)
{
    // Numeric kinds get a qlonglong default, e.g. "200" gives 200; the others get their text as it
    // is.
    if (k.kind == Kind::Bool || k.kind == Kind::Int || k.kind == Kind::Count)
        return QString::fromLatin1(k.def).toLongLong();
    return QString::fromLatin1(k.def);
}

// What a key shows: passwords are never printed.
QJsonValue shownValue(Tool& t, const Key& k)
{
    // Read with the key's default, so a key with no row shows its default.
    const QVariant v = t.Db().Settings()->DatabaseSetting(QString::fromLatin1(k.name), defaultOf(k));
    if (k.kind == Kind::Password) {
        switch (ReadStoredPassword(v.toString()).state) {
        case StoredPasswordState::Empty:
            return QStringLiteral("(not set)");
        case StoredPasswordState::Readable:
            return QStringLiteral("(set)");
        case StoredPasswordState::OtherKey:
            return QStringLiteral("(set, other station key)");
        case StoredPasswordState::Unreadable:
            return QStringLiteral("(set, unreadable)");
        }
    }
    if (k.kind == Kind::Bool)
        return v.toString().toLongLong() != 0;
    if (k.kind == Kind::Int || k.kind == Kind::Count)
        return v.toString().toLongLong();
    return v.toString();
}

QString valueText(const QJsonValue& v)
{
    // Booleans as on/off and numbers as whole numbers; everything else, password states included,
    // as its string.
    if (v.isBool())
        return v.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}

int runSettingsList(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    QJsonObject o;
    QStringList text;
    // Only the keys in kKeys are listed, in table order; keys stored with --custom are not.
    for (const Key& k : kKeys) {
        const QJsonValue v = shownValue(t, k);
        o.insert(QString::fromLatin1(k.name), v);
        text << QStringLiteral("%1 = %2").arg(QString::fromLatin1(k.name), valueText(v));
    }
    t.Emit(o, text);
    return kExitOk;
}

int runSettingsGet(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    const QString name = t.words.value(0);
    const Key* k = findKey(name);
    QJsonValue v;
    // A known key is shown by its kind under its table spelling. Any other name is read raw as
    // text with an empty default and shown as typed.
    if (k)
        v = shownValue(t, *k);
    else
        v = t.Db().Settings()->DatabaseSetting(name, QString()).toString();
    QJsonObject o;
    o.insert(k ? QString::fromLatin1(k->name) : name, v);
    t.Emit(o, {valueText(v)});
    return kExitOk;
}

int runSettingsSet(Tool& t)
{
    const QString name = t.words.value(0);
    const Key* k = findKey(name);
    // A mistyped key would quietly become a new setting nobody reads.
    if (!k && !t.args.Has(QStringLiteral("custom")))
        return t.Usage(
            QStringLiteral("there is no setting '%1' (give --custom to store a setting of your own)").arg(name));
    if (!k && name.trimmed().isEmpty())
        return t.Usage(QStringLiteral("the setting needs a name"));
    // For a custom key, a name holding "password" in any case makes it secret too, e.g.
    // "Ftp.PASSWORD".
    const bool secret = k ? k->kind == Kind::Password : name.contains(QStringLiteral("password"), Qt::CaseInsensitive);
    if (secret && t.words.size() > 1)
        return t.Usage(QStringLiteral("passwords are never taken from the command line: leave VALUE out and type it "
                                      "(or give it on standard input)"));
    // These checks need no database, so usage errors are reported before Open.
    if (!secret && t.words.size() < 2)
        return t.Usage(QStringLiteral("usage: zezetool settings set KEY VALUE"));
    if (k && QString::fromLatin1(k->name) == QLatin1String("Settings.LastChanged"))
        return t.Usage(QStringLiteral("Settings.LastChanged is stamped by the library"));
    QString value = t.words.value(1);
    if (secret) {
        // The password is read from the terminal or standard input; if reading fails the value is
        // cleared, and an empty password is stored.
        if (!TerminalUi::ReadLine(QStringLiteral("Password for %1: ").arg(name), true, value))
            value.clear();
    }
    QVariant stored = value;
    QVariant def = k ? defaultOf(*k) : QVariant(QString());
    // Each known kind is checked and turned into what is stored. On/off becomes 1 or 0; Int takes
    // the whole qint32 range, negatives included; Count takes 0 to 2147483647. Text and custom
    // keys are stored as typed.
    if (k && k->kind == Kind::Bool) {
        bool on = false;
        if (!Tool::ParseOnOff(value, on))
            return t.Usage(QStringLiteral("%1 takes on or off").arg(QString::fromLatin1(k->name)));
        stored = on ? 1LL : 0LL;
    } else if (k && k->kind == Kind::Int) {
        qint64 n = 0;
        if (!Tool::ParseInt(value, -2147483647LL - 1, 2147483647LL, n))
            return t.Usage(QStringLiteral("%1 takes a whole number").arg(QString::fromLatin1(k->name)));
        stored = n;
    } else if (k && k->kind == Kind::Zone) {
        // Every workstation converts its dates with it: a name no computer knows would not do.
        if (!QTimeZone(value.trimmed().toUtf8()).isValid() || value.trimmed().startsWith(QLatin1Char('/')))
            return t.Usage(QStringLiteral("'%1' is not a time zone (an IANA name such as Europe/London)").arg(value));
        stored = value.trimmed();
    } else if (k && k->kind == Kind::Count) {
        qint64 n = 0;
        if (!Tool::ParseInt(value, 0, 2147483647LL, n))
            return t.Usage(QStringLiteral("%1 takes a whole number from 0").arg(QString::fromLatin1(k->name)));
        stored = n;
    }
    if (const int rc = t.Open())
        return rc;
    const QString key = k ? QString::fromLatin1(k->name) : name;
    // A non-empty password is stored encoded; an empty one is stored as empty text.
    if (secret)
        stored = value.isEmpty() ? QString() : EncodePassword(value);
    // If encoding gives nothing for a non-empty password, the command fails rather than store an
    // empty password.
    if (secret && !value.isEmpty() && stored.toString().isEmpty())
        return t.Fail(QStringLiteral("could not encode the password"));
    // Compare as the table stores it (text), so a value equal to the default removes the row.
    ClearLastProblem();
    // The default goes in as text, e.g. 200 becomes "200", so it compares with the stored text.
    if (!t.Db().Settings()->WriteDatabaseSetting(key, def.toString(), stored.toString()))
        return t.FailWithProblem(QStringLiteral("could not store %1").arg(key));
    // Other workstations notice the change and offer to reload.
    if (!t.Db().Settings()->WriteDatabaseSetting(QStringLiteral("Settings.LastChanged"), QString(),
                                                 XMLDateText(QDateTime::currentDateTime())))
        return t.FailWithProblem(QStringLiteral("%1 was stored, but the change stamp was not").arg(key));
    QJsonObject o;
    // Read back after writing, so the output shows what the table now holds; a password again
    // shows only its state.
    o.insert(key, k ? shownValue(t, *k) : QJsonValue(t.Db().Settings()->DatabaseSetting(key, QString()).toString()));
    t.Emit(o, {QStringLiteral("%1 = %2").arg(key, valueText(o.value(key)))});
    return kExitOk;
}

// ---- Housekeeping --------------------------------------------------------------

int runHousekeeping(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    // Stories are counted before and after the run. Other workstations can change the table
    // meanwhile, so StoriesBefore minus StoriesAfter need not equal StoriesRemoved.
    const qint64 before = countRows(t, QStringLiteral("Stories"));
    QJsonArray events;
    const bool json = t.Json();
    // What this run removed, per category: the progress texts only say where a
    // step began, and other workstations may be removing stories at the same time.
    QList<qint16> order;
    QHash<qint16, qint64> removed;
    // The category announced last. Each deletion is charged to it, and to category 0 if it comes
    // before any announcement.
    qint16 current = 0;
    // The job shows the progress line (and its percentage); the events below only
    // record what happened, per category.
    HousekeepingJob job(t.Db());
    new JobUiDelegate(&job);
    QObject::connect(
        &t.Db(), &cZezeDB::HouseKeepingCategory, [&](enZezeItemType type, qint16 category, const QString& action) {
            current = category;
            const QString name = t.CategoryName(t.Db().StoryCategories(), category);
            QJsonObject e;
            e.insert(QStringLiteral("ZezeItemType"), qint32(type));
            e.insert(QStringLiteral("Category"), category);
            e.insert(QStringLiteral("CategoryName"), name);
            e.insert(QStringLiteral("Action"), action);
            events.append(e);
            if (!json) {
                t.ui.ProgressHide();
                t.Out(QStringLiteral("%1 %2 (%3): %4").arg(Tool::ItemTypeName(type)).arg(category).arg(name, action));
                t.ui.ProgressShow(job.Title());
            }
        });
    // Only story deletions count. order keeps each category's first deletion: deletions in 3, 3, 5
    // give order [3, 5] with counts 2 and 1, total 3.
    QObject::connect(&t.Db(), &cZezeDB::ItemDeleted, [&](enZezeItemType type, qint32) {
        if (type != nitStory)
            return;
        if (!removed.contains(current))
            order.append(current);
        ++removed[current];
    });
    // Exec runs the whole job, and the handlers connected above fill events, order and removed
    // while it runs.
    const bool ran = job.Exec();
    t.ui.ProgressHide();
    // On failure only the job's error text is reported; nothing is emitted.
    if (!ran)
        return t.Fail(QStringLiteral("housekeeping did not run: ") + job.ErrorText());
    const qint64 after = countRows(t, QStringLiteral("Stories"));
    qint64 total = 0;
    QJsonArray perCategory;
    QStringList text;
    // Only categories that lost at least one story are listed, in the order they first lost one.
    for (const qint16 category : order) {
        const QString name = t.CategoryName(t.Db().StoryCategories(), category);
        QJsonObject c;
        c.insert(QStringLiteral("Category"), category);
        c.insert(QStringLiteral("CategoryName"), name);
        c.insert(QStringLiteral("Stories"), removed.value(category));
        perCategory.append(c);
        total += removed.value(category);
        text << QStringLiteral("%1 %2 (%3): %4 removed")
                    .arg(Tool::ItemTypeName(nitStory))
                    .arg(category)
                    .arg(name)
                    .arg(removed.value(category));
    }
    QJsonObject o;
    o.insert(QStringLiteral("Events"), events);
    o.insert(QStringLiteral("Removed"), perCategory);
    o.insert(QStringLiteral("StoriesBefore"), before);
    o.insert(QStringLiteral("StoriesRemoved"), total);
    o.insert(QStringLiteral("StoriesAfter"), after);
    // JSON mode prints one object at the end. Text mode prints the per-category lines and a
    // summary, since its events were already printed as they came.
    if (json) {
        t.EmitJson(o);
    } else {
        for (const QString& line : text)
            t.Out(line);
        t.Out(QStringLiteral("Housekeeping finished: %1 stories removed, %2 left").arg(total).arg(after));
    }
    return kExitOk;
}

// ---- Send-to locations ---------------------------------------------------------

QJsonObject sendToJson(const cSendTo& s)
{
    // The item and file types are written both as numbers and as descriptions, so scripts can use
    // either.
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), s.Reference());
    o.insert(QStringLiteral("Description"), s.Description());
    o.insert(QStringLiteral("ItemType"), qint32(s.ItemType()));
    o.insert(QStringLiteral("ItemTypeDescription"), s.ItemTypeDescription());
    o.insert(QStringLiteral("FileType"), qint32(s.FileType()));
    o.insert(QStringLiteral("FileTypeDescription"), s.FileTypeDescription());
    o.insert(QStringLiteral("FormatString"), s.FormatString());
    o.insert(QStringLiteral("Filepath"), s.Filepath());
    o.insert(QStringLiteral("FilenamePrefix"), s.FilenamePrefix());
    o.insert(QStringLiteral("FilenameFormat"), s.FilenameFormat());
    o.insert(QStringLiteral("FilenameSuffix"), s.FilenameSuffix());
    return o;
}

int runSendToList(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    QJsonArray arr;
    QStringList text;
    for (const auto& s : t.Db().GetSendToLocations(nitUnknown)) {
        arr.append(sendToJson(*s));
        // One line per location, e.g. 4  Web  [TYPE, FILETYPE, type=4 rate=44100]  -> /srv/out
        // name: "pre<TITLE>suf". The ", format" part is left out when there is no format string.
        text << QStringLiteral("%1  %2  [%3, %4%5]  -> %6  name: \"%7%8%9\"")
                    .arg(s->Reference())
                    .arg(s->Description(), s->ItemTypeDescription(), s->FileTypeDescription(),
                         s->FormatString().isEmpty() ? QString() : QStringLiteral(", ") + s->FormatString(),
                         s->Filepath(), s->FilenamePrefix(), s->FilenameFormat(), s->FilenameSuffix());
    }
    t.Emit(arr, text);
    return kExitOk;
}

int runSendToAdd(Tool& t)
{
    // The location is built and checked in full before Open, so a bad option stops before the
    // database is touched.
    auto s = std::make_shared<cSendTo>();
    s->setDescription(t.words.value(0).trimmed());
    if (s->Description().isEmpty())
        return t.Usage(QStringLiteral("the location needs a description"));
    // Audio is the kind when --type is absent.
    enZezeItemType type = nitAudio;
    if (t.args.Has(QStringLiteral("type")) && !Tool::ParseItemType(t.args.Value(QStringLiteral("type")), type))
        return t.Usage(QStringLiteral("--type takes audio, story or bulletin"));
    s->setItemType(type);
    if (!t.args.Has(QStringLiteral("folder")))
        return t.Usage(QStringLiteral("sendto add needs --folder DIR"));
    // Made absolute here, so a relative --folder is stored as a full path.
    s->setFilepath(Tool::Absolute(t.args.Value(QStringLiteral("folder"))));
    // An audio file unless a transport file is asked for; no format is plain WAV.
    s->setFileType(sftAudioFile);
    if (t.args.Has(QStringLiteral("file-type"))) {
        const QString ft = t.args.Value(QStringLiteral("file-type")).toLower();
        if (ft == QLatin1String("audio"))
            s->setFileType(sftAudioFile);
        else if (ft == QLatin1String("transport"))
            s->setFileType(sftAudioTransportFile);
        else
            return t.Usage(QStringLiteral("--file-type takes audio or transport"));
    }
    const QString format = t.args.Value(QStringLiteral("format")).trimmed();
    if (!format.isEmpty()) {
        if (s->FileType() != sftAudioFile)
            return t.Usage(QStringLiteral("--format is for audio files, not transport files"));
        cAudioFormat f;
        // Parse checks the text's form. CheckFormat then checks that it can be exported and
        // supplies the reason shown when it cannot.
        if (!f.Parse(format))
            return t.Usage(QStringLiteral("--format is not an audio format string (e.g. \"type=4 rate=44100 "
                                          "channels=2 bitrate=128\")"));
        // Refused now, with the reason, rather than at the first export.
        QString why;
        if (cCopyAudioFileNCT::CheckFormat(format, &why) != 16)
            return t.Usage(QStringLiteral("--format cannot be exported: ") + why);
        s->setFormatString(format);
    }
    if (t.args.Has(QStringLiteral("prefix")))
        s->setFilenamePrefix(t.args.Value(QStringLiteral("prefix")));
    if (t.args.Has(QStringLiteral("name-format")))
        s->setFilenameFormat(t.args.Value(QStringLiteral("name-format")));
    if (t.args.Has(QStringLiteral("suffix")))
        s->setFilenameSuffix(t.args.Value(QStringLiteral("suffix")));
    if (const int rc = t.Open())
        return rc;
    // Descriptions must be unique, so one already in use is refused before anything is saved.
    if (t.Db().GetSendToLocationByDescription(s->Description()))
        return t.Fail(QStringLiteral("there is already a send-to location '%1'").arg(s->Description()));
    // The list is saved as a whole: the stored locations read with nitUnknown, plus the new one.
    auto all = t.Db().GetSendToLocations(nitUnknown);
    all.append(s);
    if (!t.Db().SaveSendToLocations(all))
        return t.Fail(QStringLiteral("could not save the send-to locations"));
    t.Emit(sendToJson(*s),
           {QStringLiteral("Added send-to location %1 '%2'").arg(s->Reference()).arg(s->Description())});
    return kExitOk;
}

int runSendToDelete(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    const QString which = t.words.value(0);
    auto all = t.Db().GetSendToLocations(nitUnknown);
    qint64 ref = 0;
    // which counts as a reference only if it is a whole number from 1 up. Either way it is also
    // compared with each description, ignoring case, and the last location that matches is
    // removed: "12" can hit reference 12 or a location described "12".
    const bool byRef = Tool::ParseInt(which, 1, 2147483647, ref);
    qsizetype index = -1;
    for (qsizetype i = 0; i < all.size(); ++i)
        if ((byRef && all[i]->Reference() == ref) || all[i]->Description().compare(which, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        return t.Fail(QStringLiteral("there is no send-to location '%1'").arg(which));
    const QString description = all[index]->Description();
    // The remaining list is saved back whole, without the removed location.
    all.removeAt(index);
    if (!t.Db().SaveSendToLocations(all))
        return t.Fail(QStringLiteral("could not save the send-to locations"));
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), description);
    t.Emit(o, {QStringLiteral("Deleted send-to location '%1'").arg(description)});
    return kExitOk;
}

// ---- Feeds ---------------------------------------------------------------------

QJsonObject feedJson(const cTwitterRSSFeed& f)
{
    QJsonObject o;
    // The keys follow the structure's own members, lower-case source included; LastRetrieval goes
    // through DateJson.
    o.insert(QStringLiteral("Reference"), f.Reference);
    o.insert(QStringLiteral("FeedType"), qint32(f.FeedType));
    o.insert(QStringLiteral("source"), f.source);
    o.insert(QStringLiteral("Category"), f.Category);
    o.insert(QStringLiteral("Priority"), f.Priority);
    o.insert(QStringLiteral("LastStatusID"), f.LastStatusID);
    o.insert(QStringLiteral("LastRetrieval"), Tool::DateJson(f.LastRetrieval));
    return o;
}

// Why the capture's last round of the feed failed ("" when it did not).
QString feedLastError(Tool& t, const cTwitterRSSFeed& f)
{
    FeedFetchState state;
    // The result of ReadFetchState is not checked; lastError is returned as the call leaves it.
    CaptureStore(t.Db().Context()).ReadFetchState(f.Reference, state);
    return state.lastError;
}

int runFeedsList(Tool& t)
{
    if (const int rc = t.Open())
        return rc;
    auto c = t.Db().ADOConnection();
    Recordset rs;
    // All references are read in order first and the recordset is closed; the settings are then
    // read one reference at a time.
    if (!c || !rs.Open(QStringLiteral("SELECT [reference] FROM [TwitterRSSFeeds] ORDER BY [reference]"), *c))
        return t.Fail(QStringLiteral("could not read the feed subscriptions"));
    QList<qint32> refs;
    for (; !rs.IsEOF(); rs.MoveNext())
        refs << rs.Fields(0).Int();
    rs.Close();
    QJsonArray arr;
    QStringList text;
    for (qint32 r : refs) {
        const auto f = t.Db().GetFeedSettings(r);
        // A reference whose settings cannot be read is skipped, not reported.
        if (!f)
            continue;
        const QString lastError = feedLastError(t, *f);
        QJsonObject o = feedJson(*f);
        o.insert(QStringLiteral("LastError"), lastError);
        arr.append(o);
        // e.g. "7  rss  example.com/feed  category 3  priority 1", followed by the last-read and
        // last-error parts only when there is something to show.
        text << QStringLiteral("%1  %2  %3  category %4  priority %5%6%7")
                    .arg(f->Reference)
                    .arg(f->FeedType == enRSS ? QStringLiteral("rss") : QStringLiteral("twitter"), f->source)
                    .arg(f->Category)
                    .arg(f->Priority)
                    .arg(f->LastRetrieval.isValid() ? QStringLiteral("  last read ") + Tool::DateText(f->LastRetrieval)
                                                    : QString(),
                         lastError.isEmpty() ? QString() : QStringLiteral("  last error: ") + lastError);
    }
    t.Emit(arr, text);
    return kExitOk;
}

int runFeedsAdd(Tool& t)
{
    const QString kind = t.words.value(0).toLower();
    auto f = std::make_shared<cTwitterRSSFeed>();
    QString source = t.words.value(1).trimmed();
    if (kind == QLatin1String("twitter")) {
        f->FeedType = enTwitter;
        // Every '@' is removed, so "@newsdesk" is stored as "newsdesk".
        source.remove(QLatin1Char('@'));
    } else if (kind == QLatin1String("rss")) {
        f->FeedType = enRSS;
        // Kept without "http://"; only the scheme and host lose their case: a
        // feed's path is case-sensitive, and the look-ups ignore case anyway.
        if (source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            source = source.mid(7);
        const qsizetype scheme = source.indexOf(QLatin1String("://"));
        const qsizetype hostStart = scheme < 0 ? 0 : scheme + 3;
        qsizetype hostEnd = source.indexOf(QLatin1Char('/'), hostStart);
        if (hostEnd < 0)
            hostEnd = source.size();
        source = source.left(hostEnd).toLower() + source.mid(hostEnd);
    } else
        return t.Usage(QStringLiteral("feeds add takes twitter or rss"));
    if (source.isEmpty())
        return t.Usage(QStringLiteral("the feed needs a source"));
    f->source = source;
    if (const int rc = t.Open())
        return rc;
    // The category is dscLocal unless CategoryOption takes another; each helper returns a nonzero
    // exit code on a bad value, and the command stops with it.
    qint16 category = dscLocal;
    if (const int rc = t.CategoryOption(t.Db().StoryCategories(), QStringLiteral("story category"), category))
        return rc;
    f->Category = category;
    qint16 priority = 0;
    if (const int rc = t.PriorityOption(priority))
        return rc;
    f->Priority = qint32(priority);
    // A source is checked against its own kind only, so the same text may be subscribed both as an
    // account and as a feed.
    const bool duplicate = f->FeedType == enTwitter ? t.Db().TwitterUsernameSubscribedTo(0, source)
                                                    : t.Db().RSSFeedSubscribedTo(0, source);
    if (duplicate)
        return t.Fail(QStringLiteral("'%1' is already subscribed to").arg(source));
    if (!t.Db().SaveFeedSettings(f))
        return t.Fail(QStringLiteral("could not save the subscription"));
    // The text output is the new reference alone, so a script can read it directly.
    t.Emit(feedJson(*f), {QString::number(f->Reference)});
    return kExitOk;
}

int runFeedsDelete(Tool& t)
{
    qint64 ref = 0;
    // The reference is checked before Open, and an unknown one is reported as missing before any
    // delete is tried.
    if (!Tool::ParseInt(t.words.value(0), 1, 2147483647, ref))
        return t.Usage(QStringLiteral("feeds delete takes the subscription's reference"));
    if (const int rc = t.Open())
        return rc;
    if (!t.Db().GetFeedSettings(qint32(ref)))
        return t.Fail(QStringLiteral("there is no subscription %1").arg(ref));
    if (!t.Db().DeleteTwitterRSSFeedSettings(qint32(ref)))
        return t.Fail(QStringLiteral("could not delete subscription %1").arg(ref));
    QJsonObject o;
    o.insert(QStringLiteral("Deleted"), ref);
    t.Emit(o, {QStringLiteral("Deleted subscription %1").arg(ref)});
    return kExitOk;
}

} // namespace

// Registers each admin command with its command words, usage line, help text, value options, flag
// options, two word counts and its handler. The counts match the words each usage line takes, e.g.
// 1 and 2 for "settings set KEY [VALUE]".
void AddAdminCommands(QList<Command>& c)
{
    // init and info share runInfo. Only init declares --station, and it passes true so Open may
    // create the database.
    c.append({{QStringLiteral("init")},
              QStringLiteral("[--station NAME]"),
              QStringLiteral("Opens the news database, creating it when it does not exist (on a server too),\n"
                             "installs the shipped web templates into its HTMLDocs folder and shows what\n"
                             "'info' shows. --station names the station."),
              {QStringLiteral("station")},
              {},
              0,
              0,
              [](Tool& t) { return runInfo(t, true); }});
    c.append({{QStringLiteral("info")},
              QString(),
              QStringLiteral("Shows the backend, location, station, version and how many items the database "
                             "holds."),
              {},
              {},
              0,
              0,
              [](Tool& t) { return runInfo(t, false); }});
    c.append({{QStringLiteral("categories")},
              QStringLiteral("story|audio|bulletin|priorities|destinations"),
              QStringLiteral("Shows a category tree: number, name, expiry, sort order or default flag."),
              {},
              {},
              1,
              1,
              runCategories});
    // The value options declared here are the names runCategorySet reads through t.args.
    c.append({{QStringLiteral("category"), QStringLiteral("set")},
              QStringLiteral("KIND NUMBER [options]"),
              QStringLiteral("Adds or changes one node of a tree (KIND as for 'categories').\n"
                             "  --name NAME            its name (needed for a new node)\n"
                             "  --parent N             the node it hangs under (0: top level)\n"
                             "  --kill-hours H         housekeeping deletes its stories after H hours (0: never)\n"
                             "  --sort-by-title on|off the story list sorts it by title\n"
                             "  --default on|off       destinations: added to every new story"),
              {QStringLiteral("category-name"), QStringLiteral("parent"), QStringLiteral("kill-hours"),
               QStringLiteral("sort-by-title"), QStringLiteral("default")},
              {},
              2,
              2,
              runCategorySet});
    c.append({{QStringLiteral("history")},
              QStringLiteral("[--type T] [--ref N] [--login L] [--computer C]"),
              QStringLiteral("Shows the edit history, newest first, optionally for one item kind (story, audio,\n"
                             "bulletin), one item, one login or one computer."),
              {QStringLiteral("type"), QStringLiteral("ref"), QStringLiteral("login"), QStringLiteral("computer")},
              {},
              0,
              0,
              runHistory});
    c.append({{QStringLiteral("settings"), QStringLiteral("list")},
              QString(),
              QStringLiteral("Shows every stored setting with its value (passwords only as set / not set)."),
              {},
              {},
              0,
              0,
              runSettingsList});
    c.append({{QStringLiteral("settings"), QStringLiteral("get")},
              QStringLiteral("KEY"),
              QStringLiteral("Shows one setting (keys such as Stories.HighlightWords, compared without case)."),
              {},
              {},
              1,
              1,
              runSettingsGet});
    // --custom is declared as a flag and takes no value. VALUE may be left out so that a password
    // can be typed.
    c.append({{QStringLiteral("settings"), QStringLiteral("set")},
              QStringLiteral("KEY [VALUE]"),
              QStringLiteral("Stores one setting; a value equal to the default removes its row. On/off settings\n"
                             "take on or off. Passwords (Email.Password, TSW.Password) are never given on the\n"
                             "command line: they are read from the terminal, or from standard input.\n"
                             "  --custom   store a key the library does not know (a setting of your own)"),
              {},
              {QStringLiteral("custom")},
              1,
              2,
              runSettingsSet});
    c.append({{QStringLiteral("housekeeping")},
              QString(),
              QStringLiteral("Deletes expired stories category by category, printing each category event."),
              {},
              {},
              0,
              0,
              runHousekeeping});
    c.append({{QStringLiteral("sendto"), QStringLiteral("list")},
              QString(),
              QStringLiteral("Shows the send-to locations."),
              {},
              {},
              0,
              0,
              runSendToList});
    c.append({{QStringLiteral("sendto"), QStringLiteral("add")},
              QStringLiteral("DESCRIPTION --folder DIR [options]"),
              QStringLiteral("Adds a send-to location.\n"
                             "  --type audio|story|bulletin  the item kind it takes (default audio)\n"
                             "  --folder DIR                 where exported files go\n"
                             "  --file-type audio|transport  a converted audio file (the default) or a zip with\n"
                             "                               the audio as it is and a description\n"
                             "  --format TEXT                the audio file's format, e.g. \"type=4 rate=44100\n"
                             "                               channels=2 bitrate=128\" (MP3); none or \"\" is\n"
                             "                               plain WAV (16-bit PCM, 44100 Hz, stereo)\n"
                             "  --prefix P --name-format F --suffix S\n"
                             "                               the file name: P + F + S; F may hold <TITLE>,\n"
                             "                               <CARTNUMBER>, <REFERENCE>"),
              {QStringLiteral("type"), QStringLiteral("folder"), QStringLiteral("format"), QStringLiteral("file-type"),
               QStringLiteral("prefix"), QStringLiteral("name-format"), QStringLiteral("suffix")},
              {},
              1,
              1,
              runSendToAdd});
    c.append({{QStringLiteral("sendto"), QStringLiteral("delete")},
              QStringLiteral("REF|DESCRIPTION"),
              QStringLiteral("Removes a send-to location."),
              {},
              {},
              1,
              1,
              runSendToDelete});
    c.append({{QStringLiteral("feeds"), QStringLiteral("list")},
              QString(),
              QStringLiteral("Shows the Twitter and RSS subscriptions."),
              {},
              {},
              0,
              0,
              runFeedsList});
    // category and priority are read in runFeedsAdd through CategoryOption and PriorityOption.
    c.append({{QStringLiteral("feeds"), QStringLiteral("add")},
              QStringLiteral("twitter|rss SOURCE [--category N] [--priority N]"),
              QStringLiteral("Subscribes to a Twitter account or an RSS feed; zeze-capture files its items in\n"
                             "the story category (number or name) with the priority."),
              {QStringLiteral("category"), QStringLiteral("priority")},
              {},
              2,
              2,
              runFeedsAdd});
    c.append({{QStringLiteral("feeds"), QStringLiteral("delete")},
              QStringLiteral("REF"),
              QStringLiteral("Removes a subscription."),
              {},
              {},
              1,
              1,
              runFeedsDelete});
}

} // namespace zezetool
