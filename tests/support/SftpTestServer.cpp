#include "SftpTestServer.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeze::test {

namespace {
// Fixed paths of the tools the server needs; Missing checks that each one is executable before
// Start does anything else.
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
const QString kSftpServer = QStringLiteral("/usr/lib/openssh/sftp-server");
const QString kKeygen = QStringLiteral("/usr/bin/ssh-keygen");
const QString kUnshare = QStringLiteral("/usr/bin/unshare");
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kTestUser = QStringLiteral("zezetest");

QString filterScript()
{
    // The path is fixed at compile time by pasting ZEZE_SOURCE_DIR in front of the literal.
    return QStringLiteral(ZEZE_SOURCE_DIR "/tests/support/sftp/sftp_filter.py");
}

// Runs a program to completion within 30 s. A timeout, a crash or a nonzero exit each count as
// failure and put its stderr into *error, so error must not be null; out may be null when the
// output is not wanted.
bool run(const QString& program, const QStringList& args, QByteArray* out, QString* error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}
} // namespace

SftpTestServer::SftpTestServer() : SftpTestServer(Options()) {}

// The root and faults folders exist from construction on, so RootPath names a real folder even
// before Start.
SftpTestServer::SftpTestServer(Options options) : m_options(std::move(options))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    QDir(m_dir.path()).mkpath(QStringLiteral("faults"));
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
    if (!QFileInfo(kSftpServer).isExecutable())
        missing << QStringLiteral("openssh-sftp-server (") + kSftpServer + QLatin1Char(')');
    if (!QFileInfo(kKeygen).isExecutable())
        missing << QStringLiteral("openssh-client (") + kKeygen + QLatin1Char(')');
    if (!QFileInfo(kUnshare).isExecutable())
        missing << QStringLiteral("util-linux (") + kUnshare + QLatin1Char(')');
    if (!QFileInfo(kPython).isExecutable())
        missing << QStringLiteral("python3 (") + kPython + QLatin1Char(')');
    return missing.join(QStringLiteral(", "));
}

// With a password set, the login is the account made for the run. Otherwise it is the effective
// user running the tests, or empty when getpwuid finds no entry.
QString SftpTestServer::User() const
{
    if (!m_options.password.isEmpty())
        return kTestUser;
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
    return QString::fromUtf8(readFile(path(QStringLiteral("sshd.log"))));
}

// Removing faults/fired makes every rule count from zero again. The rules go to a ".new" sibling
// first and are made readable by all, so a session running as the password user can read them. The
// sibling is then renamed over the old file. SetRules({}) writes a file holding a single newline.
bool SftpTestServer::SetRules(const QStringList& rules)
{
    QFile::remove(path(QStringLiteral("faults/fired")));
    const QString file = path(QStringLiteral("faults/rules"));
    const QString temp = file + QStringLiteral(".new");
    // Renamed into place: a session never reads half a file.
    return writeFile(temp, (rules.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) &&
           ::chmod(QFile::encodeName(temp).constData(), 0644) == 0 &&
           ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) == 0;
}

// The old pair is deleted first so ssh-keygen never meets an existing file; "-N" followed by an
// empty string gives a key without a passphrase.
bool SftpTestServer::keygen(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    return run(kKeygen,
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                QStringLiteral("-C"), QStringLiteral("zeze-test"), QStringLiteral("-f"), file},
               nullptr, &m_error);
}

