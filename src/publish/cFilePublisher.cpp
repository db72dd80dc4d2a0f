#include "publish/cFilePublisher.h"

#include "core/Log.h"
#include "core/UiServices.h"
#include "publish/PublishText.h"
#include "publish/cWinINET.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace zeze {

namespace {

const QString kNoPreparationArea = QStringLiteral("The Preparation Area has not been set so no files can be added");

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString baseOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

cFilePublisher::cFilePublisher(QObject* parent)
    : QObject(parent), m_internet(std::make_unique<cWinINET>(QStringLiteral("VX wininet")))
{
    setPreparationPath(DefaultPreparationPath());
    // Direct: a transfer may run on a worker thread, and the cancel answer must reach it.
    connect(
        m_internet.get(), &cWinINET::UploadProgress, this,
        [this](qint16 percentage, bool& cancel) {
            if (raiseProgress(percentage, m_overallProgress))
                cancel = true;
        },
        Qt::DirectConnection);
}

cFilePublisher::~cFilePublisher() = default;

QString cFilePublisher::DefaultPreparationPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("VXFilePublisher"));
}

void cFilePublisher::setPreparationPath(const QString& value)
{
    m_preparationPath = value;
    if (!value.isEmpty() && !QDir().mkpath(value))
        WriteDebugLog(QStringLiteral("cFilePublisher: unable to create the preparation folder ") + value, 5);
}

void cFilePublisher::Clear()
{
    m_prepared.clear();
}

