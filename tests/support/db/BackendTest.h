#pragma once
// Database tests on both backends.
//
//   class MyTest : public zeze::test::BackendTest {};
//   TEST_P(MyTest, Works) {
//       zeze::Connection& c = Db();                  // open, on a fresh empty database
//       EXPECT_EQ(c.Execute("CREATE TABLE [T] ([A] INTEGER)"), 0);
//   }
//   ZEZE_INSTANTIATE_BACKEND_TEST(MyTest);
//
// Every test gets a fresh, empty database of its own:
//   - SQLite: the file <temp folder>/<DBName>.zezedb in a new temporary folder;
//   - PostgreSQL: a new database on the test cluster named by ZEZE_TEST_PG_HOST /
//     ZEZE_TEST_PG_PORT / ZEZE_TEST_PG_USER (scripts/test starts one). When those
//     are unset, the first PostgreSQL test of the process starts a private
//     cluster with scripts/test-servers and stops it when the process exits.
//     When no server can be reached the test fails if CI is set, and is skipped
//     otherwise. The database is dropped after the test.
//
// Accessors (valid from SetUp on):
//   backend()        zeze::Backend::SQLite or ::PostgreSQL
//   DBConnect()      connection text without the catalog, as hosts keep it
//                    ("Provider=SQLite;Data Source=<folder>" or
//                     "Provider=PostgreSQL;Host=...;Port=...;User ID=...")
//   DBName()         the database name (Initial Catalog)
//   DBLocation()     a fresh temporary folder for the database's working folders
//                    (for SQLite also the folder holding the file)
//   ConnectionText() DBConnect() + ";Initial Catalog=" + DBName()
//   Db()             a Connection opened on the database (opened on first use,
//                    closed in TearDown)
//   OpenConnection() a further Connection of your own on the same database
//
// Helpers: zeze::test::BackendParamName for readable test names,
// zeze::test::PostgresConnect() for the server's DBConnect ("" when none).
#include "db/ado/Backend.h"
#include "db/ado/Connection.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zeze::test {

class BackendTest : public ::testing::TestWithParam<zeze::Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    zeze::Backend backend() const { return GetParam(); }
    QString DBConnect() const { return m_dbConnect; }
    QString DBName() const { return m_dbName; }
    QString DBLocation() const { return m_folder ? m_folder->path() : QString(); }
    QString ConnectionText() const { return m_dbConnect + QStringLiteral(";Initial Catalog=") + m_dbName; }
    zeze::Connection& Db();
    std::unique_ptr<zeze::Connection> OpenConnection() const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_dbConnect;
    QString m_dbName;
    std::unique_ptr<zeze::Connection> m_db;
    bool m_created = false;
};

// "Provider=PostgreSQL;Host=...;Port=...;User ID=..." of the test server,
// starting a private cluster if needed; "" (and why, in error) when none.
QString PostgresConnect(QString* error = nullptr);

std::string BackendParamName(const ::testing::TestParamInfo<zeze::Backend>& info);

} // namespace zeze::test

#define ZEZE_INSTANTIATE_BACKEND_TEST(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                         \
                             ::testing::Values(zeze::Backend::SQLite, zeze::Backend::PostgreSQL),                     \
                             ::zeze::test::BackendParamName)
