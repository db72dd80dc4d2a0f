#pragma once
// A real SMTP server for the tests: Debian's python3-aiosmtpd on 127.0.0.1 with a
// free port, keeping every message it receives and every login it is offered.
#include "TestServerProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zeze::test {

class SmtpTestServer {
public:
    struct Options {
        QString tlsCertificate; // PEM with certificate and key: STARTTLS offered
        QString user;           // a login accepted (only after STARTTLS)
        QString password;
        double dataDelaySeconds = 0; // a slow server: each message accepted only after this
    };

    SmtpTestServer();
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer() { Stop(); }

    bool Start();
    void Stop();
    quint16 Port() const { return m_port; }
    QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    QString Error() const { return m_error; }
    QString ServerLog() const;
    // The messages received, as sent; the logins tried ("PLAIN tls", "LOGIN clear", ...).
    QList<QByteArray> Messages() const;
    QStringList Logins() const;
    QString SpoolPath() const { return m_dir.filePath(QStringLiteral("spool")); }

    // Debian's interpreter with aiosmtpd; names what is missing.
    static QString Missing();

private:
    Options m_options;
    QTemporaryDir m_dir;
    TestServerProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zeze::test