QString cFilePublisher::GetPreparedFileName(const QString& name)
{
    QString clean = name.trimmed();
    clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (clean.startsWith(QLatin1Char('/')))
        clean.remove(0, 1);
    if (clean.isEmpty())
        return {};
    for (const QChar c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    // A name from a pattern must stay inside the preparation folder (and the remote one).
    if (clean.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};
    clean = QDir::cleanPath(clean);
    if (clean.isEmpty() || clean == QLatin1String(".") || QDir::isAbsolutePath(clean))
        return {};
    return clean;
}

QString cFilePublisher::preparedFullPath(const QString& preparedName) const
{
    return QDir(m_preparationPath).filePath(preparedName);
}

bool cFilePublisher::prepareTarget(const QString& destinationName, QString& preparedName, QString& fullPath)
{
    if (m_preparationPath.isEmpty()) {
        WriteDebugLog(kNoPreparationArea, 5);
        if (!m_silentMode)
            ShowMessage(kNoPreparationArea, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    preparedName = GetPreparedFileName(destinationName);
    if (preparedName.isEmpty()) {
        ReportProblem(QStringLiteral("adding '") + destinationName + QStringLiteral("' to the prepared files"),
                      QStringLiteral("The name is not a file name inside the preparation area"), m_silentMode);
        return false;
    }
    fullPath = preparedFullPath(preparedName);
    if (!QDir().mkpath(QFileInfo(fullPath).absolutePath())) {
        ReportProblem(QStringLiteral("creating the folder for '") + preparedName +
                          QStringLiteral("' in the preparation area"),
                      QString(), m_silentMode);
        return false;
    }
    return true;
}

bool cFilePublisher::AddFileToPrepared(const QString& sourceFile, const QString& destinationName)
{
    LogTrace trace(QStringLiteral("cFilePublisher:AddFileToPrepared"));
    QString prepared;
    QString target;
    if (!prepareTarget(destinationName, prepared, target)) {
        trace.Exit(QStringLiteral("No prepared name"));
        return false;
    }
    const QFileInfo source(sourceFile);
    if (!source.isFile()) {
        ReportProblem(QStringLiteral("adding '") + sourceFile + QStringLiteral("' to the prepared files"),
                      QStringLiteral("The file does not exist"), m_silentMode);
        trace.Exit(QStringLiteral("Missing source file"));
        return false;
    }
    trace.Line(QStringLiteral("Adding ") + prepared);
    if (source.canonicalFilePath() != QFileInfo(target).canonicalFilePath()) {
        QFile in(sourceFile);
        QSaveFile out(target);
        errno = 0;
        bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        // A buffered write meets a full disk at the flush, which the commit does not check.
        ok = ok && out.flush();
        const int osError = errno;
        if (!ok || !out.commit()) {
            const QString error = in.error() != QFileDevice::NoError ? in.errorString()
                                  : osError != 0                     ? qt_error_string(osError)
                                                                     : out.errorString();
            ReportProblem(QStringLiteral("copying '") + sourceFile + QStringLiteral("' to '") + target +
                              QLatin1Char('\''),
                          error, m_silentMode);
            return false;
        }
    }
    if (!m_prepared.contains(prepared))
        m_prepared.append(prepared);
    return true;
}

QString cFilePublisher::WritePreparedFile(const QString& destinationName, const QString& text)
{
    return WritePreparedBytes(destinationName, ToLatin1WithCharRefs(text));
}

QString cFilePublisher::WritePreparedBytes(const QString& destinationName, const QByteArray& bytes)
{
    LogTrace trace(QStringLiteral("cFilePublisher:WritePreparedFile"));
    QString prepared;
    QString target;
    if (!prepareTarget(destinationName, prepared, target)) {
        trace.Exit(QStringLiteral("No prepared name"));
        return {};
    }
    // The preparation area is scratch space, written again on every generation:
    // no synchronous flush to disk per page (publishing copies safely).
    QFile out(target);
    errno = 0;
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    written = out.flush() && written;
    // A short write (a full disk) sets no QFile error: the system's reason is in errno.
    const int osError = errno;
    const QString error = out.error() != QFileDevice::NoError ? out.errorString()
                          : osError != 0                      ? qt_error_string(osError)
                                                              : out.errorString();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        ReportProblem(QStringLiteral("writing the prepared file '") + target + QLatin1Char('\''), error, m_silentMode);
        out.remove();
        return {};
    }
    trace.Line(QStringLiteral("Adding ") + prepared);
    if (!m_prepared.contains(prepared))
        m_prepared.append(prepared);
    return prepared;
}

void cFilePublisher::onOwnThread(const std::function<void()>& raise)
{
    // A run on a worker thread (a publishing job) raises its events on the thread
    // the publisher belongs to, so hosts get them as always, cancel flag included.
    if (QThread::currentThread() == thread())
        raise();
    else
        QMetaObject::invokeMethod(this, raise, Qt::BlockingQueuedConnection);
}

void cFilePublisher::setStatus(const QString& current, const QString& overall)
{
    if (m_statusRaised && current == m_lastCurrentStatus && overall == m_lastOverallStatus)
        return;
    m_statusRaised = true;
    m_lastCurrentStatus = current;
    m_lastOverallStatus = overall;
    onOwnThread([&] { emit PublishStatus(current, overall); });
}

bool cFilePublisher::raiseProgress(double current, double overall)
{
    bool cancel = m_cancel;
    onOwnThread([&] { emit PublishProgress(current, overall, cancel); });
    if (cancel)
        m_cancel = true;
    if (QThread::currentThread() == thread())
        Ui().ProcessEvents();
    return m_cancel;
}

bool cFilePublisher::PublishFiles()
{
    LogTrace trace(QStringLiteral("cFilePublisher:PublishFiles"));
    m_lastProblem.clear();
    if (m_destinationLocation.trimmed().isEmpty()) {
        m_lastProblem = QStringLiteral("No destination location");
        trace.Exit(m_lastProblem);
        return false;
    }
    if (m_busy) {
        trace.Exit(QStringLiteral("Already publishing"));
        return false;
    }
    m_busy = true;
    m_cancel = false;
    m_statusRaised = false;
    m_overallProgress = 0;

    onOwnThread([this] { emit PublishBegin(); });
    setStatus(QString(), QStringLiteral("Preparing..."));
    bool ok = false;
    if (m_destinationType == sotfile)
        ok = publishToFolder();
    else if (m_destinationType == sotftp)
        ok = publishByFTP();
    else
        problem(QStringLiteral("Unknown destination type ") + QString::number(m_destinationType));
    if (!ok && m_lastProblem.isEmpty())
        m_lastProblem =
            m_cancel ? QStringLiteral("The user cancelled the operation") : QStringLiteral("Publishing failed");
    setStatus(QString(), QStringLiteral("Finished"));
    m_busy = false;
    onOwnThread([this, ok] { emit PublishFinish(ok); });
    return ok;
}

void cFilePublisher::problem(const QString& message)
{
    WriteDebugLog(message, 5);
    if (!m_silentMode)
        ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
    m_lastProblem = message;
}

// ---- Where the files go ------------------------------------------------------------

// One destination as the two passes see it. Paths are the target's own: a full
// local path for a folder, a path below the login folder for a server.
class cFilePublisher::Target {
public:
    virtual ~Target() = default;
    virtual bool IsServer() const = 0;
    // Names the destination in the journal of leftovers.
    virtual QString Key() const = 0;
    virtual QString PathOf(const QString& preparedName) const = 0;
    // Empty when it cannot be told (the server does not answer).
    virtual std::optional<bool> Exists(const QString& path) = 0;
    virtual enUploadResult Put(const QString& local, const QString& path) = 0;
    // Keeps the live file's content under parked: a folder keeps the live file as
    // well (a second link), a server moves it.
    virtual bool Park(const QString& live, const QString& parked) = 0;
    // Moves from onto to, replacing what is there.
    virtual bool Replace(const QString& from, const QString& to) = 0;
    // True when the file is gone, or never was.
    virtual bool Remove(const QString& path) = 0;
    virtual QString Error() const = 0;
    // After a failed run: folders the run made and left empty.
    virtual void Tidy() {}
};

class cFilePublisher::FolderTarget : public cFilePublisher::Target {
public:
    FolderTarget(cFilePublisher& owner, const QString& folder) : m_owner(owner), m_folder(QDir(folder).absolutePath())
    {
    }
    bool IsServer() const override { return false; }
    QString Key() const override { return QStringLiteral("file://") + m_folder; }
    QString PathOf(const QString& preparedName) const override { return QDir(m_folder).filePath(preparedName); }

    std::optional<bool> Exists(const QString& path) override
    {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    }

    enUploadResult Put(const QString& local, const QString& path) override
    {
        QFile in(local);
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = in.errorString();
            return urUnableToReadSource;
        }
        if (!makeFolder(QFileInfo(path).absolutePath()))
            return urUnableToWriteDestination;
        // Unbuffered, so a full disk fails the write that hit it, not a flush nobody checks.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            m_error = out.errorString();
            return urUnableToWriteDestination;
        }
        const qint64 total = in.size();
        qint64 done = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty()) {
                m_error = in.errorString();
                out.close();
                out.remove();
                return urUnableToReadSource;
            }
            if (!writeAll(out, chunk)) {
                out.close();
                out.remove();
                return urUnableToWriteDestination;
            }
            done += chunk.size();
            // A cancel here is remembered and honoured after this file.
            m_owner.raiseProgress(total > 0 ? done * 100.0 / total : 100.0, m_owner.m_overallProgress);
        }
        // On the disk before it may replace the live page.
        if (::fsync(out.handle()) != 0) {
            m_error = qt_error_string(errno);
            out.close();
            out.remove();
            return urUnableToWriteDestination;
        }
        out.close();
        if (out.error() != QFileDevice::NoError) {
            m_error = out.errorString();
            out.remove();
            return urUnableToWriteDestination;
        }
        return urUploadSuccessful;
    }

    bool Park(const QString& live, const QString& parked) override
    {
        // A second link keeps the page live while the new one is renamed over it.
        if (::link(QFile::encodeName(live).constData(), QFile::encodeName(parked).constData()) == 0)
            return true;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS && errno != EXDEV)
            return fail(errno);
        // File systems without links: moved aside for the moment of the rename.
        return Replace(live, parked);
    }

    bool Replace(const QString& from, const QString& to) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        return fail(errno);
    }

    bool Remove(const QString& path) override
    {
        if (!*Exists(path))
            return true;
        if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
            return true;
        return fail(errno);
    }

    QString Error() const override { return m_error; }

    void Tidy() override
    {
        for (auto it = m_made.crbegin(); it != m_made.crend(); ++it)
            QDir().rmdir(*it); // only when empty
    }

