/*
 * Builds DatabaseInfo records from the rows of an IDatabaseInfoProvider and writes station names
 * back through it. Each call picks the service's own provider or, failing that, the process-wide
 * default. GetDatabaseInfo reads the Description row. When the row is missing, it adds one at
 * version 0 and reads it again, so a row another host stored first wins. StoreStationName changes
 * the record only after the provider's write succeeds.
 */
#include "components/playout/DatabaseInfoService.h"

#include "core/Log.h"

namespace zeze {

namespace {
// Set only through setDefaultProvider and never deleted here.
IDatabaseInfoProvider* g_defaultProvider = nullptr;
}

IDatabaseInfoProvider* DatabaseInfoService::DefaultProvider()
{
    return g_defaultProvider;
}
void DatabaseInfoService::setDefaultProvider(IDatabaseInfoProvider* provider)
{
    g_defaultProvider = provider;
}

IDatabaseInfoProvider* DatabaseInfoService::provider() const
{
    // Looked up on every call, so a later setDefaultProvider reaches services made without their
    // own provider.
    return m_provider ? m_provider : g_defaultProvider;
}

std::shared_ptr<DatabaseInfo> DatabaseInfoService::GetDatabaseInfo(const QString& DBLocation, const QString& DBConnect,
                                                                   const QString& DBName)
{
    LogTrace trace(QStringLiteral("DatabaseInfoService:GetDatabaseInfo"));
    if (DBLocation.isEmpty() || DBConnect.isEmpty() || DBName.isEmpty()) {
        trace.Exit(QStringLiteral("No Database specified"));
        return nullptr;
    }
    IDatabaseInfoProvider* source = provider();
    if (!source) {
        trace.Exit(QStringLiteral("No Database Information provider"));
        return nullptr;
    }

    DescriptionRow row;
    switch (source->ReadDescription(DBLocation, DBConnect, DBName, row)) {
    case IDatabaseInfoProvider::rrUnreachable:
        trace.Exit(QStringLiteral("Database not found"));
        return nullptr;
    case IDatabaseInfoProvider::rrNoRow:
        // A database that has never been opened: version 0 makes opening build it.
        row = DescriptionRow();
        row.Title = DBName;
        row.Version = 0.0f;
        trace.Line(QStringLiteral("Adding Database Description"));
        if (!source->AddDescription(DBLocation, DBConnect, DBName, row)) {
            trace.Exit(QStringLiteral("Couldn't add the Database Description"));
            return nullptr;
        }
        // Another host may have added (and upgraded) it first: its row counts.
        {
            DescriptionRow stored;
            // When this read fails, the locally built row (version 0) is used.
            if (source->ReadDescription(DBLocation, DBConnect, DBName, stored) == IDatabaseInfoProvider::rrFound)
                row = stored;
        }
        break;
    case IDatabaseInfoProvider::rrFound:
        break;
    }

    auto info = std::make_shared<DatabaseInfo>();
    info->setTitle(row.Title.isEmpty() ? DBName : row.Title);
    info->setLocation(DBLocation);
    info->setConnectText(DBConnect);
    info->setDBName(DBName);
    info->setStationName(row.StationName);
    info->setVersion(row.Version);
    // Both backends are full SQL servers; only a Jet database (no connection text) is not.
    info->setIsSQLServer(!DBConnect.isEmpty());
    info->setSubType(row.SubType);
    info->setLastAccessed(row.LastAccessed);
    info->setLastAccessedSoftware(row.LastAccessedSoftware);
    return info;
}

bool DatabaseInfoService::StoreStationName(DatabaseInfo& Info, const QString& StationName)
{
    LogTrace trace(QStringLiteral("DatabaseInfoService:StoreStationName"));
    IDatabaseInfoProvider* source = provider();
    if (!source) {
        trace.Exit(QStringLiteral("No Database Information provider"));
        return false;
    }
    if (!source->WriteStationName(Info.Location(), Info.ConnectText(), Info.DBName(), StationName)) {
        ReportProblem(QStringLiteral("storing the Station Name"), QString(), true);
        trace.Exit(QStringLiteral("Couldn't store the Station Name"));
        return false;
    }
    // The record changes only after the database has taken the new name.
    Info.setStationName(StationName);
    return true;
}

} // namespace zeze
