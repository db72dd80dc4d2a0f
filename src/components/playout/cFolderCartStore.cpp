/*
 * Keeps a playout cart store in one folder, with each cart as a JSON details file plus an optional
 * audio file named after the cart. Every change first takes the cart's CartLock, then reads the
 * details with readMeta, changes files, writes the details with writeMeta and finally raises a
 * listener callback while the lock is still held. Audio files are moved into place by renames that
 * never overwrite. Any file found at a name the cart needs is renamed aside rather than removed.
 * Failures go through fail, which records LastError and reports the problem, so each public method
 * clears m_lastError first.
 */
#include "components/playout/cFolderCartStore.h"

#include "components/playout/AvInput.h"
#include "components/playout/CartLock.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zeze {

namespace {

const QString kMetaSuffix = QStringLiteral(".json");
// Leading dot: no cart can have this name.
const QString kCategoriesFile = QStringLiteral(".PlayoutCategories.json");

// The built-in categories always come first in PlayoutCategories, ahead of any names read from the
// categories file.
QStringList DefaultPlayoutCategories()
{
    return {QString::fromLatin1(kZezePlayoutCategory), QStringLiteral("Music"), QStringLiteral("Jingles"),
            QStringLiteral("Adverts")};
}

QString osError()
{
    // Must be called right after the failing system call, before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Renames without ever replacing what is at the target (false, EEXIST, when
// something is there). Two workstations that race for one name cannot lose a
// file this way, whatever the locks did.
bool renameNoReplace(const QString& from, const QString& to, QString& why)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the existence check and the rename one atomic step, so a second
    // workstation gets EEXIST instead of overwriting.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL, ENOSYS and ENOTSUP mean the flag or the call is not supported here, so the code
    // tries the next method. Any other error, such as EEXIST, is a real refusal.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        why = osError();
        return false;
    }
    // File systems without RENAME_NOREPLACE (NFS): a hard link is just as exclusive.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return true;
    }
    if (errno == EEXIST) {
        why = osError();
        return false;
    }
    // Nor hard links: the cart lock is all there is.
    if (QFileInfo::exists(to)) {
        why = QString::fromLocal8Bit(std::strerror(EEXIST));
        return false;
    }
    if (::rename(f.constData(), t.constData()) == 0)
        return true;
    why = osError();
    return false;
}

// A file at a cart's audio name that the cart does not use (left by a crash,
// or put there by hand) is kept under a hidden name rather than replaced.
bool setAside(const QDir& dir, const QString& path)
{
    // For example, "0100.wav" becomes ".stray-0100.wav-" followed by the first eight characters of
    // a fresh UUID, so repeated strays do not collide. The leading dot keeps it hidden from the
    // folder listing.
    const QString kept = dir.filePath(QStringLiteral(".stray-") + QFileInfo(path).fileName() + QLatin1Char('-') +
                                      QUuid::createUuid().toString(QUuid::Id128).left(8));
    QString why;
    if (!renameNoReplace(path, kept, why))
        return false;
    WriteDebugLog(QStringLiteral("Kept the unused file '%1' as '%2'").arg(path, kept), 5);
    return true;
}

bool syncFile(QFile& file)
{
    // flush moves Qt's buffer into the descriptor, and fsync pushes it to disk. A rename that
    // follows therefore never exposes a half-written copy after a crash.
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

// cleanPath removes trailing and doubled separators, so every filePath built from m_folder is
// consistent. Nothing is created here; ensureFolder does that on the first write.
cFolderCartStore::cFolderCartStore(QString Folder) : m_folder(QDir::cleanPath(std::move(Folder))) {}

bool cFolderCartStore::IsValidHDRef(const QString& HDReference)
{
    // Allowing only these characters keeps a cart name usable as a file name with no separators or
    // dots. For example, "0100" and "news_1" pass, while "a.b", "../x" and an empty text fail.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return valid.match(HDReference).hasMatch();
}

float cFolderCartStore::ReadAudioDuration(const QString& FileName)
{
    // The three-way result maps to 0 for a file with no audio, the duration for Ok, and -1 for
    // anything else, such as a missing or unreadable file.
    const AvInput::Info info = AvInput::Probe(FileName);
    if (info.result == AvInput::NoAudio)
        return 0.0f;
    return info.result == AvInput::Ok ? static_cast<float>(info.duration) : -1.0f;
}

// Returns false so callers can write "return fail(...)". The reason stays in m_lastError until the
// next public call clears it.
bool cFolderCartStore::fail(const QString& what, const QString& reason)
{
    m_lastError = reason;
    ReportProblem(what, reason, m_silentMode);
    return false;
}

bool cFolderCartStore::ensureFolder()
{
    if (m_folder.isEmpty())
        return fail(QStringLiteral("opening the Cart Store"), QStringLiteral("No cart folder given"));
    // mkpath also succeeds when the folder already exists, so this is only a cost on the first
    // write.
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("opening the Cart Store"),
                    QStringLiteral("Couldn't create the folder '%1'").arg(m_folder));
    return true;
}

