#pragma once
// The state one zezetool run shares between its commands: the parsed options,
// the terminal UI services, the open news database with its cart store and
// current user, and the output helpers (plain text or one JSON document).
#include "Args.h"
#include "TerminalUi.h"

#include "model/ZezeTypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace zeze {
class cZezeDB;
class cFolderCartStore;
class clsCurrentUser;
class clsCategories;
class cZezeStory;
class cZezeAudio;
class cZezeBulletin;
} // namespace zeze

namespace zezetool {

// Exit codes.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Name of the embedded database inside its folder (<folder>/News.zezedb).
inline constexpr const char* kEmbeddedName = "News";

class Tool {
public:
    Tool();
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    Args args;
    TerminalUi ui;
    QStringList words; // the command words after the command's own name(s)

    bool Json() const { return args.Has(QStringLiteral("json")); }

    // Where the database lives: the working folder (logs, attachments, users,
    // carts) and the connection.
    QString Location() const;
    QString DBConnect() const;
    QString DBName() const;
    QString DBConnectWithCatalog() const; // DBConnect() naming DBName()
    bool IsServer() const { return args.Has(QStringLiteral("server")); }
    QString CartsFolder() const;

    // Opens the database (creating an embedded one, or a server one when
    // createOnServer). Returns kExitOk or the exit code to give up with.
    int Open(bool createOnServer = false);
    zeze::cZezeDB& Db() { return *m_db; }
    zeze::cFolderCartStore& Carts() { return *m_carts; }
    std::shared_ptr<zeze::clsCurrentUser> User() const { return m_user; }

    // Output.
    static void WriteTo(FILE* f, const QString& text); // UTF-8, as it is
    void Out(const QString& line);                     // stdout, one line
    void Err(const QString& line);                     // stderr, "zezetool: " + line
    int Fail(const QString& message); // Err (with the reasons of held-back reports), returns kExitFailure
    void FlushReports();              // prints the reports no failure took
    // Fail with message + ": " + the reason the library noted for its last
    // problem (call zeze::ClearLastProblem() before the library call).
    int FailWithProblem(const QString& message);
    int Usage(const QString& message); // Err + hint, returns kExitUsage
    void EmitJson(const QJsonValue& value);
    // Prints the JSON document with --json, else the text lines.
    void Emit(const QJsonValue& json, const QStringList& text);

    // ---- Parsing helpers (false = usage error, message in *error) ----
    static bool ParseInt(const QString& text, qint64 min, qint64 max, qint64& value);
    bool IntOption(const QString& name, qint64 min, qint64 max, qint64& value, QString* error) const;
    // on/yes/true/1 or off/no/false/0, without case.
    static bool ParseOnOff(const QString& text, bool& value);
    bool OnOffOption(const QString& name, bool& value, QString* error) const;
    static QDateTime ParseDateTime(const QString& text);
    // A path against the working folder, cleaned.
    static QString Absolute(const QString& path);
    // A category given as a number or a name (without case) in a collection.
    static bool ResolveCategory(zeze::clsCategories* tree, const QString& text, qint16& number);
    zeze::clsCategories* CategoryTree(const QString& kind);
    // The --category option in tree: kExitOk (number untouched without the
    // option) or the usage error "there is no <noun> '...'".
    int CategoryOption(zeze::clsCategories* tree, const QString& noun, qint16& number);
    // --priority as one of the station's priorities (refused otherwise); without
    // it the station's first priority ("Normal"), so every new item has a
    // priority that 'story priority' and the lists know. Needs the database open.
    int PriorityOption(qint16& number);

    // ---- Items by reference ----
    // The command word at index as a reference (a whole number above 0).
    bool ReferenceWord(int index, qint32& ref) const;
    int BadReference(); // the usage error for a word ReferenceWord refused
    // Open the database and load the item: nullptr once the failure is reported,
    // its exit code then in *rc.
    std::shared_ptr<zeze::cZezeStory> LoadStory(qint32 ref, int* rc);
    std::shared_ptr<zeze::cZezeAudio> LoadAudio(qint32 ref, int* rc);
    std::shared_ptr<zeze::cZezeBulletin> LoadBulletin(qint32 ref, int* rc);

    // ---- Record texts ----
    static QJsonValue DateJson(const QDateTime& d);
    static QString DateText(const QDateTime& d);
    QJsonObject StoryJson(zeze::cZezeStory& story);
    // The text lines of StoryJson's object.
    static QStringList StoryText(const QJsonObject& o);
    QJsonObject AudioJson(const zeze::cZezeAudio& audio);
    QJsonObject BulletinJson(const zeze::cZezeBulletin& bulletin);
    QString CategoryName(zeze::clsCategories* tree, qint16 number) const;
    static QString ItemTypeName(zeze::enZezeItemType type);
    static bool ParseItemType(const QString& text, zeze::enZezeItemType& type);

    // A word as a POSIX shell reads it back unchanged: as it is when it is
    // plain, else in single quotes, or as $'...' when it holds control characters.
    static QString ShellWord(const QString& word);
    // How the user runs this very program from where they stand: "zezetool"
    // when that name on PATH is this program, else its absolute path (quoted).
    static QString CommandName();

    // A story body from the command line: HTML as it is, plain text as paragraphs.
    static QString BodyHtml(const QString& text);

    // The folder holding the project's HTML templates ("" when none is found).
    static QString ShippedTemplates();
    // Copies the shipped templates into the database's template folder when it
    // has none of its own. Returns the names copied.
    QStringList InstallTemplates();

private:
    std::unique_ptr<zeze::cZezeDB> m_db;
    std::shared_ptr<zeze::cFolderCartStore> m_carts;
    std::shared_ptr<zeze::clsCurrentUser> m_user;
};

} // namespace zezetool
