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
    QString Username() const { return mUsername; }
    void setUsername(const QString& value) { mUsername = value; }
    void setPassword(const QString& value) { mPassword = value; }
    quint16 Portnumber() const { return mPortnumber; } // 0: the protocol's default port
    void setPortnumber(quint16 value) { mPortnumber = value; }
    // Bounds every network wait (connect, server reply, stalled transfer).
    qint32 TimeoutSeconds() const { return mTimeoutSeconds; }
    void setTimeoutSeconds(qint32 value) { mTimeoutSeconds = value; }
    // CA bundle (PEM) trusted for FTPS in place of the system's store (empty: the system's).
    QString CACertificateFile() const { return mCACertificateFile; }
    void setCACertificateFile(const QString& value) { mCACertificateFile = value; }
    // SFTP: the known-hosts file the server's host key must be in (empty: ~/.ssh/known_hosts),
    // and a private key to log in with (its ".pub" beside it; empty: password only).
    QString KnownHostsFile() const { return mKnownHostsFile; }
    void setKnownHostsFile(const QString& value) { mKnownHostsFile = value; }
    QString PrivateKeyFile() const { return mPrivateKeyFile; }
    void setPrivateKeyFile(const QString& value) { mPrivateKeyFile = value; }

    bool HasInternetHandle() const { return mInternetOpen; }
    QString AgentName() const { return mAgentName; }

    // Connection. Connect logs in and fails when the server refuses.
    bool Connect(const QString& server, enTransferProtocol protocol, bool passive);
    void Disconnect();
    bool IsConnected() const { return mCurl != nullptr; }
    QString ConnectedServer() const { return mServer; }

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
    QString GetLastInternetResponse() const { return mLastResponse; }

signals:
    void UploadProgress(qint16 percentage, bool& cancel);

private:
    friend struct CurlCallbacks;
    bool perform(const QString& what);
    void resetHandle();
    QByteArray urlFor(const QString& path, bool directory) const;
    QString commandPath(const QString& path) const;
    void headerLine(const QByteArray& line);
    void beginCall();

    QString mAgentName;
    bool mInternetOpen = false;
    void* mCurl = nullptr; // CURL*
    QString mServer;
    enTransferProtocol mProtocol = enTransferProtocol::ftp;
    bool mPassive = true;
    QString mUsername;
    QString mPassword;
    quint16 mPortnumber = 0;
    qint32 mTimeoutSeconds = 30;
    QString mCACertificateFile;
    QString mKnownHostsFile;
    QString mPrivateKeyFile;

    QString mLastResponse;
    QByteArray mReplyBuffer;
    bool mGotReply = false;
    int mLastCode = 0; // CURLcode of the last call
    char mErrorBuffer[256] = {};
};

} // namespace zeze
