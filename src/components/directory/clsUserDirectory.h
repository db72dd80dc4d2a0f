#pragma once
// Where users are kept: one JSON file per login in a users folder.
#include "components/directory/clsCurrentUser.h"
#include "core/Export.h"

#include <QString>
#include <memory>

namespace zeze {

class ZEZE_EXPORT clsUserDirectory {
public:
    // An empty folder means DefaultUsersFolder().
    explicit clsUserDirectory(QString UsersFolder = QString());

    QString UsersFolder() const { return m_folder; }

    // The user's object, read from its file or new (the file is written on the
    // first change). nullptr for an empty login.
    std::shared_ptr<clsCurrentUser> Login(const QString& LoginName);

    // The file a login is kept in (the login percent-encoded, so any name is safe).
    QString UserFile(const QString& LoginName) const;

    // The users folder beside a news database.
    static QString UsersFolderFor(const QString& DBLocation);
    // $XDG_CONFIG_HOME/zeze/users (~/.config/zeze/users).
    static QString DefaultUsersFolder();
    // The login name of this process's user.
    static QString SystemLoginName();

private:
    QString m_folder;
};

} // namespace zeze
