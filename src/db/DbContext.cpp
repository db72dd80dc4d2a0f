#include "db/DbContext.h"


namespace zeze {

bool DbContext::HasConnection() const { return connection != nullptr; }

QString DbContext::Location() const { return databaseInfo ? databaseInfo->Location() : QString(); }

QString DbContext::DBName() const { return databaseInfo ? databaseInfo->DBName() : QString(); }

QString DbContext::LoginName() const
{
    if (currentUser)
        return currentUser->LoginName();
    return defaultLoginName;
}

} // namespace zeze
