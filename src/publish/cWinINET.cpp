/*
 * Runs FTP, FTPS and SFTP transfers through one libcurl easy handle that stays open between calls,
 * plus connection-free URL encoding helpers. Connect checks the server text, creates the handle
 * and logs in with a request that moves no data. Later operations clear the reply state with
 * beginCall, restore the shared options with resetHandle, set a URL from urlFor and run perform,
 * which turns any failure into readable text in m_lastResponse. Server replies reach headerLine
 * through the header callback, and uploads report progress through the read callback. UploadFile
 * builds the temporary-name replace, with rollback, on top of PutFile, rename and delete.
 */
#include "publish/cWinINET.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cctype>
#include <curl/curl.h>
#include <mutex>

namespace zeze {

// The constructor's default agent name; resetHandle hands it to libcurl as the user agent.
const QString cWinINET::DefaultAgentName = QStringLiteral("Zeze publisher");

namespace {

// curl_global_init runs once per process through call_once. Every later object gets the stored
// result, so a failed init stays failed for all of them.
bool globalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// Turns the handle, which the header keeps as void*, back into a CURL*.
CURL* h(void* p)
{
    return static_cast<CURL*>(p);
}

// Names reach FTP commands as they are: a line break would start a command of its own.
bool safeRemotePath(const QString& path)
{
    // Rejects every code below 0x20 and DEL, so "a\r\nDELE x" fails at the '\r'. An empty path
    // passes; callers test emptiness themselves.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Backslashes become slashes, then leading and trailing slashes go: "\\www\\a/" gives "www/a".
// Inner doubled slashes stay, and "///" gives an empty path, meaning the login folder.
QString cleanRemote(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// "a/b/c" gives "a/b"; a name with no slash gives an empty string, which is the login folder.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// "a/b/c" gives "c"; a name with no slash is returned whole.
QString baseOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The listing body as collect receives it, split into lines by ListRemoteFolder.
struct ListSink {
    QByteArray data;
};

// Per-attempt state shared by PutFile and the read callback. After an abort, cancelled and
// readFailed tell PutFile which result to return.
struct UploadSource {
    cWinINET* owner = nullptr;
    QFile* file = nullptr;
    qint64 total = 0;
    qint64 sent = 0;
    bool cancelled = false;
    bool readFailed = false;
};

} // namespace

// A friend of cWinINET, so these static libcurl callbacks can reach headerLine and emit
// UploadProgress.
struct CurlCallbacks {
    // Passes each header line to the object in HEADERDATA. Returning the full size lets libcurl go
    // on; a smaller count would abort the transfer.
    static size_t header(char* buffer, size_t size, size_t nitems, void* userdata)
    {
        auto* self = static_cast<cWinINET*>(userdata);
        self->headerLine(QByteArray(buffer, static_cast<qsizetype>(size * nitems)));
        return size * nitems;
    }
    static size_t collect(char* buffer, size_t size, size_t nitems, void* userdata)
    {
        static_cast<ListSink*>(userdata)->data.append(buffer, static_cast<qsizetype>(size * nitems));
        return size * nitems;
    }
    // Accepts and drops body bytes so they reach neither a file nor stdout.
    static size_t discard(char*, size_t size, size_t nitems, void*) { return size * nitems; }
    // A short write returns 0, which libcurl treats as a write error. The transfer then fails and
    // DownloadFile discards the partial file.
    static size_t toFile(char* buffer, size_t size, size_t nitems, void* userdata)
    {
        auto* file = static_cast<QSaveFile*>(userdata);
        const qint64 n = static_cast<qint64>(size * nitems);
        return file->write(buffer, n) == n ? size * nitems : 0;
    }
    static size_t read(char* buffer, size_t size, size_t nitems, void* userdata)
    {
        auto* src = static_cast<UploadSource*>(userdata);
        // A cancel seen at the previous block also aborts here, before any more of the file is
        // read.
        if (src->cancelled)
            return CURL_READFUNC_ABORT;
        // Blocks of 2048 bytes, with a progress event after each.
        const qint64 want = qMin<qint64>(static_cast<qint64>(size * nitems), 2048);
        const qint64 got = src->file->read(buffer, want);
        // A local read error is flagged so PutFile returns urUnableToReadSource rather than a
        // server failure.
        if (got < 0) {
            src->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        // Returning 0 tells libcurl the file is at its end and the upload is complete.
        if (got == 0)
            return 0;
        src->sent += got;
        // For total 5000: 2048 sent gives 40, 4096 gives 81, 5000 gives 100. qMin caps the value
        // at 100 if the file grew, and an empty file reports 100.
        const qint16 percent =
            src->total > 0 ? static_cast<qint16>(qMin<qint64>(100, src->sent * 100 / src->total)) : qint16(100);
        bool cancel = false;
        // A slot connected directly can set cancel to true. The read then aborts and PutFile
        // reports urUserCancelled.
        emit src->owner->UploadProgress(percent, cancel);
        if (cancel) {
            src->cancelled = true;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(got);
    }
};

RemoteLocation RemoteLocation::Parse(const QString& location)
{
    RemoteLocation out;
    QString rest = location.trimmed();
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    struct Prefix {
        const char* text;
        enTransferProtocol protocol;
    };
    static const Prefix prefixes[] = {{"ftp://", enTransferProtocol::ftp},
                                      {"ftps://", enTransferProtocol::ftps},
                                      {"sftp://", enTransferProtocol::sftp}};
    for (const Prefix& p : prefixes) {
        if (rest.startsWith(QLatin1String(p.text), Qt::CaseInsensitive)) {
            out.protocol = p.protocol;
            rest = rest.mid(static_cast<qsizetype>(qstrlen(p.text)));
            break;
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    out.server = slash < 0 ? rest : rest.left(slash);
    out.folder = slash < 0 ? QString() : cleanRemote(rest.mid(slash + 1));
    return out;
}

// Only sets up libcurl; no connection exists until Connect or an upload or download needs one.
cWinINET::cWinINET(const QString& agentName, QObject* parent) : QObject(parent), m_agentName(agentName)
{
    m_internetOpen = globalInit();
}

cWinINET::~cWinINET()
{
    // Closes the connection still held, if any.
    Disconnect();
}

void cWinINET::beginCall()
{
    // Clears the reply state and the error buffer, so a failure text describes this call only.
    // With an empty buffer, perform falls back to curl_easy_strerror.
    m_lastResponse.clear();
    m_replyBuffer.clear();
    m_gotReply = false;
    m_errorBuffer[0] = '\0';
}

void cWinINET::headerLine(const QByteArray& raw)
{
    // Only the server's numbered replies count (curl also passes made-up headers).
    const QByteArray line = QByteArray(raw).replace("\r", "").replace("\n", "");
    // A reply line is three digits followed by the line end, a space, or '-' for a reply that goes
    // on over more lines.
    const bool numbered = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                          std::isdigit(static_cast<unsigned char>(line[1])) &&
                          std::isdigit(static_cast<unsigned char>(line[2])) &&
                          (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    // With no reply under way, unnumbered lines are ignored. "nnn " or a bare "nnn" is a whole
    // reply, and "nnn-" starts a multi-line one.
    if (m_replyBuffer.isEmpty()) {
        if (!numbered)
            return;
        m_replyBuffer = line;
        if (line.size() == 3 || line[3] == ' ') {
            m_lastResponse = QString::fromUtf8(m_replyBuffer);
            m_gotReply = true;
            m_replyBuffer.clear();
        }
        return;
    }
    // Lines are joined with CRLF until one carries the same code followed by a space. So
    // "230-Hello", "text", "230 OK" end up as one three-line reply.
    m_replyBuffer += "\r\n" + line;
    if (numbered && line.left(3) == m_replyBuffer.left(3) && (line.size() == 3 || line[3] == ' ')) {
        m_lastResponse = QString::fromUtf8(m_replyBuffer);
        m_gotReply = true;
        m_replyBuffer.clear();
    }
}

void cWinINET::resetHandle()
{
    CURL* c = h(m_curl);
    // curl_easy_reset drops the previous call's URL, callbacks, NOBODY, UPLOAD and POSTQUOTE but
    // keeps the live connection. Each operation therefore starts from the same options without
    // logging in again.
    curl_easy_reset(c);
    // Keeps libcurl from using signals for its timeouts, which matters when it runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes its failure text into this member during perform, and perform reads it
    // afterwards.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(c, CURLOPT_USERAGENT, m_agentName.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,sftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, m_username.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.toUtf8().constData());
    // Port 0 leaves the scheme's default port.
    if (m_portnumber != 0)
        curl_easy_setopt(c, CURLOPT_PORT, static_cast<long>(m_portnumber));
    // The timeout is at least one second: 0 or a negative value becomes 1. Below 1 byte per second
    // for that long counts as a stalled transfer and aborts it.
    const long timeout = qMax(1, m_timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    // Active mode: "-" lets libcurl choose the local address for the PORT command.
    if (!m_passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    if (m_protocol == enTransferProtocol::ftps) {
        // CURLUSESSL_ALL makes TLS required on both the control and the data connection; without
        // it the call fails.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!m_caCertificateFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(m_caCertificateFile).constData());
    } else if (m_protocol == enTransferProtocol::sftp) {
        // Without a known-hosts file libcurl would accept any host key.
        const QString knownHosts =
            m_knownHostsFile.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts") : m_knownHostsFile;
        curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(knownHosts).constData());
        // Password and keyboard-interactive logins are always offered. Public-key login is added
        // only when a private key is set, and the ".pub" file is passed only if it exists.
        long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        if (!m_privateKeyFile.isEmpty()) {
            auth |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(m_privateKeyFile).constData());
            const QString publicKey = m_privateKeyFile + QStringLiteral(".pub");
            if (QFileInfo::exists(publicKey))
                curl_easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, QFile::encodeName(publicKey).constData());
        }
        curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, auth);
    }
}

QByteArray cWinINET::urlFor(const QString& path, bool directory) const
{
    QByteArray url =
        m_protocol == enTransferProtocol::sftp ? QByteArrayLiteral("sftp://") : QByteArrayLiteral("ftp://");
    url += m_server.toUtf8() + '/';
    if (m_protocol == enTransferProtocol::sftp)
        url += "~/";
    const QString clean = cleanRemote(path);
    if (!clean.isEmpty()) {
        const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QByteArrayList encoded;
        for (const QString& part : parts)
            encoded << QUrl::toPercentEncoding(part);
        url += encoded.join('/');
        // The trailing slash makes libcurl treat the path as a folder, for listing or changing
        // into it. An empty path gives the bare root URL.
        if (directory)
            url += '/';
    }
    return url;
}

QString cWinINET::commandPath(const QString& path) const
{
    const QString clean = cleanRemote(path);
    // Relative to the login folder, as the "/~/" of the URLs: libcurl's own "/~/" in
    // quoted commands is not the folder the server starts the session in.
    if (m_protocol == enTransferProtocol::sftp)
        return QLatin1Char('"') + QString(clean).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    return clean;
}

bool cWinINET::perform(const QString& what)
{
    const CURLcode rc = curl_easy_perform(h(m_curl));
    // Kept so callers can tell a missing file from other failures.
    m_lastCode = static_cast<int>(rc);
    if (rc == CURLE_OK)
        return true;
    // The server's last reply is often a success that came before the fault ("234 AUTH
    // SSL successful" before a certificate failure): libcurl's text says what failed,
    // followed by the server's refusal when there was one.
    QString text =
        m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
    // SFTP host key failures get a text naming the known-hosts file that was checked, with
    // libcurl's own text in brackets.
    if (rc == CURLE_PEER_FAILED_VERIFICATION && m_protocol == enTransferProtocol::sftp)
        text =
            QStringLiteral("The server's host key is not the one in the known-hosts file '") +
            (m_knownHostsFile.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh/known_hosts") : m_knownHostsFile) +
            QStringLiteral("': a changed host key, or a server not known yet (") + text + QLatin1Char(')');
    // A refusal is a complete server reply starting with 4 or 5. It is appended unless libcurl's
    // text already quotes it.
    const bool refused =
        m_gotReply && (m_lastResponse.startsWith(QLatin1Char('4')) || m_lastResponse.startsWith(QLatin1Char('5')));
    if (refused && !text.contains(m_lastResponse))
        text += QLatin1Char('\n') + m_lastResponse;
    // From here GetLastInternetResponse returns the failure text, not the last server reply; it is
    // also logged at level 10.
    m_lastResponse = text;
    WriteDebugLog(QStringLiteral("cWinINET: ") + what + QStringLiteral(" failed - ") + m_lastResponse, 10);
    return false;
}

bool cWinINET::Connect(const QString& server, enTransferProtocol protocol, bool passive)
{
    LogTrace trace(QStringLiteral("cWinINET:Connect"));
    // Any earlier handle goes first, so a failed Connect leaves none.
    Disconnect();
    beginCall();
    if (!m_internetOpen) {
        trace.Exit(QStringLiteral("No internet handle"));
        return false;
    }
    // The server text must be a host (and port) only: nothing that changes the URL.
    const QUrl check(QStringLiteral("ftp://") + server + QLatin1Char('/'), QUrl::StrictMode);
    // "host:2121" passes. "user@host" fails on user info, "host/x" on the path, and "host?a" or
    // "host#a" on query or fragment.
    if (server.isEmpty() || !check.isValid() || check.host().isEmpty() || !check.userInfo().isEmpty() ||
        check.path() != QLatin1String("/") || check.hasQuery() || check.hasFragment()) {
        m_lastResponse = QStringLiteral("Invalid server name '") + server + QLatin1Char('\'');
        trace.Exit(QStringLiteral("Invalid server name"));
        return false;
    }
    // A new handle for each connection, freed in Disconnect.
    m_curl = curl_easy_init();
    if (!m_curl) {
        m_lastResponse = QStringLiteral("Out of memory");
        return false;
    }
    m_server = server;
    m_protocol = protocol;
    m_passive = passive;
    resetHandle();
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(QString(), true).constData());
    // NOBODY on the root folder URL logs in and enters the folder without any transfer, so a bad
    // login or TLS failure shows up here.
    curl_easy_setopt(h(m_curl), CURLOPT_NOBODY, 1L);
    if (!perform(QStringLiteral("connecting to ") + server)) {
        // The failure text is kept across Disconnect so the caller can still read it.
        const QString response = m_lastResponse;
        Disconnect();
        m_lastResponse = response;
        trace.Exit(QStringLiteral("Unable to connect"));
        return false;
    }
    return true;
}

void cWinINET::Disconnect()
{
    // Does nothing when not connected. Clearing m_server makes UploadFile and DownloadFile connect
    // again.
    if (m_curl) {
        curl_easy_cleanup(h(m_curl));
        m_curl = nullptr;
    }
    m_server.clear();
}

bool cWinINET::ListRemoteFolder(const QString& remoteFolder, QStringList& names)
{
    beginCall();
    names.clear();
    const QString path = cleanRemote(remoteFolder);
    // Without a handle or with control characters in the path, the result is false and names stays
    // empty.
    if (!m_curl || !safeRemotePath(path))
        return false;
    ListSink sink;
    resetHandle();
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(path, true).constData());
    // Names only, with no sizes or dates, as NLST gives them for FTP.
    curl_easy_setopt(h(m_curl), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(h(m_curl), CURLOPT_WRITEFUNCTION, &CurlCallbacks::collect);
    curl_easy_setopt(h(m_curl), CURLOPT_WRITEDATA, &sink);
    if (!perform(QStringLiteral("listing ") + path)) {
        // The server answered that the folder is not there: it holds no file.
        return m_lastCode == CURLE_REMOTE_ACCESS_DENIED || m_lastCode == CURLE_REMOTE_FILE_NOT_FOUND;
    }
    // Lines split at '\n'; trimming drops a trailing '\r', and blank lines are skipped.
    const QList<QByteArray> lines = sink.data.split('\n');
    for (const QByteArray& line : lines) {
        // Some servers list bare names, others the path given.
        const QString entry = baseOf(QString::fromUtf8(line.trimmed()));
        if (!entry.isEmpty())
            names << entry;
    }
    return true;
}

bool cWinINET::RemoteFileExists(const QString& remotePath)
{
    // "www/a.htm" lists "www" and looks for "a.htm", case-sensitively. A failed listing also
    // yields false.
    const QString path = cleanRemote(remotePath);
    QStringList names;
    if (path.isEmpty() || !safeRemotePath(path)) {
        // Resets the reply state here too, since no listing runs to do it.
        beginCall();
        return false;
    }
    return ListRemoteFolder(parentOf(path), names) && names.contains(baseOf(path));
}

bool cWinINET::RenameRemoteFile(const QString& fromPath, const QString& toPath)
{
    beginCall();
    const QString from = cleanRemote(fromPath);
    const QString to = cleanRemote(toPath);
    if (!m_curl || from.isEmpty() || to.isEmpty() || !safeRemotePath(from) || !safeRemotePath(to))
        return false;
    resetHandle();
    curl_slist* commands = nullptr;
    // SFTP runs one rename with quoted paths; FTP sends RNFR then RNTO with raw paths.
    if (m_protocol == enTransferProtocol::sftp) {
        commands = curl_slist_append(
            commands, ("rename " + commandPath(from) + QLatin1Char(' ') + commandPath(to)).toUtf8().constData());
    } else {
        commands = curl_slist_append(commands, ("RNFR " + from).toUtf8().constData());
        commands = curl_slist_append(commands, ("RNTO " + to).toUtf8().constData());
    }
    // Sent after curl has gone back to the login folder, so relative paths hold.
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(QString(), true).constData());
    // No transfer: only the login, the move to the root folder and the commands after it.
    curl_easy_setopt(h(m_curl), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h(m_curl), CURLOPT_POSTQUOTE, commands);
    const bool ok = perform(QStringLiteral("renaming ") + from + QStringLiteral(" to ") + to);
    // Unset before the list is freed, so the handle keeps no pointer to freed memory.
    curl_easy_setopt(h(m_curl), CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(commands);
    return ok;
}

bool cWinINET::DeleteRemoteFile(const QString& remotePath)
{
    beginCall();
    const QString path = cleanRemote(remotePath);
    if (!m_curl || path.isEmpty() || !safeRemotePath(path))
        return false;
    resetHandle();
    // SFTP uses "rm" with a quoted path; FTP uses DELE with the raw path.
    curl_slist* commands =
        curl_slist_append(nullptr, (m_protocol == enTransferProtocol::sftp ? QStringLiteral("rm ") + commandPath(path)
                                                                           : QStringLiteral("DELE ") + path)
                                       .toUtf8()
                                       .constData());
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(QString(), true).constData());
    curl_easy_setopt(h(m_curl), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h(m_curl), CURLOPT_POSTQUOTE, commands);
    const bool ok = perform(QStringLiteral("deleting ") + path);
    curl_easy_setopt(h(m_curl), CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(commands);
    return ok;
}

enUploadResult cWinINET::PutFile(const QString& localFile, const QString& remotePath)
{
    beginCall();
    const QString path = cleanRemote(remotePath);
    // No open handle is reported as a failed connection.
    if (!m_curl)
        return urUnableToConnect;
    if (path.isEmpty() || !safeRemotePath(path)) {
        m_lastResponse = QStringLiteral("Invalid remote file name");
        return urUnableToWriteDestination;
    }
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastResponse = file.errorString();
        return urUnableToReadSource;
    }
    // A "226" does not prove the whole file arrived: libcurl can reset an FTPS data
    // connection (TLS 1.3) while bytes of it are still on their way, and the server
    // then keeps what it got. The size the server holds is checked, and a short file
    // goes up once more.
    for (int attempt = 1;; ++attempt) {
        UploadSource source;
        source.owner = this;
        source.file = &file;
        // The size is read on each attempt and becomes both the announced upload size and the size
        // that is checked.
        source.total = file.size();
        // Rewinds the local file so a second attempt sends it again from its first byte.
        if (!file.seek(0)) {
            m_lastResponse = file.errorString();
            return urUnableToReadSource;
        }
        resetHandle();
        curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(path, false).constData());
        curl_easy_setopt(h(m_curl), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h(m_curl), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.total));
        curl_easy_setopt(h(m_curl), CURLOPT_READFUNCTION, &CurlCallbacks::read);
        curl_easy_setopt(h(m_curl), CURLOPT_READDATA, &source);
        // Missing folders on the path are created; after a failed MKD, libcurl tries to enter the
        // folder again.
        curl_easy_setopt(h(m_curl), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        QString problem;
        if (perform(QStringLiteral("uploading ") + path)) {
            const qint64 held = remoteSize(path);
            // -1 means the size cannot be checked (SFTP, or no SIZE support), so the upload is
            // accepted.
            if (held < 0 || held == source.total)
                return urUploadSuccessful;
            problem = QStringLiteral("The server holds %1 of the %2 bytes sent").arg(held).arg(source.total);
            WriteDebugLog(QStringLiteral("cWinINET: uploading ") + path + QStringLiteral(": ") + problem, 10);
            if (attempt < 2)
                continue;
        } else {
            problem = m_lastResponse;
        }
        // Whatever reached the server is incomplete: take it away again.
        if (RemoteFileExists(path))
            DeleteRemoteFile(path);
        // RemoteFileExists and DeleteRemoteFile overwrite the reply text, so the upload's own
        // failure is put back.
        m_lastResponse = problem;
        // A cancel counts first, then a local read error; anything else is a server-side failure.
        if (source.cancelled)
            return urUserCancelled;
        if (source.readFailed)
            return urUnableToReadSource;
        return urUnableToWriteDestination;
    }
}

qint64 cWinINET::remoteSize(const QString& path)
{
    // SFTP hands the whole stream to the server over SSH; its uploads are not checked.
    if (m_protocol == enTransferProtocol::sftp)
        return -1;
    // Only the size is queried: NOBODY sends no data, and libcurl takes the figure from the
    // server's SIZE reply.
    resetHandle();
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(path, false).constData());
    curl_easy_setopt(h(m_curl), CURLOPT_NOBODY, 1L);
    // libcurl also writes the size as "Content-Length: n" to the body: not to stdout.
    curl_easy_setopt(h(m_curl), CURLOPT_WRITEFUNCTION, &CurlCallbacks::discard);
    if (!perform(QStringLiteral("checking the size of ") + path))
        return m_lastCode == CURLE_REMOTE_FILE_NOT_FOUND ? 0 : -1;
    // -1 from a server without SIZE: nothing to check against.
    curl_off_t size = -1;
    curl_easy_getinfo(h(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return static_cast<qint64>(size);
}

qint32 cWinINET::UploadFile(const QString& LocalFile, const QString& Destination, bool Passive, bool SafeReplace)
{
    LogTrace trace(QStringLiteral("cWinINET:UploadFile"));
    if (!m_internetOpen) {
        trace.Exit(QStringLiteral("No internet handle"));
        return urNoInternetConnection;
    }
    const RemoteLocation where = RemoteLocation::Parse(Destination);
    // The open connection is reused only when server, protocol and passive mode all match;
    // otherwise Connect drops it and logs in again.
    if (!m_curl || m_server != where.server || m_protocol != where.protocol || m_passive != Passive) {
        if (!Connect(where.server, where.protocol, Passive)) {
            trace.Exit(QStringLiteral("Unable to connect"));
            return urUnableToConnect;
        }
    }
    // folder holds the remote file path; empty means Destination named no file.
    if (where.folder.isEmpty()) {
        m_lastResponse = QStringLiteral("No destination file name");
        return urUnableToWriteDestination;
    }
    // The local path must be an existing regular file, not a folder.
    if (!QFileInfo(LocalFile).isFile())
        return urUnableToReadSource;

    const QString destination = where.folder;
    if (!SafeReplace)
        return PutFile(LocalFile, destination);

    // "www/a.htm" goes up as "www/a.htm.tmp". An existing "www/a.htm" moves to "www/a.htm.old",
    // after any stale .old is deleted. Then .tmp is renamed into place and .old removed.
    const QString temporary = destination + QStringLiteral(".tmp");
    const enUploadResult put = PutFile(LocalFile, temporary);
    if (put != urUploadSuccessful)
        return put;
    const QString old = destination + QStringLiteral(".old");
    const bool hadOld = RemoteFileExists(destination);
    if (hadOld) {
        if (RemoteFileExists(old))
            DeleteRemoteFile(old);
        // If the old file cannot be moved aside, the temporary upload is removed and the rename's
        // failure text is returned.
        if (!RenameRemoteFile(destination, old)) {
            const QString response = m_lastResponse;
            DeleteRemoteFile(temporary);
            m_lastResponse = response;
            return urUnableToWriteDestination;
        }
    }
    if (!RenameRemoteFile(temporary, destination)) {
        const QString response = m_lastResponse;
        DeleteRemoteFile(temporary);
        // Put the old file back rather than leave the site without it.
        if (hadOld)
            RenameRemoteFile(old, destination);
        m_lastResponse = response;
        return urUnableToWriteDestination;
    }
    if (hadOld)
        DeleteRemoteFile(old);
    return urUploadSuccessful;
}

bool cWinINET::DownloadFile(const QString& Source, const QString& LocalFile, bool Passive)
{
    LogTrace trace(QStringLiteral("cWinINET:DownloadFile"));
    const RemoteLocation where = RemoteLocation::Parse(Source);
    // Reconnects under the same rules as UploadFile.
    if (!m_curl || m_server != where.server || m_protocol != where.protocol || m_passive != Passive) {
        if (!Connect(where.server, where.protocol, Passive))
            return false;
    }
    beginCall();
    if (where.folder.isEmpty() || !safeRemotePath(where.folder))
        return false;
    // QSaveFile writes to a temporary file and replaces LocalFile only on commit, so a failed
    // download leaves an existing local file as it was.
    QSaveFile file(LocalFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    resetHandle();
    curl_easy_setopt(h(m_curl), CURLOPT_URL, urlFor(where.folder, false).constData());
    curl_easy_setopt(h(m_curl), CURLOPT_WRITEFUNCTION, &CurlCallbacks::toFile);
    curl_easy_setopt(h(m_curl), CURLOPT_WRITEDATA, &file);
    if (!perform(QStringLiteral("downloading ") + where.folder)) {
        // Drops the partial data without touching LocalFile.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool cWinINET::PingComputer(const QString& host, quint16 port, qint32 timeoutMs)
{
    if (!m_internetOpen || host.isEmpty())
        return false;
    // Uses its own handle and leaves the open session alone. Only the host part of the text is
    // used, so a path or query is not checked.
    const QUrl check(QStringLiteral("ftp://") + host + QLatin1Char('/'), QUrl::StrictMode);
    if (!check.isValid() || check.host().isEmpty() || !check.userInfo().isEmpty())
        return false;
    CURL* c = curl_easy_init();
    if (!c)
        return false;
    // A bare TCP connect: CONNECT_ONLY stops right after it.
    const QByteArray url = "http://" + check.host(QUrl::FullyEncoded).toUtf8() + ':' + QByteArray::number(port) + '/';
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    // The timeout is at least 1 millisecond; 0 or a negative value becomes 1.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(qMax(1, timeoutMs)));
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_cleanup(c);
    return ok;
}

QString cWinINET::GetUploadResultDescription(qint32 result)
{
    // A code outside enUploadResult gives an empty string.
    switch (result) {
    case urUploadSuccessful:
        return QStringLiteral("Upload Successful");
    case urNoInternetConnection:
        return QStringLiteral("No Internet Connection");
    case urUnableToConnect:
        return QStringLiteral("Unable to connect to server");
    case urUnableToWriteDestination:
        return QStringLiteral("Unable to write destination file");
    case urUnableToReadSource:
        return QStringLiteral("Unable to read source file");
    case urUserCancelled:
        return QStringLiteral("The user cancelled the operation");
    default:
        return QString();
    }
}

// Only ASCII letters and digits stay as they are. '-', '.', '_', '~' and space are escaped too:
// "a-b c" gives "a%2Db%20c".
QString cWinINET::URLEncodeB2(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1Char('%');
            // The high four bits pick the first digit and the low four the second: byte 0x2D gives
            // hex[2] and hex[13], "2D".
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0x0f]);
        }
    }
    return out;
}

QString cWinINET::URLEncode2(const QString& text)
{
    return URLEncodeB2(text.toUtf8());
}
// Goes through URLEncode2 to URLEncodeB2 on the UTF-8 bytes, so all three encoders give the same
// text for the same input.
QString cWinINET::URLEncode(const QString& text)
{
    return URLEncode2(text);
}

// "%" followed by two hex digits of either case becomes one byte, and '+' stays '+'. A short or
// broken escape such as "%4" at the end or "%zz" is kept as written.
QByteArray cWinINET::URLDecodeB2(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        // i + 2 < size makes sure both digits exist: "%41" decodes to 'A', while a final "%4" is
        // copied unchanged.
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else {
            out += in[i]; // not an escape: kept as written
        }
    }
    return out;
}

QString cWinINET::URLDecode2(const QString& text)
{
    // The decoded bytes are read as UTF-8, so escapes of a multi-byte character come back as that
    // character.
    return QString::fromUtf8(URLDecodeB2(text));
}

} // namespace zeze
