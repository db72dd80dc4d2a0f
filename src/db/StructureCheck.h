#pragma once
// The structure check of every table, as opening and ValidateSCDatabase run it.
#include <QtGlobal>

namespace zeze {

class Connection;

// 0 when every table exists with its columns and indexes (created or upgraded as
// needed); otherwise the failing table's error number.
qint32 CheckDatabaseStructure(Connection& connection, bool isJet, bool silent);

} // namespace zeze
