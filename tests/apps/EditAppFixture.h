/*
 * End-to-end fixture that runs the real zeze-edit on a virtual X display. XServer starts one Xvfb
 * for the whole test program and reads the display it chose; EditApp, after the base ZezeTool
 * setup, builds a newsroom (the demo for SQLite, otherwise an init plus two imported carts) and
 * settles on one non-default destination. start writes a numbered script file and launches
 * zeze-edit with an environment confined to the test's home folder; waitForLine and finish then
 * read its output, and storyTitled looks the result up through zezetool.
 */
#pragma once
// zeze-edit run as a journalist runs it: the real program on a real X server
// (Xvfb, started here), driven from inside by its ZEZE_EDIT_SCRIPT hook with
// real key and mouse events. Shared by the end-to-end programs of zeze-edit.
#include "ToolFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>

namespace zeze::test::tool {

// The zeze-edit binary under the build folder; SetUp fails the test when it is not executable.
inline QString editPath()
{
    return QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zeze-edit/zeze-edit");
}

// One virtual X server for the whole program, on a display it picks itself.
class XServer {
public:
    // Constructed on first use and destroyed at program exit, which stops Xvfb; a failed start is
    // reported through Error on every later call.
    static XServer& Get()
    {
        static XServer server;
        return server;
    }
    QString Display() const { return m_display; }
    QString Error() const { return m_error; }

private:
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
            return;
        }
        // With -displayfd 1 Xvfb picks a free display and writes its number to standard output
        // once ready; -nolisten tcp keeps it off the network.
        m_process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1400x900x24")});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("Xvfb did not start");
            return;
        }
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // Reads until a full line arrives, for at most 20 seconds or until Xvfb exits. Example:
        // output "99\n" gives the display ":99".
        while (!out.contains('\n') && t.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(500);
            out += m_process.readAllStandardOutput();
        }
        // No line means Xvfb ended or timed out; its standard error is added to the message.
        if (!out.contains('\n')) {
            m_error = QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(m_process.readAllStandardError());
            return;
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    }
    // Waits up to 5 seconds for Xvfb to stop.
    ~XServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QProcess m_process;
    QString m_display;
    QString m_error;
};

class EditApp : public ZezeTool {
protected:
    // The base SetUp skips its own init, since the database is built differently per backend
    // below.
    EditApp() { m_initInSetUp = false; }

