#pragma once
// A real SFTP server for the tests: Debian's openssh-server sshd, run in the
// foreground on 127.0.0.1 with a configuration, a host key and a user key of the
// test's own, serving a temporary folder as the login folder. The machine's own
// sshd and its configuration are left alone.
//
// Sessions run OpenSSH's sftp-server behind a small filter of the test's own
// (support/sftp/sftp_filter.py) that can refuse a rename or an open, or drop the
// connection mid-upload, as SetRules says.
//
// Password logins need an account with a password. The test makes one for the
// run without touching the machine's accounts: sshd runs in a mount namespace of
// its own (unshare, needs root) where copies of /etc/passwd, /etc/shadow and
// /etc/group, with the test user added, are mounted over the originals. Only
// that sshd sees the user; it disappears with the process.
#include "TestServerProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zeze::test {

class SftpTestServer {
public:
    struct Options {
        // Non-empty: the login is a user made for the run ("zezetest"), accepting
        // this password as well as the key.
        QString password;
    };

    SftpTestServer();
    explicit SftpTestServer(Options options);
    ~SftpTestServer();
    SftpTestServer(const SftpTestServer&) = delete;
    SftpTestServer& operator=(const SftpTestServer&) = delete;

    // Makes the keys and starts sshd; false with a reason in Error().
    bool Start();
    void Stop();

    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    // The account that logs in: the user running the tests, or the one made for a password.
    QString User() const;
    QString Password() const { return m_options.password; }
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

    // Faults from the next packet on, one a line (see sftp_filter.py):
    //   "fail RENAME GLOB [COUNT]", "fail OPEN GLOB [COUNT]", "drop WRITE GLOB BYTES [COUNT]"
    // GLOB is a path from the login folder ("www/index.htm"). Counts start afresh.
    bool SetRules(const QStringList& rules);
    // Kills every open session: the connections drop, the server goes on listening.
    void DropConnections() { m_server.KillDescendants(); }

    // The packages a test needs are there (sshd, sftp-server, ssh-keygen, unshare
    // for a password login); names what is missing.
    static QString Missing();

private:
    bool keygen(const QString& file);
    bool makeAccount();
    // sshd on a free port, ready once it says it listens there.
    bool startOnFreePort(bool account);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    Options m_options;
    QTemporaryDir m_dir;
    TestServerProcess m_server;
    quint16 m_port = 0;
    uint m_uid = 0; // of the password user
    QString m_error;
};

} // namespace zeze::test
