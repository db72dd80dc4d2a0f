#pragma once
// The state cZezeDB shares with its stores. cZezeDB owns it and keeps it current;
// a store holds a reference and reads it on every call, so opening, closing and
// property changes reach every store at once.
#include "core/Export.h"
#include <QObject>
#include <QString>
#include <memory>

#include "components/directory/clsCategories.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/DatabaseInfo.h"
#include "components/playout/IAudioCallback.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "model/ZezeTypes.h"

namespace zeze {

class cZezeDB;
class cZezeDBSettings;
class Connection;
class SqlDialect;
class CategoryStore;

struct ZEZE_EXPORT DbContext {
    // The facade, for the opening steps. Stores do not call it: each is given
    // the few collaborators it uses (see cZezeDB's Private).
    cZezeDB* db = nullptr;

    // Open state: both set by a successful OpenZezeDatabase, cleared by closing.
    std::shared_ptr<Connection> connection;
    std::shared_ptr<DatabaseInfo> databaseInfo;
    bool isSqlServer = false;
    enZezeAppType applicationType = natNone;

    // Host-set objects.
    bool silentMode = false;
    IAudioCallback* hostCallback = nullptr;
    QObject* parentApp = nullptr;
    std::shared_ptr<clsPlayoutSysAudio> playout;
    std::shared_ptr<clsCurrentUser> currentUser;

    // Read once when cZezeDB is created.
    QString computerName;
    QString defaultLoginName;

    // Owned by cZezeDB for its whole life.
    cZezeDBSettings* settings = nullptr;
    clsCategories storyCategories{QStringLiteral("All Categories")};
    clsCategories storyPriorities{QStringLiteral("All Priorities")};
    clsCategories audioCategories{QStringLiteral("All Categories")};
    clsCategories bulletinCategories{QStringLiteral("All Categories")};
    clsCategories destinations{QStringLiteral("All Destinations")};
    CategoryStore* categories = nullptr; // category loading and saving

    bool houseKeeping = false;        // true while a housekeeping run is in progress
    bool changeFromElsewhere = false; // while another workstation's change is raised
    QString changeKind;               // and its kind

    // True when a connection object is held and open.
    bool HasConnection() const;
    // The dialect of the open connection; only valid when HasConnection().
    const SqlDialect& Dialect() const;
    // The database folder from the database information ("" while closed).
    QString Location() const;
    QString DBName() const;
    // The login name for edit history: the current user's, else the logged-on user's.
    QString LoginName() const;
    // Appends "hh:mm:ss - text" to this computer's activity log of the day in
    // <location>/Logs; false when location is empty or the file cannot be written.
    bool AppendToActivityLog(const QString& location, const QString& text) const;
};

} // namespace zeze
