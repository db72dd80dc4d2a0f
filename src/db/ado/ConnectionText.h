#pragma once
// ADO-style connection texts: "Key=Value" pairs separated by ";", keys compared
// without case, values optionally in double or single quotes.
//
//   Provider=SQLite;Data Source=<folder>;Initial Catalog=<name>
//       -> the file <folder>/<name>.zezedb (WAL journal, busy timeout).
//          Optional: Busy Timeout=<ms> (default 15000).
//   Provider=PostgreSQL;Host=<host or socket folder>;Port=<port>;User ID=<user>;
//       Password=<password>;Initial Catalog=<database>
//       -> libpq; Host, Port, User ID and Password may be left out, libpq then
//          uses PGHOST, PGPORT, PGUSER, PGPASSWORD and the pgpass file.
//          Database names are folded to lower case (compared without case, as
//          SQL Server does). Optional: Connect Timeout=<seconds> (default 10),
//          SSL Mode=<libpq sslmode>.
//
// Aliases: "Server" or "Data Source" for Host (PostgreSQL), "Database" for
// Initial Catalog, "UID"/"User"/"Username" for User ID, "PWD" for Password.
// Hosts build "DBConnect + ;Initial Catalog= + DBName"; a later key wins.
//
// Never log a connection text as it is: pass it through MaskConnectionText.
#include "core/Export.h"
#include "db/ado/Backend.h"

#include <QString>

namespace zeze {

struct ZEZE_EXPORT ConnectionText {
    Backend backend = Backend::SQLite;
    QString folder; // SQLite: the database folder
    QString host;   // PostgreSQL
    int port = 0;   // 0: libpq default
    QString user;
    QString password; // never logged
    QString catalog;  // the database name (Initial Catalog)
    int busyTimeoutMs = 15000;
    int connectTimeoutSeconds = 10;
    QString sslMode;

    // False with a reason for an unknown provider or a malformed pair.
    static bool Parse(const QString& text, ConnectionText& result, QString* error = nullptr);

    // SQLite: full name of the database file ("" without folder or catalog).
    QString FilePath() const;
    // PostgreSQL: the database name as the server holds it.
    QString ServerDatabaseName() const;
    // The same connection on another catalog (PostgreSQL maintenance work).
    ConnectionText WithCatalog(const QString& name) const;
};

// File extension of SQLite news databases, without the dot.
inline constexpr const char* kSqliteExtension = "zezedb";

// The connection text with every password value replaced by "****".
ZEZE_EXPORT QString MaskConnectionText(const QString& text);

} // namespace zeze
