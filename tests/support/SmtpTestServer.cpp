/*
 * Runs a Python aiosmtpd script as a loopback SMTP server for tests, with its spool and log kept
 * in a temporary folder. Start turns Options into script arguments, starts the script through
 * TestServerProcess, and reads the port the script prints as its first line on stdout. Messages
 * and Logins read back what the script wrote to the spool, so they show what the server had
 * received when they are called.
 */
#include "SmtpTestServer.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

namespace zeze::test {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");

QString scriptPath()
{
    return QStringLiteral(ZEZE_SOURCE_DIR "/tests/support/smtp/smtp_server.py");
}
} // namespace

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options()) {}

SmtpTestServer::SmtpTestServer(Options options) : m_options(std::move(options))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("spool"));
}

QString SmtpTestServer::Missing()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/aiosmtpd/__init__.py")))
        return QStringLiteral("python3-aiosmtpd");
    return {};
}

bool SmtpTestServer::Start()
{
    Stop();
    m_error.clear();
    if (!Missing().isEmpty()) {
        m_error = QStringLiteral("missing: ") + Missing();
        return false;
    }
    QStringList args{scriptPath(), QStringLiteral("--spool"), SpoolPath()};
    if (!m_options.tlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << m_options.tlsCertificate;
    // The password flag is added only together with a user, and it is passed even when empty.
    if (!m_options.user.isEmpty())
        args << QStringLiteral("--user") << m_options.user << QStringLiteral("--password") << m_options.password;
    if (m_options.dataDelaySeconds > 0)
        args << QStringLiteral("--data-delay") << QString::number(m_options.dataDelaySeconds);
    if (!m_server.Start(kPython, args, m_dir.filePath(QStringLiteral("server.log")), &m_error))
        return false;
    QProcess& p = *m_server.Process();
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    // Only stderr goes to the log, so stdout stays readable here. The loop waits for a complete
    // first line such as "PORT 40125\n", which yields 40125; a port of 0 keeps it waiting.
    while (!deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
        const int nl = out.indexOf('\n');
        if (nl >= 0 && out.startsWith("PORT ")) {
            m_port = quint16(out.mid(5, nl - 5).trimmed().toUInt());
            if (m_port != 0)
                return true;
        }
    }
    m_error = QStringLiteral("the SMTP server did not report its port: ") + ServerLog();
    Stop();
    return false;
}

void SmtpTestServer::Stop()
{
    m_server.Stop();
}

QString SmtpTestServer::ServerLog() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("server.log"))));
}

QList<QByteArray> SmtpTestServer::Messages() const
{
    QList<QByteArray> list;
    // Messages are numbered files 1.eml, 2.eml and so on, read until the first missing number, so
    // a gap ends the list.
    for (int i = 1; QFileInfo::exists(QDir(SpoolPath()).filePath(QStringLiteral("%1.eml").arg(i))); ++i)
        list << readFile(QDir(SpoolPath()).filePath(QStringLiteral("%1.eml").arg(i)));
    return list;
}

QStringList SmtpTestServer::Logins() const
{
    return QString::fromUtf8(readFile(QDir(SpoolPath()).filePath(QStringLiteral("logins"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace zeze::test
