#pragma once
// A real HTTP server (tests/support/http/feed_server.py under Debian's python3)
// on 127.0.0.1 with a free port, serving feed files from a temporary folder,
// with conditional GET, and redirects, hangs and oversized answers on request.
#include "TestServerProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zeze::test {

class FeedTestServer {
public:
    FeedTestServer();
    ~FeedTestServer();
    FeedTestServer(const FeedTestServer&) = delete;
    FeedTestServer& operator=(const FeedTestServer&) = delete;

    // Starts the server and waits (bounded) until it listens. False with a reason in Error().
    bool Start();
    void Stop();

    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path) const;
    // The same address without its scheme, as subscriptions keep it.
    QString Source(const QString& path) const;
    // Puts a file in the served folder (path from the root, "/news.xml").
    bool Put(const QString& path, const QByteArray& content) const;
    // Behaviours by path (see feed_server.py): "redirect /a /b", "hang /slow",
    // "big /huge 52428800", "status /gone 404", "type /x.xml text/xml; charset=...".
    bool SetRules(const QStringList& rules) const;
    // Every request so far: "GET <path> inm=<If-None-Match> ims=<If-Modified-Since>".
    QStringList Requests() const;
    QString Error() const { return m_error; }
    QString ServerLog() const;

private:
    QTemporaryDir m_dir;
    TestServerProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zeze::test
