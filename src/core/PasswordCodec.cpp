/*
 * Encrypts passwords for storage with libsodium secretbox under a station key kept in a file, and
 * reads them back. EncodePassword loads or creates the station key and stores "zzpw2:", a 16-hex
 * id derived from the key, ":", and the base64 of the nonce plus the sealed text; older "zzpw1:"
 * values carry no id. ReadStoredPassword tries the station key, then keys kept beside it under
 * their ids and the per-user key, and sorts values into readable, unreadable or made with another
 * key. Key files are written through a temporary file and then linked or renamed into place, and
 * importing a key keeps the one it replaces so older passwords still open.
 */
#include "core/PasswordCodec.h"

#include "core/Log.h"
#include "core/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeze {

namespace {

const QString kPrefixV1 = QStringLiteral("zzpw1:");
const QString kPrefixV2 = QStringLiteral("zzpw2:");
// Sixteen hex characters, that is, the first 8 bytes of the keyed hash.
constexpr qsizetype kIdChars = 16;

// A key in memory, wiped when it goes.
struct Key {
    // Each key buffer is zeroed when made and again when it goes out of scope; copying is deleted
    // so no unwiped copy can exist.
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A keyed hash of a fixed text: names the key without giving anything of it away.
QString idOf(const Key& key)
{
    static const char kContext[] = "zeze station password key id";
    unsigned char out[crypto_generichash_BYTES_MIN];
    // The key serves as the hash key and the fixed text as the message, so equal keys always give
    // equal ids while the id does not reveal the key.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1,
                       key.bytes, sizeof key.bytes);
    // Only kIdChars / 2 = 8 bytes of the hash are turned into hex, giving the 16 lowercase
    // characters that isKeyId checks.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), kIdChars / 2).toHex());
}

QString perUserKeyFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME empty, the path is ~/.config/zeze/password.key.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zeze/password.key");
}

bool isPerUser(const QString& path)
{
    // Both paths are made absolute before comparing, so a relative setting naming the same file
    // still counts as the per-user one.
    return QFileInfo(path).absoluteFilePath() == QFileInfo(perUserKeyFile()).absoluteFilePath();
}

bool readAll(int fd, unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        // A read interrupted by a signal is retried, and reaching end of file before size bytes
        // fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    // The file must hold exactly one key.
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool writeAll(int fd, const unsigned char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // Interrupted writes are retried, and short writes continue from where they stopped.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads a key file: false with *err = errno, or EINVAL when it is not exactly one key.
bool readKeyFile(const QString& path, Key& key, int* err)
{
    // O_CLOEXEC keeps the key's descriptor out of any child process started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    // A file of the wrong length comes back as EINVAL, which callers treat as a damaged key rather
    // than a missing one.
    const bool ok = readAll(fd, key.bytes, sizeof key.bytes);
    ::close(fd);
    *err = ok ? 0 : EINVAL;
    return ok;
}

QString keyFileError(const QString& path, int err)
{
    if (err == EINVAL)
        return QStringLiteral("the key file '") + path + QStringLiteral("' does not hold a valid key");
    return QStringLiteral("the key file '") + path + QStringLiteral("' cannot be read: ") + errnoText(err);
}

void syncFolder(const QString& folder)
{
    // Syncing the folder makes the new file name itself last through a crash, not only the file's
    // contents.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Places a key at path through a temporary file in the same folder, so no reader
// ever sees half a key. With replace the file is swapped in (rename); without it
// an existing file wins (link fails with EEXIST, *exists is set).
bool placeKeyFile(const QString& path, const Key& key, mode_t mode, QString* error, bool replace,
                  bool* exists = nullptr)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder '") + folder + QStringLiteral("' cannot be made");
        return false;
    }
    // mkostemp replaces the six X's with a unique suffix and creates the file in the key's own
    // folder, so rename and link stay within one file system.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("the key file '") + path + QStringLiteral("' cannot be written: ") + errnoText(errno);
        return false;
    }
    // The station's group reads a shared key: give the file its folder's group.
    struct stat folderStat {};
    // The group is changed only for modes that grant group read, and a failed change is ignored.
    if ((mode & S_IRGRP) && ::stat(QFile::encodeName(folder).constData(), &folderStat) == 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), folderStat.st_gid);
    // The permissions are set before any key byte is written, and fsync runs before the file gets
    // its real name.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
    // errno is taken before close can change it. On the success path it is overwritten below.
    int err = errno;
    ::close(fd);
    const QByteArray target = QFile::encodeName(path);
    if (ok) {
        if (replace) {
            // rename replaces any existing key in one step. link instead fails when the target
            // exists, so of two processes making a key at once only one can win.
            ok = ::rename(temp.constData(), target.constData()) == 0;
            err = errno;
        } else {
            ok = ::link(temp.constData(), target.constData()) == 0;
            err = errno;
            if (!ok && err == EEXIST && exists)
                *exists = true;
        }
    }
    ::unlink(temp.constData()); // after rename this name no longer exists
    if (!ok) {
        *error = QStringLiteral("the key file '") + path + QStringLiteral("' cannot be written: ") + errnoText(err);
        return false;
    }
    syncFolder(folder);
    return true;
}