    void SetUp() override
    {
        ZezeTool::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QFileInfo(editPath()).isExecutable()) << editPath().toStdString();
        ASSERT_TRUE(XServer::Get().Error().isEmpty()) << XServer::Get().Error().toStdString();
        // For SQLite, m_db is replaced: the demo newsroom folder, not the base fixture's location,
        // becomes the database.
        if (backend() == Backend::SQLite) {
            // The sample newsroom, as scripts/demo makes it.
            const QString demo = QDir(m_env.home()).filePath(QStringLiteral("demo"));
            const ToolRun r = m_env.run({QStringLiteral("demo"), demo});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            m_db = {QStringLiteral("--db"), QDir(demo).filePath(QStringLiteral("newsroom"))};
        } else {
            // A server newsroom cannot be made by 'demo': the same carts and a destination by hand.
            ASSERT_EQ(tool({QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Test FM")}).exitCode,
                      0);
            // Carts 9001 and 9002, each a 3-second tone titled for example "Tone 9001".
            for (const char* cart : {"9001", "9002"}) {
                const QString wav = QDir(m_env.home()).filePath(QString::fromLatin1(cart) + QStringLiteral(".wav"));
                writeTone(wav, 3);
                const ToolRun r = tool({QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"),
                                        QString::fromLatin1(cart), QStringLiteral("--title"),
                                        QStringLiteral("Tone ") + QString::fromLatin1(cart)});
                ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            }
        }
        // A destination the journalist ticks (not one of the station's defaults, which a new story has already).
        for (const QJsonValue& v : json({QStringLiteral("categories"), QStringLiteral("destinations")}).array()) {
            const QJsonObject d = v.toObject();
            if (d.value(QStringLiteral("Default")).toBool())
                m_defaults << d.value(QStringLiteral("ItemNumber")).toInt();
            else if (m_destination.isEmpty()) {
                m_destination = d.value(QStringLiteral("Description")).toString();
                m_destinationNumber = d.value(QStringLiteral("ItemNumber")).toInt();
            }
        }
        // With no non-default destination, item 77 named "Web site" is created and used.
        if (m_destination.isEmpty()) {
            const ToolRun r = tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("destinations"),
                                    QStringLiteral("77"), QStringLiteral("--name"), QStringLiteral("Web site")});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            m_destination = QStringLiteral("Web site");
            m_destinationNumber = 77;
        }
        ASSERT_FALSE(m_destination.isEmpty());
    }

    // Script lines that open the story titled %1 from the list in its editor.
    static QString openStoryLines()
    {
        // %1 is left for the caller to fill with the story title, the same title in the list wait
        // and in the row menu.
        return QStringLiteral("wait grdItems\nwaitlist %1\nrowmenu grdItems %1\nmenu Open\nwait edtTitle\n");
    }

    // Starts zeze-edit on the test's database with a script; output is collected.
    std::unique_ptr<QProcess> start(const QString& script)
    {
        // Numbered script1.txt, script2.txt and so on, so several runs in one test do not
        // overwrite each other's script.
        const QString file = QDir(m_env.home()).filePath(QStringLiteral("script%1.txt").arg(++m_scripts));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEZE_REGISTRY"), QDir(m_env.home()).filePath(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_env.home()).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        const QString runtime = QDir(m_env.home()).filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The runtime folder is made owner-only, as the XDG base directory rules require of a
        // runtime directory.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("DISPLAY"), XServer::Get().Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ZEZE_EDIT_SCRIPT"), file);
        // ZEZE_DB is dropped so the --db arguments alone choose the database.
        env.remove(QStringLiteral("ZEZE_DB"));
        // No desktop session, whatever the runner's: the desktop's handlers come from the XDG folders above.
        for (const char* session :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QLatin1String(session));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_env.home());
        // m_db (the database arguments) is followed by --user journalist.
        p->start(editPath(), m_db + QStringList{QStringLiteral("--user"), QStringLiteral("journalist")});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    QString dataHome() const { return QDir(m_env.home()).filePath(QStringLiteral("data")); }
    QStringList draftFiles() const
    {
        QStringList files;
        // Every .json file anywhere under the data folder, in no fixed order.
        QDirIterator it(dataHome(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Waits for the program to end by itself; its exit code, or -1.
    static int finish(QProcess& p, QString* out)
    {
        // Allows 90 seconds, then kills the program; a crash or kill returns -1, and standard
        // error is appended after a marker.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        *out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (!err.trimmed().isEmpty())
            *out += QStringLiteral("\n[stderr] ") + err;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Waits until the program prints line (true) or ends first (false).
    static bool waitForLine(QProcess& p, const QString& line, QString* out)
    {
        QElapsedTimer t;
        t.start();
        // Polls every 250 ms for up to 60 seconds; line must equal a whole output line. Output is
        // read before the running check, so a line printed just before the program exits is still
        // found.
        while (t.elapsed() < 60000) {
            p.waitForReadyRead(250);
            *out += QString::fromUtf8(p.readAllStandardOutput());
            if (out->split(QLatin1Char('\n')).contains(line))
                return true;
            if (p.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    QJsonObject storyTitled(const QString& title)
    {
        // Lists every story and returns the full record of the first one whose title matches
        // exactly, or an empty object.
        for (const QJsonValue& v :
             json({QStringLiteral("story"), QStringLiteral("list"), QStringLiteral("--all")}).array())
            if (v.toObject().value(QStringLiteral("Title")).toString() == title)
                return json({QStringLiteral("story"), QStringLiteral("show"),
                             QString::number(v.toObject().value(QStringLiteral("Reference")).toInt())})
                    .object();
        return QJsonObject();
    }

    QString m_destination;
    // ItemNumber of m_destination, read from the categories list or 77 when SetUp created it.
    int m_destinationNumber = 0;
    QList<int> m_defaults;
    // Counts start calls to number their script files.
    int m_scripts = 0;
};

} // namespace zeze::test::tool
