/*
 * Reads, adds and updates the main Description row of a news database for the playout information
 * service, and each call opens its own Connection. openDatabase parses the connection text and
 * checks an embedded file before use. When asked, it also creates a missing embedded database;
 * ReadDescription and AddDescription ask for that, WriteStationName does not. The main row is the
 * row whose SubType is null or 0. AddDescription holds the structure lock while it builds the
 * table, counts main rows and inserts, so hosts adding at once see each other's row.
 */
#include "db/DescriptionProvider.h"

#include "db/ado/Catalog.h"
#include "db/ado/Command.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "db/schema/EmbeddedFileCheck.h"
#include "db/schema/NewsTables.h"
#include "db/schema/TableBuilder.h"

#include "components/playout/DatabaseInfoService.h"
#include "core/Log.h"

namespace zeze {

namespace {

// Picks out the main row, a Description row whose SubType is null or 0; the reads and the update
// here touch no other rows.
const QString kMainRow = QStringLiteral(" WHERE (([SubType] is null) or ([SubType]=0))");

QString catalogText(const QString& connect, const QString& name)
{
    // Appends the database name to the connection text, so "X" and "News" give "X;Initial
    // Catalog=News".
    return connect + QStringLiteral(";Initial Catalog=") + name;
}

// Opens the database named by the texts; a SQLite database is made when missing.
bool openDatabase(Connection& connection, const QString& DBConnect, const QString& DBName, bool createSqlite)
{
    const QString text = catalogText(DBConnect, DBName);
    ConnectionText parsed;
    QString error;
    // Why it failed is kept (NoteProblem) for the host: a damaged file, a
    // folder that cannot be read and a missing server each say so.
    if (!ConnectionText::Parse(text, parsed, &error)) {
        NoteProblem(QStringLiteral("opening the news database ") + DBName,
                    QStringLiteral("Invalid connection text - ") + error);
        return false;
    }
    // An embedded backend keeps the database in a file, so checks and messages name the file path;
    // a server database is named by DBName.
    const bool embedded = SqlDialect::Create(parsed.backend)->hasFeature(SqlDialect::EmbeddedDatabase);
    const QString place = embedded ? parsed.FilePath() : DBName;
    // Another kind of file named like the database is refused before anything writes to it.
    if (embedded) {
        const QString problem = EmbeddedFileProblem(place);
        if (!problem.isEmpty()) {
            NoteProblem(QStringLiteral("opening the news database ") + place, problem);
            return false;
        }
    }
    // Creation is tried only for an embedded database that does not exist yet; a missing server
    // database goes on to Open and fails there.
    if (createSqlite && embedded && !DatabaseExists(text)) {
        if (!CreateDatabase(text, &error)) {
            NoteProblem(QStringLiteral("creating the news database ") + place, error);
            return false;
        }
    }
    if (!connection.Open(text)) {
        NoteProblem(QStringLiteral("opening the news database ") + place, connection.LastErrorDescription());
        return false;
    }
    return true;
}

bool ensureDescriptionTable(Connection& connection)
{
    // Returns true at once when the table exists; otherwise it builds the table and treats a zero
    // result from CreateOrUpgradeTable as success.
    if (Catalog::TableExists(connection, QStringLiteral("Description")))
        return true;
    // The same definition the structure check uses; safe when another host builds it too.
    return CreateOrUpgradeTable(&connection,
                                NewsTableDefinition(QStringLiteral("Description"), connection.Dialect(), false), false,
                                true) == 0;
}

} // namespace

IDatabaseInfoProvider::ReadResult DescriptionProvider::ReadDescription(const QString&, const QString& DBConnect,
                                                                       const QString& DBName, DescriptionRow& Row)
{
    LogTrace trace(QStringLiteral("DescriptionProvider:ReadDescription"), 10);
    Connection connection;
    // Passes true, so a missing embedded database is created and a new folder then reads as having
    // no row.
    if (!openDatabase(connection, DBConnect, DBName, true)) {
        trace.Exit(QStringLiteral("Database not reachable"));
        return rrUnreachable;
    }
    // A missing table, a failed query or no main row all give rrNoRow so the caller can add one;
    // only a failed open gives rrUnreachable.
    if (!Catalog::TableExists(connection, QStringLiteral("Description")))
        return rrNoRow;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [Description]") + kMainRow, connection) || rs.IsEOF())
        return rrNoRow;
    // Row is reset first, so columns missing from an older table come back empty or zero instead
    // of keeping the caller's values.
    Row = DescriptionRow();
    // Reads a column by name and gives an empty string when the table lacks it, so older
    // structures still read.
    auto text = [&rs](const char* name) {
        const QString n = QString::fromLatin1(name);
        return rs.HasField(n) ? rs.Fields(n).Text() : QString();
    };
    Row.Title = text("Title");
    Row.StationName = text("StationName");
    // Version is read as a double and narrowed to float; a table without the column reads as
    // version 0.
    Row.Version = rs.HasField(QStringLiteral("Version")) ? float(rs.Fields(QStringLiteral("Version")).Double()) : 0.0f;
    Row.SubType = rs.HasField(QStringLiteral("SubType")) ? rs.Fields(QStringLiteral("SubType")).Int() : 0;
    if (rs.HasField(QStringLiteral("LastAccessed")))
        Row.LastAccessed = rs.Fields(QStringLiteral("LastAccessed")).Date();
    Row.LastAccessedSoftware = text("LastAccessedSoftware");
    return rrFound;
}

bool DescriptionProvider::AddDescription(const QString&, const QString& DBConnect, const QString& DBName,
                                         const DescriptionRow& Row)
{
    LogTrace trace(QStringLiteral("DescriptionProvider:AddDescription"), 10);
    Connection connection;
    if (!openDatabase(connection, DBConnect, DBName, true)) {
        trace.Exit(QStringLiteral("Couldn't open the database - ") + connection.LastErrorDescription());
        return false;
    }
    // The host learns why a new database could not be described.
    auto failed = [&](const QString& description) {
        NoteProblem(QStringLiteral("adding the Database Description to ") + DBName, description);
        trace.Exit(QStringLiteral("Failed - ") + description);
        return false;
    };
    // Several hosts may make a new database at once: the structure lock keeps
    // the look and the insert together, so exactly one main row is added.
    if (!connection.BeginSchemaChange()) {
        return failed(connection.LastErrorDescription());
    }
    // Releases the structure lock on every return below, including the early success when another
    // host already added the row.
    struct Unlock {
        Connection& c;
        ~Unlock() { c.EndSchemaChange(); }
    } unlock{connection};
    if (!ensureDescriptionTable(connection)) {
        return failed(connection.LastErrorDescription());
    }
    {
        Recordset rs;
        if (!rs.Open(QStringLiteral("SELECT COUNT(*) FROM [Description]") + kMainRow, connection)) {
            return failed(rs.LastErrorDescription());
        }
        // An existing main row counts as success, and it is not replaced with this caller's
        // values.
        if (!rs.IsEOF() && rs.Fields(0).Int() > 0) {
            trace.Exit(QStringLiteral("Another host added the Description meanwhile"));
            return true;
        }
    }
    Command insert(connection, QStringLiteral("INSERT INTO [Description] ([Title],[StationName],[Version],[SubType],"
                                              "[LastAccessed],[LastAccessedSoftware]) VALUES (?,?,?,?,?,?)"));
    insert.AddParameter(Row.Title);
    insert.AddParameter(Row.StationName);
    insert.AddParameter(double(Row.Version));
    insert.AddParameter(Row.SubType);
    insert.AddParameter(Row.LastAccessed);
    insert.AddParameter(Row.LastAccessedSoftware);
    // A result below one means no row went in; this is reported with the connection's reason.
    if (insert.Execute() < 1)
        return failed(connection.LastErrorDescription());
    return true;
}

bool DescriptionProvider::WriteStationName(const QString&, const QString& DBConnect, const QString& DBName,
                                           const QString& StationName)
{
    LogTrace trace(QStringLiteral("DescriptionProvider:WriteStationName"), 10);
    Connection connection;
    // Passes false, so a missing database is not created just to store a station name.
    if (!openDatabase(connection, DBConnect, DBName, false)) {
        trace.Exit(QStringLiteral("Database not reachable"));
        return false;
    }
    Command update(connection, QStringLiteral("UPDATE [Description] SET [StationName]=?") + kMainRow);
    update.AddParameter(StationName);
    // True only when a main row was updated; with no main row, or when the statement fails, the
    // result is false.
    return update.Execute() > 0;
}

void InstallDescriptionProvider()
{
    // One provider lives for the whole process; a later call leaves any installed provider in
    // place, whether it is this one or a host's.
    static DescriptionProvider provider;
    if (!DatabaseInfoService::DefaultProvider())
        DatabaseInfoService::setDefaultProvider(&provider);
}

} // namespace zeze
