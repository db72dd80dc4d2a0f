/*
 * Maps login names to per-user JSON files in one users folder and builds logged-in users from
 * them. Login sets the user's file before loading it, so every later change to that user is saved
 * there. The folder defaults to the config location, or a "Users" folder beside a database.
 */
#include "components/directory/clsUserDirectory.h"

#include "core/Log.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace zeze {

// An empty argument falls back to DefaultUsersFolder; any other path is cleaned.
clsUserDirectory::clsUserDirectory(QString UsersFolder)
    : m_folder(UsersFolder.isEmpty() ? DefaultUsersFolder() : QDir::cleanPath(UsersFolder))
{
}

QString clsUserDirectory::UserFile(const QString& LoginName) const
{
    // Letters, digits, '-' and '_' stay; everything else (dots, slashes, quotes)
    // is percent-encoded, so a login can never leave the folder.
    QString name;
    for (const char c : LoginName.toUtf8()) {
        // Each UTF-8 byte is tested alone, so "a.b" becomes "a%2Eb" and "é" becomes "%C3%A9".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_')
            name += QLatin1Char(c);
        else
            name += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QDir(m_folder).filePath(name + QStringLiteral(".json"));
}

std::shared_ptr<clsCurrentUser> clsUserDirectory::Login(const QString& LoginName)
{
    LogTrace trace(QStringLiteral("clsUserDirectory:Login"));
    if (LoginName.trimmed().isEmpty()) {
        trace.Exit(QStringLiteral("No Login Name"));
        return nullptr;
    }
    if (!QDir().mkpath(m_folder))
        ReportProblem(QStringLiteral("creating the users folder '%1'").arg(m_folder), QString(), true);
    // A damaged file is reported by load, yet the user is still returned.
    auto user = std::make_shared<clsCurrentUser>(LoginName);
    user->m_userFile = UserFile(LoginName);
    user->load();
    return user;
}

QString clsUserDirectory::UsersFolderFor(const QString& DBLocation)
{
    return QDir(DBLocation).filePath(QStringLiteral("Users"));
}

QString clsUserDirectory::DefaultUsersFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("zeze/users"));
}

QString clsUserDirectory::SystemLoginName()
{
    // The lookup uses the effective user; USER is the fallback when it fails.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace zeze
