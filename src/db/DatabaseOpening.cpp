/*
 * Opens and closes the news database held in a cZezeDB's shared context. Open() closes any
 * previous database, checks its arguments, refuses an embedded file on a network file system or a
 * file that is not a news database, reads the database information, opens the connection and
 * stores both in the context. It then decides whether the database may only be read, updates the
 * structure and version number where writing is allowed, sets the station time zone, makes the
 * working folders, stamps the last access, reads the settings, notifies the host and adds a sample
 * story to an empty stories table. Close() stamps the last access for a writable connection,
 * notifies the host and drops the information and the connection. Open returns 0 on success, -1
 * when nothing was opened, and other numbers for errors.
 */
#include "db/DatabaseOpening.h"

#include "db/DbContext.h"
#include "db/DescriptionProvider.h"
#include "db/SettingsTable.h"
#include "db/ado/AdoErrors.h"
#include "db/ado/Command.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "db/schema/EmbeddedFileCheck.h"
#include "db/schema/NewsTables.h"
#include "db/stores/CategoryStore.h"

#include "components/playout/DatabaseInfoService.h"
#include "core/Clock.h"
#include "core/FileSystemKind.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/UiServices.h"
#include "model/cZezeStory.h"

#include <QDir>

namespace zeze {

namespace {

const QString kOpenedTitle = QStringLiteral("Zeze Database Opened");
const QString kClosedTitle = QStringLiteral("Zeze Database Closed");

// A missing or blank value is off; a number is on when it is not zero ("0.0" off, "2" on); any
// other text is on only when it reads "true" or "yes" in any case.
bool registrySwitch(const QString& key, const QString& name)
{
    const QString v = RegistryValue(key, name).trimmed();
    if (v.isEmpty())
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    if (ok)
        return n != 0;
    return v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
           v.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

// An error number that cannot be mistaken for success or for "not opened".
qint32 failureNumber(qint32 number)
{
    // A failed open that reports 0 or -1 is turned into adErrProviderFailed, so Open's caller
    // never reads it as success or as "not opened".
    return (number == 0 || number == -1) ? qint32(adErrProviderFailed) : number;
}

// With connect text "X" and name "news" the result is "X;Initial Catalog=news".
QString catalogText(const QString& connect, const QString& name)
{
    return connect + QStringLiteral(";Initial Catalog=") + name;
}

const char* const kSampleBody =
    "<p>Welcome to the Zeze newsroom. This story was added when the news database was created, "
    "so that there is something to look at straight away; delete it whenever you like.</p>"
    "<p>Everything the newsroom writes and collects lives in this one database, shared by every "
    "workstation:</p>"
    "<ul>"
    "<li>Stories, with a short version, web and DAB versions, notes, pictures and their destinations.</li>"
    "<li>Audio held on the playout system, linked to stories by cart number.</li>"
    "<li>Bulletins: running orders of stories, audio and advert breaks with their running time.</li>"
    "<li>Categories and priorities as trees, with expiry periods for wire feeds.</li>"
    "<li>Sound-alike searching, so a misspelt name still finds its story.</li>"
    "<li>Publishing of stories and bulletins to the station's web site and RSS feed.</li>"
    "<li>Export of audio to send-to locations with format conversion.</li>"
    "</ul>"
    "<p>Every save is recorded in the edit history with who made it and where.</p>";

// An embedded database is one file that every process maps (the WAL index) on one
// host; on a network share several workstations would corrupt it. Refused unless
// the registry says the share is known to be safe.
bool embeddedDatabaseMayOpen(const QString& connectionText, bool silent)
{
    // Text that does not parse, or names another backend, passes here; only an SQLite file on a
    // network file system is checked.
    ConnectionText parsed;
    if (!ConnectionText::Parse(connectionText, parsed) || parsed.backend != Backend::SQLite)
        return true;
    const QString file = parsed.FilePath();
    const FileSystemKind fs = FileSystemOf(file);
    if (!fs.network)
        return true;
    if (registrySwitch(QStringLiteral("SOFTWARE\\Tarvex"), QStringLiteral("AllowEmbeddedDatabaseOnNetwork"))) {
        WriteDebugLog(QStringLiteral("The embedded database '") + file +
                          QStringLiteral("' is on a network file system (") + fs.name +
                          QStringLiteral("); opened because AllowEmbeddedDatabaseOnNetwork is set"),
                      5);
        return true;
    }
    // The refusal is reported through ReportProblem, honouring silent mode; Open then returns
    // adErrProviderFailed.
    ReportProblem(QStringLiteral("opening the news database '") + file + QLatin1Char('\''),
                  QStringLiteral("It is on a network file system (") + fs.name +
                      QStringLiteral("). An embedded database must stay on a local disk of one workstation: its "
                                     "journal cannot be shared safely over a network. For several workstations use "
                                     "a PostgreSQL server (see docs/deploying.md); for a share known to be safe, set "
                                     "AllowEmbeddedDatabaseOnNetwork=1 under [SOFTWARE\\Tarvex] in the registry "
                                     "file."),
                  silent);
    return false;
}

} // namespace

QString DatabaseOpening::SoftwareText()
{
    return QStringLiteral("Zeze Core v4.23.0");
}

// Without a host callback in the context, notices are dropped.
void DatabaseOpening::notifyHost(qint32 subType, const QString& title, const QString& text)
{
    if (m_ctx.hostCallback)
        m_ctx.hostCallback->Callback(actHostNotification, subType, title, text);
}

qint32 DatabaseOpening::Open(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                             enZezeAppType ApplicationType)
{
    // The connection text is logged with its password masked.
    LogTrace trace(QStringLiteral("cZezeDB:OpenZezeDatabase"), 5,
                   QStringLiteral("Start OpenZezeDatabase ") + DBLocation + QLatin1Char(',') +
                       MaskConnectionText(DBConnect) + QLatin1Char(',') + DBName);

    // Cleared first, so that no early return below keeps the flag of a previous database.
    m_ctx.isSqlServer = false;
    trace.Line(QStringLiteral("Closing any previous Database"), 5);
    // Every path below starts with nothing open, and each early return before the connection is
    // stored leaves the context closed.
    Close();

    // -1 means nothing was opened, as distinct from an error number.
    if (DBLocation.isEmpty() || DBName.isEmpty()) {
        notifyHost(actDatabaseOpened, kOpenedTitle, QStringLiteral("No Database specified"));
        trace.End(QStringLiteral("Exit: No DBLocation/Name"));
        return -1;
    }
    if (DBConnect.isEmpty()) {
        // Shown even in silent mode: the host must learn why nothing opens.
        ShowMessage(QStringLiteral("Corvane Zeze will only work with SQL Server - it does not support Jet or Access "
                                   "Databases\n\nPlease contact Tarvex for more information"),
                    MsgButtons::OK, MsgIcon::Critical);
        // At the Start line's level, so the indentation stays balanced whatever the debug mode.
        trace.End(QStringLiteral("Exit cZezeDB:OpenZezeDatabase - Access not supported"));
        return -1;
    }

    // Both file checks run before the information service or the connection touches the file.
    if (!embeddedDatabaseMayOpen(catalogText(DBConnect, DBName), m_ctx.silentMode)) {
        trace.End(QStringLiteral("Exit: Embedded database on a network file system"));
        return adErrProviderFailed;
    }

    // A file of another kind under the database's name is not touched (a host may
    // bring its own information provider, so this does not rely on ours).
    {
        ConnectionText parsed;
        if (ConnectionText::Parse(catalogText(DBConnect, DBName), parsed) && parsed.backend == Backend::SQLite) {
            const QString problem = EmbeddedFileProblem(parsed.FilePath());
            if (!problem.isEmpty()) {
                NoteProblem(QStringLiteral("opening the news database ") + parsed.FilePath(), problem);
                trace.End(QStringLiteral("Exit: Not a news database"));
                return adErrProviderFailed;
            }
        }
    }

    trace.Line(QStringLiteral("Validating Database (General)"), 5);
    trace.Line(QStringLiteral("Reading Database Information"), 5);
    DatabaseInfoService service;
    std::shared_ptr<DatabaseInfo> info = service.GetDatabaseInfo(DBLocation, DBConnect, DBName);
    if (!info) {
        trace.End(QStringLiteral("Exit: No Database Information"));
        return -1;
    }

    m_ctx.isSqlServer = info->IsSQLServer();
    trace.Line(QStringLiteral("Opening Database"), 5);

    auto connection = std::make_shared<Connection>();
    trace.Line(QStringLiteral("Opening database (ADO SQLSERVER)"), 5);
    // A connection that fails to open never enters the context, and its error goes through
    // failureNumber.
    if (!connection->Open(catalogText(DBConnect, DBName))) {
        NoteProblem(QStringLiteral("opening the news database ") + DBName, connection->LastErrorDescription());
        trace.End(QStringLiteral("Exit: Couldn't open the ADO Connection ") + connection->LastErrorDescription());
        m_ctx.isSqlServer = false;
        return failureNumber(connection->LastErrorNumber());
    }
    // From here on, the early returns call Close() to drop these again, except after a failed
    // structure check.
    m_ctx.connection = connection;
    m_ctx.databaseInfo = info;

    const float version = info->Version();
    // A newer version may have changed what its tables mean: this one reads
    // them but writes nothing.
    if (version > kCurrentDatabaseVersion + 0.00005f) {
        const QString reason = QStringLiteral("this news database was made by a newer version (") +
                               QString::number(double(version), 'g', 6) + QStringLiteral(") of the software");
        // If the connection cannot be switched to reading only, the database is closed and the
        // error returned.
        if (!connection->setReadOnly(reason)) {
            trace.End(QStringLiteral("Exit: Couldn't open the database for reading only - ") +
                      connection->LastErrorDescription());
            const qint32 number = failureNumber(connection->LastErrorNumber());
            Close();
            return number;
        }
    }
    // Nothing is written to a database this process may only read.
    const bool readOnly = !connection->ReadOnlyReason().isEmpty();
    if (readOnly) {
        trace.Line(QStringLiteral("Reading only: ") + connection->ReadOnlyReason(), 5);
        WriteDebugLog(connection->ReadOnlyReason(), 5);
    }

    // The registry switch forces the structure check on every writable open.
    const bool alwaysValidate =
        registrySwitch(QStringLiteral("SOFTWARE\\Tarvex"), QStringLiteral("AlwaysValidateDatabases"));
    // Tables added since the version was raised (the feed capture's) are made on
    // the first open that finds them missing, without raising the version, which
    // would leave the station's other workstations reading only.
    const bool tablesMissing = !readOnly && version >= kCurrentDatabaseVersion && !alwaysValidate &&
                               !MissingTables(*connection, TablesAddedSinceVersion()).isEmpty();
    if (!readOnly && (version < kCurrentDatabaseVersion || alwaysValidate || tablesMissing)) {
        trace.Line(QStringLiteral("Updating Database Structure"), 5);
        const bool isJet = info->ConnectText().isEmpty();
        const qint32 result = ValidateDatabaseStructure(connection.get(), isJet, m_ctx.silentMode);
        if (result != 0) {
            notifyHost(actDatabaseOpened, kOpenedTitle,
                       QLatin1Char('\'') + info->Title() +
                           QStringLiteral("' - Couldn't validate the Database's Structure"));
            trace.End(QStringLiteral("Exit: Couldn't validate Full DB Structure"));
            // The connection stays assigned; the next open or close drops it.
            m_ctx.databaseInfo = nullptr;
            return result;
        }
        // Versions strictly between 4.0 and 4.004 also get the two archive categories once the
        // structure check passes.
        if (version > 4.0f && version < 4.004f) {
            m_ctx.categories->AddCategory(m_ctx.storyCategories, dscArchive, QStringLiteral("Story Archive"), 0,
                                          0xFFFFFF, kSystemColourWindowText, QStringLiteral("Filing"));
            m_ctx.categories->AddCategory(m_ctx.audioCategories, dacArchive, QStringLiteral("Audio Archive"), 0,
                                          0xFFFFFF, kSystemColourWindowText, QStringLiteral("Filing"));
        }
    }

    // The name is asked for only on a writable database without one; when the input box returns
    // false, nothing is stored.
    if (!readOnly && info->StationName().isEmpty()) {
        QString name = QStringLiteral("My Radio Station Name");
        if (Ui().InputBox(QStringLiteral("What is the name of your Station?\n\n(Your Zeze database will be given this "
                                         "name as well)"),
                          QStringLiteral("Open Station Database"), name))
            service.StoreStationName(*info, name);
    }

    trace.Line(QStringLiteral("Checking Settings Table"), 5);
    // Rechecked after the structure check.
    if (!readOnly && info->Version() < kCurrentDatabaseVersion) {
        trace.Line(QStringLiteral("Updating Database version number to ") + QLatin1String(kCurrentDatabaseVersionText),
                   5);
        // The main row only, and never downwards: a host of a newer version may
        // have raised it meanwhile.
        const qint64 rows = connection->Execute(
            QStringLiteral("UPDATE [Description] SET [Version]=? WHERE (([SubType] is null) or ([SubType]=0)) AND "
                           "(([Version] is null) or ([Version]<?))"),
            {double(4.023), double(4.023)});
        // Execute gives a negative count on failure; zero rows changed, as when another host has
        // already raised the version, still counts as success.
        const bool ok = rows >= 0;
        if (!ok) {
            const qint32 number = failureNumber(connection->LastErrorNumber());
            ReportProblem(QStringLiteral("updating the Database version number"), connection->LastErrorDescription(),
                          m_ctx.silentMode);
            trace.End(QStringLiteral("Exit: Couldn't update the Database version number"));
            Close();
            return number;
        }
        // The in-memory information is set to the current version whether or not a row changed.
        info->setVersion(kCurrentDatabaseVersion);
    }

    useStationTimeZone(*connection, readOnly);

    // Three working folders under DBLocation; mkpath also succeeds when a folder already exists.
    for (const char* sub : {"Temp", "Logs", "StoryFiles"}) {
        const QString folder = QDir(DBLocation).filePath(QLatin1String(sub));
        // A read-only database's folder may be unwritable too; nothing goes there.
        if (!QDir().mkpath(folder) && !readOnly) {
            ReportError(QStringLiteral("creating the folder '") + folder + QLatin1Char('\''), 75, m_ctx.silentMode);
            trace.End(QStringLiteral("Exit: Couldn't create the folder ") + folder);
            Close();
            return 75; // Path/File access error
        }
    }

    // SubType 0 stamps the main row of Description.
    if (!readOnly)
        UpdateDatabaseLastAccessed(info->Location(), info->ConnectText(), info->DBName(), Clock::Now(), SoftwareText(),
                                   0, m_ctx.silentMode);

    // The application type is stored and the settings read only after every check has passed.
    m_ctx.applicationType = ApplicationType;
    m_ctx.db->AppendToLog(QStringLiteral("Database opened ") + DBLocation);
    m_ctx.db->ReadDatabaseSettings();

    notifyHost(actDatabaseOpened, kOpenedTitle,
               QLatin1Char('\'') + QDir(DBLocation).filePath(DBName) + QLatin1Char('\''));
    trace.Line(QStringLiteral("Adding Default Stories"), 5);
    // addSampleStory() itself adds nothing unless the stories table is empty.
    if (!readOnly)
        addSampleStory();
    trace.End(QStringLiteral("Finished OpenZezeDatabase"));
    return 0;
}

// A database without a zone setting uses the machine's zone, which is stored only when writing is
// allowed; a read-only database uses it for this session without storing it. A zone this computer
// does not know is noted, and the machine's own zone stays in use.
void DatabaseOpening::useStationTimeZone(Connection& connection, bool readOnly)
{
    // Dates are stored as local times without a zone; every workstation must
    // mean the station's wall clock by them, not its own. A database without
    // the setting takes the zone of the machine that makes (or first opens) it.
    QString zone;
    ReadSettingFromTableADO(&connection, QLatin1String(kStationTimeZoneKey), zone);
    zone = zone.trimmed();
    if (zone.isEmpty()) {
        zone = Clock::MachineTimeZoneId();
        if (!readOnly)
            WriteSettingToTableADO(&connection, QLatin1String(kStationTimeZoneKey), zone, QString());
    }
    if (Clock::UseTimeZone(zone))
        WriteDebugLog(QStringLiteral("Station time zone ") + zone, 10);
    else
        NoteProblem(QStringLiteral("using the station's time zone '") + zone + QLatin1Char('\''),
                    QStringLiteral("this computer does not know the zone; its own zone is used"));
}

// No story is added when the query fails or the table already holds a row, and nothing is logged
// unless SaveStory succeeds.
void DatabaseOpening::addSampleStory()
{
    if (!m_ctx.HasConnection())
        return;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT TOP 1 * FROM [stories]"), *m_ctx.connection) || !rs.IsEOF())
        return;
    rs.Close();
    std::shared_ptr<cZezeStory> story = m_ctx.db->GetNewStory();
    if (!story)
        return; // no story storage in this build
    story->setReference(0);
    story->setCategory(dscLocal);
    story->setTitle(QStringLiteral("Corvane Zeze by Tarvex"));
    story->setBody(QString::fromUtf8(kSampleBody));
    story->setNotes(QStringLiteral("<p>Added automatically when the news database was created.</p>"));
    if (m_ctx.db->SaveStory(story))
        m_ctx.db->AppendToLog(QStringLiteral("Added Default Story"));
}

// Always returns 0 and does nothing when nothing is open. The information and the connection are
// handled apart, since a failed structure check leaves a connection without information.
qint32 DatabaseOpening::Close()
{
    LogTrace trace(QStringLiteral("cZezeDB:CloseZezeDatabase"), 10);
    if (m_ctx.databaseInfo) {
        std::shared_ptr<DatabaseInfo> info = m_ctx.databaseInfo;
        // Only a connection that may be written gets its last access stamped.
        if (m_ctx.connection && m_ctx.connection->ReadOnlyReason().isEmpty())
            UpdateDatabaseLastAccessed(info->Location(), info->ConnectText(), info->DBName(), Clock::Now(),
                                       SoftwareText(), 0, m_ctx.silentMode);
        notifyHost(actDatabaseClosed, kClosedTitle,
                   info->StationName() + QStringLiteral(" (") + info->Title() + QLatin1Char(')'));
        info->Clear();
        m_ctx.databaseInfo = nullptr;
        m_ctx.isSqlServer = false;
    }
    // A connection left by a failed structure check goes too.
    if (m_ctx.connection) {
        if (m_ctx.connection->IsOpen())
            m_ctx.connection->Close();
        m_ctx.connection = nullptr;
        trace.Line(QStringLiteral("Database Closed"), 5);
    }
    return 0;
}

// Runs the structure check again on the open connection, passing true for the second argument when
// the database is not SQL Server; without a connection or information it returns false and checks
// nothing.
bool DatabaseOpening::ValidateStructureAgain()
{
    LogTrace trace(QStringLiteral("cZezeDB:ValidateSCDatabase"), 5);
    if (!m_ctx.HasConnection() || !m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No ZezeADO connection"));
        return false;
    }
    return ValidateDatabaseStructure(m_ctx.connection.get(), !m_ctx.databaseInfo->IsSQLServer(), m_ctx.silentMode) != 0;
}

// Works through its own connection, not the context's. An empty location together with empty
// connect text does nothing and returns 0, and a failed open returns its error number narrowed to
// qint16.
qint16 UpdateDatabaseLastAccessed(const QString& Location, const QString& ConnectText, const QString& DBName,
                                  const QDateTime& AccessDate, const QString& SoftwareText, qint32 SubType, bool silent)
{
    LogTrace trace(QStringLiteral("ADO_DatabaseFunctions:UpdateDatabaseLastAccessed"), 10);
    if (Location.isEmpty() && ConnectText.isEmpty())
        return 0;
    Connection connection;
    trace.Line(QStringLiteral("Opening database (ADO)"));
    if (!connection.Open(catalogText(ConnectText, DBName))) {
        trace.Exit(QStringLiteral("Failed - ") + connection.LastErrorDescription());
        return qint16(failureNumber(connection.LastErrorNumber()));
    }
    const QString update = QStringLiteral("UPDATE [Description] SET [LastAccessed] = ?, [LastAccessedSoftware] = ?");
    // A SubType below 1 selects the main row (null or 0); otherwise only rows of that SubType.
    const QString where = SubType < 1
                              ? QStringLiteral(" WHERE (([SubType] is null) or ([SubType]=0))")
                              : QStringLiteral(" WHERE ([SubType]=") + QString::number(SubType) + QLatin1Char(')');
    const QString place = QDir(Location).filePath(DBName);
    qint16 result = 0;
    Command command(connection, update + where);
    command.AddParameter(AccessDate);
    command.AddParameter(SoftwareText);
    // When the main row's update fails, it is retried without the WHERE clause, which updates
    // every row of Description; a failed SubType update is reported at once. Either reported
    // failure returns 1.
    if (command.Execute() < 0) {
        if (SubType >= 1) {
            ReportProblem(QStringLiteral(" updating the Database Last Accessed Information (ADO) for SubType ") +
                              QString::number(SubType) + QStringLiteral(" in '") + place + QLatin1Char('\''),
                          connection.LastErrorDescription(), silent);
            result = qint16(1);
        } else {
            connection.ClearError();
            command.setCommandText(update);
            if (command.Execute() < 0) {
                ReportProblem(QStringLiteral(" updating the Database Last Accessed Information (ADO) in '") + place +
                                  QLatin1Char('\''),
                              connection.LastErrorDescription(), silent);
                result = qint16(1);
            }
        }
    }
    connection.Close();
    return result;
}

} // namespace zeze
