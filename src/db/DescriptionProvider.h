#pragma once
// The database information rows (the Description table) read and written with a
// connection of their own, for the playout component's information service.
// A SQLite database that does not exist yet is created empty (its folder too),
// so that opening a new folder builds a new news database; a PostgreSQL
// database must already exist on its server.
#include "components/playout/IDatabaseInfoProvider.h"
#include "core/Export.h"

namespace zeze {

class Connection;

class ZEZE_EXPORT DescriptionProvider : public IDatabaseInfoProvider {
public:
    ReadResult ReadDescription(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                               DescriptionRow& Row) override;
    bool AddDescription(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                        const DescriptionRow& Row) override;
    bool WriteStationName(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                          const QString& StationName) override;
};

// Makes DescriptionProvider the default source of database information, unless a
// host installed its own.
ZEZE_EXPORT void InstallDescriptionProvider();

} // namespace zeze
