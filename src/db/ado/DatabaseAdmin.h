#pragma once
// Whether the database a connection text names exists, and making or removing
// it: SQLite the file in the Data Source folder, PostgreSQL a database on the
// server (through its "postgres" maintenance database).
#include "core/Export.h"
#include <QString>

namespace zeze {

class Connection;

ZEZE_EXPORT bool DatabaseExists(const QString& connectionText, QString* error = nullptr);
// Creates the database when missing (folder included for SQLite); true when it
// exists afterwards, also when another process created it at the same time.
ZEZE_EXPORT bool CreateDatabase(const QString& connectionText, QString* error = nullptr);
// Removes the database (test clean-up); true when it is gone.
ZEZE_EXPORT bool DropDatabase(const QString& connectionText, QString* error = nullptr);

// Bytes of the named database beside the open one (same folder or server) and
// of its write-ahead log. False with a reason when there is no such database or
// its size cannot be read; the log size stays 0 where the server does not let
// this user see it.
ZEZE_EXPORT bool DatabaseSize(Connection& connection, const QString& name, qint64& dataBytes, qint64& logBytes,
                              QString* reason = nullptr);

} // namespace zeze
