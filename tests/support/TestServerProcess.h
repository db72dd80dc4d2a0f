#pragma once
// The process of a loopback test server (FTP, SFTP): started with its standard
// error in a log file, stopped with the test (terminated, then killed), and the
// loopback port helpers both servers need.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace zeze::test {

class TestServerProcess {
public:
    TestServerProcess() = default;
    ~TestServerProcess() { Stop(); }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    // Starts program; false with a reason in *error.
    bool Start(const QString& program, const QStringList& args, const QString& logFile, QString* error);
    // Stops the server and every process it started (sessions of sshd).
    void Stop();
    bool IsRunning() const;
    qint64 Pid() const;
    QProcess* Process() const { return m_process.get(); }
    // The processes the server started, and theirs (sshd's per-connection sessions).
    QList<qint64> Descendants() const;
    // Kills them: every connection drops at once, the server goes on listening.
    void KillDescendants();

    // A port free on 127.0.0.1 now (0 when none).
    static quint16 FreeLoopbackPort();

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace zeze::test
