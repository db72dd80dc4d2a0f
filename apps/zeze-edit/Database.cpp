/*
 * Turns a DatabaseChoice into labels, a JSON key and a provider-specific connection text, and
 * opens the news database behind it. TakePassword strips a password out of a hand-written server
 * connection text so that the choice can be stored without it. Database::Open checks the choice,
 * confirms that a server database exists, then creates the cZezeDB with its folder-based cart
 * store and current user. Close and a failed Open undo these steps.
 */
#include "Database.h"

#include "components/directory/clsUserDirectory.h"
#include "core/Log.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "publish/cZezeTSW.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zezeedit {

using namespace zeze;

namespace {
// The embedded database's name inside its folder (<folder>/News.zezedb), as zezetool has it.
const QString kEmbeddedName = QStringLiteral("News");

QString quoted(const QString& value)
{
    // Connection texts take quoted values; a double quote inside is refused rather than guessed at.
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// libpq's words for a login that needed a password it did not have (none in
// PGPASSWORD or the pgpass file) or that the server refused. A translated
// message is not recognised: the open then fails with the server's words.
bool passwordWanted(const QString& why)
{
    // Both texts are checked so the caller can ask for a password and retry, whether none was
    // found or the server refused the one given.
    return why.contains(QLatin1String("no password supplied")) ||
           why.contains(QLatin1String("password authentication failed"));
}
} // namespace

QString DatabaseChoice::DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("newsroom"));
}

QString DatabaseChoice::Label() const
{
    if (!IsServer())
        return QDir::toNativeSeparators(folder);
    QString where = server;
    // Example: server "newsdb", port 5432 and name "News" give "News on newsdb:5432"; with port 0
    // the result is "News on newsdb".
    if (port > 0)
        where += QLatin1Char(':') + QString::number(port);
    return QStringLiteral("%1 on %2").arg(name, where);
}