mode_t newKeyMode(const QString& path)
{
    // The per-user file gets 0600; any other location gets 0640 so the station's group can read
    // it.
    return isPerUser(path) ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP);
}

// Loads the station key, making it when it does not exist yet and create is set.
// A damaged or unreadable key file is never replaced: that would make every stored
// password undecodable.
bool loadStationKey(Key& key, bool create, QString* error, bool* missing = nullptr)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("the encryption library cannot be started");
        return false;
    }
    const QString path = StationKeyFile();
    int err = 0;
    if (readKeyFile(path, key, &err))
        return true;
    if (missing)
        *missing = err == ENOENT;
    // Only a missing file is ever created; an unreadable or wrong-sized file is reported as an
    // error instead.
    if (err != ENOENT || !create) {
        *error = err == ENOENT ? QStringLiteral("there is no station key file '") + path + QLatin1Char('\'')
                               : keyFileError(path, err);
        return false;
    }
    crypto_secretbox_keygen(key.bytes);
    bool exists = false;
    // A fresh random key is placed without replacing anything. If the link finds a file already
    // there, the other process's key is read and used instead.
    if (placeKeyFile(path, key, newKeyMode(path), error, false, &exists))
        return true;
    // Another process made it first: use theirs.
    if (exists && readKeyFile(path, key, &err))
        return true;
    if (exists)
        *error = keyFileError(path, err);
    return false;
}

QString keptKeyFile(const QString& stationFile, const QString& id)
{
    return stationFile + QLatin1Char('.') + id;
}

bool openBox(const QByteArray& box, const Key& key, QString& plainOut)
{
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    // The box holds the nonce, then the MAC and the ciphertext. parseStored guarantees at least
    // nonce plus MAC bytes, so the plain size is never negative. Example: a 45-byte box gives 21
    // cipher bytes and 5 plain bytes.
    const qsizetype cipherSize = box.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    const int rc =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), in, key.bytes);
    // A wrong key or an altered box fails authentication and leaves plainOut untouched.
    if (rc == 0)
        plainOut = QString::fromUtf8(plain);
    // The decrypted bytes are wiped in every case, once they have been copied into the QString.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return rc == 0;
}

bool isBase64(QStringView text)
{
    // Only ASCII letters, digits, '+', '/' and '=' pass. The strict decode in parseStored then
    // yields an empty array on any remaining error.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('/') &&
            c != QLatin1Char('='))
            return false;
    return true;
}

