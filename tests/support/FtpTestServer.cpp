/*
 * Runs ftp_server.py under a fixed python3 as a child process through TestServerProcess. Its root
 * folder, rules file, command log and server log all live in one temporary folder. Start turns
 * Options into command-line flags and writes the initial rules. It then launches the script and
 * waits for a "PORT n" line on stdout, the same handshake the feed server uses. SetRules can
 * change the faults while the server runs, and Commands, ClearCommands and ServerLog read or reset
 * what it logged. MakeSelfSignedCertificate builds the PEM file that Options.tlsCertificate
 * expects.
 */
#include "FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zeze::test {

namespace {
// Debian's own interpreter: the first python3 on PATH may lack Debian's modules.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString scriptPath()
{
    return QStringLiteral(ZEZE_SOURCE_DIR "/tests/support/ftp/ftp_server.py");
}
} // namespace

// Delegates with default Options: user "newsroom", no drops, no limit, no TLS and no rules.
FtpTestServer::FtpTestServer() : FtpTestServer(Options()) {}

FtpTestServer::FtpTestServer(Options options) : m_options(std::move(options))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
}

FtpTestServer::~FtpTestServer()
{
    Stop();
}

QString FtpTestServer::RootPath() const
{
    return m_dir.path() + QStringLiteral("/root");
}

// Checks that the three files exist and nothing more; the interpreter is not run.
bool FtpTestServer::Available()
{
    return QFileInfo::exists(kPython) && QFileInfo::exists(scriptPath()) &&
           QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyftpdlib/__init__.py"));
}

QString FtpTestServer::MakeSelfSignedCertificate(const QString& folder)
{
    const QString key = folder + QStringLiteral("/key.pem");
    const QString cert = folder + QStringLiteral("/cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Anything but a normal exit with code 0 within 30 s gives an empty string.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return {};
    QFile k(key);
    QFile c(cert);
    QFile both(folder + QStringLiteral("/server.pem"));
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly) || !both.open(QIODevice::WriteOnly))
        return {};
    // The combined file holds the certificate first, then the key.
    both.write(c.readAll() + k.readAll());
    return both.fileName();
}

bool FtpTestServer::Start()
{
    Stop();
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QStringList args{scriptPath(),
                     QStringLiteral("--root"),
                     RootPath(),
                     QStringLiteral("--user"),
                     m_options.user,
                     QStringLiteral("--password"),
                     m_options.password,
                     QStringLiteral("--command-log"),
                     m_dir.path() + QStringLiteral("/commands.log")};
    // Drop flags are passed only when dropAfterBytes is 0 or more; the default of -1 adds none,
    // and dropCount travels only with it.
    if (m_options.dropAfterBytes >= 0)
        args << QStringLiteral("--drop-after-bytes") << QString::number(m_options.dropAfterBytes)
             << QStringLiteral("--drop-count") << QString::number(m_options.dropCount);
    if (m_options.uploadBytesPerSecond > 0)
        args << QStringLiteral("--upload-limit") << QString::number(m_options.uploadBytesPerSecond);
    if (!m_options.tlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << m_options.tlsCertificate;
    // The rules file is written before launch, so faults from Options apply from the first
    // command. A write failure stops Start before any process is made.
    if (!SetRules(m_options.rules)) {
        m_error = QStringLiteral("cannot write the rules file");
        return false;
    }
    args << QStringLiteral("--rules") << rulesPath();

    if (!m_server.Start(kPython, args, m_dir.path() + QStringLiteral("/server.log"), &m_error))
        return false;
    // The same handshake as the feed server: up to 15 s, waiting only when no whole line is
    // buffered, and leaving early if the process exits.
    QProcess& process = *m_server.Process();
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (!out.contains('\n'))
            process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
        const int nl = out.indexOf('\n');
        if (nl >= 0) {
            const QByteArray line = out.left(nl).trimmed();
            if (line.startsWith("PORT ")) {
                // A missing or bad number gives port 0, which does not count, so reading goes on.
                m_port = static_cast<quint16>(line.mid(5).toUInt());
                if (m_port != 0)
                    return true;
            }
            out = out.mid(nl + 1);
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    // The server's log goes into the error, and Stop leaves the port at 0.
    m_error = QStringLiteral("server did not report its port: ") + ServerLog();
    Stop();
    return false;
}

void FtpTestServer::Stop()
{
    m_server.Stop();
    m_port = 0;
}

bool FtpTestServer::IsRunning() const
{
    return m_server.IsRunning();
}

QString FtpTestServer::rulesPath() const
{
    return m_dir.path() + QStringLiteral("/rules.txt");
}

bool FtpTestServer::SetRules(const QStringList& rules)
{
    // Written whole and renamed into place: the server never reads half a file.
    QSaveFile f(rulesPath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // One rule a line with a trailing newline; an empty list writes a lone newline, which clears
    // every fault.
    f.write((rules.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}

QStringList FtpTestServer::Commands() const
{
    QFile f(m_dir.path() + QStringLiteral("/commands.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are skipped, and a missing log gives an empty list.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FtpTestServer::ClearCommands()
{
    // Once the file is gone, Commands returns an empty list until the file appears again.
    QFile::remove(m_dir.path() + QStringLiteral("/commands.log"));
}

QString FtpTestServer::ServerLog() const
{
    QFile f(m_dir.path() + QStringLiteral("/server.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace zeze::test
