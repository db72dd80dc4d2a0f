#pragma once
// FTP transfer (and FTPS / SFTP) over libcurl, plus URL encoding. One object keeps
// one connection open between calls so a publishing run logs in once.
#include "core/Export.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zeze {

// Results of cWinINET::UploadFile; texts from GetUploadResultDescription.
enum enUploadResult : qint32 {
    urUploadSuccessful = 0,
    urNoInternetConnection = 1,
    urUnableToConnect = 2,
    urUnableToWriteDestination = 3,
    urUnableToReadSource = 4,
    urUserCancelled = 5
};

enum class enTransferProtocol { ftp, ftps, sftp };

// A destination location split up: an optional "ftp://", "ftps://" (explicit TLS,
// required) or "sftp://" prefix, the server up to the first "/", and the remote folder.
struct ZEZE_EXPORT RemoteLocation {
    enTransferProtocol protocol = enTransferProtocol::ftp;
    QString server; // may carry ":port"
    QString folder; // relative to the login folder, no leading or trailing "/"
    static RemoteLocation Parse(const QString& location);
};

class ZEZE_EXPORT cWinINET : public QObject {
    Q_OBJECT
public:
    static const QString DefaultAgentName;

    explicit cWinINET(const QString& agentName = DefaultAgentName, QObject* parent = nullptr);
    ~cWinINET() override;

    // Login used when a call has to connect by itself.
    QString Username() const { return m_username; }
    void setUsername(const QString& value) { m_username = value; }
    void setPassword(const QString& value) { m_password = value; }
    quint16 Portnumber() const { return m_portnumber; } // 0: the protocol's default port
    void setPortnumber(quint16 value) { m_portnumber = value; }
    // Bounds every network wait (connect, server reply, stalled transfer).
    qint32 TimeoutSeconds() const { return m_timeoutSeconds; }
    void setTimeoutSeconds(qint32 value) { m_timeoutSeconds = value; }
    // CA bundle (PEM) trusted for FTPS in place of the system's store (empty: the system's).
    QString CACertificateFile() const { return m_caCertificateFile; }
    void setCACertificateFile(const QString& value) { m_caCertificateFile = value; }
    // SFTP: the known-hosts file the server's host key must be in (empty: ~/.ssh/known_hosts),
    // and a private key to log in with (its ".pub" beside it; empty: password only).
    QString KnownHostsFile() const { return m_knownHostsFile; }
    void setKnownHostsFile(const QString& value) { m_knownHostsFile = value; }
    QString PrivateKeyFile() const { return m_privateKeyFile; }
    void setPrivateKeyFile(const QString& value) { m_privateKeyFile = value; }

    bool HasInternetHandle() const { return m_internetOpen; }
    QString AgentName() const { return m_agentName; }

    // Connection. Connect logs in and fails when the server refuses.
    bool Connect(const QString& server, enTransferProtocol protocol, bool passive);
    void Disconnect();
    bool IsConnected() const { return m_curl != nullptr; }
    QString ConnectedServer() const { return m_server; }

    // Remote operations on the open connection; paths are relative to the login folder.
    bool RemoteFileExists(const QString& remotePath);
    // The names in a remote folder (none for a folder the server says is not there);
    // false when the server cannot be asked.
    bool ListRemoteFolder(const QString& remoteFolder, QStringList& names);
    bool RenameRemoteFile(const QString& fromPath, const QString& toPath);
    bool DeleteRemoteFile(const QString& remotePath);
    // Plain upload (creating missing folders) with UploadProgress after every block;
    // a cancelled or failed upload removes what reached the server.
    enUploadResult PutFile(const QString& localFile, const QString& remotePath);

    // One file to Destination ("server/folder/name", optionally with a protocol prefix),
    // connecting when needed. With SafeReplace the file goes up under a temporary
    // name and replaces the old one only once complete. Returns an enUploadResult.
    qint32 UploadFile(const QString& LocalFile, const QString& Destination, bool Passive = true,
                      bool SafeReplace = true);
    // Source as for UploadFile; false on any failure.
    bool DownloadFile(const QString& Source, const QString& LocalFile, bool Passive = true);
    // TCP reachability of a host (ICMP needs privileges we do not have).
    bool PingComputer(const QString& host, quint16 port = 21, qint32 timeoutMs = 3000);

    static QString GetUploadResultDescription(qint32 result);
    // Letters and digits stay; every other byte of the UTF-8 form becomes "%" + two hex digits.
    static QString URLEncode(const QString& text);
    static QString URLEncode2(const QString& text);
    static QString URLEncodeB2(const QByteArray& bytes);
    static QString URLDecode2(const QString& text);
    static QByteArray URLDecodeB2(const QString& text);

    // The server's last reply (all its lines); after a failed call, libcurl's reason
    // followed by the server's refusal, if any.
    QString GetLastInternetResponse() const { return m_lastResponse; }

signals:
    void UploadProgress(qint16 percentage, bool& cancel);

private:
    friend struct CurlCallbacks;
    bool perform(const QString& what);
    // The size of a remote file as the server reports it; -1 when it cannot say.
    qint64 remoteSize(const QString& path);
    void resetHandle();
    QByteArray urlFor(const QString& path, bool directory) const;
    QString commandPath(const QString& path) const;
    void headerLine(const QByteArray& line);
    void beginCall();

    QString m_agentName;
    bool m_internetOpen = false;
    void* m_curl = nullptr; // CURL*
    QString m_server;
    enTransferProtocol m_protocol = enTransferProtocol::ftp;
    bool m_passive = true;
    QString m_username;
    QString m_password;
    quint16 m_portnumber = 0;
    qint32 m_timeoutSeconds = 30;
    QString m_caCertificateFile;
    QString m_knownHostsFile;
    QString m_privateKeyFile;

    QString m_lastResponse;
    QByteArray m_replyBuffer;
    bool m_gotReply = false;
    int m_lastCode = 0; // CURLcode of the last call
    char m_errorBuffer[256] = {};
};

} // namespace zeze