bool isKeyId(QStringView text)
{
    // Only lowercase hex is accepted, matching what idOf produces.
    if (text.size() != kIdChars)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Splits a stored value: false when it is not an encoded password at all.
bool parseStored(const QString& text, bool& current, QString& id, QByteArray& box)
{
    QStringView body;
    if (text.startsWith(kPrefixV2)) {
        current = true;
        const QStringView rest = QStringView(text).mid(kPrefixV2.size());
        // A current value needs the 16 id characters, a ':' and at least one body character.
        // Example: "zzpw2:0123456789abcdef:AAAA" splits into that id and the body "AAAA", which
        // then fails the size check.
        if (rest.size() < kIdChars + 2 || rest.at(kIdChars) != QLatin1Char(':') || !isKeyId(rest.left(kIdChars)))
            return false;
        id = rest.left(kIdChars).toString();
        body = rest.mid(kIdChars + 1);
    } else if (text.startsWith(kPrefixV1)) {
        current = false;
        body = QStringView(text).mid(kPrefixV1.size());
    } else {
        return false;
    }
    if (!isBase64(body))
        return false;
    box = QByteArray::fromBase64(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty decode result or a box too short for nonce and MAC means the text is not an encoded
    // password.
    return box.size() >= static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
}

} // namespace

QString StationKeyFile()
{
    // A configured path wins even when no file exists there yet.
    const QString configured =
        RegistryValue(QStringLiteral("SOFTWARE\\Tarvex"), QStringLiteral("PasswordKeyFile")).trimmed();
    if (!configured.isEmpty())
        return configured;
    // The station's folder (where the registry file lives) holds the key when it exists.
    const QString stationFolder = QFileInfo(RegistryPath()).absolutePath();
    if (QFileInfo(stationFolder).isDir())
        return QDir(stationFolder).filePath(QStringLiteral("password.key"));
    return perUserKeyFile();
}

QString EncodePassword(const QString& plain)
{
    // Nothing to hide in an empty password, and no key file is needed for it.
    if (plain.isEmpty())
        return QString();
    Key key;
    QString error;
    // With create set, the first password encoded on a station makes the station key. On failure
    // the problem is shown and an empty string is returned, the same result as for an empty
    // password.
    if (!loadStationKey(key, true, &error)) {
        ReportProblem(QStringLiteral("reading the password key file '") + StationKeyFile() + QLatin1Char('\''), error,
                      false);
        return QString();
    }
    QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // A fresh random nonce is drawn on every call, so the same password encodes differently each
    // time. Example: "hello" (5 bytes) gives a 45-byte box, 60 base64 characters and an
    // 83-character stored value.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key.bytes);
    // The UTF-8 copy of the password is wiped once it has been sealed.
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return kPrefixV2 + idOf(key) + QLatin1Char(':') + QString::fromLatin1(box.toBase64());
}

StoredPassword ReadStoredPassword(const QString& stored)
{
    StoredPassword r;
    // The stored text is kept in the result in every case. An empty value returns at once, without
    // reading any key.
    r.stored = stored;
    if (stored.isEmpty())
        return r;
    bool current = false;
    QByteArray box;
    if (!parseStored(stored, current, r.keyId, box)) {
        r.state = StoredPasswordState::Unreadable;
        r.reason = QStringLiteral("it is not an encoded password");
        return r;
    }
    if (sodium_init() < 0) {
        r.state = StoredPasswordState::Unreadable;
        r.reason = QStringLiteral("the encryption library cannot be started");
        return r;
    }
    const QString stationFile = StationKeyFile();
    Key station;
    QString stationError;
    bool stationMissing = false;
    // Reading never creates a key. stationMissing tells a missing station file apart from one that
    // cannot be read.
    const bool haveStation = loadStationKey(station, false, &stationError, &stationMissing);
    const QString stationId = haveStation ? idOf(station) : QString();

    // The keys this workstation holds besides the station key: one kept from before
    // an import, and a per-user key from before there was a station key.
    auto tryFile = [&](const QString& path, const QString& wantedId) {
        // The station file has already been tried, so it is skipped. With wantedId set, a file
        // whose key has another id is passed over without trying to decrypt.
        if (path == stationFile)
            return false;
        Key k;
        int err = 0;
        if (!readKeyFile(path, k, &err) || (!wantedId.isEmpty() && idOf(k) != wantedId))
            return false;
        return openBox(box, k, r.text);
    };

    bool opened = false;
    if (current) {
        // upToDate is set only here. The id names this very key, so if it cannot open the box, the
        // value itself is damaged.
        if (haveStation && r.keyId == stationId) {
            if (!openBox(box, station, r.text)) {
                r.state = StoredPasswordState::Unreadable;
                r.reason = QStringLiteral("it is damaged");
                return r;
            }
            r.state = StoredPasswordState::Readable;
            r.upToDate = true;
            return r;
        }
        // Otherwise the key kept under that id (the station file plus "." plus the id) is tried
        // first, then the per-user key if its id matches.
        opened = tryFile(keptKeyFile(stationFile, r.keyId), r.keyId) || tryFile(perUserKeyFile(), r.keyId);
    } else {
        // Old values name no key, so each candidate is tried in turn: the station key, the
        // per-user key, and then every kept file beside the station file.
        opened = (haveStation && openBox(box, station, r.text)) || tryFile(perUserKeyFile(), QString());
        if (!opened) {
            const QFileInfo info(stationFile);
            // Only the suffix "." plus 16 lowercase hex characters counts, which leaves out
            // ".damaged" and placeKeyFile's temporaries.
            static const QRegularExpression kept(QStringLiteral("^\\.[0-9a-f]{16}$"));
            for (const QFileInfo& f : info.dir().entryInfoList({info.fileName() + QStringLiteral(".*")}, QDir::Files))
                if (kept.match(f.fileName().mid(info.fileName().size())).hasMatch() &&
                    (opened = tryFile(f.filePath(), QString())))
                    break;
        }
    }
    if (opened) {
        r.state = StoredPasswordState::Readable;
        return r;
    }
    r.text.clear();
    // When the station key exists but cannot be read, the value is reported unreadable with that
    // error. When the station key opened or is simply missing, the value belongs to another key.
    if (!haveStation && !stationMissing) {
        // It may well be this station's key that cannot be read.
        r.state = StoredPasswordState::Unreadable;
        r.reason = stationError;
    } else {
        r.state = StoredPasswordState::OtherKey;
    }
    return r;
}

QString DecodePassword(const QString& encoded)
{
    const StoredPassword p = ReadStoredPassword(encoded);
    // Anything but a readable value decodes to an empty string, the same result as an empty
    // password.
    return p.state == StoredPasswordState::Readable ? p.text : QString();
}

bool IsEncodedPassword(const QString& text)
{
    bool current = false;
    QString id;
    QByteArray box;
    // Checks only the form (prefix, id, base64 and minimum size); no key is read.
    return parseStored(text, current, id, box);
}

QString StoredPasswordReport(const QString& settingName, const StoredPassword& password)
{
    // OtherKey names the id to import, or "unknown" for old values without one; Unreadable gives
    // the reason and the station file; a readable value gives an empty text.
    if (password.state == StoredPasswordState::OtherKey)
        return QStringLiteral("The stored password for ") + settingName +
               QStringLiteral(" was saved with another station key (id ") +
               (password.keyId.isEmpty() ? QStringLiteral("unknown") : password.keyId) +
               QStringLiteral("); import that key with 'zezetool key import' or enter the password again");
    if (password.state == StoredPasswordState::Unreadable)
        return QStringLiteral("The stored password for ") + settingName + QStringLiteral(" cannot be read (") +
               password.reason + QStringLiteral("); check the station key file '") + StationKeyFile() +
               QStringLiteral("' or enter the password again");
    return QString();
}

QString KeyFileId(const QString& file, QString* error)
{
    if (sodium_init() < 0) {
        if (error)
            *error = QStringLiteral("the encryption library cannot be started");
        return QString();
    }
    Key key;
    int err = 0;
    if (!readKeyFile(file, key, &err)) {
        if (error)
            *error = keyFileError(file, err);
        return QString();
    }
    return idOf(key);
}

QString StationKeyId(QString* error)
{
    Key key;
    QString why;
    // Asking for the id never creates a key; a missing station file is returned as an error.
    if (!loadStationKey(key, false, &why)) {
        if (error)
            *error = why;
        return QString();
    }
    return idOf(key);
}

bool ExportStationKey(const QString& file, QString* error)
{
    Key key;
    // Export creates the station key when none exists yet, so the exported copy is the key that
    // later passwords use.
    if (!loadStationKey(key, true, error))
        return false;
    const QByteArray native = QFile::encodeName(file);
    // O_EXCL refuses to overwrite an existing file, and the copy is readable by its owner only.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = QStringLiteral("'") + file + QStringLiteral("' cannot be made: ") + errnoText(errno);
        return false;
    }
    const bool ok = writeAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    // A partly written copy is removed so no short key file is left behind.
    if (!ok) {
        ::unlink(native.constData());
        *error = QStringLiteral("'") + file + QStringLiteral("' cannot be written: ") + errnoText(err);
    }
    return ok;
}