private:
    bool fail(int error)
    {
        m_error = qt_error_string(error);
        return false;
    }

    bool writeAll(QFile& out, const QByteArray& bytes)
    {
        errno = 0;
        if (out.write(bytes) == bytes.size())
            return true;
        // A short write (a full disk) sets no QFile error: the system's reason is in errno.
        const int error = errno;
        m_error = error != 0 ? qt_error_string(error) : out.errorString();
        return false;
    }

    bool makeFolder(const QString& folder)
    {
        QStringList missing;
        for (QString f = folder; !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path()) {
            missing.prepend(f);
            if (f == QFileInfo(f).path())
                break;
        }
        for (const QString& f : missing) {
            if (!QDir().mkdir(f) && !QFileInfo(f).isDir()) {
                m_error = QStringLiteral("Unable to create the folder '") + f + QLatin1Char('\'');
                return false;
            }
            m_made.append(f);
        }
        return true;
    }

    cFilePublisher& m_owner;
    QString m_folder;
    QString m_error;
    QStringList m_made;
};

// The server's folders are listed once a run and kept up to date by the run's own
// changes, rather than listed again for every check.
class cFilePublisher::FtpTarget : public cFilePublisher::Target {
public:
    explicit FtpTarget(cFilePublisher& owner) : m_owner(owner), m_inet(*owner.m_internet) {}
    bool IsServer() const override { return true; }
    QString Key() const override
    {
        const RemoteLocation where = RemoteLocation::Parse(m_owner.m_destinationLocation);
        static const char* names[] = {"ftp", "ftps", "sftp"};
        return QString::fromLatin1(names[static_cast<int>(where.protocol)]) + QStringLiteral("://") +
               m_owner.m_username + QLatin1Char('@') + where.server + QLatin1Char(':') +
               QString::number(m_owner.m_portnumber);
    }
    QString PathOf(const QString& preparedName) const override { return m_owner.remoteName(preparedName); }

