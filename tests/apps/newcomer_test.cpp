// What a newcomer meets first: the demo's closing hints, pasted into a shell as
// printed, and a News.zezedb that is not a news database.
#include "ToolFixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using namespace zeze::test::tool;

struct Shell {
    int exitCode = -1;
    QString out;
    QString err;
};

// A command line run by sh from folder, with the tool's registry and PATH as given.
Shell runShell(const ToolEnv& env, const QString& folder, const QString& line, const QString& path)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("ZEZE_REGISTRY"), QDir(env.home()).filePath(QStringLiteral("registry.ini")));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(env.home()).filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("PATH"), path);
    e.remove(QStringLiteral("ZEZE_DB"));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    Shell s;
    if (!p.waitForFinished(120000))
        return s;
    s.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

// The two commands after "Try:" in the demo's summary.
QStringList hints(const QString& out)
{
    QStringList commands;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Try: ")))
            commands << line.mid(5);
        else if (!commands.isEmpty() && line.startsWith(QLatin1String("     ")) && !line.trimmed().startsWith('('))
            commands << line.trimmed();
    }
    return commands;
}

TEST(DemoHints, RunAsPrintedFromTheBuildTreeAndFromPath)
{
    ToolEnv env;
    const QString systemPath = qEnvironmentVariable("PATH");
    // A folder name a shell would split or expand.
    const QString odd = QDir(env.home()).filePath(QStringLiteral("my demo 'one' $HOME *"));
    const ToolRun demo = env.run({QStringLiteral("demo"), odd});
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    QStringList commands = hints(demo.out);
    ASSERT_EQ(commands.size(), 2) << demo.out.toStdString();
    // Not on PATH: the built tool by its own path.
    EXPECT_TRUE(commands.at(0).startsWith(toolPath() + QStringLiteral(" --db ")) ||
                commands.at(0).startsWith(QLatin1Char('\'') + toolPath()))
        << commands.at(0).toStdString();
    // From the folder the demo ran in, and from another.
    for (const QString& folder : {env.home(), QDir::rootPath()}) {
        const Shell list = runShell(env, folder, commands.at(0), systemPath);
        EXPECT_EQ(list.exitCode, 0) << commands.at(0).toStdString() << "\n" << list.err.toStdString();
        EXPECT_TRUE(list.out.contains(QStringLiteral("Mayor Smyth wins vote"))) << list.out.toStdString();
        const Shell show = runShell(env, folder, commands.at(1), systemPath);
        EXPECT_EQ(show.exitCode, 0) << commands.at(1).toStdString() << "\n" << show.err.toStdString();
        EXPECT_TRUE(show.out.contains(QStringLiteral("Breakfast News 08:00"))) << show.out.toStdString();
    }

    // Installed (this very program found on PATH): its name alone.
    const QString withTool = QFileInfo(toolPath()).absolutePath() + QLatin1Char(':') + systemPath;
    const Shell second =
        runShell(env, env.home(), QStringLiteral("zezetool demo ") + QStringLiteral("'second demo'"), withTool);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    commands = hints(second.out);
    ASSERT_EQ(commands.size(), 2) << second.out.toStdString();
    EXPECT_TRUE(commands.at(0).startsWith(QStringLiteral("zezetool --db '"))) << commands.at(0).toStdString();
    const Shell list = runShell(env, QDir::rootPath(), commands.at(0), withTool);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("Mayor Smyth wins vote"))) << list.out.toStdString();
}

// A file's bytes and modification time to the nanosecond.
struct FileState {
    QByteArray bytes;
    qint64 mtimeNs = 0;
    bool operator==(const FileState& o) const { return bytes == o.bytes && mtimeNs == o.mtimeNs; }
};

FileState stateOf(const QString& file)
{
    FileState s;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Another application's SQLite database, made with SQLite itself.
QByteArray foreignSqlite(const QString& scratch, bool wal)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(scratch).constData(), &db), SQLITE_OK);
    const char* sql =
        wal ? "PRAGMA journal_mode=WAL; CREATE TABLE notes(id INTEGER PRIMARY KEY, t TEXT);"
              "INSERT INTO notes(t) VALUES('keep me');"
            : "CREATE TABLE notes(id INTEGER PRIMARY KEY, t TEXT); INSERT INTO notes(t) VALUES('keep me');";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QFile f(scratch);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(ForeignFile, IsRefusedInWordsAndNeverWritten)
{
    ToolEnv env;
    QByteArray random(8192, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // A news database cut short: its header is there, its pages are not.
    const QString real = QDir(env.home()).filePath(QStringLiteral("real"));
    ASSERT_EQ(env.run({QStringLiteral("--db"), real, QStringLiteral("init")}).exitCode, 0);
    QByteArray truncated;
    {
        QFile f(QDir(real).filePath(QStringLiteral("News.zezedb")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        truncated = f.readAll().left(100);
        truncated += QByteArray(4000, '\xff');
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"random bytes", random, "is not a news database: file is not a database"},
        {"an empty file", QByteArray(), "is not a news database: the file is empty"},
        {"a text file", QByteArray("Not a database.\n"), "is not a news database: file is not a database"},
        {"another application's SQLite database",
         foreignSqlite(QDir(env.home()).filePath(QStringLiteral("plain.sqlite")), false),
         "is not a news database: it is an SQLite database of another application (tables: notes)"},
        {"another application's database in WAL mode",
         foreignSqlite(QDir(env.home()).filePath(QStringLiteral("wal.sqlite")), true),
         "is not a news database: it is an SQLite database of another application (tables: notes)"},
        {"a damaged news database", truncated, "is damaged and cannot be read as a news database: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QDir(env.home()).filePath(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("News.zezedb"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Old enough that a write within the same clock tick would still show.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const FileState before = stateOf(file);
        for (const QStringList& command : {QStringList{QStringLiteral("info")}, QStringList{QStringLiteral("init")},
                                           QStringList{QStringLiteral("story"), QStringLiteral("add"),
                                                       QStringLiteral("--title"), QStringLiteral("x")}}) {
            const ToolRun r = env.run(QStringList{QStringLiteral("--db"), folder} + command);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
            // Words, not an error number.
            EXPECT_FALSE(r.err.contains(QRegularExpression(QStringLiteral("\\(-?\\d+\\)")))) << r.err.toStdString();
        }
        EXPECT_TRUE(stateOf(file) == before) << "the file was written to";
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(suffix))) << suffix;
    }
    // The real one is untouched by all this and still opens.
    EXPECT_EQ(env.run({QStringLiteral("--db"), real, QStringLiteral("info")}).exitCode, 0);
}

// Workstations that make the same new database at once all open it: none finds
// a half-made (empty) file and takes it for a foreign one.
TEST(ForeignFile, NewDatabaseMadeByManyAtOnce)
{
    ToolEnv env;
    for (int round = 0; round < 8; ++round) {
        const QString folder = QDir(env.home()).filePath(QStringLiteral("new%1").arg(round));
        const std::vector<QStringList> commands(4, QStringList{QStringLiteral("--db"), folder, QStringLiteral("info")});
        for (const ToolRun& r : env.runAll(commands))
            EXPECT_EQ(r.exitCode, 0) << "round " << round << ": " << r.err.toStdString();
    }
}

} // namespace
