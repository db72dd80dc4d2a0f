/*
 * Owns one server QProcess with its stderr sent to a log file, and finds the processes it spawned
 * by following parent links in /proc. Stop collects those descendants before ending the server, so
 * sessions whose parent changes once the server exits are still killed. FreeLoopbackPort asks the
 * kernel for an unused port by binding port 0 on 127.0.0.1.
 */
#include "TestServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeze::test {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The parent of a process, from /proc (0 when it is gone).
qint64 parentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const int close = stat.lastIndexOf(')');
    // close + 2 skips ") ", so the fields start at the state and the next one is the parent pid;
    // for example, "42 (a b) S 7 ..." gives 7.
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    return rest.size() > 1 ? rest.at(1).toLongLong() : 0;
}

// Running, not a zombie waiting for its parent.
bool alive(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    // Z marks a zombie and X a dead process; a stat file that cannot be opened also counts as
    // gone.
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

} // namespace

bool TestServerProcess::Start(const QString& program, const QStringList& args, const QString& logFile, QString* error)
{
    Stop();
    m_process = std::make_unique<QProcess>();
    m_process->setStandardErrorFile(logFile);
    m_process->start(program, args);
    if (!m_process->waitForStarted(10000)) {
        if (error)
            *error = program + QStringLiteral(" did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    return true;
}

void TestServerProcess::Stop()
{
    if (!m_process)
        return;
    // Taken before terminating, because once the server exits its children get a new parent and
    // the parent walk would no longer find them.
    const QList<qint64> sessions = Descendants();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    for (qint64 pid : sessions)
        ::kill(pid_t(pid), SIGKILL);
    m_process.reset();
}

bool TestServerProcess::IsRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 TestServerProcess::Pid() const
{
    return m_process ? m_process->processId() : 0;
}

QList<qint64> TestServerProcess::Descendants() const
{
    QList<qint64> found;
    const qint64 root = Pid();
    if (root <= 0)
        return found;
    // Walks one generation per round: each round scans every /proc entry for processes whose
    // parent was found in the round before, down to six levels.
    QList<qint64> parents{root};
    // A few rounds: sshd's listener, its session monitor, the session, its command.
    for (int depth = 0; depth < 6 && !parents.isEmpty(); ++depth) {
        QList<qint64> next;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (number && !found.contains(pid) && parents.contains(parentOf(pid)))
                next << pid;
        }
        found += next;
        parents = next;
    }
    return found;
}

void TestServerProcess::KillDescendants()
{
    const QList<qint64> pids = Descendants();
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    const QDeadlineTimer deadline(5000);
    // One deadline is shared by all pids, so the whole wait lasts at most 5 s, not 5 s per
    // process.
    for (qint64 pid : pids)
        while (!deadline.hasExpired() && alive(pid))
            QThread::msleep(10);
}

quint16 TestServerProcess::FreeLoopbackPort()
{
    // Binding port 0 lets the kernel choose. The socket is closed before returning, so the port is
    // free only at that moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace zeze::test