    std::optional<bool> Exists(const QString& path) override
    {
        const QString folder = parentOf(path);
        auto it = m_listed.find(folder);
        if (it == m_listed.end()) {
            QStringList names;
            if (!m_inet.ListRemoteFolder(folder, names))
                return std::nullopt;
            it = m_listed.insert(folder, QSet<QString>(names.cbegin(), names.cend()));
        }
        return it->contains(baseOf(path));
    }

    enUploadResult Put(const QString& local, const QString& path) override
    {
        const enUploadResult result = m_inet.PutFile(local, path);
        if (result == urUploadSuccessful)
            noteThere(path, true);
        else
            forget(path);
        return result;
    }

    bool Park(const QString& live, const QString& parked) override { return Replace(live, parked); }

    bool Replace(const QString& from, const QString& to) override
    {
        // Many servers refuse to rename onto an existing file.
        if (!Remove(to))
            return false;
        if (!m_inet.RenameRemoteFile(from, to)) {
            forget(from);
            forget(to);
            return false;
        }
        noteThere(from, false);
        noteThere(to, true);
        return true;
    }

    // Renamed out of the way first, so a delete the server refuses half-way never
    // leaves a truncated file under the published name.
    bool Remove(const QString& path) override
    {
        const std::optional<bool> there = Exists(path);
        if (there && !*there)
            return true;
        if (!there) {
            const bool ok = m_inet.DeleteRemoteFile(path);
            forget(path);
            return ok;
        }
        const QString folder = parentOf(path);
        QString parked;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const quint32 number = QRandomGenerator::global()->bounded(1u, 100000u);
            parked = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("TSW") +
                     QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')) + QStringLiteral(".TMP");
            if (Exists(parked) == false)
                break;
        }
        if (!m_inet.RenameRemoteFile(path, parked)) {
            forget(path);
            return false;
        }
        noteThere(path, false);
        noteThere(parked, true);
        if (!m_inet.DeleteRemoteFile(parked)) {
            forget(parked);
            return false;
        }
        noteThere(parked, false);
        return true;
    }

    QString Error() const override { return m_inet.GetLastInternetResponse(); }