// Builds copies of passwd, shadow and group with the test user appended; startOnFreePort
// bind-mounts these copies over /etc inside sshd's own namespace. Root is needed to read
// /etc/shadow and to chown the root folder.
bool SftpTestServer::makeAccount()
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("a password login needs an account of the test's own, made in a mount namespace: "
                                 "run the tests as root");
        return false;
    }
    // A user and group number no account of the machine has.
    m_uid = 60123;
    // Steps up until neither a user nor a group has the number, so the same value serves as uid
    // and gid; for example, if only a group holds 60123, then 60124 is tried next.
    while (::getpwuid(m_uid) || ::getgrgid(m_uid))
        ++m_uid;
    QByteArray hash;
    {
        // On standard input: the password is in no command line.
        QProcess p;
        // "-6" asks openssl for a SHA-512 crypt hash, the form the shadow password field takes.
        p.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
        p.write(m_options.password.toUtf8() + '\n');
        p.closeWriteChannel();
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            m_error = QStringLiteral("openssl could not hash the test password");
            return false;
        }
        // trimmed drops openssl's trailing newline, which would otherwise end up inside the shadow
        // line.
        hash = p.readAllStandardOutput().trimmed();
    }
    const QByteArray id = QByteArray::number(m_uid);
    const QByteArray user = kTestUser.toUtf8();
    const QByteArray home = QFile::encodeName(RootPath());
    // Each copy is the machine's file with one line added. The home folder is RootPath, so the
    // login folder is the served root; the shadow line carries the hash in its second field.
    if (!writeFile(path(QStringLiteral("accounts/passwd")), readFile(QStringLiteral("/etc/passwd")) + user +
                                                                ":x:" + id + ':' + id + "::" + home + ":/bin/sh\n") ||
        !writeFile(path(QStringLiteral("accounts/shadow")),
                   readFile(QStringLiteral("/etc/shadow")) + user + ':' + hash + ":19000:0:99999:7:::\n") ||
        !writeFile(path(QStringLiteral("accounts/group")),
                   readFile(QStringLiteral("/etc/group")) + user + ":x:" + id + ":\n")) {
        m_error = QStringLiteral("cannot write the test's account files");
        return false;
    }
    ::chmod(QFile::encodeName(path(QStringLiteral("accounts/shadow"))).constData(), 0600);
    // The user reaches its login folder and the fault files, nothing else of ours.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711);
    ::chown(QFile::encodeName(RootPath()).constData(), m_uid, m_uid);
    ::chmod(QFile::encodeName(path(QStringLiteral("faults"))).constData(), 0777);
    return true;
}

