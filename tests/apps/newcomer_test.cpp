// What a newcomer meets first: the demo's closing hints, pasted into a shell as
// printed, and a News.zezedb that is not a news database.
#include "ToolFixture.h"

#include <sqlite3.h>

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

} // namespace