private:
    void noteThere(const QString& path, bool there)
    {
        const auto it = m_listed.find(parentOf(path));
        if (it == m_listed.end())
            return;
        if (there)
            it->insert(baseOf(path));
        else
            it->remove(baseOf(path));
    }
    // After a failure the folder is listed again when next asked.
    void forget(const QString& path) { m_listed.remove(parentOf(path)); }

    cFilePublisher& m_owner;
    cWinINET& m_inet;
    QHash<QString, QSet<QString>> m_listed;
};

// ---- The journal ----------------------------------------------------------------------

// What a run has changed on a destination, noted before it changes it, so that a
// failed run can be undone: by the run itself, or by the next run to the same
// destination when the connection broke for good.
struct cFilePublisher::Journal {
    struct Entry {
        QString key;
        // "tmp": a temporary, removed; "old": a live page parked as path + ".old", put back;
        // "new": a page that was not there before, removed; "parked": a parked page no longer
        // needed, removed.
        QString kind;
        QString path;
    };
    QString file;
    QList<Entry> entries;

    explicit Journal(QString fileName) : file(std::move(fileName))
    {
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() == 3)
                entries.append({parts[0], parts[1], parts[2]});
        }
    }

    QList<Entry> For(const QString& key) const
    {
        QList<Entry> out;
        for (const Entry& e : entries)
            if (e.key == key)
                out.append(e);
        return out;
    }

    void Set(const QString& key, const QList<Entry>& now)
    {
        entries.removeIf([&](const Entry& e) { return e.key == key; });
        entries.append(now);
        if (file.isEmpty())
            return;
        if (entries.isEmpty()) {
            QFile::remove(file);
            return;
        }
        QByteArray text;
        for (const Entry& e : std::as_const(entries))
            text += (e.key + QLatin1Char('\t') + e.kind + QLatin1Char('\t') + e.path + QLatin1Char('\n')).toUtf8();
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush() || !out.commit())
            WriteDebugLog(QStringLiteral("cFilePublisher: unable to write the journal ") + file, 5);
    }
};

QString cFilePublisher::journalPath() const
{
    return m_preparationPath.isEmpty() ? QString()
                                       : QDir(m_preparationPath).filePath(QStringLiteral(".zeze-publish-journal"));
}

bool cFilePublisher::rollBack(Target& target)
{
    Journal journal(journalPath());
    const QList<Journal::Entry> noted = journal.For(target.Key());
    if (noted.isEmpty())
        return true;
    QList<Journal::Entry> still;
    for (const Journal::Entry& e : noted) {
        bool done = false;
        if (e.kind == QLatin1String("old")) {
            const QString parked = e.path + QStringLiteral(".old");
            const std::optional<bool> there = target.Exists(parked);
            // A folder's parked page may be a second link of the live one: then only the link goes.
            done = there && (!*there || (target.Replace(parked, e.path) && target.Remove(parked)));
        } else {
            done = target.Remove(e.path);
        }
        if (!done) {
            WriteDebugLog(QStringLiteral("Unable to undo '") + e.kind + QStringLiteral(" ") + e.path +
                              QStringLiteral("' - ") + target.Error(),
                          5);
            still.append(e);
        }
    }
    journal.Set(target.Key(), still);
    return still.isEmpty();
}

// ---- The two passes ------------------------------------------------------------------

