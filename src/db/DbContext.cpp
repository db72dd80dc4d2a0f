#include "db/DbContext.h"

#include "db/ado/Connection.h"


namespace zeze {

bool DbContext::HasConnection() const { return connection && connection->IsOpen(); }

const SqlDialect& DbContext::Dialect() const { return connection->Dialect(); }

QString DbContext::Location() const { return databaseInfo ? databaseInfo->Location() : QString(); }

QString DbContext::DBName() const { return databaseInfo ? databaseInfo->DBName() : QString(); }

QString DbContext::LoginName() const
{
    if (currentUser)
        return currentUser->LoginName();
    return defaultLoginName;
}

} // namespace zeze