QString cFolderCartStore::metaFile(const QString& HDReference) const
{
    return QDir(m_folder).filePath(HDReference + kMetaSuffix);
}

// Rejects invalid names before touching the disk, so a name like "../x" can never reach a file
// path.
bool cFolderCartStore::readMeta(const QString& HDReference, QJsonObject& meta) const
{
    if (!IsValidHDRef(HDReference))
        return false;
    QFile file(metaFile(HDReference));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An unparsable file or a non-object counts as a missing cart, which lets SaveHDItem overwrite
    // it.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        WriteDebugLog(QStringLiteral("Cart '%1' has unreadable details: %2").arg(HDReference, error.errorString()), 5);
        return false;
    }
    meta = doc.object();
    // The audio file must be this cart's own file in the store folder.
    const QString audio = meta.value(QStringLiteral("AudioFile")).toString();
    // Only a bare file name that starts with "<cart>." and is not the details file survives. For
    // cart "0100", "0100.mp3" is kept, while "0101.wav", "sub/0100.wav" and "0100.json" are
    // dropped.
    if (!audio.isEmpty() && (QFileInfo(audio).fileName() != audio ||
                             !audio.startsWith(HDReference + QLatin1Char('.')) || audio == HDReference + kMetaSuffix))
        meta.remove(QStringLiteral("AudioFile"));
    return true;
}

bool cFolderCartStore::writeMeta(const QString& HDReference, const QJsonObject& meta) const
{
    // QSaveFile writes to a temporary file and renames it on commit, so readers see either the old
    // details or the new ones, never a partial file.
    QSaveFile file(metaFile(HDReference));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject out = meta;
    // The cart name is written from the argument, so a file copied over by MoveHDItem names its
    // new cart.
    out.insert(QStringLiteral("HDReference"), HDReference);
    file.write(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return file.commit();
}

QString cFolderCartStore::AudioFilename(const QString& HDReference) const
{
    QJsonObject meta;
    if (!readMeta(HDReference, meta))
        return QString();
    const QString audio = meta.value(QStringLiteral("AudioFile")).toString();
    if (audio.isEmpty())
        return QString();
    const QString full = QDir(m_folder).filePath(audio);
    // Details can name a file that has since vanished. The cart then counts as empty, which is why
    // callers test this result rather than the "AudioFile" field.
    return QFileInfo(full).isFile() ? full : QString();
}

// Mode is ignored: every call loads all the details.
std::shared_ptr<clsHDItem> cFolderCartStore::GetHDItem(const QString& HDReference, qint32 /*Mode*/)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:GetHDItem"), 10);
    m_lastError.clear();
    QJsonObject meta;
    if (!readMeta(HDReference, meta)) {
        trace.Exit(QStringLiteral("No such cart ") + HDReference);
        return nullptr;
    }
    auto item = std::make_shared<clsHDItem>(HDReference);
    item->setTitle(meta.value(QStringLiteral("Title")).toString());
    item->setAuthor(meta.value(QStringLiteral("Author")).toString());
    item->setOutCue(meta.value(QStringLiteral("OutCue")).toString());
    item->setPlayoutCategory(meta.value(QStringLiteral("PlayoutCategory")).toString());
    item->setNewsCategory(static_cast<qint16>(meta.value(QStringLiteral("NewsCategory")).toInt()));
    const QString audio = AudioFilename(HDReference);
    item->setAudioFilename(audio);
    // Stays -1 for a cart without audio, which matches clsHDItem's rule that a negative duration
    // means no audio.
    float duration = -1.0f;
    if (!audio.isEmpty()) {
        // Measured at import; measuring again can mean reading a whole MP3.
        const QJsonValue known = meta.value(QStringLiteral("Duration"));
        // A missing "AudioSize" gives -1, which never equals a real size, so the file is probed
        // again. A file swapped by hand with a different size is also probed again.
        if (known.isDouble() && known.toDouble() >= 0 &&
            meta.value(QStringLiteral("AudioSize")).toInteger(-1) == QFileInfo(audio).size())
            duration = static_cast<float>(known.toDouble());
        else
            duration = ReadAudioDuration(audio);
    }
    item->setDuration(duration);
    return item;
}

