#pragma once
// A real FTP server (Debian's python3-pyftpdlib) on 127.0.0.1 with a free port and
// a temporary root folder, for tests that publish over the network.
#include "TestServerProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zeze::test {

class FtpTestServer {
public:
    struct Options {
        QString user = QStringLiteral("newsroom");
        QString password = QStringLiteral("s3cret-pw");
        // >= 0: the whole connection is dropped once an upload received this many bytes.
        qint64 dropAfterBytes = -1;
        int dropCount = 1;
        // > 0: uploads are received at no more than this many bytes a second.
        int uploadBytesPerSecond = 0;
        // PEM file holding certificate and key: the server then requires TLS (explicit FTPS).
        QString tlsCertificate;
        // Faults to inject from the start (see SetRules).
        QStringList rules;
    };

    FtpTestServer();
    explicit FtpTestServer(Options options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and waits (bounded) until it listens. False with a reason in Error().
    bool Start();
    void Stop();
    bool IsRunning() const;

    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    QString User() const { return m_options.user; }
    QString Password() const { return m_options.password; }
    // Local folder the FTP root maps to.
    QString RootPath() const;
    // Every command the server received, in order (PASS left out).
    QStringList Commands() const;
    void ClearCommands();
    QString Error() const { return m_error; }
    // Replaces the injected faults, one a line, taking effect from the next command:
    //   "fail CMD GLOB [COUNT]"        answer 550 to CMD (STOR, RNFR, RNTO, DELE, ...) on a
    //                                  matching argument ("www/index.htm.tmp", globs allowed)
    //   "drop CMD GLOB [COUNT]"        close the control connection on that command
    //   "dropdata GLOB BYTES [COUNT]"  close everything once an upload to GLOB got BYTES
    //   "maxlogins N"                  refuse every login after the next N
    // COUNT: how many times the fault fires (default 1, 0 for always).
    bool SetRules(const QStringList& rules);
    // The server's own log (stderr), for failure messages.
    QString ServerLog() const;

    // Writes a self-signed certificate and key for 127.0.0.1 into folder (one PEM file,
    // also usable as the client's CA bundle); empty on failure.
    static QString MakeSelfSignedCertificate(const QString& folder);

    // True when Debian's interpreter and pyftpdlib are there (tests skip otherwise).
    static bool Available();

private:
    QString rulesPath() const;
    Options m_options;
    QTemporaryDir m_dir;
    TestServerProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zeze::test
