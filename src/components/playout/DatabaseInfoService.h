#pragma once
// Looks up the information record of a news database. The rows come from an
// IDatabaseInfoProvider (the database layer's Description table access).
#include "components/playout/DatabaseInfo.h"
#include "components/playout/IDatabaseInfoProvider.h"
#include "core/Export.h"

#include <memory>

namespace zeze {

class ZEZE_EXPORT DatabaseInfoService {
public:
    explicit DatabaseInfoService(IDatabaseInfoProvider* provider = nullptr) : m_provider(provider) {}

    IDatabaseInfoProvider* Provider() const { return m_provider; }
    void setProvider(IDatabaseInfoProvider* value) { m_provider = value; }

    // The record of (location, connection text, name); nullptr when any of them is
    // missing, there is no provider, or the database cannot be reached. A database
    // without a Description row gets one at version 0, so that opening builds its
    // structure.
    std::shared_ptr<DatabaseInfo> GetDatabaseInfo(const QString& DBLocation, const QString& DBConnect,
                                                  const QString& DBName);

    // Stores the station name in the database and, on success, in the record.
    bool StoreStationName(DatabaseInfo& Info, const QString& StationName);

    // The process-wide provider a host or the database layer installs; used by
    // services made without one.
    static IDatabaseInfoProvider* DefaultProvider();
    static void setDefaultProvider(IDatabaseInfoProvider* provider);

private:
    IDatabaseInfoProvider* provider() const;
    IDatabaseInfoProvider* m_provider;
};

} // namespace zeze
