#pragma once
// The zezetool binary run as a workstation would run it: a home folder of its
// own (registry, key file, configuration) and a fresh news database per backend.
#include "db/ado/Recordset.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

namespace zeze::test::tool {

// ZEZE_TEST_ZEZETOOL names another build of the tool (to try a test on older code).
inline QString toolPath()
{
    const QString other = qEnvironmentVariable("ZEZE_TEST_ZEZETOOL");
    return other.isEmpty() ? QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zezetool/zezetool") : other;
}

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// Runs any program to its end with `input` on its standard input; exitCode -1
// when it did not start or finish within `timeoutMs`, -2 when it crashed.
inline ToolRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                          int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    ToolRun o;
    if (!p.waitForStarted(10000))
        return o;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// A 16-bit mono PCM tone.
inline void writeTone(const QString& file, double seconds)
{
    const quint32 rate = 22050, frames = quint32(seconds * rate);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << quint32(36 + frames * 2);
    s.writeRawData("WAVEfmt ", 8);
    s << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    s.writeRawData("data", 4);
    s << quint32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        s << qint16(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
}

class ToolEnv {
public:
    ToolEnv()
    {
        QFile reg(m_home.filePath(QStringLiteral("registry.ini")));
        if (reg.open(QIODevice::WriteOnly))
            reg.write(QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=%1\n")
                          .arg(m_home.filePath(QStringLiteral("zeze.key")))
                          .toUtf8());
    }
    QString home() const { return m_home.path(); }

    ToolRun run(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        return runAll({args}, input).front();
    }
    // As another user (the caller is root), through runuser.
    ToolRun runAs(const QString& user, const QStringList& args) const
    {
        m_program = QStringLiteral("runuser");
        m_prefix = {QStringLiteral("-u"), user, QStringLiteral("--"), toolPath()};
        const ToolRun r = run(args);
        m_program.clear();
        m_prefix.clear();
        return r;
    }

    // Runs every command line at once, as workstations do, and waits for all.
    // extraEnv is added to every process's environment.
    std::vector<ToolRun> runAll(const std::vector<QStringList>& commands, const QByteArray& input = QByteArray(),
                                const std::vector<QMap<QString, QString>>& extraEnv = {}) const
    {
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<ToolRun> results(commands.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZEZE_REGISTRY"), m_home.filePath(QStringLiteral("registry.ini")));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
            env.remove(QStringLiteral("ZEZE_DB"));
            if (i < extraEnv.size())
                for (auto it = extraEnv[i].begin(); it != extraEnv[i].end(); ++it)
                    env.insert(it.key(), it.value());
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(m_home.path());
            if (m_program.isEmpty())
                p->start(toolPath(), commands[i]);
            else
                p->start(m_program, m_prefix + commands[i]);
            processes.push_back(std::move(p));
        }
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& p = *processes[i];
            if (!p.waitForStarted(10000))
                continue;
            if (!input.isEmpty())
                p.write(input);
            p.closeWriteChannel();
        }
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& p = *processes[i];
            ToolRun& r = results[i];
            if (p.error() == QProcess::FailedToStart)
                continue;
            if (!p.waitForFinished(120000)) {
                p.kill();
                p.waitForFinished(5000);
                r.err = QStringLiteral("timed out");
                continue;
            }
            r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
            r.out = QString::fromUtf8(p.readAllStandardOutput());
            r.err = QString::fromUtf8(p.readAllStandardError());
        }
        return results;
    }

private:
    QTemporaryDir m_home;
    mutable QString m_program; // runAs: the program and its arguments before the tool's
    mutable QStringList m_prefix;
};

#define EXPECT_RUN_OK(r) EXPECT_EQ((r).exitCode, 0) << (r).err.toStdString() << (r).out.toStdString()

class ZezeTool : public zeze::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << toolPath().toStdString();
        if (backend() == zeze::Backend::SQLite)
            m_db = {QStringLiteral("--db"), DBLocation()};
        else
            m_db = {QStringLiteral("--db"),   DBLocation(), QStringLiteral("--server"), DBConnect(),
                    QStringLiteral("--name"), DBName()};
        if (!m_initInSetUp)
            return;
        const ToolRun init = tool({QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Test FM")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    ToolRun tool(QStringList args, const QByteArray& input = QByteArray()) const
    {
        return m_env.run(m_db + args, input);
    }
    QJsonDocument json(QStringList args) const
    {
        const ToolRun r = tool(QStringList{QStringLiteral("--json")} + args);
        EXPECT_RUN_OK(r);
        return r.json();
    }
    qint32 addStory(const QStringList& args) const
    {
        const ToolRun r = tool(QStringList{QStringLiteral("story"), QStringLiteral("add")} + args);
        EXPECT_RUN_OK(r);
        return r.out.trimmed().toInt();
    }
    // The same commands at once, from as many workstations.
    std::vector<ToolRun> toolAll(const std::vector<QStringList>& commands,
                                 const std::vector<QMap<QString, QString>>& extraEnv = {}) const
    {
        std::vector<QStringList> full;
        for (const QStringList& c : commands)
            full.push_back(m_db + c);
        return m_env.runAll(full, QByteArray(), extraEnv);
    }
    // One number read straight from the database (-1 when the query fails).
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        zeze::Recordset rs;
        if (!rs.Open(sql, Db(), zeze::Recordset::adLockReadOnly, params) || rs.IsEOF())
            return -1;
        return rs.Fields(0).Value().toLongLong();
    }
    static QList<qint32> refs(const QJsonDocument& d)
    {
        QList<qint32> l;
        for (const QJsonValue& v : d.array())
            l << v.toObject().value(QStringLiteral("Reference")).toInt();
        return l;
    }

    // The --db/--server/--name arguments of another database of this test's
    // backend (a folder of its own, or a database of that name on the server).
    QStringList otherDatabase(const QString& name) const
    {
        const QString folder = QDir(m_env.home()).filePath(name);
        if (backend() == zeze::Backend::SQLite)
            return {QStringLiteral("--db"), folder};
        return {QStringLiteral("--db"),     folder,
                QStringLiteral("--server"), DBConnect(),
                QStringLiteral("--name"),   DBName() + QLatin1Char('_') + name};
    }
    // The connection text of such a database (SQLite's file is News in the folder).
    QString otherConnectionText(const QString& name) const
    {
        if (backend() == zeze::Backend::SQLite)
            return QStringLiteral("Provider=SQLite;Data Source=") + QDir(m_env.home()).filePath(name) +
                   QStringLiteral(";Initial Catalog=News");
        return DBConnect() + QStringLiteral(";Initial Catalog=") + DBName() + QLatin1Char('_') + name;
    }

    ToolEnv m_env;
    QStringList m_db;
    bool m_initInSetUp = true; // a derived fixture clears it for a database not made yet
};

} // namespace zeze::test::tool
