// Passwords (e-mail, publishing, and on PostgreSQL the connection's) reach
// neither the database, the diagnostic log nor the activity log.
#include "ReliabilitySupport.h"

#include "core/PrintQt.h"

#include "db/ado/DatabaseAdmin.h"
#include "db/cZezeDBSettings.h"
#include "db/schema/NewsTables.h"

#include <QDirIterator>
#include <QUuid>

using namespace zeze;
using namespace zeze::test;

namespace {

class Secrets : public ZezeDbTest {
protected:
    // Closes the fixture's database before dropping this test's own database, because PostgreSQL
    // refuses to drop a database that still has connections. The role is dropped after its
    // database because PostgreSQL will not drop a role that still owns one.
    void TearDown() override
    {
        if (db)
            db->CloseZezeDatabase();
        db.reset();
        // m_ownDatabase is set only in the PostgreSQL branch of the test, so SQLite runs skip the
        // drops.
        if (!m_ownDatabase.isEmpty()) {
            DropDatabase(m_ownDatabase);
            auto admin = OpenConnection();
            admin->Execute(QStringLiteral("DROP ROLE IF EXISTS ") + m_role);
        }
        ZezeDbTest::TearDown();
    }

    // Every text of every news table, and the Settings rows, as one text.
    static QString everyStoredText(Connection& c)
    {
        // A table that fails to open is skipped rather than failing the test. Every field of every
        // row is appended, one per line.
        QString all;
        for (const QString& table : NewsTableNames()) {
            Recordset rs;
            if (!rs.Open(QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']'), c))
                continue;
            for (; !rs.IsEOF(); rs.MoveNext())
                for (qint32 i = 0; i < rs.FieldCount(); ++i)
                    all += rs.Fields(i).Value().toString() + QLatin1Char('\n');
        }
        return all;
    }

    // Reads every file below folder, including subfolders, and decodes it as UTF-8. Files that
    // cannot be opened are skipped.
    static QString filesText(const QString& folder)
    {
        QString all;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // Connection text of the database made for this test. Empty means TearDown has nothing to
    // drop.
    QString m_ownDatabase;
    QString m_role;
};

TEST_P(Secrets, PasswordsAreNeitherStoredNorLogged)
{
    // Each password holds a quote or a semicolon, so the SQL literal and the connection text
    // around it need escaping.
    const QString emailPassword = QStringLiteral("Mail-Pw-7f3a'x");
    const QString publishPassword = QStringLiteral("Ftp-Pw-91c2;y");
    const QString databasePassword = QStringLiteral("Pg-Pw-5d0e\"z");
    QStringList secrets{emailPassword, publishPassword};

    QString connect = DBConnect();
    QString name = DBName();
    if (backend() == Backend::PostgreSQL) {
        // A role with a password owning a database of its own. The test cluster
        // trusts local connections, so the password is accepted as given.
        secrets << databasePassword;
        // A random name per run, "zrel_" plus the first 12 hex digits of a brace-less UUID, so
        // concurrent runs never share a role.
        m_role = QStringLiteral("zrel_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        name = m_role + QStringLiteral("_db");
        auto admin = OpenConnection();
        // Single quotes are doubled for the SQL literal, so "7f3a'x" is sent as "7f3a''x".
        ASSERT_GE(admin->Execute(QStringLiteral("CREATE ROLE ") + m_role + QStringLiteral(" LOGIN PASSWORD '") +
                                 QString(databasePassword).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                 QLatin1Char('\'')),
                  0)
            << admin->LastErrorDescription().toStdString();
        m_ownDatabase = DBConnect() + QStringLiteral(";Initial Catalog=") + name;
        QString error;
        ASSERT_TRUE(CreateDatabase(m_ownDatabase, &error)) << error.toStdString();
        // The new role owns the database, so it can create the schema when the database is opened
        // as that role.
        ASSERT_GE(admin->Execute(QStringLiteral("ALTER DATABASE ") + name + QStringLiteral(" OWNER TO ") + m_role), 0);
        // Keeps only the text before ";User ID=", which drops the admin user and password and
        // anything after them. It then appends the role and the password quoted, with any double
        // quote doubled.
        connect = connect.section(QStringLiteral(";User ID="), 0, 0) + QStringLiteral(";User ID=") + m_role +
                  QStringLiteral(";Password=\"") +
                  QString(databasePassword).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        // If the admin text was "...;User ID=a;Port=5433", the cut above lost the port, so "5433"
        // is appended again.
        if (DBConnect().contains(QStringLiteral(";Port=")) && !connect.contains(QStringLiteral(";Port=")))
            connect += QStringLiteral(";Port=") +
                       DBConnect().section(QStringLiteral(";Port="), 1).section(QLatin1Char(';'), 0, 0);
    }
    writeRegistry(QStringLiteral("AlwaysValidateDatabases=1"));
    db->setDebugMode(-1);

    // The secrets are written only after a successful open, and WriteSettings(true) stores them in
    // the Settings rows.
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), connect, name, natEdit), 0) << connect.toStdString();
    db->Settings()->setEmailPassword(emailPassword);
    db->Settings()->TSW().Password = publishPassword;
    ASSERT_TRUE(db->Settings()->WriteSettings(true));
    // A failed open with the same connection text writes its error lines too
    // (SQLite makes a missing database, so only the server can refuse one).
    if (backend() == Backend::PostgreSQL) {
        // A second handle names a database that does not exist, so the server refuses it and the
        // failure's log lines join the text searched below.
        cZezeDB other;
        other.setSilentMode(true);
        EXPECT_NE(other.OpenZezeDatabase(DBLocation(), connect, name + QStringLiteral("_missing"), natEdit), 0);
    }
    // The passwords read back on another workstation.
    cZezeDB reader;
    reader.setSilentMode(true);
    ASSERT_EQ(reader.OpenZezeDatabase(DBLocation(), connect, name, natEdit), 0);
    EXPECT_EQ(reader.Settings()->EmailPassword(), emailPassword);
    EXPECT_EQ(reader.Settings()->TSW().Password, publishPassword);
    reader.CloseZezeDatabase();

    // The stored rows and the activity log are read while the database is still open. The
    // diagnostic log is read again after close with debug mode off, so lines written during close
    // are also searched.
    const QString stored = everyStoredText(*db->ADOConnection());
    const QString activity = filesText(QDir(DBLocation()).filePath(QStringLiteral("Logs")));
    const QString diagnostic = debugLogText();
    db->CloseZezeDatabase();
    setDebugMode(0);
    const QString diagnosticAfter = debugLogText();

    // Not vacuous: the logs and the settings rows exist.
    EXPECT_TRUE(stored.contains(QStringLiteral("zzpw2:"))) << "no encoded password stored";
    EXPECT_FALSE(activity.isEmpty());
    EXPECT_TRUE(diagnostic.contains(QStringLiteral("OpenZezeDatabase")));
    for (const QString& secret : secrets) {
        EXPECT_FALSE(stored.contains(secret)) << "in the database: " << secret.toStdString();
        EXPECT_FALSE(activity.contains(secret)) << "in the activity log: " << secret.toStdString();
        EXPECT_FALSE(diagnosticAfter.contains(secret)) << "in the diagnostic log: " << secret.toStdString();
    }
}

} // namespace

ZEZE_INSTANTIATE_BACKEND_TEST(Secrets);
