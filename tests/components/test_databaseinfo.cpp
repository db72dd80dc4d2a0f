/*
 * Drives DatabaseInfoService with MemoryProvider, an in-memory IDatabaseInfoProvider, so the
 * lookup of a database's description row, the adding of a missing row and the storing of a station
 * name can be followed without a server. The provider tells an unreachable database from a known
 * one without a row, counts the rows it adds and can be made to fail writes. The service takes the
 * provider in its constructor, or else uses the process-wide default set through a static call.
 */
#include "components/playout/DatabaseInfoService.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace zeze;

namespace {

// Description rows kept in memory, keyed by database name; databases not listed
// in `known` cannot be reached.
class MemoryProvider : public IDatabaseInfoProvider {
public:
    QMap<QString, DescriptionRow> rows;
    QStringList known;
    // Counts AddDescription calls, so the test can see whether a lookup added a row.
    int adds = 0;
    bool failWrites = false;

    // The first two arguments are ignored; an unknown name is unreachable before rows are checked,
    // so a known name with no row gives rrNoRow.
    ReadResult ReadDescription(const QString&, const QString&, const QString& name, DescriptionRow& row) override
    {
        if (!known.contains(name))
            return rrUnreachable;
        if (!rows.contains(name))
            return rrNoRow;
        row = rows.value(name);
        return rrFound;
    }
    // Always succeeds and overwrites any row of that name.
    bool AddDescription(const QString&, const QString&, const QString& name, const DescriptionRow& row) override
    {
        ++adds;
        rows.insert(name, row);
        return true;
    }
    bool WriteStationName(const QString&, const QString&, const QString& name, const QString& station) override
    {
        // Fails when writes are switched off or no row exists, so a station name is stored only on
        // a row already present.
        if (failWrites || !rows.contains(name))
            return false;
        rows[name].StationName = station;
        return true;
    }
};

} // namespace

TEST(DatabaseInfoService, LooksUpAddsMissingDescriptionAndStoresStationName)
{
    MemoryProvider provider;
    provider.known << QStringLiteral("news") << QStringLiteral("old");
    DescriptionRow old;
    old.Title = QStringLiteral("Old newsroom");
    old.StationName = QStringLiteral("Radio Old");
    old.Version = 4.023f;
    provider.rows.insert(QStringLiteral("old"), old);
    DatabaseInfoService service(&provider);
    const QString folder = QStringLiteral("/srv/news");
    const QString connect = QStringLiteral("Provider=SQLite;Data Source=/srv/news");

    // Nothing for a database the server does not have, or when a part is missing.
    EXPECT_EQ(service.GetDatabaseInfo(folder, connect, QStringLiteral("missing")), nullptr);
    EXPECT_EQ(service.GetDatabaseInfo(QString(), connect, QStringLiteral("news")), nullptr);
    EXPECT_EQ(service.GetDatabaseInfo(folder, QString(), QStringLiteral("news")), nullptr);
    EXPECT_EQ(service.GetDatabaseInfo(folder, connect, QString()), nullptr);
    EXPECT_EQ(provider.adds, 0);

    // A database without its row gets one at version 0.
    auto info = service.GetDatabaseInfo(folder, connect, QStringLiteral("news"));
    ASSERT_TRUE(info);
    EXPECT_EQ(provider.adds, 1);
    EXPECT_EQ(provider.rows.value(QStringLiteral("news")).Version, 0.0f);
    EXPECT_EQ(info->Version(), 0.0f);
    EXPECT_EQ(info->Location(), folder);
    EXPECT_EQ(info->ConnectText(), connect);
    EXPECT_EQ(info->DBName(), QStringLiteral("news"));
    EXPECT_EQ(info->Title(), QStringLiteral("news"));
    EXPECT_TRUE(info->IsSQLServer());
    EXPECT_TRUE(info->StationName().isEmpty());

    ASSERT_TRUE(service.StoreStationName(*info, QStringLiteral("My Radio Station Name")));
    EXPECT_EQ(info->StationName(), QStringLiteral("My Radio Station Name"));
    // Reading again finds the stored name, and adds stays at 1, so an existing row is not added
    // twice.
    auto reread = service.GetDatabaseInfo(folder, connect, QStringLiteral("news"));
    EXPECT_EQ(reread->StationName(), QStringLiteral("My Radio Station Name"));
    EXPECT_EQ(provider.adds, 1);

    provider.failWrites = true;
    // A failed write leaves the name held in info as it was.
    EXPECT_FALSE(service.StoreStationName(*info, QStringLiteral("Other")));
    EXPECT_EQ(info->StationName(), QStringLiteral("My Radio Station Name"));

    auto existing = service.GetDatabaseInfo(folder, connect, QStringLiteral("old"));
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->Title(), QStringLiteral("Old newsroom"));
    EXPECT_EQ(existing->StationName(), QStringLiteral("Radio Old"));
    EXPECT_FLOAT_EQ(existing->Version(), 4.023f);

    // Clear empties every value: no location, version 0 and IsSQLServer false.
    existing->Clear();
    EXPECT_TRUE(existing->Location().isEmpty());
    EXPECT_EQ(existing->Version(), 0.0f);
    EXPECT_FALSE(existing->IsSQLServer());

    // Without a provider of its own the service uses the process-wide one.
    DatabaseInfoService plain;
    EXPECT_EQ(plain.GetDatabaseInfo(folder, connect, QStringLiteral("old")), nullptr);
    DatabaseInfoService::setDefaultProvider(&provider);
    EXPECT_TRUE(plain.GetDatabaseInfo(folder, connect, QStringLiteral("old")));
    // Reset because provider is local to this test and would dangle once it returns.
    DatabaseInfoService::setDefaultProvider(nullptr);
}
