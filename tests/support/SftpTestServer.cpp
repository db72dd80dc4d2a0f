#include "SftpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeze::test {

namespace {
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
const QString kKeygen = QStringLiteral("/usr/bin/ssh-keygen");

sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port free now (sshd takes no port 0).
quint16 freePort()
{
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

bool listening(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool writeText(const QString& name, const QByteArray& text)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QByteArray readText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

SftpTestServer::SftpTestServer()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
}

SftpTestServer::~SftpTestServer()
{
    Stop();
}

QString SftpTestServer::Missing()
{
    QStringList missing;
    if (!QFileInfo(kSshd).isExecutable())
        missing << QStringLiteral("openssh-server (") + kSshd + QLatin1Char(')');
    if (!QFileInfo(kKeygen).isExecutable())
        missing << QStringLiteral("openssh-client (") + kKeygen + QLatin1Char(')');
    return missing.join(QStringLiteral(", "));
}

QString SftpTestServer::User() const
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString SftpTestServer::RootPath() const
{
    return path(QStringLiteral("root"));
}

QString SftpTestServer::PrivateKeyFile() const
{
    return path(QStringLiteral("user_key"));
}

QString SftpTestServer::KnownHostsFile() const
{
    return path(QStringLiteral("known_hosts"));
}

QString SftpTestServer::WrongKnownHostsFile() const
{
    return path(QStringLiteral("wrong_known_hosts"));
}

QString SftpTestServer::ServerLog() const
{
    return QString::fromUtf8(readText(path(QStringLiteral("sshd.log"))));
}

bool SftpTestServer::keygen(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    QProcess p;
    p.start(kKeygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-C"), QStringLiteral("zeze-test"), QStringLiteral("-f"), file});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("ssh-keygen failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

bool SftpTestServer::Start()
{
    Stop();
    m_error.clear();
    if (!Missing().isEmpty()) {
        m_error = QStringLiteral("missing: ") + Missing();
        return false;
    }
    if (!m_dir.isValid() || !keygen(path(QStringLiteral("host_key"))) || !keygen(PrivateKeyFile()) ||
        !keygen(path(QStringLiteral("other_host_key"))))
        return m_error.isEmpty() ? (m_error = QStringLiteral("no temporary folder"), false) : false;

    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    const QString hostPrefix = QStringLiteral("[127.0.0.1]:") + QString::number(m_port) + QLatin1Char(' ');
    auto knownHostLine = [&](const QString& key) {
        const QList<QByteArray> parts = readText(key + QStringLiteral(".pub")).trimmed().split(' ');
        return hostPrefix.toUtf8() + parts.value(0) + ' ' + parts.value(1) + '\n';
    };
    // sshd wants its privilege separation folder; the packaged service makes it at start.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    const QByteArray config =
        QStringLiteral("ListenAddress 127.0.0.1\n"
                       "Port %1\n"
                       "HostKey %2\n"
                       "PidFile none\n"
                       "AuthorizedKeysFile %3\n"
                       "StrictModes no\n"
                       "UsePAM no\n"
                       "PasswordAuthentication no\n"
                       "KbdInteractiveAuthentication no\n"
                       "PermitRootLogin prohibit-password\n"
                       "AllowUsers %4\n"
                       "Subsystem sftp internal-sftp\n"
                       "ForceCommand internal-sftp -d %5\n")
            .arg(m_port)
            .arg(path(QStringLiteral("host_key")), path(QStringLiteral("authorized_keys")), User(), RootPath())
            .toUtf8();
    if (!writeText(path(QStringLiteral("sshd_config")), config) ||
        !writeText(path(QStringLiteral("authorized_keys")), readText(PrivateKeyFile() + QStringLiteral(".pub"))) ||
        !writeText(KnownHostsFile(), knownHostLine(path(QStringLiteral("host_key")))) ||
        !writeText(WrongKnownHostsFile(), knownHostLine(path(QStringLiteral("other_host_key"))))) {
        m_error = QStringLiteral("cannot write the server's files");
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setStandardErrorFile(path(QStringLiteral("sshd.log")));
    m_process->start(
        kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), path(QStringLiteral("sshd_config"))});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("sshd did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (listening(m_port))
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("sshd is not listening: ") + ServerLog();
    Stop();
    return false;
}

void SftpTestServer::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

} // namespace zeze::test
