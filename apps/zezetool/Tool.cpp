/*
 * Holds one command-line run's parsed options and words, the terminal user interface and the
 * lazily opened news database. Location, DBConnect and DBName work out where and how to connect
 * from --db, ZEZE_DB, --server and --name. Open uses them once to attach the cart store and the
 * user and open the database. Out, Err, Fail, Usage and Emit write terminal-safe lines or JSON and
 * return the process exit codes. Fail also folds in the interface's held-back problem reports. The
 * remaining helpers parse option values, resolve category numbers and names, and turn stories,
 * audio items and bulletins into JSON objects and labelled text lines.
 */
#include "Tool.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/directory/clsUserDirectory.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "core/Log.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/cZezeDB.h"
#include "model/cStoryDestination.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/ShippedTemplates.h"
#include "publish/cZezeTSW.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

namespace zezetool {

using namespace zeze;

// Writes the UTF-8 bytes without flushing. Callers flush when a line is complete.
void Tool::WriteTo(FILE* f, const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
}

// Resolved against the current folder and cleaned, so a/../b becomes the absolute path of b.
QString Tool::Absolute(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

Tool::Tool() = default;

// The cart store is detached before the database is closed, so closing does not run with the store
// still attached.
Tool::~Tool()
{
    if (m_db) {
        m_db->setPlayoutSysAudio(nullptr);
        m_db->CloseZezeDatabase();
    }
}

// The first of --db, the ZEZE_DB environment variable and a "newsroom" folder in the current
// directory is used, made absolute.
QString Tool::Location() const
{
    QString dir = args.Value(QStringLiteral("db"));
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ZEZE_DB");
    if (dir.isEmpty())
        dir = QStringLiteral("newsroom");
    return Absolute(dir);
}

// Without --server this is an SQLite file in Location. With a bare server text such as localhost
// it becomes Provider=PostgreSQL;Host=localhost. Any text containing '=' is used as given.
QString Tool::DBConnect() const
{
    if (!IsServer())
        return QStringLiteral("Provider=SQLite;Data Source=") + Location();
    const QString text = args.Value(QStringLiteral("server")).trimmed();
    // A bare host (or socket folder) is a PostgreSQL server with libpq's defaults.
    if (!text.contains(QLatin1Char('=')))
        return QStringLiteral("Provider=PostgreSQL;Host=") + text;
    return text;
}

QString Tool::DBConnectWithCatalog() const
{
    return DBConnect() + QStringLiteral(";Initial Catalog=") + DBName();
}

// In server mode the name comes from --name and may be empty. Open rejects that case before
// connecting.
QString Tool::DBName() const
{
    if (!IsServer())
        return QString::fromLatin1(kEmbeddedName);
    return args.Value(QStringLiteral("name"));
}

// --carts takes precedence; otherwise the Carts folder inside Location is used.
QString Tool::CartsFolder() const
{
    const QString c = args.Value(QStringLiteral("carts"));
    if (!c.isEmpty())
        return Absolute(c);
    return QDir(Location()).filePath(QStringLiteral("Carts"));
}

// Calling Open again after success does nothing. Each failure returns the exit code from Usage or
// Fail, and m_db may then already exist in a half-set-up state. Checks run before any connection:
// the name, the connection text's syntax, and the backend.
int Tool::Open(bool createOnServer)
{
    if (m_db)
        return kExitOk;
    if (IsServer() && DBName().isEmpty())
        return Usage(QStringLiteral("--server needs --name NAME (the database on the server)"));
    const QString full = DBConnectWithCatalog();
    ConnectionText parsed;
    QString error;
    if (!ConnectionText::Parse(full, parsed, &error))
        return Usage(QStringLiteral("the connection text is not understood: ") + error);
    if (IsServer() && parsed.backend != Backend::PostgreSQL)
        return Usage(QStringLiteral("--server takes a PostgreSQL connection text (Provider=PostgreSQL;Host=...)"));
    if (IsServer()) {
        // A false result with an empty error means the server answered but has no such database. A
        // non-empty error means it could not be reached. Only init passes createOnServer, so only
        // init makes the database.
        if (!DatabaseExists(full, &error)) {
            if (!createOnServer) {
                if (!error.isEmpty())
                    return Fail(QStringLiteral("cannot reach the database '%1': %2").arg(DBName(), error));
                return Fail(
                    QStringLiteral("the server has no database '%1' (make it with 'zezetool init')").arg(DBName()));
            }
            if (!CreateDatabase(full, &error))
                return Fail(QStringLiteral("cannot create the database '%1': %2").arg(DBName(), error));
        }
    }
    // The folder is made in server mode too, because the cart store and the users folder are found
    // through Location.
    if (!QDir().mkpath(Location()))
        return Fail(QStringLiteral("cannot make the folder '%1'").arg(Location()));

    cZezeTSW::RegisterWithDatabase();
    m_db = std::make_unique<cZezeDB>();
    if (args.Has(QStringLiteral("debug"))) {
        qint64 level = 0;
        // --debug accepts whole numbers from -1 to 100.
        if (!ParseInt(args.Value(QStringLiteral("debug")), -1, 100, level))
            return Usage(QStringLiteral("--debug takes a number"));
        m_db->setDebugMode(qint32(level));
    }
    m_carts = std::make_shared<cFolderCartStore>(CartsFolder());
    m_db->setPlayoutSysAudio(m_carts);
    // --user falls back to the system login name. If both are empty, no current user is set.
    const QString login = args.Value(QStringLiteral("user"), clsUserDirectory::SystemLoginName());
    if (!login.isEmpty()) {
        clsUserDirectory users(clsUserDirectory::UsersFolderFor(Location()));
        m_user = users.Login(login);
        m_db->setCurrentUser(m_user);
    }
    // Cleared first so that LastProblem afterwards describes only this open.
    ClearLastProblem();
    const qint32 rc = m_db->OpenZezeDatabase(Location(), DBConnect(), DBName(), natTool);
    if (rc != 0) {
        // The library keeps why (a damaged file, an unreadable folder, a lost server).
        const QString why = LastProblem().Text();
        // Its reason in words when the library has one; the bare number only without.
        const QString where = IsServer() ? MaskConnectionText(DBConnect()) : Location();
        if (why.isEmpty())
            return Fail(QStringLiteral("could not open the news database '%1' in '%2' (error %3)")
                            .arg(DBName(), where)
                            .arg(rc));
        return Fail(QStringLiteral("could not open the news database '%1' in '%2': %3").arg(DBName(), where, why));
    }
    // A read-only database is only warned about. Open still succeeds.
    if (!m_db->ReadOnlyReason().isEmpty())
        Err(m_db->ReadOnlyReason() + QStringLiteral("; it is open for reading only"));
    return kExitOk;
}

void Tool::Out(const QString& line)
{
    // Escaped without keeping newlines, so an embedded newline shows as \n and each call prints
    // exactly one line.
    WriteTo(stdout, TerminalText(line) + QLatin1Char('\n'));
    std::fflush(stdout);
}

void Tool::Err(const QString& line)
{
    WriteTo(stderr, QStringLiteral("zezetool: ") + TerminalText(line) + QLatin1Char('\n'));
    std::fflush(stderr);
}

// Example: for "cannot open: disk full" with a report whose reason is "disk full", nothing is
// added. A different reason is appended after ": ". All held reports are used up either way.
int Tool::Fail(const QString& message)
{
    // One line per failure: the library's reports add only the reasons the
    // message does not already give.
    QString line = message;
    for (const QString& report : ui.TakeReports()) {
        const QString reason = TerminalUi::ReportReason(report);
        if (!reason.isEmpty() && !line.contains(reason))
            line += QStringLiteral(": ") + reason;
    }
    Err(line);
    return kExitFailure;
}

void Tool::FlushReports()
{
    // Leftover reports are printed whole and keep their newlines, unlike Fail, which uses only
    // their one-line reasons.
    for (const QString& report : ui.TakeReports())
        WriteTo(stderr, QStringLiteral("zezetool: ") + TerminalText(report, true) + QLatin1Char('\n'));
    std::fflush(stderr);
}

int Tool::FailWithProblem(const QString& message)
{
    const QString why = LastProblem().Text();
    // The library's last problem text is appended when there is one.
    return Fail(why.isEmpty() ? message : message + QStringLiteral(": ") + why);
}

int Tool::Usage(const QString& message)
{
    Err(message);
    WriteTo(stderr, QStringLiteral("Try 'zezetool --help' or 'zezetool COMMAND --help'.\n"));
    return kExitUsage;
}

// A JSON document holds only an array or an object, so a scalar is wrapped. The number 5 comes out
// as {"Result": 5}.
void Tool::EmitJson(const QJsonValue& value)
{
    QJsonDocument doc;
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else if (value.isObject())
        doc = QJsonDocument(value.toObject());
    else {
        QJsonObject o;
        o.insert(QStringLiteral("Result"), value);
        doc = QJsonDocument(o);
    }
    WriteTo(stdout, QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
    std::fflush(stdout);
}

void Tool::Emit(const QJsonValue& json, const QStringList& text)
{
    if (Json())
        EmitJson(json);
    else
        for (const QString& l : text)
            Out(l);
}

// The text is trimmed and the range is inclusive. " 42 " passes; "4x" and values outside the range
// fail. value is left untouched on failure.
bool Tool::ParseInt(const QString& text, qint64 min, qint64 max, qint64& value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    value = v;
    return true;
}

// An option that is absent reads as empty text and fails. error must point somewhere, because the
// message is always written on failure.
bool Tool::IntOption(const QString& name, qint64 min, qint64 max, qint64& value, QString* error) const
{
    if (!ParseInt(args.Value(name), min, max, value)) {
        *error = QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return false;
    }
    return true;
}

bool Tool::ParseOnOff(const QString& text, bool& value)
{
    // Matching is case-insensitive, so ON, Yes and TRUE are all accepted.
    const QString v = text.trimmed().toLower();
    if (v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1"))
        value = true;
    else if (v == QLatin1String("off") || v == QLatin1String("no") || v == QLatin1String("false") ||
             v == QLatin1String("0"))
        value = false;
    else
        return false;
    return true;
}

bool Tool::OnOffOption(const QString& name, bool& value, QString* error) const
{
    if (!ParseOnOff(args.Value(name), value)) {
        *error = QStringLiteral("--%1 takes on or off").arg(name);
        return false;
    }
    return true;
}

QDateTime Tool::ParseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order and the first valid result wins. A date alone gives midnight.
    // Text matching none gives an invalid QDateTime.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return QDateTime();
}

bool Tool::ResolveCategory(clsCategories* tree, const QString& text, qint16& number)
{
    if (!tree)
        return false;
    qint64 n = 0;
    // Text that parses as a number is only ever looked up as a number and never falls back to
    // description matching. A null tree gives false.
    if (ParseInt(text, -32768, 32767, n)) {
        if (!tree->Exists(qint16(n)))
            return false;
        number = qint16(n);
        return true;
    }
    // Positions run from 1 to Count. The first description that matches, ignoring case and
    // surrounding spaces, wins.
    for (qint32 i = 1; i <= tree->Count(); ++i) {
        const auto node = tree->ItemByIndex(i);
        if (node && node->Description().compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
            number = node->ItemNumber();
            return true;
        }
    }
    return false;
}

// Matching is case-insensitive and accepts singular or plural. m_db must already be open. An
// unknown kind gives null.
clsCategories* Tool::CategoryTree(const QString& kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("story") || k == QLatin1String("stories"))
        return m_db->StoryCategories();
    if (k == QLatin1String("audio"))
        return m_db->AudioCategories();
    if (k == QLatin1String("bulletin") || k == QLatin1String("bulletins"))
        return m_db->BulletinCategories();
    if (k == QLatin1String("priorities") || k == QLatin1String("priority"))
        return m_db->StoryPriorities();
    if (k == QLatin1String("destinations") || k == QLatin1String("destination"))
        return m_db->Destinations();
    return nullptr;
}

bool Tool::ReferenceWord(int index, qint32& ref) const
{
    qint64 v = 0;
    // A missing word reads as empty and fails. References run from 1 to the largest qint32.
    if (!ParseInt(words.value(index), 1, 2147483647, v))
        return false;
    ref = qint32(v);
    return true;
}

int Tool::BadReference()
{
    return Usage(QStringLiteral("a reference is a whole number above 0"));
}

// Opens the database on demand. On failure rc holds Open's or Fail's exit code and null is
// returned, so callers must check rc before using the result. LoadAudio and LoadBulletin follow
// the same pattern.
std::shared_ptr<cZezeStory> Tool::LoadStory(qint32 ref, int* rc)
{
    *rc = Open();
    if (*rc)
        return nullptr;
    auto story = m_db->GetStory(ref);
    if (!story)
        *rc = Fail(QStringLiteral("there is no story %1").arg(ref));
    return story;
}

std::shared_ptr<cZezeAudio> Tool::LoadAudio(qint32 ref, int* rc)
{
    *rc = Open();
    if (*rc)
        return nullptr;
    auto audio = m_db->GetAudio(ref);
    if (!audio)
        *rc = Fail(QStringLiteral("there is no audio item %1").arg(ref));
    return audio;
}

std::shared_ptr<cZezeBulletin> Tool::LoadBulletin(qint32 ref, int* rc)
{
    *rc = Open();
    if (*rc)
        return nullptr;
    auto bulletin = m_db->GetBulletin(ref);
    if (!bulletin)
        *rc = Fail(QStringLiteral("there is no bulletin %1").arg(ref));
    return bulletin;
}

int Tool::CategoryOption(clsCategories* tree, const QString& noun, qint16& number)
{
    const QString name = QStringLiteral("category");
    // When --category is absent, number keeps its value and the result is success.
    if (args.Has(name) && !ResolveCategory(tree, args.Value(name), number))
        return Usage(QStringLiteral("there is no %1 '%2'").arg(noun, args.Value(name)));
    return kExitOk;
}

int Tool::PriorityOption(qint16& number)
{
    // Needs the database to be open already, because Db() and the priority tree are used without a
    // check.
    clsCategories* priorities = Db().StoryPriorities();
    if (args.Has(QStringLiteral("priority"))) {
        qint64 p = 0;
        // The explicit priority must parse as a 16-bit number and must exist in the station's
        // tree.
        if (!ParseInt(args.Value(QStringLiteral("priority")), -32768, 32767, p) || !priorities->Exists(qint16(p)))
            return Usage(QStringLiteral("there is no priority %1").arg(args.Value(QStringLiteral("priority"))));
        number = qint16(p);
        return kExitOk;
    }
    // The lowest number the station defines (1, "Normal", unless changed).
    bool found = false;
    for (const auto& node : priorities->DepthFirst()) {
        // The !found test lets the first node set number whatever its previous value was. Later
        // nodes replace it only if lower: priorities 1, 2 and 5 give 1. An empty tree gives 0.
        if (node && (!found || node->ItemNumber() < number)) {
            number = node->ItemNumber();
            found = true;
        }
    }
    if (!found)
        number = 0;
    return kExitOk;
}

QJsonValue Tool::DateJson(const QDateTime& d)
{
    // An invalid date becomes JSON null rather than an empty string.
    if (!d.isValid())
        return QJsonValue::Null;
    return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString Tool::DateText(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString Tool::CategoryName(clsCategories* tree, qint16 number) const
{
    const auto node = tree ? tree->Item(number) : nullptr;
    return node ? node->Description() : QString();
}

QString Tool::ItemTypeName(enZezeItemType type)
{
    switch (type) {
    case nitStory:
        return QStringLiteral("story");
    case nitAudio:
        return QStringLiteral("audio");
    case nitBulletin:
        return QStringLiteral("bulletin");
    case nitAdvert:
        return QStringLiteral("advert");
    default:
        return QStringLiteral("unknown");
    }
}

// Besides the names, the numbers the code pairs with each type are accepted, such as 41 for story
// and 4 for advert.
bool Tool::ParseItemType(const QString& text, enZezeItemType& type)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("story") || t == QLatin1String("41"))
        type = nitStory;
    else if (t == QLatin1String("audio") || t == QLatin1String("42"))
        type = nitAudio;
    else if (t == QLatin1String("bulletin") || t == QLatin1String("43"))
        type = nitBulletin;
    else if (t == QLatin1String("advert") || t == QLatin1String("4"))
        type = nitAdvert;
    else
        return false;
    return true;
}

QString Tool::ShellWord(const QString& word)
{
    // Words made only of these characters are returned as they are, for example a/b-c.txt.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    bool control = false;
    for (const QChar c : word)
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() <= 0x9f);
    // Without control characters, single quotes are enough. it's becomes 'it'\''s'.
    if (!control) {
        QString quoted = word;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    // With control characters, the $'...' form is used. Backslash and quote are escaped, and each
    // control character becomes its UTF-8 bytes in lower-case hex. Tab becomes \x09 and U+0085
    // becomes \xc2\x85.
    QString out = QStringLiteral("$'");
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'\'')
            out += QLatin1Char('\\') + c;
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            // As UTF-8 bytes, which is what the name holds on disk.
            for (const char b : QString(c).toUtf8())
                out += QStringLiteral("\\x%1").arg(int(static_cast<unsigned char>(b)), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('\'');
}

QString Tool::CommandName()
{
    // The bare name zezetool is used only when the one found on PATH resolves to this very
    // executable. Otherwise the quoted path of this executable is used.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("zezetool"));
    if (!self.isEmpty() && !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return QStringLiteral("zezetool");
    return ShellWord(self.isEmpty() ? QCoreApplication::applicationFilePath() : self);
}

QString Tool::BodyHtml(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<[A-Za-z/!][^>]*>"));
    // Text that already holds anything tag-like is taken to be HTML and returned unchanged.
    if (tag.match(text).hasMatch())
        return text;
    QString html;
    static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"));
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Paragraphs are split on blank lines, escaped, and single newlines become <br>. "a\n\nb\nc"
    // gives <p>a</p><p>b<br>c</p>. Empty text gives an empty string.
    for (const QString& para : normalised.split(blank, Qt::SkipEmptyParts)) {
        QString p = para.trimmed().toHtmlEscaped();
        p.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        html += QStringLiteral("<p>") + p + QStringLiteral("</p>");
    }
    return html;
}

QJsonObject Tool::StoryJson(cZezeStory& story)
{
    // When a cart store is attached, the audio durations are refreshed from it first so that
    // TotalDuration includes the carts.
    if (m_carts)
        story.GetAudioDuration(m_carts.get());
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), story.Reference());
    o.insert(QStringLiteral("GUID"), story.GUID());
    o.insert(QStringLiteral("SourceReference"), story.SourceReference());
    o.insert(QStringLiteral("Title"), story.Title());
    o.insert(QStringLiteral("Body"), story.Body());
    o.insert(QStringLiteral("BodyShort"), story.BodyShort());
    o.insert(QStringLiteral("WebTitle"), story.WebTitle());
    o.insert(QStringLiteral("WebSubTitle"), story.WebSubTitle());
    o.insert(QStringLiteral("WebBody"), story.WebBody());
    o.insert(QStringLiteral("WebBodyShort"), story.WebBodyShort());
    o.insert(QStringLiteral("DABBody"), story.DABBody());
    o.insert(QStringLiteral("Notes"), story.Notes());
    o.insert(QStringLiteral("BulletinAmends"), story.BulletinAmends());
    o.insert(QStringLiteral("Author"), story.Author());
    o.insert(QStringLiteral("OutCue"), story.OutCue());
    o.insert(QStringLiteral("Cut"), story.Cut());
    o.insert(QStringLiteral("OriginalAudioFile"), story.OriginalAudioFile());
    o.insert(QStringLiteral("ExternalReference"), story.ExternalReference());
    o.insert(QStringLiteral("Hyperlink"), story.Hyperlink());
    o.insert(QStringLiteral("Category"), story.Category());
    // The category name is empty when the database is not open or the number is not in the tree.
    o.insert(QStringLiteral("CategoryName"), CategoryName(m_db ? m_db->StoryCategories() : nullptr, story.Category()));
    o.insert(QStringLiteral("StoryType"), story.StoryType());
    o.insert(QStringLiteral("Priority"), story.Priority());
    o.insert(QStringLiteral("flags"), story.flags());
    o.insert(QStringLiteral("Locked"), (story.flags() & sfLocked) != 0);
    o.insert(QStringLiteral("HasHighlightWords"), story.HasHighlightWords());
    o.insert(QStringLiteral("Created"), DateJson(story.Created()));
    o.insert(QStringLiteral("LastModified"), DateJson(story.LastModified()));
    o.insert(QStringLiteral("StartDate"), DateJson(story.StartDate()));
    o.insert(QStringLiteral("EndDate"), DateJson(story.EndDate()));
    o.insert(QStringLiteral("KillDate"), DateJson(story.KillDate()));
    QJsonArray carts;
    // The cart, attachment and destination lists are all numbered from 1.
    for (qint32 i = 1; i <= story.HDItems()->Count(); ++i)
        carts.append(story.HDItems()->Item(i)->HDReference());
    o.insert(QStringLiteral("HDItems"), carts);
    o.insert(QStringLiteral("ReadDuration"), double(story.ReadDuration()));
    o.insert(QStringLiteral("TotalDuration"), double(story.TotalDuration()));
    o.insert(QStringLiteral("CorruptedReason"), story.CorruptedReason());
    QJsonArray attachments;
    for (qint32 i = 1; i <= story.NumberAttachments(); ++i)
        attachments.append(story.AttachmentFileName(i));
    o.insert(QStringLiteral("Attachments"), attachments);
    QJsonArray destinations;
    for (qint32 i = 1; i <= story.NumberDestinations(); ++i) {
        const auto d = story.Destination(i);
        QJsonObject dj;
        dj.insert(QStringLiteral("DestinationItemNumber"), d->DestinationItemNumber());
        dj.insert(QStringLiteral("Name"),
                  CategoryName(m_db ? m_db->Destinations() : nullptr, d->DestinationItemNumber()));
        dj.insert(QStringLiteral("Status"), d->Status());
        dj.insert(QStringLiteral("DateSent"), DateJson(d->DateSent()));
        destinations.append(dj);
    }
    o.insert(QStringLiteral("Destinations"), destinations);
    return o;
}

// Each line is "Name: value", with the name left-aligned in 18 characters. Numbers print through
// QString::number, so 3.0 prints as 3. Booleans print as yes or no, and null dates print as empty.
QStringList Tool::StoryText(const QJsonObject& o)
{
    QStringList lines;
    auto add = [&](const QString& name, const QString& value) {
        lines << QStringLiteral("%1: %2").arg(name, -18).arg(value);
    };
    // Documented order; long HTML texts last.
    for (const char* key : {"Reference",
                            "Title",
                            "GUID",
                            "SourceReference",
                            "Category",
                            "Priority",
                            "StoryType",
                            "flags",
                            "Locked",
                            "HasHighlightWords",
                            "Author",
                            "OutCue",
                            "Cut",
                            "OriginalAudioFile",
                            "ExternalReference",
                            "Hyperlink",
                            "Created",
                            "LastModified",
                            "StartDate",
                            "EndDate",
                            "KillDate",
                            "ReadDuration",
                            "TotalDuration",
                            "CorruptedReason"}) {
        const QString k = QString::fromLatin1(key);
        const QJsonValue v = o.value(k);
        QString text = v.isDouble() ? QString::number(v.toDouble())
                       : v.isBool() ? (v.toBool() ? QStringLiteral("yes") : QStringLiteral("no"))
                                    : v.toString();
        if (k == QLatin1String("Category"))
            text += QStringLiteral(" (") + o.value(QStringLiteral("CategoryName")).toString() + QLatin1Char(')');
        // Every key ending in Date, plus Created and LastModified, shows the date with a space
        // instead of the T.
        if (k == QLatin1String("Created") || k == QLatin1String("LastModified") || k.endsWith(QLatin1String("Date")))
            text.replace(QLatin1Char('T'), QLatin1Char(' '));
        add(k, text);
    }
    QStringList carts;
    for (const QJsonValue& c : o.value(QStringLiteral("HDItems")).toArray())
        carts << c.toString();
    add(QStringLiteral("HDItems"), carts.join(QStringLiteral(", ")));
    QStringList att;
    for (const QJsonValue& c : o.value(QStringLiteral("Attachments")).toArray())
        att << c.toString();
    add(QStringLiteral("Attachments"), att.join(QStringLiteral(", ")));
    QStringList dest;
    // Each destination prints as its number and name, such as "3 Web", with the entries joined by
    // commas.
    for (const QJsonValue& d : o.value(QStringLiteral("Destinations")).toArray())
        dest << QStringLiteral("%1 %2")
                    .arg(d[QStringLiteral("DestinationItemNumber")].toInt())
                    .arg(d[QStringLiteral("Name")].toString());
    add(QStringLiteral("Destinations"), dest.join(QStringLiteral(", ")));
    for (const char* key : {"Body", "BodyShort", "WebTitle", "WebSubTitle", "WebBody", "WebBodyShort", "DABBody",
                            "Notes", "BulletinAmends"})
        add(QString::fromLatin1(key), o.value(QString::fromLatin1(key)).toString());
    return lines;
}

QJsonObject Tool::AudioJson(const cZezeAudio& audio)
{
    QJsonObject o;
    // The category name is looked up in the audio tree and is empty when the database is not open.
    o.insert(QStringLiteral("Reference"), audio.Reference());
    o.insert(QStringLiteral("HDReference"), audio.HDReference());
    o.insert(QStringLiteral("Title"), audio.Title());
    o.insert(QStringLiteral("Author"), audio.Author());
    o.insert(QStringLiteral("OutCue"), audio.OutCue());
    o.insert(QStringLiteral("Category"), audio.Category());
    o.insert(QStringLiteral("CategoryName"), CategoryName(m_db ? m_db->AudioCategories() : nullptr, audio.Category()));
    o.insert(QStringLiteral("AudioDuration"), double(audio.AudioDuration()));
    o.insert(QStringLiteral("Created"), DateJson(audio.Created()));
    o.insert(QStringLiteral("LastModified"), DateJson(audio.LastModified()));
    o.insert(QStringLiteral("Locked"), audio.Locked());
    return o;
}

QJsonObject Tool::BulletinJson(const cZezeBulletin& bulletin)
{
    QJsonObject o;
    o.insert(QStringLiteral("Reference"), bulletin.Reference());
    o.insert(QStringLiteral("Title"), bulletin.Title());
    o.insert(QStringLiteral("Category"), bulletin.Category());
    o.insert(QStringLiteral("BulletinType"), bulletin.BulletinType());
    o.insert(QStringLiteral("BulletinTime"), double(bulletin.BulletinTime()));
    o.insert(QStringLiteral("Length"), double(bulletin.Length()));
    o.insert(QStringLiteral("NumberItems"), bulletin.NumberItems());
    o.insert(QStringLiteral("Locked"), bulletin.Locked());
    o.insert(QStringLiteral("UsedCount"), bulletin.UsedCount());
    o.insert(QStringLiteral("Created"), DateJson(bulletin.Created()));
    o.insert(QStringLiteral("LastModified"), DateJson(bulletin.LastModified()));
    QJsonArray items;
    // Null items are skipped, so Items can be shorter than NumberItems. Duration depends on the
    // item's concrete type and is 0 for any other type.
    for (qint32 i = 1; i <= bulletin.NumberItems(); ++i) {
        const auto item = bulletin.ZezeItem(i);
        if (!item)
            continue;
        QJsonObject it;
        it.insert(QStringLiteral("ItemType"), qint32(item->ItemType()));
        it.insert(QStringLiteral("Reference"), item->Reference());
        it.insert(QStringLiteral("Title"), item->Title());
        it.insert(QStringLiteral("Locked"), item->Locked());
        double duration = 0;
        if (auto s = std::dynamic_pointer_cast<cZezeStory>(item)) {
            // Story durations are refreshed from the cart store, as in StoryJson.
            if (m_carts)
                s->GetAudioDuration(m_carts.get());
            duration = s->TotalDuration();
        } else if (auto a = std::dynamic_pointer_cast<cZezeAudio>(item))
            duration = a->AudioDuration();
        else if (auto ad = std::dynamic_pointer_cast<cZezeAdvert>(item))
            duration = ad->AudioDuration();
        it.insert(QStringLiteral("Duration"), duration);
        items.append(it);
    }
    o.insert(QStringLiteral("Items"), items);
    return o;
}

QString Tool::ShippedTemplates()
{
    return ShippedTemplatesFolder();
}

QStringList Tool::InstallTemplates()
{
    // Templates are installed into the HTMLDocs folder under Location, and the list that
    // InstallShippedTemplates returns is passed back to the caller.
    return InstallShippedTemplates(QDir(Location()).filePath(QStringLiteral("HTMLDocs")));
}

} // namespace zezetool