QStringList cFolderCartStore::HDReferences()
{
    QStringList carts;
    // The pattern also matches the hidden categories file, but IsValidHDRef drops its name.
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*") + kMetaSuffix}, QDir::Files);
    for (const QString& file : files) {
        const QString cart = file.left(file.size() - kMetaSuffix.size());
        if (IsValidHDRef(cart))
            carts << cart;
    }
    // Numbers in numeric order first, then other names.
    std::sort(carts.begin(), carts.end(), [](const QString& a, const QString& b) {
        qint64 na = 0;
        qint64 nb = 0;
        const bool ia = HDRefNumber(a, na);
        const bool ib = HDRefNumber(b, nb);
        if (ia != ib)
            return ia;
        if (ia && na != nb)
            return na < nb;
        return a < b;
    });
    return carts;
}

QString cFolderCartStore::FindFreeHDRef(const QString& RangeStart, const QString& RangeEnd)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:FindFreeHDRef"), 10);
    m_lastError.clear();
    qint64 first = 0;
    qint64 last = 0;
    // Both ends must read as numbers and form a non-empty range. For example, "0199".."0100"
    // fails.
    if (!HDRefNumber(RangeStart, first) || !HDRefNumber(RangeEnd, last) || last < first) {
        trace.Exit(QStringLiteral("Invalid range"));
        return QString();
    }
    // A number is taken when any cart with that value holds audio ("100" takes "0100").
    QSet<qint64> taken;
    for (const QString& cart : HDReferences()) {
        qint64 n = 0;
        if (HDRefNumber(cart, n) && n >= first && n <= last && !AudioFilename(cart).isEmpty())
            taken.insert(n);
    }
    // The width of the start text sets the zero padding. A start of "0100" yields names like
    // "0102", while a start of "100" yields "102".
    const int width = static_cast<int>(RangeStart.trimmed().size());
    // For example, in "0100".."0199" with 100 and 101 holding audio, the loop skips both and
    // returns "0102". A cart whose details exist but hold no audio counts as free.
    for (qint64 n = first; n <= last; ++n) {
        if (taken.contains(n))
            continue;
        const QString cart = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        if (IsValidHDRef(cart))
            return cart;
        // When the first free number does not format to a valid name, the search ends here with no
        // result rather than trying later numbers.
        break;
    }
    trace.Exit(QStringLiteral("No free cart"));
    return QString();
}

