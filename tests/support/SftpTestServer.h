#pragma once
// A real SFTP server for the tests: Debian's openssh-server sshd, run in the
// foreground on 127.0.0.1 with a configuration, a host key and a user key of the
// test's own, serving a temporary folder as the login folder. The machine's own
// sshd and its configuration are left alone.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zeze::test {

class SftpTestServer {
public:
    SftpTestServer();
    ~SftpTestServer();
    SftpTestServer(const SftpTestServer&) = delete;
    SftpTestServer& operator=(const SftpTestServer&) = delete;

    // Makes the keys and starts sshd; false with a reason in Error().
    bool Start();
    void Stop();

    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    // The account the keys log in to (the user running the tests).
    QString User() const;
    // Local folder the SFTP login folder ("~") maps to.
    QString RootPath() const;
    // The user's private key (its ".pub" beside it) and a known-hosts file naming
    // this server's host key.
    QString PrivateKeyFile() const;
    QString KnownHostsFile() const;
    // A known-hosts file giving another key for this server, as after a changed host key.
    QString WrongKnownHostsFile() const;
    QString Error() const { return m_error; }
    QString ServerLog() const;

    // The packages a test needs are there (sshd and ssh-keygen); names what is missing.
    static QString Missing();

private:
    bool keygen(const QString& file);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zeze::test
