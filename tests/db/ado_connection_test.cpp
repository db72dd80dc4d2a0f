// Connection, Recordset, Command and transactions on both backends.
#include "db/ado/AdoErrors.h"
#include "db/ado/Command.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

using zeze::Recordset;

namespace {

class AdoTest : public zeze::test::BackendTest {
protected:
    void makeTable()
    {
        ASSERT_EQ(Db().Execute(Db().Dialect().CreateTable(
                                   QStringLiteral("Items"),
                                   {{QStringLiteral("Reference"), zeze::adInteger, 0, false, true},
                                    {QStringLiteral("Title"), zeze::adVarWChar, 254, true, false},
                                    {QStringLiteral("Body"), zeze::adLongVarWChar, 0, true, false},
                                    {QStringLiteral("Category"), zeze::adSmallInt, 0, true, false},
                                    {QStringLiteral("Count"), zeze::adInteger, 0, true, false},
                                    {QStringLiteral("Duration"), zeze::adSingle, 0, true, false},
                                    {QStringLiteral("Created"), zeze::adDBTimeStamp, 0, true, false}},
                                   {})
                                   .first()),
                  0)
            << Db().LastErrorDescription().toStdString();
    }
    qint64 count(const QString& table = QStringLiteral("Items"))
    {
        auto rs = Db().OpenRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM [") + table + QLatin1Char(']'));
        return rs ? rs->Fields(0).Value().toLongLong() : -1;
    }
};

TEST_P(AdoTest, ExecuteReportsRowsAffectedAndErrors)
{
    makeTable();
    zeze::Connection& c = Db();
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('a')")), 1);
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('b')")), 1);
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [items] SET [TITLE]='c'")), 2);
    EXPECT_EQ(c.Execute(QStringLiteral("DELETE FROM Items WHERE Title='none'")), 0);
    EXPECT_EQ(c.Execute(QStringLiteral("SELECT * FROM [NoSuchTable]")), -1);
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrCommandFailed);
    EXPECT_FALSE(c.LastErrorDescription().isEmpty());
}

ZEZE_INSTANTIATE_BACKEND_TEST(AdoTest);

} // namespace