bool ImportStationKey(const QString& file, QString* previousId, QString* keptAs, QString* error)
{
    // The outputs are cleared first so a failure never leaves stale values in them.
    if (previousId)
        previousId->clear();
    if (keptAs)
        keptAs->clear();
    if (sodium_init() < 0) {
        *error = QStringLiteral("the encryption library cannot be started");
        return false;
    }
    Key imported;
    int err = 0;
    if (!readKeyFile(file, imported, &err)) {
        *error = err == EINVAL ? QStringLiteral("'") + file +
                                     QStringLiteral("' is not a station key (it must hold "
                                                    "exactly one key of 32 bytes)")
                               : QStringLiteral("'") + file + QStringLiteral("' cannot be read: ") + errnoText(err);
        return false;
    }
    static const unsigned char zero[crypto_secretbox_KEYBYTES] = {};
    if (sodium_memcmp(imported.bytes, zero, sizeof zero) == 0) {
        *error = QStringLiteral("'") + file + QStringLiteral("' is not a station key (it holds only zero bytes)");
        return false;
    }
    const QString path = StationKeyFile();
    const QString newId = idOf(imported);
    mode_t mode = newKeyMode(path);
    Key current;
    if (readKeyFile(path, current, &err)) {
        const QString oldId = idOf(current);
        if (previousId)
            *previousId = oldId;
        // Importing the key already in place changes nothing, and previousId then equals the
        // imported id.
        if (oldId == newId)
            return true;
        // The replaced key stays readable here for the passwords stored with it.
        struct stat st {};
        // The kept copy and the new key take the current file's owner read/write and group read
        // bits, so the group access already set up is preserved.
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            mode = st.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP);
        const QString kept = keptKeyFile(path, oldId);
        bool exists = false;
        // A kept file of that name that already exists is accepted as it is.
        if (!placeKeyFile(kept, current, mode, error, false, &exists) && !exists)
            return false;
        if (keptAs)
            *keptAs = kept;
    } else if (err == EINVAL) {
        // A damaged key file is kept too: it may be all that is left of a key.
        const QString kept = path + QStringLiteral(".damaged");
        // The damaged file is renamed to ".damaged" before the new key goes in; when the rename
        // fails, nothing is changed.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0) {
            *error = keyFileError(path, err);
            return false;
        }
        if (keptAs)
            *keptAs = kept;
    } else if (err != ENOENT) {
        *error = keyFileError(path, err);
        return false;
    }
    // rename replaces the station key in one step. If it fails, the old key is still in place, and
    // its kept copy may already have been written.
    return placeKeyFile(path, imported, mode, error, true);
}

} // namespace zeze
