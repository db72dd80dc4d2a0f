/*
 * Passes the connection by pointer to ValidateDatabaseStructure and returns its result unchanged.
 */
#include "db/StructureCheck.h"

#include "db/schema/NewsTables.h"

namespace zeze {

qint32 CheckDatabaseStructure(Connection& connection, bool isJet, bool silent)
{
    return ValidateDatabaseStructure(&connection, isJet, silent);
}

} // namespace zeze
