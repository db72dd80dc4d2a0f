#include "core/PasswordCodec.h"

#include "core/Log.h"
#include "core/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeze {

namespace {

const QString kPrefix = QStringLiteral("zzpw1:");

QString keyFilePath()
{
    const QString configured =
        RegistryValue(QStringLiteral("SOFTWARE\\Tarvex"), QStringLiteral("PasswordKeyFile")).trimmed();
    if (!configured.isEmpty())
        return configured;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zeze/password.key");
}

bool readAll(int fd, unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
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
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Loads the key, creating it (readable by the owner only) when the file does not
// exist yet. An unreadable or damaged key file is never replaced: that would make
// every stored password undecodable.
bool loadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create)
{
    if (sodium_init() < 0)
        return false;
    const QString path = keyFilePath();
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool ok = readAll(fd, key, crypto_secretbox_KEYBYTES);
        ::close(fd);
        if (!ok)
            ReportProblem(QStringLiteral("reading the password key file '") + path + QLatin1Char('\''),
                          QStringLiteral("The file does not hold a valid key"), false);
        return ok;
    }
    if (errno != ENOENT || !create)
        return false;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        ReportProblem(QStringLiteral("creating the folder for the password key file '") + path + QLatin1Char('\''),
                      QString(), false);
        return false;
    }
    crypto_secretbox_keygen(key);
    // O_EXCL: when two processes race, one creates and the other reads its key.
    fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return loadKey(key, false);
        ReportProblem(QStringLiteral("creating the password key file '") + path + QLatin1Char('\''),
                      QString::fromLocal8Bit(std::strerror(errno)), false);
        return false;
    }
    const bool ok = writeAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(native.constData());
        ReportProblem(QStringLiteral("writing the password key file '") + path + QLatin1Char('\''), QString(), false);
    }
    return ok;
}

} // namespace

QString EncodePassword(const QString& plain)
{
    // Nothing to hide in an empty password, and no key file is needed for it.
    if (plain.isEmpty())
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true)) {
        sodium_memzero(key, sizeof key);
        return QString();
    }
    QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), out, key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return kPrefix + QString::fromLatin1(box.toBase64());
}

QString DecodePassword(const QString& encoded)
{
    if (!IsEncodedPassword(encoded))
        return QString();
    const QByteArray box =
        QByteArray::fromBase64(encoded.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (box.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, false)) {
        sodium_memzero(key, sizeof key);
        return QString();
    }
    const auto* in = reinterpret_cast<const unsigned char*>(box.constData());
    const qsizetype cipherSize = box.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    const int rc =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), in, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return QString();
    const QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return result;
}

bool IsEncodedPassword(const QString& text)
{
    if (!text.startsWith(kPrefix) || text.size() == kPrefix.size())
        return false;
    for (qsizetype i = kPrefix.size(); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('/') &&
            c != QLatin1Char('='))
            return false;
    }
    return true;
}

} // namespace zeze