bool cFilePublisher::publishInTwoPasses(Target& target)
{
    // What an earlier run could not undo is undone first: its temporaries removed, its
    // parked pages put back.
    Journal journal(journalPath());
    if (!journal.For(target.Key()).isEmpty()) {
        WriteDebugLog(QStringLiteral("Undoing what an earlier run left on ") + target.Key(), 5);
        rollBack(target);
        journal = Journal(journalPath());
    }

    struct File {
        QString name;
        QString local;
        QString live;
        QString temporary;
        QString parked;
        bool hadLive = false;
    };
    QList<File> files;
    for (const QString& name : std::as_const(m_prepared)) {
        const QString local = preparedFullPath(name);
        const QFileInfo info(local);
        // Nothing is uploaded for an empty page (an empty upload would blank the live one).
        if (target.IsServer() && (!info.isFile() || info.size() == 0))
            continue;
        const QString live = target.PathOf(name);
        files.append({name, local, live, live + QStringLiteral(".tmp"), live + QStringLiteral(".old")});
    }
    const QString key = target.Key();
    QList<Journal::Entry> noted;
    for (const File& f : std::as_const(files))
        noted.append({key, QStringLiteral("tmp"), f.temporary});
    journal.Set(key, noted);

    const QString passOne =
        target.IsServer() ? QStringLiteral("Uploading Files...") : QStringLiteral("Uploading Files");
    const QString passTwo = QStringLiteral("Publishing Files...");
    const qsizetype count = files.size();

    // Pass one: everything goes up under a temporary name; the live site is untouched.
    setStatus(QString(), passOne);
    bool failed = false;
    for (qsizetype i = 0; i < count && !m_cancel; ++i) {
        const File& f = files.at(i);
        m_overallProgress = (i + 1) * 100.0 / count;
        if (target.IsServer()) {
            setStatus(QStringLiteral("Uploading ") + f.name + QStringLiteral("..."), passOne);
        } else {
            setStatus(QStringLiteral("Copying ") + f.live, passOne);
            setStatus(QStringLiteral("Publishing ") + f.name + QStringLiteral("..."), passOne);
        }
        if (raiseProgress(0, m_overallProgress))
            break;
        WriteDebugLog(QStringLiteral("Uploading Temp File to ") + f.temporary, 10);
        target.Remove(f.temporary);
        const enUploadResult result = target.Put(f.local, f.temporary);
        if (result == urUserCancelled) {
            m_cancel = true;
            break;
        }
        if (result != urUploadSuccessful) {
            if (target.IsServer())
                problem(QStringLiteral("There was a problem uploading '") + f.local + QStringLiteral("' to '") +
                        f.temporary + QStringLiteral("' and the response was : \n\n") + target.Error());
            else
                m_lastProblem = ReportProblem(QStringLiteral("publishing '") + f.local + QStringLiteral("' to '") +
                                                  f.live + QLatin1Char('\''),
                                              target.Error(), m_silentMode);
            failed = true;
            break;
        }
        // Read the cancel once more: an upload that fits in the line's buffers gives no
        // chance while it drains, and a cancel then must still keep the site as it was.
        raiseProgress(100, m_overallProgress);
    }
    if (failed || m_cancel) {
        // A failed or cancelled first pass leaves the site as it found it.
        WriteDebugLog(m_cancel ? QStringLiteral("Publishing cancelled; removing the temporary files uploaded")
                               : QStringLiteral("Publishing failed; removing the temporary files uploaded"),
                      5);
        rollBack(target);
        target.Tidy();
        return false;
    }

    // Before anything goes live, the journal says how to put every page back.
    setStatus(QString(), passTwo);
    QString undecided;
    for (File& f : files) {
        const std::optional<bool> live = target.Exists(f.live);
        // An old parked copy left by someone else must not be taken for this run's.
        if (!live || (*live && !target.Remove(f.parked))) {
            undecided = f.live;
            break;
        }
        f.hadLive = *live;
        noted.append({key, f.hadLive ? QStringLiteral("old") : QStringLiteral("new"), f.live});
    }
    if (!undecided.isEmpty()) {
        problem(QStringLiteral("There was a problem checking '") + undecided +
                QStringLiteral("' and the response was : \n\n") + target.Error());
        rollBack(target);
        target.Tidy();
        return false;
    }
    journal.Set(key, noted);

    // Pass two: quick renames, each old page parked until every new one is live.
    for (qsizetype i = 0; i < count; ++i) {
        const File& f = files.at(i);
        m_overallProgress = (i + 1) * 100.0 / count;
        setStatus(QStringLiteral("Publishing ") + f.name + QStringLiteral("..."), passTwo);
        bool ignoredCancel = false;
        onOwnThread([&] { emit PublishProgress(100, m_overallProgress, ignoredCancel); });
        WriteDebugLog(QStringLiteral("Renaming uploaded page - ") + f.temporary + QStringLiteral(" to ") + f.live, 10);
        if ((f.hadLive && !target.Park(f.live, f.parked)) || !target.Replace(f.temporary, f.live)) {
            const QString error = target.Error();
            if (target.IsServer())
                problem(QStringLiteral("There was a problem renaming '") + f.temporary + QStringLiteral("' to '") +
                        f.live + QStringLiteral("' and the response was : \n\n") + error);
            else
                m_lastProblem = ReportProblem(QStringLiteral("renaming '") + f.temporary + QStringLiteral("' to '") +
                                                  f.live + QLatin1Char('\''),
                                              error, m_silentMode);
            // Every page goes back to what it was: the previous publication, whole.
            WriteDebugLog(QStringLiteral("Publishing failed; putting the previous files back"), 5);
            rollBack(target);
            target.Tidy();
            return false;
        }
    }

    // Live: the parked pages are no longer needed.
    QList<Journal::Entry> parked;
    for (const File& f : std::as_const(files))
        if (f.hadLive)
            parked.append({key, QStringLiteral("parked"), f.parked});
    journal.Set(key, parked);
    rollBack(target);
    if (target.IsServer())
        setStatus(QString(), QStringLiteral("Finished Publishing Files..."));
    return true;
}