// Each call starts over: Stop ends any earlier server and all keys are made afresh, so the
// known-hosts files match only this run's keys.
bool SftpTestServer::Start()
{
    Stop();
    m_error.clear();
    if (!Missing().isEmpty()) {
        m_error = QStringLiteral("missing: ") + Missing();
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Three keys are made: the server's, the user's, and a second host key used only to write the
    // wrong known-hosts file.
    if (!keygen(path(QStringLiteral("host_key"))) || !keygen(PrivateKeyFile()) ||
        !keygen(path(QStringLiteral("other_host_key"))))
        return false;
    const bool account = !m_options.password.isEmpty();
    if (account && !makeAccount())
        return false;
    // Rules set before Start are kept. An empty rules file is written only when none exists,
    // because the filter is always given that path.
    if (!QFileInfo::exists(path(QStringLiteral("faults/rules"))) && !SetRules({}))
        return false;

    // The port is free only until something takes it: another test's server or connection
    // (tests run in parallel) may get it first, and sshd then ends; another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (startOnFreePort(account))
            return true;
    // After five failed tries, m_error holds the reason from the last one.
    return false;
}

bool SftpTestServer::startOnFreePort(bool account)
{
    m_port = TestServerProcess::FreeLoopbackPort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    const QString hostPrefix = QStringLiteral("[127.0.0.1]:") + QString::number(m_port) + QLatin1Char(' ');
    auto knownHostLine = [&](const QString& key) {
        // A .pub line reads "type key comment"; only the first two fields are kept, which drops
        // the comment.
        const QList<QByteArray> parts = readFile(key + QStringLiteral(".pub")).trimmed().split(' ');
        return hostPrefix.toUtf8() + parts.value(0) + ' ' + parts.value(1) + '\n';
    };
    // sshd wants its privilege separation folder; the packaged service makes it at start.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // ForceCommand runs this for every session. The filter gets the rules file, the fired-state
    // file and the root. After "--" comes the sftp-server command it wraps, and its -d starts that
    // server in the root folder.
    const QString session = QStringLiteral("%1 %2 --rules %3 --state %4 --root %5 -- %6 -d %5")
                                .arg(kPython, filterScript(), path(QStringLiteral("faults/rules")),
                                     path(QStringLiteral("faults/fired")), RootPath(), kSftpServer);
    // StrictModes no keeps sshd from refusing key files in a folder it would judge by owner and
    // mode. PasswordAuthentication follows whether an account was made, and AllowUsers admits only
    // User().
    const QByteArray config = QStringLiteral("ListenAddress 127.0.0.1\n"
                                             "Port %1\n"
                                             "HostKey %2\n"
                                             "PidFile none\n"
                                             "AuthorizedKeysFile %3\n"
                                             "StrictModes no\n"
                                             "UsePAM no\n"
                                             "PasswordAuthentication %4\n"
                                             "KbdInteractiveAuthentication no\n"
                                             "PermitRootLogin prohibit-password\n"
                                             "AllowUsers %5\n"
                                             "Subsystem sftp internal-sftp\n"
                                             "ForceCommand %6\n")
                                  .arg(m_port)
                                  .arg(path(QStringLiteral("host_key")), path(QStringLiteral("authorized_keys")),
                                       account ? QStringLiteral("yes") : QStringLiteral("no"), User(), session)
                                  .toUtf8();
    // These files are rewritten on every try because the port is part of the known-hosts lines.
    if (!writeFile(path(QStringLiteral("sshd_config")), config) ||
        !writeFile(path(QStringLiteral("authorized_keys")), readFile(PrivateKeyFile() + QStringLiteral(".pub"))) ||
        !writeFile(KnownHostsFile(), knownHostLine(path(QStringLiteral("host_key")))) ||
        !writeFile(WrongKnownHostsFile(), knownHostLine(path(QStringLiteral("other_host_key"))))) {
        m_error = QStringLiteral("cannot write the server's files");
        return false;
    }
    ::chmod(QFile::encodeName(path(QStringLiteral("authorized_keys"))).constData(), 0644);

    // -D keeps sshd in the foreground so QProcess owns it, and -e sends its log to stderr.
    // TestServerProcess writes that stream to sshd.log, which the readiness check below reads.
    const QStringList sshd{kSshd, QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                           path(QStringLiteral("sshd_config"))};
    bool started;
    // sh -c gets "sh" as $0 and the three account copies as $1 to $3. After "shift 3", "$@" is the
    // sshd command line, which exec runs in place of the shell.
    if (account) {
        // The copies are mounted in this sshd's own namespace only; "exec" keeps its pid.
        started = m_server.Start(
            kUnshare,
            QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/shadow && "
                                       "mount --bind \"$3\" /etc/group && shift 3 && exec \"$@\""),
                        QStringLiteral("sh"), path(QStringLiteral("accounts/passwd")),
                        path(QStringLiteral("accounts/shadow")), path(QStringLiteral("accounts/group"))} +
                sshd,
            path(QStringLiteral("sshd.log")), &m_error);
    } else {
        started = m_server.Start(sshd.first(), sshd.mid(1), path(QStringLiteral("sshd.log")), &m_error);
    }
    if (!started)
        return false;
    // sshd's own word, not just any answer on the port.
    const QString listening = QStringLiteral("Server listening on 127.0.0.1 port %1.").arg(m_port);
    // Polls every 50 ms for up to 15 s, stopping early if sshd exits, for example when another
    // process took the port first.
    for (const QDeadlineTimer deadline(15000);
         !deadline.hasExpired() && m_server.IsRunning() && !ServerLog().contains(listening);)
        QThread::msleep(50);
    // The check is repeated because the loop may have ended by timeout or by exit. On failure the
    // log goes into m_error, and Stop drops the process so the next try starts clean.
    if (m_server.IsRunning() && ServerLog().contains(listening))
        return true;
    m_error = QStringLiteral("sshd is not listening: ") + ServerLog();
    Stop();
    return false;
}

void SftpTestServer::Stop()
{
    m_server.Stop();
}

} // namespace zeze::test
