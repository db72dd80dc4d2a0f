#include "db/StructureCheck.h"

#include "db/ado/Connection.h"

namespace zeze {

qint32 CheckDatabaseStructure(Connection& connection, bool isJet, bool silent)
{
    (void)connection;
    (void)isJet;
    (void)silent;
    return 0;
}

} // namespace zeze
