#pragma once
// Which news database zeze-edit works on, and the open database with its cart
// store and current user. A choice is either the embedded database in a folder
// or a PostgreSQL database on a server (with the folder as the working folder
// for logs, attachments, users and carts). Passwords are never part of a choice:
// they live only in memory for the connection and are otherwise left to libpq
// (PGPASSWORD, the pgpass file).
#include "components/directory/clsCurrentUser.h"
#include "components/playout/cFolderCartStore.h"
#include "db/cZezeDB.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace zezeedit {

struct DatabaseChoice {
    QString folder;     // embedded database folder, or the server's working folder
    QString server;     // host or socket folder; empty for the embedded database
    int port = 0;       // 0: libpq's default
    QString serverUser; // the PostgreSQL role; empty: libpq's default
    QString name;       // the database on the server

    bool IsServer() const { return !server.isEmpty(); }
    bool IsValid() const { return !folder.isEmpty() && (!IsServer() || !name.isEmpty()); }
    // Shown in the status bar and the recent list; never a password.
    QString Label() const;
    // One line for the recent list and the drafts (identifies the database).
    QString Key() const;
    static DatabaseChoice FromKey(const QString& key);
    // The connection text without the catalog (password added only when given).
    QString Connect(const QString& password = QString()) const;
    // A server given as a whole connection text loses its password here: the
    // password is returned, to be used for the connection only, so that the
    // choice (kept in the recent list and the drafts) never holds it.
    QString TakePassword();

    // The user's own newsroom: <AppDataLocation>/newsroom.
    static QString DefaultFolder();
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating an embedded database on first use). False with a reason.
    bool Open(const DatabaseChoice& choice, const QString& login, const QString& password, QString* error);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The last Open failed because the server wants a password that was not
    // given or that it refused (the caller may ask for one and try again).
    bool PasswordWanted() const { return m_passwordWanted; }

    zeze::cZezeDB* Db() const { return m_db.get(); }
    zeze::cFolderCartStore* Carts() const { return m_carts.get(); }
    std::shared_ptr<zeze::clsCurrentUser> User() const { return m_user; }
    QString Login() const { return m_login; }
    const DatabaseChoice& Choice() const { return m_choice; }

private:
    std::unique_ptr<zeze::cZezeDB> m_db;
    std::shared_ptr<zeze::cFolderCartStore> m_carts;
    std::shared_ptr<zeze::clsCurrentUser> m_user;
    DatabaseChoice m_choice;
    QString m_login;
    bool m_passwordWanted = false;
};

} // namespace zezeedit