bool cFilePublisher::publishToFolder()
{
    FolderTarget target(*this, m_destinationLocation.trimmed());
    return publishInTwoPasses(target);
}

QString cFilePublisher::remoteName(const QString& preparedName) const
{
    const RemoteLocation where = RemoteLocation::Parse(m_destinationLocation);
    return where.folder.isEmpty() ? preparedName : where.folder + QLatin1Char('/') + preparedName;
}

bool cFilePublisher::DestinationFTPFileExists(const QString& remoteName)
{
    return m_internet->IsConnected() && m_internet->RemoteFileExists(remoteName);
}

bool cFilePublisher::PrepareFTPUpload()
{
    LogTrace trace(QStringLiteral("cFilePublisher:PrepareFTPUpload"));
    if (!m_internet->HasInternetHandle()) {
        m_lastProblem = ReportProblem(
            QStringLiteral("opening the connection to the internet, and the problem was reported as \n\n") +
                m_internet->GetLastInternetResponse(),
            QString(), m_silentMode);
        trace.Exit(QStringLiteral("No internet handle"));
        return false;
    }
    m_internet->Disconnect();
    const RemoteLocation where = RemoteLocation::Parse(m_destinationLocation);
    setStatus(QStringLiteral("Connecting to the FTP Server '") + where.server + QStringLiteral("'..."),
              m_lastOverallStatus);
    m_internet->setUsername(m_username);
    m_internet->setPassword(m_password);
    m_internet->setPortnumber(m_portnumber);
    if (!m_internet->Connect(where.server, where.protocol, m_passive)) {
        const QString response = m_internet->GetLastInternetResponse();
        QString what = QStringLiteral("opening the connection to the FTP server");
        if (!response.isEmpty())
            what += QStringLiteral(", and the problem was reported as \n\n") + response;
        m_lastProblem = ReportProblem(what, QString(), m_silentMode);
        trace.Exit(QStringLiteral("Unable to connect"));
        return false;
    }
    return true;
}

void cFilePublisher::CompleteFTPUpload()
{
    LogTrace trace(QStringLiteral("cFilePublisher:CompleteFTPUpload"));
    setStatus(QString(), QStringLiteral("Closing Connections..."));
    setStatus(QStringLiteral("Closing Connection to FTP Server..."), QStringLiteral("Closing Connections..."));
    m_internet->Disconnect();
}

// One login for both passes: a server that limits logins must not strand the temporaries.
bool cFilePublisher::publishByFTP()
{
    if (!PrepareFTPUpload())
        return false;
    FtpTarget target(*this);
    const bool ok = publishInTwoPasses(target);
    CompleteFTPUpload();
    return ok;
}

} // namespace zeze