bool cFolderCartStore::MoveHDItem(const QString& OldHDReference, const QString& NewHDReference)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:MoveHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("moving Cart %1 to Cart %2").arg(OldHDReference, NewHDReference);
    // Validation happens before the lock, so invalid names never become lock files.
    if (!IsValidHDRef(OldHDReference) || !IsValidHDRef(NewHDReference))
        return fail(what, QStringLiteral("Invalid cart"));
    if (OldHDReference == NewHDReference)
        return fail(what, QStringLiteral("The carts are the same"));
    // Both carts are held from the check to the listeners' renumbering, so two
    // workstations moving to one cart cannot both find it free.
    const CartLock lock(m_folder, {OldHDReference, NewHDReference}, m_lockTimeoutMs);
    if (!lock.IsHeld())
        return fail(what, lock.ErrorText());
    QJsonObject meta;
    if (!readMeta(OldHDReference, meta))
        return fail(what, QStringLiteral("Cart %1 does not exist").arg(OldHDReference));
    // New carts with details but no audio may be moved onto, and their details are then replaced
    // by the old cart's.
    if (!AudioFilename(NewHDReference).isEmpty())
        return fail(what, QStringLiteral("Cart %1 already holds audio").arg(NewHDReference));
    QString refusal;
    if (!m_callbacks.AskCanMove(OldHDReference, NewHDReference, refusal))
        return fail(what, refusal);

    const QDir dir(m_folder);
    const QString oldAudio = AudioFilename(OldHDReference);
    QString newAudio;
    if (!oldAudio.isEmpty()) {
        // The new audio name keeps the old file's extension. For example, "0100.mp3" moving to
        // 0200 becomes "0200.mp3".
        newAudio = dir.filePath(NewHDReference + QLatin1Char('.') + QFileInfo(oldAudio).suffix());
        // A file at that name is not referenced by the new cart, since the cart was checked to
        // hold no audio, so it is renamed aside.
        if (QFileInfo::exists(newAudio) && !setAside(dir, newAudio))
            return fail(what, QStringLiteral("Couldn't keep the unused file '%1'").arg(newAudio));
        QString why;
        if (!renameNoReplace(oldAudio, newAudio, why))
            return fail(what, QStringLiteral("Couldn't rename the audio file: ") + why);
        meta.insert(QStringLiteral("AudioFile"), QFileInfo(newAudio).fileName());
    } else {
        meta.remove(QStringLiteral("AudioFile"));
    }
    // If the details cannot be written, the audio is renamed back so the old cart keeps its file.
    if (!writeMeta(NewHDReference, meta)) {
        QString why;
        if (!newAudio.isEmpty())
            renameNoReplace(newAudio, oldAudio, why);
        return fail(what, QStringLiteral("Couldn't write the cart details"));
    }
    // This is removed only after the new details exist. A crash in between leaves two details
    // files, and the old one names audio that is gone, so that cart reads as empty.
    QFile::remove(metaFile(OldHDReference));
    trace.Line(QStringLiteral("Moved Cart ") + OldHDReference + QStringLiteral(" to ") + NewHDReference);
    // Raised before the lock is released, so listeners renumber while no other process can claim
    // either cart.
    m_callbacks.RaiseCallback(actHDMoved, 0, OldHDReference, NewHDReference);
    return true;
}

bool cFolderCartStore::DeleteHDItem(const QString& HDReference, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:DeleteHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("deleting Cart ") + HDReference;
    if (!IsValidHDRef(HDReference))
        return fail(what, QStringLiteral("Invalid cart"));
    const CartLock lock(m_folder, {HDReference}, m_lockTimeoutMs);
    if (!lock.IsHeld())
        return fail(what, lock.ErrorText());
    QJsonObject meta;
    if (!readMeta(HDReference, meta))
        return fail(what, QStringLiteral("Cart %1 does not exist").arg(HDReference));
    const QString audio = AudioFilename(HDReference);
    // The audio is removed first. If removing the details then fails, the cart remains but is
    // empty.
    if (!audio.isEmpty() && !QFile::remove(audio))
        return fail(what, QStringLiteral("Couldn't remove the audio file"));
    if (!QFile::remove(metaFile(HDReference)))
        return fail(what, QStringLiteral("Couldn't remove the cart details"));
    // Without hdfTriggerCallbacks the deletion is silent, unlike MoveHDItem, which always raises
    // its callback.
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDDeleted, 0, HDReference, QString());
    return true;
}

bool cFolderCartStore::SaveHDItem(const QString& HDReference, const clsHDItem& Item, qint32 /*Mode*/, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:SaveHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("saving Cart ") + HDReference;
    if (!IsValidHDRef(HDReference))
        return fail(what, QStringLiteral("Invalid cart"));
    // The folder must exist before the lock is taken, because the lock lives under it.
    if (!ensureFolder())
        return false;
    const CartLock lock(m_folder, {HDReference}, m_lockTimeoutMs);
    if (!lock.IsHeld())
        return fail(what, lock.ErrorText());
    QJsonObject meta;
    // The result is ignored, so a missing or unreadable file gives an empty object. Keys not set
    // below, such as "AudioFile", "Duration" and "AudioSize", survive from the existing details.
    readMeta(HDReference, meta); // a new cart starts empty
    meta.insert(QStringLiteral("Title"), Item.Title());
    meta.insert(QStringLiteral("Author"), Item.Author());
    meta.insert(QStringLiteral("OutCue"), Item.OutCue());
    meta.insert(QStringLiteral("PlayoutCategory"), Item.PlayoutCategory());
    meta.insert(QStringLiteral("NewsCategory"), Item.NewsCategory());
    if (!writeMeta(HDReference, meta))
        return fail(what, QStringLiteral("Couldn't write the cart details"));
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDSaved, 0, HDReference, QString());
    return true;
}

