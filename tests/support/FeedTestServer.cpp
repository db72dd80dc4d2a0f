/*
 * Runs feed_server.py under a fixed python3 as a child process through TestServerProcess. All its
 * files live in one temporary folder: the served files under root, the rules file, the request log
 * and the server's own log. Start writes an empty rules file, launches the script and reads its
 * stdout until a "PORT n" line gives the listening port. Url and Source build addresses from that
 * port. Put and SetRules write files the script reads, and Requests and ServerLog read back what
 * it wrote.
 */
#include "FeedTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zeze::test {

namespace {
// Debian's own interpreter: the first python3 on PATH may be another one.
const QString kPython = QStringLiteral("/usr/bin/python3");

// ZEZE_SOURCE_DIR is a build-time macro joined to the literal by string-literal concatenation.
QString scriptPath()
{
    return QStringLiteral(ZEZE_SOURCE_DIR "/tests/support/http/feed_server.py");
}
} // namespace

FeedTestServer::FeedTestServer()
{
    // root is made at construction, so Put works before Start.
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
}

FeedTestServer::~FeedTestServer()
{
    Stop();
}

bool FeedTestServer::Start()
{
    // Stopping first makes a second Start a restart rather than a second process.
    Stop();
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // An empty list writes a file holding one newline, which clears rules left from an earlier
    // run.
    SetRules({});
    if (!m_server.Start(kPython,
                        {scriptPath(), QStringLiteral("--root"), m_dir.path() + QStringLiteral("/root"),
                         QStringLiteral("--rules"), m_dir.path() + QStringLiteral("/rules.txt"),
                         QStringLiteral("--log"), m_dir.path() + QStringLiteral("/requests.log")},
                        m_dir.path() + QStringLiteral("/server.log"), &m_error))
        return false;
    QProcess* process = m_server.Process();
    QByteArray out;
    // This loop allows 15 s in all and blocks up to 200 ms only when no whole line is buffered.
    // Other lines are dropped one at a time. "PORT 40123" sets port 40123, while "PORT 0" or a bad
    // number leaves 0 and keeps waiting.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (!out.contains('\n'))
            process->waitForReadyRead(200);
        out += process->readAllStandardOutput();
        const qsizetype nl = out.indexOf('\n');
        if (nl >= 0) {
            const QByteArray line = out.left(nl).trimmed();
            if (line.startsWith("PORT ")) {
                m_port = static_cast<quint16>(line.mid(5).toUInt());
                if (m_port != 0)
                    return true;
            }
            out = out.mid(nl + 1);
        }
        // A server that exited ends the wait at once instead of waiting out the deadline.
        if (process->state() == QProcess::NotRunning)
            break;
    }
    // The server's log goes into the error so a test failure shows why it did not start.
    m_error = QStringLiteral("server did not report its port: ") + ServerLog();
    Stop();
    return false;
}

void FeedTestServer::Stop()
{
    m_server.Stop();
    m_port = 0;
}

QString FeedTestServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString FeedTestServer::Source(const QString& path) const
{
    return QStringLiteral("127.0.0.1:%1%2").arg(m_port).arg(path);
}

bool FeedTestServer::Put(const QString& path, const QByteArray& content) const
{
    // path is appended directly, so it must begin with "/". mkpath makes any subfolders it names.
    const QString file = m_dir.path() + QStringLiteral("/root") + path;
    QDir().mkpath(QFileInfo(file).path());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    // QSaveFile writes to a temporary file and renames it on commit, so the server never serves
    // half a file.
    return f.commit();
}

bool FeedTestServer::SetRules(const QStringList& rules) const
{
    QSaveFile f(m_dir.path() + QStringLiteral("/rules.txt"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write((rules.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}

QStringList FeedTestServer::Requests() const
{
    QFile f(m_dir.path() + QStringLiteral("/requests.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are skipped, and a missing log gives an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString FeedTestServer::ServerLog() const
{
    QFile f(m_dir.path() + QStringLiteral("/server.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace zeze::test
