#pragma once
// A cZezeDB on a fresh news database for each backend, plus a registry file and
// debug folder of the test's own.
#include "support/db/BackendTest.h"

#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "components/playout/cFolderCartStore.h"
#include "db/cZezeDB.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeze::test {

class ZezeDbTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        m_previousRegistry = qgetenv("ZEZE_REGISTRY");
        writeRegistry(QString());
        ResetDebugLogState();
        db = std::make_unique<cZezeDB>();
        db->setSilentMode(true);
    }

    void TearDown() override
    {
        db.reset();
        setDebugMode(0);
        ResetDebugLogState();
        qputenv("ZEZE_REGISTRY", m_previousRegistry);
        BackendTest::TearDown();
    }

    // Registry values for this test ("[SOFTWARE\Tarvex]" section lines); the debug
    // folder and the password key file always point into the test's folder.
    void writeRegistry(const QString& extraTarvexLines)
    {
        const QString file = m_home.filePath(QStringLiteral("registry.ini"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + debugFolder() +
                             QStringLiteral("\nPasswordKeyFile=") + m_home.filePath(QStringLiteral("zeze.key")) +
                             QLatin1Char('\n') + extraTarvexLines + QLatin1Char('\n');
        f.write(text.toUtf8());
        f.close();
        qputenv("ZEZE_REGISTRY", file.toUtf8());
        ResetDebugLogState();
    }

    QString debugFolder() const { return m_home.filePath(QStringLiteral("debug")); }

    // Every diagnostic log line written so far by this test.
    QString debugLogText() const
    {
        QString all;
        const QDir dir(debugFolder());
        for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    qint32 open() { return db->OpenZezeDatabase(DBLocation(), DBConnect(), DBName(), natEdit); }

    static qint64 count(Connection& c, const QString& sql)
    {
        Recordset rs;
        if (!rs.Open(sql, c) || rs.IsEOF())
            return -1;
        return rs.Fields(0).Value().toLongLong();
    }

    // The first column of the first row as text; "<none>" without a row.
    QString one(const QString& sql, const QVariantList& params = {})
    {
        Recordset rs;
        if (!rs.Open(sql, *db->ADOConnection(), Recordset::adLockReadOnly, params) || rs.IsEOF())
            return QStringLiteral("<none>");
        return rs.Fields(0).Text();
    }

    std::unique_ptr<cZezeDB> db;
    QTemporaryDir m_home;

private:
    QByteArray m_previousRegistry;
};

// A ZezeDbTest whose database is open from SetUp on. With validateAll every
// table of this version is built first, as tests of the newest tables need.
//   class MyTest : public OpenZezeDbTest {};
//   class AllTables : public OpenZezeDbTest { public: AllTables() : OpenZezeDbTest(true) {} };
class OpenZezeDbTest : public ZezeDbTest {
protected:
    explicit OpenZezeDbTest(bool validateAll = false) : m_validateAll(validateAll) {}

    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (m_validateAll)
            writeRegistry(QStringLiteral("AlwaysValidateDatabases=1"));
        ASSERT_EQ(open(), 0);
    }

    Connection& conn() { return *db->ADOConnection(); }

    // A cart store in the test's folder as the playout system.
    std::shared_ptr<cFolderCartStore> useFolderCarts(bool silent = true)
    {
        auto carts = std::make_shared<cFolderCartStore>(m_home.filePath(QStringLiteral("carts")));
        if (silent)
            carts->setSilentMode(true);
        db->setPlayoutSysAudio(carts);
        return carts;
    }

private:
    bool m_validateAll;
};

} // namespace zeze::test