QString DatabaseChoice::Key() const
{
    // The folder is always stored, but the server fields only for a server choice, so two embedded
    // choices with the same folder give the same key; compact JSON keeps the key on one line.
    QJsonObject o;
    o.insert(QStringLiteral("folder"), folder);
    if (IsServer()) {
        o.insert(QStringLiteral("server"), server);
        o.insert(QStringLiteral("port"), port);
        o.insert(QStringLiteral("user"), serverUser);
        o.insert(QStringLiteral("name"), name);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

DatabaseChoice DatabaseChoice::FromKey(const QString& key)
{
    // Text that is not a JSON object gives an empty object, and so a choice whose fields are all
    // empty or 0, which IsValid rejects.
    const QJsonObject o = QJsonDocument::fromJson(key.toUtf8()).object();
    DatabaseChoice c;
    c.folder = o.value(QStringLiteral("folder")).toString();
    c.server = o.value(QStringLiteral("server")).toString();
    c.port = o.value(QStringLiteral("port")).toInt();
    c.serverUser = o.value(QStringLiteral("user")).toString();
    c.name = o.value(QStringLiteral("name")).toString();
    return c;
}

QString DatabaseChoice::Connect(const QString& password) const
{
    // The embedded database is addressed by its folder alone; the database name is added later as
    // the catalog.
    if (!IsServer())
        return QStringLiteral("Provider=SQLite;Data Source=") + quoted(folder);
    // A full connection text given on the command line is taken as it is (a later key wins).
    if (server.contains(QLatin1Char('=')))
        return password.isEmpty() ? server : server + QStringLiteral(";Password=") + quoted(password);
    // Example: server "newsdb", port 0, no user and no password give
    // Provider=PostgreSQL;Host="newsdb".
    QString text = QStringLiteral("Provider=PostgreSQL;Host=") + quoted(server);
    if (port > 0)
        text += QStringLiteral(";Port=") + QString::number(port);
    if (!serverUser.isEmpty())
        text += QStringLiteral(";User ID=") + quoted(serverUser);
    if (!password.isEmpty())
        text += QStringLiteral(";Password=") + quoted(password);
    return text;
}

QString DatabaseChoice::TakePassword()
{
    ConnectionText parsed;
    // Nothing is taken from a plain host name, from text that does not parse, or from a connection
    // text without a password; in those cases server stays as it was.
    if (!server.contains(QLatin1Char('=')) || !ConnectionText::Parse(server, parsed) || parsed.password.isEmpty())
        return QString();
    // The masked text has "****" for each password value; those pairs go.
    static const QRegularExpression masked(
        QStringLiteral("(^|;)\\s*(password|pwd)\\s*=\\s*(\"\\*{4}\"|'\\*{4}'|\\*{4})\\s*(?=;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Example: Host=newsdb;Password=secret is masked to Host=newsdb;Password=****, and the
    // expression then removes ";Password=****", leaving Host=newsdb.
    server = MaskConnectionText(server).remove(masked);
    // A password pair at the very start is removed through the "^" branch and leaves its separator
    // in front, as in ";Host=newsdb"; the loop drops that separator.
    while (server.startsWith(QLatin1Char(';')))
        server.remove(0, 1);
    return parsed.password;
}

Database::Database() = default;

Database::~Database()
{
    Close();
}

void Database::Close()
{
    // Change watching and the cart store are detached before the database is closed, so no change
    // event or cart access reaches a database that is closing.
    if (m_db) {
        m_db->setWatchChanges(false);
        m_db->setPlayoutSysAudio(nullptr);
        m_db->CloseZezeDatabase();
    }
    m_db.reset();
    m_carts.reset();
    m_user.reset();
}

bool Database::Open(const DatabaseChoice& choice, const QString& login, const QString& password, QString* error)
{
    // Any open database is closed first, even if the new choice then fails; the password flag is
    // cleared so that a result from an earlier attempt does not carry over.
    Close();
    m_passwordWanted = false;
    if (!choice.IsValid()) {
        *error = QStringLiteral("No database was chosen.");
        return false;
    }
    // quoted() wraps values in double quotes without escaping them, so any value holding a double
    // quote is refused here, before any text is built.
    for (const QString& v : {choice.folder, choice.server, choice.serverUser, choice.name, password}) {
        if (v.contains(QLatin1Char('"'))) {
            *error = QStringLiteral("A database setting may not contain a double quote.");
            return false;
        }
    }
    const QString connect = choice.Connect(password);
    // The embedded database always uses the catalog kEmbeddedName; a server database uses the
    // chosen name.
    const QString name = choice.IsServer() ? choice.name : kEmbeddedName;
    const QString full = connect + QStringLiteral(";Initial Catalog=") + name;
    ConnectionText parsed;
    QString why;
    // The full text, catalog included, is parsed before anything is opened, so a malformed
    // hand-written server text is reported in words.
    if (!ConnectionText::Parse(full, parsed, &why)) {
        *error = QStringLiteral("The connection settings are not understood: %1").arg(why);
        return false;
    }
    if (choice.IsServer()) {
        // A hand-written connection text can name any provider; only PostgreSQL is accepted for a
        // server choice.
        if (parsed.backend != Backend::PostgreSQL) {
            *error = QStringLiteral("A server database must be a PostgreSQL database.");
            return false;
        }
        // An empty reason means the server answered but has no such database; otherwise the reason
        // is the connection error, and the password flag is set from its wording.
        if (!DatabaseExists(full, &why)) {
            m_passwordWanted = passwordWanted(why);
            *error = why.isEmpty() ? QStringLiteral("The server has no database '%1'.").arg(choice.name)
                                   : QStringLiteral("Cannot reach the database '%1': %2").arg(choice.name, why);
            return false;
        }
    }
    // The folder is needed in both cases, holding the embedded database or a server's working
    // files; mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(choice.folder)) {
        *error = QStringLiteral("Cannot make the folder '%1'.").arg(QDir::toNativeSeparators(choice.folder));
        return false;
    }
    cZezeTSW::RegisterWithDatabase();
    m_db = std::make_unique<cZezeDB>();
    // Carts live in <folder>/Carts, and the store is handed to the database as its playout audio
    // system before the database is opened.
    m_carts = std::make_shared<cFolderCartStore>(QDir(choice.folder).filePath(QStringLiteral("Carts")));
    m_db->setPlayoutSysAudio(m_carts);
    // An empty login falls back to the system login name; if that is empty too, no current user is
    // set.
    m_login = login.isEmpty() ? clsUserDirectory::SystemLoginName() : login;
    if (!m_login.isEmpty()) {
        clsUserDirectory users(clsUserDirectory::UsersFolderFor(choice.folder));
        m_user = users.Login(m_login);
        m_db->setCurrentUser(m_user);
    }
    // Cleared so that LastProblem after a failed open describes this attempt only.
    ClearLastProblem();
    const qint32 rc = m_db->OpenZezeDatabase(choice.folder, connect, name, natEdit);
    // Example: rc 3 with the problem "file is locked" gives "Could not open the news database
    // <label> (3): file is locked"; when no problem was recorded, the colon part is left out.
    if (rc != 0) {
        const QString problem = LastProblem().Text();
        *error = QStringLiteral("Could not open the news database %1 (%2)%3")
                     .arg(choice.Label())
                     .arg(rc)
                     .arg(problem.isEmpty() ? QString() : QStringLiteral(": ") + problem);
        // Undoes the setup above, as Close does, but without CloseZezeDatabase, since the open did
        // not succeed.
        m_db->setPlayoutSysAudio(nullptr);
        m_db.reset();
        m_carts.reset();
        m_user.reset();
        return false;
    }
    // Stored only on success, so Choice() keeps the last choice that opened, even after a later
    // failed Open or a Close.
    m_choice = choice;
    // Other workstations' saves, deletes and settings arrive as the database's events.
    m_db->setWatchChanges(true);
    return true;
}

} // namespace zezeedit