bool cFolderCartStore::ImportAudioFile(const QString& SourceFile, const QString& HDReference, const QString& Title,
                                       const QString& Author, qint16 NewsCategory, const QString& PlayoutCategory,
                                       bool Replace, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:ImportAudioFile"));
    m_lastError.clear();
    const QString what = QStringLiteral("importing '%1' into Cart %2").arg(SourceFile, HDReference);
    if (!IsValidHDRef(HDReference))
        return fail(what, QStringLiteral("Invalid cart"));
    if (!QFileInfo(SourceFile).isFile())
        return fail(what, QStringLiteral("The file does not exist"));
    if (!ensureFolder())
        return false;

    // Copied beside the target first, so a failed copy leaves the cart as it was.
    const QDir dir(m_folder);
    // The temporary file sits in the store folder itself, so the final rename stays on one file
    // system. Every early return removes it through auto-removal.
    QTemporaryFile temp(dir.filePath(QStringLiteral(".import-XXXXXX")));
    QFile source(SourceFile);
    if (!temp.open())
        return fail(what, QStringLiteral("Couldn't copy the file: ") + temp.errorString());
    if (!source.open(QIODevice::ReadOnly))
        return fail(what, QStringLiteral("Couldn't copy the file: ") + source.errorString());
    qint64 size = 0;
    while (!source.atEnd()) {
        // Reads 1 MiB at a time. An empty read before the end counts as a read error.
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || temp.write(chunk) != chunk.size())
            return fail(what, QStringLiteral("Couldn't copy the file: ") + temp.errorString());
        // The byte count is kept as "AudioSize", which GetHDItem compares to decide whether the
        // stored duration still holds.
        size += chunk.size();
    }
    // Temporary files are private; carts are shared with the other workstations.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (!syncFile(temp))
        return fail(what, QStringLiteral("Couldn't copy the file: ") + osError());
    // The copy is what is judged (the source may change meanwhile), before the
    // cart is touched.
    const AvInput::Info probe = AvInput::Probe(temp.fileName());
    if (probe.result != AvInput::Ok)
        return fail(what, QString(probe.error).replace(temp.fileName(), SourceFile));

    // The cart is held from the check to the database's row, so that its file,
    // its details and its row all come from one import.
    const CartLock lock(m_folder, {HDReference}, m_lockTimeoutMs);
    if (!lock.IsHeld())
        return fail(what, lock.ErrorText());
    const QString oldAudio = AudioFilename(HDReference);
    if (!oldAudio.isEmpty() && !Replace)
        return fail(what, QStringLiteral("Cart %1 already holds audio").arg(HDReference));

    // Named after what the file is, never after what it was called: a file
    // called "x.json" must not land on the cart's own details.
    const QString target = dir.filePath(HDReference + QLatin1Char('.') + probe.extension);
    const QString targetName = QFileInfo(target).fileName();
    QString why;
    QString backup;
    // This comparison works because both paths are built from the same cleaned m_folder.
    if (target == oldAudio) {
        // Same name: the new file goes over the old in one rename, and a link
        // keeps the old one until the details are written.
        backup = dir.filePath(QStringLiteral(".replaced-") + targetName + QLatin1Char('-') +
                              QUuid::createUuid().toString(QUuid::Id128).left(8));
        // A second name for the old file survives the rename below, so the old audio can be put
        // back if writing the details fails.
        if (::link(QFile::encodeName(oldAudio).constData(), QFile::encodeName(backup).constData()) != 0)
            backup.clear(); // no hard links here: the old file cannot be restored
        // A plain rename replaces the old file atomically, so the cart never has no audio at its
        // name.
        if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            why = osError();
            if (!backup.isEmpty())
                QFile::remove(backup);
            return fail(what, QStringLiteral("Couldn't store the audio file: ") + why);
        }
    } else {
        if (QFileInfo::exists(target) && !setAside(dir, target))
            return fail(what, QStringLiteral("Couldn't keep the unused file '%1'").arg(target));
        // The old audio, if its extension differs, stays in place until the details point at the
        // new file.
        if (!renameNoReplace(temp.fileName(), target, why))
            return fail(what, QStringLiteral("Couldn't store the audio file: ") + why);
    }
    // The copy has been moved away from the temporary name, so the destructor must not remove
    // anything at that name.
    temp.setAutoRemove(false);

    // Details not given are kept when audio is replaced.
    QJsonObject meta;
    // Read after the audio is stored, inside the lock. For a new cart, existed is false and every
    // default below applies.
    const bool existed = readMeta(HDReference, meta);
    // A given value always wins. Otherwise the default is used only when the cart is new or the
    // stored value is missing, not a string, or empty. For example, a new cart imported from
    // "/tmp/Late News.final.mp3" with no title gets "Late News.final".
    auto setText = [&](const char* key, const QString& value, const QString& fresh) {
        const QString name = QString::fromLatin1(key);
        if (!value.isEmpty())
            meta.insert(name, value);
        else if (!existed || !meta.value(name).isString() || meta.value(name).toString().isEmpty())
            meta.insert(name, fresh);
    };
    setText("Title", Title, QFileInfo(SourceFile).completeBaseName());
    setText("Author", Author, QString());
    setText("PlayoutCategory", PlayoutCategory, QString::fromLatin1(kZezePlayoutCategory));
    // A negative category keeps the stored one. A new cart, or one without a stored category, gets
    // 100.
    if (NewsCategory >= 0)
        meta.insert(QStringLiteral("NewsCategory"), NewsCategory);
    else if (!existed || !meta.contains(QStringLiteral("NewsCategory")))
        meta.insert(QStringLiteral("NewsCategory"), 100);
    if (!meta.contains(QStringLiteral("OutCue")))
        meta.insert(QStringLiteral("OutCue"), QString());
    meta.insert(QStringLiteral("AudioFile"), targetName);
    // The duration and size are stored together so GetHDItem can trust the duration only while the
    // file keeps this size.
    meta.insert(QStringLiteral("Duration"), probe.duration);
    meta.insert(QStringLiteral("AudioSize"), size);
    if (!writeMeta(HDReference, meta)) {
        // On rollback with the same name, the hard link restores the old audio, and without one
        // the new audio stays. With a different name, the new file is removed and the old audio
        // was never touched.
        if (target == oldAudio) {
            if (!backup.isEmpty())
                ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(oldAudio).constData());
        } else {
            QFile::remove(target);
        }
        return fail(what, QStringLiteral("Couldn't write the cart details"));
    }
    if (!backup.isEmpty())
        QFile::remove(backup);
    // For example, replacing "0100.wav" with an MP3 leaves "0100.mp3" and removes "0100.wav" only
    // now, once the details name the new file.
    if (!oldAudio.isEmpty() && oldAudio != target)
        QFile::remove(oldAudio);
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDSaved, 0, HDReference, QString());
    return true;
}

