// Two workstations of one news database, each a zezetool process with its own
// registry file and key file: stored passwords, the station key commands, and
// publishing with a password the workstation cannot read.
#include "support/FtpTestServer.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Outcome of one zezetool run. exitCode stays -1 when the process did not start or ran past the
// time limit, and is -2 when it crashed.
struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// One workstation: its registry file names its own key file.
class Workstation {
public:
    // The registry file points PasswordKeyFile at keys/zeze.key inside this workstation's folder,
    // so each workstation reads and writes its own key.
    explicit Workstation(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        QFile reg(QDir(folder).filePath(QStringLiteral("registry.ini")));
        if (reg.open(QIODevice::WriteOnly))
            reg.write(QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=%1\n").arg(KeyFile()).toUtf8());
    }
    QString KeyFile() const { return QDir(m_folder).filePath(QStringLiteral("keys/zeze.key")); }

    // Runs zezetool as this workstation, feeding input on standard input.
    ToolResult run(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEZE_REGISTRY"), QDir(m_folder).filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_folder).filePath(QStringLiteral("config")));
        // ZEZE_DB is removed so only the --db options choose the database.
        env.remove(QStringLiteral("ZEZE_DB"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_folder);
        p.start(QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zezetool/zezetool"), args);
        ToolResult r;
        if (!p.waitForStarted(10000))
            return r;
        // Stored passwords are entered here, e.g. "mail-A\n".
        if (!input.isEmpty())
            p.write(input);
        // Closing the write channel lets a tool that reads standard input see its end instead of
        // waiting.
        p.closeWriteChannel();
        // After 120 seconds the process is killed and the result keeps exitCode -1.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QString m_folder;
};

// On failure it prints both error and standard output.
#define EXPECT_RUN_OK(r) EXPECT_EQ((r).exitCode, 0) << (r).err.toStdString() << (r).out.toStdString()

// Both workstations share one news database on the backend BackendTest chose, but each has its own
// registry and key file.
class StationKeyTool : public zeze::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Nothing more is set up when the backend is skipped or BackendTest::SetUp failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        // SQLite needs only the folder; a server backend also needs the connection text and
        // database name.
        if (backend() == zeze::Backend::SQLite)
            m_db = {QStringLiteral("--db"), DBLocation()};
        else
            m_db = {QStringLiteral("--db"),   DBLocation(), QStringLiteral("--server"), DBConnect(),
                    QStringLiteral("--name"), DBName()};
        // Only A initialises the database; B uses the same m_db and so works on the same data.
        const ToolResult init =
            a.run(m_db + QStringList{QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Test FM")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    ToolResult onA(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        return a.run(m_db + args, input);
    }
    ToolResult onB(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        return b.run(m_db + args, input);
    }
    // Reads KeyId from a --json run; non-JSON output gives an empty string.
    static QString keyId(const ToolResult& r)
    {
        return QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("KeyId")).toString();
    }

    // Declared before a and b so it exists when their initialisers call m_home.filePath.
    QTemporaryDir m_home;
    Workstation a{m_home.filePath(QStringLiteral("a"))};
    Workstation b{m_home.filePath(QStringLiteral("b"))};
    QStringList m_db;
};

} // namespace

TEST_P(StationKeyTool, PasswordsAcrossWorkstationsAndTheKeyCommands)
{
    using zeze::test::FtpTestServer;
    if (!FtpTestServer::Available())
        GTEST_SKIP() << "no FTP server (python3-pyftpdlib)";
    FtpTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const QString story = onA({QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"),
                               QStringLiteral("Harbour reopens")})
                              .out.trimmed();
    ASSERT_GT(story.toInt(), 0);
    const QStringList settings = {QStringLiteral("settings"), QStringLiteral("set")};
    EXPECT_RUN_OK(onA(settings + QStringList{QStringLiteral("Email.Password")}, "mail-A\n"));
    // The FTP server's own password is stored, so publishing can log in with the stored account.
    EXPECT_RUN_OK(onA(settings + QStringList{QStringLiteral("TSW.Password")}, server.Password().toUtf8() + "\n"));
    EXPECT_RUN_OK(onA(settings + QStringList{QStringLiteral("TSW.UserName"), server.User()}));
    const ToolResult idA = onA({QStringLiteral("--json"), QStringLiteral("key"), QStringLiteral("id")});
    EXPECT_RUN_OK(idA);
    // A key id is 16 characters.
    ASSERT_EQ(keyId(idA).size(), 16);

    // B has no key: it says so, and shows A's password as set with another key.
    EXPECT_EQ(onB({QStringLiteral("key"), QStringLiteral("id")}).exitCode, 1);
    const ToolResult shown = onB({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Email.Password")});
    EXPECT_RUN_OK(shown);
    EXPECT_EQ(shown.out.trimmed(), QStringLiteral("(set, other station key)"));
    EXPECT_TRUE(shown.err.contains(QStringLiteral("The stored password for Email.Password was saved with another "
                                                  "station key (id ") +
                                   keyId(idA) + QStringLiteral("); import that key with 'zezetool key import'")))
        << shown.err.toStdString();

    // Publishing from B fails with that report and never tries a login.
    server.ClearCommands();
    // The stored account's address; the password is the stored one.
    const QStringList publish = {QStringLiteral("publish"), QStringLiteral("story"), story, QStringLiteral("--to"),
                                 QStringLiteral("ftp://%1@127.0.0.1:%2/site").arg(server.User()).arg(server.Port())};
    const ToolResult refused = onB(publish);
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The stored password for TSW.Password was saved with another "
                                                    "station key")))
        << refused.err.toStdString();
    // An empty command list means B never opened a login.
    EXPECT_TRUE(server.Commands().isEmpty()) << server.Commands().join(QLatin1Char(' ')).toStdString();

    // B makes a key of its own; a damaged key file is refused and leaves it in place.
    const QString ownB = m_home.filePath(QStringLiteral("b-own.key"));
    EXPECT_RUN_OK(onB({QStringLiteral("key"), QStringLiteral("export"), ownB}));
    const QString idB = keyId(onB({QStringLiteral("--json"), QStringLiteral("key"), QStringLiteral("id")}));
    ASSERT_EQ(idB.size(), 16);
    const QString damaged = m_home.filePath(QStringLiteral("damaged.key"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Thirty-one bytes of 'x' serve as the damaged key.
    f.write(QByteArray(31, 'x'));
    f.close();
    const ToolResult bad = onB({QStringLiteral("key"), QStringLiteral("import"), damaged});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("the current key is unchanged"))) << bad.err.toStdString();
    // B's id is the same as before the refused import.
    EXPECT_EQ(keyId(onB({QStringLiteral("--json"), QStringLiteral("key"), QStringLiteral("id")})), idB);

    // A's key exported and imported on B: B reads A's passwords and publishes with them.
    const QString carried = m_home.filePath(QStringLiteral("station.key"));
    EXPECT_RUN_OK(onA({QStringLiteral("key"), QStringLiteral("export"), carried}));
    // No group or other read bits may be set on the exported key.
    EXPECT_EQ(QFileInfo(carried).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_RUN_OK(onB({QStringLiteral("key"), QStringLiteral("import"), carried}));
    // After the import B's key id equals A's.
    EXPECT_EQ(keyId(onB({QStringLiteral("--json"), QStringLiteral("key"), QStringLiteral("id")})), keyId(idA));
    const ToolResult readable =
        onB({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Email.Password")});
    EXPECT_RUN_OK(readable);
    EXPECT_EQ(readable.out.trimmed(), QStringLiteral("(set)"));
    EXPECT_FALSE(readable.err.contains(QStringLiteral("another station key"))) << readable.err.toStdString();
    server.ClearCommands();
    // Commands are cleared again so only this publish is checked.
    const ToolResult published = onB(publish);
    EXPECT_RUN_OK(published);
    EXPECT_TRUE(server.Commands().contains(QStringLiteral("USER ") + server.User()))
        << server.Commands().join(QLatin1Char(' ')).toStdString();
    // A STOR command means a file was uploaded after the login.
    EXPECT_FALSE(server.Commands().filter(QRegularExpression(QStringLiteral("^STOR "))).isEmpty());
}

// Runs the test once for each backend.
ZEZE_INSTANTIATE_BACKEND_TEST(StationKeyTool);