clsPlayoutCategories cFolderCartStore::PlayoutCategories()
{
    QFile file(QDir(m_folder).filePath(kCategoriesFile));
    QStringList names;
    if (file.open(QIODevice::ReadOnly)) {
        // A missing or unparsable file gives an empty array, so only the defaults are returned.
        // Names are trimmed, and blank entries are skipped.
        const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        for (const auto& v : list) {
            if (!v.toString().trimmed().isEmpty())
                names << v.toString().trimmed();
        }
    }
    clsPlayoutCategories categories(DefaultPlayoutCategories());
    for (const QString& name : names)
        categories.Add(name);
    return categories;
}

bool cFolderCartStore::AddPlayoutCategory(const QString& Name)
{
    m_lastError.clear();
    if (Name.trimmed().isEmpty())
        return fail(QStringLiteral("adding a Playout Category"), QStringLiteral("No name given"));
    clsPlayoutCategories categories = PlayoutCategories();
    // A category that already exists counts as success without writing anything.
    if (categories.Exists(Name))
        return true;
    if (!ensureFolder())
        return false;
    categories.Add(Name);
    QJsonArray list;
    // The whole list, including the built-in categories, is written back. QSaveFile replaces the
    // file atomically on commit.
    for (const QString& n : categories.Names())
        list.append(n);
    QSaveFile file(QDir(m_folder).filePath(kCategoriesFile));
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("adding a Playout Category"), QStringLiteral("Couldn't write the list"));
    file.write(QJsonDocument(list).toJson());
    if (!file.commit())
        return fail(QStringLiteral("adding a Playout Category"), QStringLiteral("Couldn't write the list"));
    return true;
}

} // namespace zeze
