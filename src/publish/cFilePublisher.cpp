#include "publish/cFilePublisher.h"

#include "core/Log.h"
#include "core/UiServices.h"
#include "publish/PublishText.h"
#include "publish/cWinINET.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>

namespace zeze {

namespace {

const QString kNoPreparationArea = QStringLiteral("The Preparation Area has not been set so no files can be added");

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

cFilePublisher::cFilePublisher(QObject* parent)
    : QObject(parent), mInternet(std::make_unique<cWinINET>(QStringLiteral("VX wininet")))
{
    setPreparationPath(DefaultPreparationPath());
    connect(mInternet.get(), &cWinINET::UploadProgress, this, [this](qint16 percentage, bool& cancel) {
        if (RaiseProgress(percentage, mOverallProgress))
            cancel = true;
    });
}

cFilePublisher::~cFilePublisher() = default;

QString cFilePublisher::DefaultPreparationPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("VXFilePublisher"));
}

void cFilePublisher::setPreparationPath(const QString& value)
{
    mPreparationPath = value;
    if (!value.isEmpty() && !QDir().mkpath(value))
        WriteDebugLog(QStringLiteral("cFilePublisher: unable to create the preparation folder ") + value, 5);
}

void cFilePublisher::Clear()
{
    mPrepared.clear();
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

QString cFilePublisher::PreparedFullPath(const QString& preparedName) const
{
    return QDir(mPreparationPath).filePath(preparedName);
}

bool cFilePublisher::PrepareTarget(const QString& destinationName, QString& preparedName, QString& fullPath)
{
    if (mPreparationPath.isEmpty()) {
        WriteDebugLog(kNoPreparationArea, 5);
        if (!mSilentMode)
            ShowMessage(kNoPreparationArea, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    preparedName = GetPreparedFileName(destinationName);
    if (preparedName.isEmpty()) {
        ReportProblem(QStringLiteral("adding '") + destinationName + QStringLiteral("' to the prepared files"),
                      QStringLiteral("The name is not a file name inside the preparation area"), mSilentMode);
        return false;
    }
    fullPath = PreparedFullPath(preparedName);
    if (!QDir().mkpath(QFileInfo(fullPath).absolutePath())) {
        ReportProblem(QStringLiteral("creating the folder for '") + preparedName +
                          QStringLiteral("' in the preparation area"),
                      QString(), mSilentMode);
        return false;
    }
    return true;
}

bool cFilePublisher::AddFileToPrepared(const QString& sourceFile, const QString& destinationName)
{
    LogTrace trace(QStringLiteral("cFilePublisher:AddFileToPrepared"));
    QString prepared;
    QString target;
    if (!PrepareTarget(destinationName, prepared, target)) {
        trace.Exit(QStringLiteral("No prepared name"));
        return false;
    }
    const QFileInfo source(sourceFile);
    if (!source.isFile()) {
        ReportProblem(QStringLiteral("adding '") + sourceFile + QStringLiteral("' to the prepared files"),
                      QStringLiteral("The file does not exist"), mSilentMode);
        trace.Exit(QStringLiteral("Missing source file"));
        return false;
    }
    trace.Line(QStringLiteral("Adding ") + prepared);
    if (source.canonicalFilePath() != QFileInfo(target).canonicalFilePath()) {
        QFile in(sourceFile);
        QSaveFile out(target);
        bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        if (!ok || !out.commit()) {
            const QString error = !in.errorString().isEmpty() && in.error() != QFileDevice::NoError ? in.errorString()
                                                                                                    : out.errorString();
            ReportProblem(QStringLiteral("copying '") + sourceFile + QStringLiteral("' to '") + target +
                              QLatin1Char('\''),
                          error, mSilentMode);
            return false;
        }
    }
    if (!mPrepared.contains(prepared))
        mPrepared.append(prepared);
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
    if (!PrepareTarget(destinationName, prepared, target)) {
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
        ReportProblem(QStringLiteral("writing the prepared file '") + target + QLatin1Char('\''), error, mSilentMode);
        out.remove();
        return {};
    }
    trace.Line(QStringLiteral("Adding ") + prepared);
    if (!mPrepared.contains(prepared))
        mPrepared.append(prepared);
    return prepared;
}

void cFilePublisher::SetStatus(const QString& current, const QString& overall)
{
    if (mStatusRaised && current == mLastCurrentStatus && overall == mLastOverallStatus)
        return;
    mStatusRaised = true;
    mLastCurrentStatus = current;
    mLastOverallStatus = overall;
    emit PublishStatus(current, overall);
}

bool cFilePublisher::RaiseProgress(double current, double overall)
{
    bool cancel = mCancel;
    emit PublishProgress(current, overall, cancel);
    if (cancel)
        mCancel = true;
    Ui().ProcessEvents();
    return mCancel;
}

bool cFilePublisher::PublishFiles()
{
    LogTrace trace(QStringLiteral("cFilePublisher:PublishFiles"));
    if (mDestinationLocation.trimmed().isEmpty()) {
        trace.Exit(QStringLiteral("No destination location"));
        return false;
    }
    if (mBusy) {
        trace.Exit(QStringLiteral("Already publishing"));
        return false;
    }
    mBusy = true;
    mCancel = false;
    mStatusRaised = false;
    mOverallProgress = 0;

    emit PublishBegin();
    SetStatus(QString(), QStringLiteral("Preparing..."));
    bool ok = false;
    if (mDestinationType == sotfile)
        ok = PublishToFolder();
    else if (mDestinationType == sotftp)
        ok = PublishByFTP();
    else
        trace.Line(QStringLiteral("Unknown destination type ") + QString::number(mDestinationType));
    SetStatus(QString(), QStringLiteral("Finished"));
    mBusy = false;
    emit PublishFinish(ok);
    return ok;
}

bool cFilePublisher::CopyWithProgress(const QString& source, const QString& target, double overall)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        ReportProblem(QStringLiteral("publishing '") + source + QStringLiteral("' to '") + target + QLatin1Char('\''),
                      in.errorString(), mSilentMode);
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside the target and renamed over it: readers never see half a page.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        ReportProblem(QStringLiteral("publishing '") + source + QStringLiteral("' to '") + target + QLatin1Char('\''),
                      out.errorString(), mSilentMode);
        return false;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            const QString error = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
            out.cancelWriting();
            ReportProblem(QStringLiteral("publishing '") + source + QStringLiteral("' to '") + target +
                              QLatin1Char('\''),
                          error, mSilentMode);
            return false;
        }
        done += chunk.size();
        // A cancel here is remembered and honoured after this file.
        RaiseProgress(total > 0 ? done * 100.0 / total : 100.0, overall);
    }
    if (!out.commit()) {
        ReportProblem(QStringLiteral("publishing '") + source + QStringLiteral("' to '") + target + QLatin1Char('\''),
                      out.errorString(), mSilentMode);
        return false;
    }
    return true;
}

bool cFilePublisher::PublishToFolder()
{
    const QString folder = mDestinationLocation.trimmed();
    bool ok = true;
    const qsizetype count = mPrepared.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = mPrepared.at(i);
        const QString source = PreparedFullPath(name);
        const QString target = QDir(folder).filePath(name);
        mOverallProgress = (i + 1) * 100.0 / count;
        SetStatus(QStringLiteral("Copying ") + target, QStringLiteral("Uploading Files"));
        if (mCancel) {
            WriteDebugLog(QStringLiteral("Publishing cancelled before ") + name, 5);
            ok = false;
            break;
        }
        SetStatus(QStringLiteral("Publishing ") + name + QStringLiteral("..."), QStringLiteral("Uploading Files"));
        if (!CopyWithProgress(source, target, mOverallProgress))
            ok = false;
        RaiseProgress(100, mOverallProgress);
    }
    if (mCancel)
        ok = false;
    return ok;
}

QString cFilePublisher::RemoteName(const QString& preparedName) const
{
    const RemoteLocation where = RemoteLocation::Parse(mDestinationLocation);
    return where.folder.isEmpty() ? preparedName : where.folder + QLatin1Char('/') + preparedName;
}

bool cFilePublisher::DestinationFTPFileExists(const QString& remoteName)
{
    return mInternet->IsConnected() && mInternet->RemoteFileExists(remoteName);
}

bool cFilePublisher::RemoveRemoteFile(const QString& remoteName)
{
    if (!DestinationFTPFileExists(remoteName))
        return true;
    // Renamed out of the way first, so a delete the server refuses half-way never
    // leaves a truncated file under the published name.
    const QString folder = parentOf(remoteName);
    QString parked;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint32 number = QRandomGenerator::global()->bounded(1u, 100000u);
        parked = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("TSW") +
                 QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')) + QStringLiteral(".TMP");
        if (!DestinationFTPFileExists(parked))
            break;
    }
    if (!mInternet->RenameRemoteFile(remoteName, parked))
        return false;
    return mInternet->DeleteRemoteFile(parked);
}

bool cFilePublisher::PrepareFTPUpload()
{
    LogTrace trace(QStringLiteral("cFilePublisher:PrepareFTPUpload"));
    if (!mInternet->HasInternetHandle()) {
        ReportProblem(QStringLiteral("opening the connection to the internet, and the problem was reported as \n\n") +
                          mInternet->GetLastInternetResponse(),
                      QString(), mSilentMode);
        trace.Exit(QStringLiteral("No internet handle"));
        return false;
    }
    mInternet->Disconnect();
    const RemoteLocation where = RemoteLocation::Parse(mDestinationLocation);
    SetStatus(QStringLiteral("Connecting to the FTP Server '") + where.server + QStringLiteral("'..."),
              mLastOverallStatus);
    mInternet->setUsername(mUsername);
    mInternet->setPassword(mPassword);
    mInternet->setPortnumber(mPortnumber);
    if (!mInternet->Connect(where.server, where.protocol, mPassive)) {
        const QString response = mInternet->GetLastInternetResponse();
        QString what = QStringLiteral("opening the connection to the FTP server");
        if (!response.isEmpty())
            what += QStringLiteral(", and the problem was reported as \n\n") + response;
        ReportProblem(what, QString(), mSilentMode);
        trace.Exit(QStringLiteral("Unable to connect"));
        return false;
    }
    return true;
}

void cFilePublisher::CompleteFTPUpload()
{
    LogTrace trace(QStringLiteral("cFilePublisher:CompleteFTPUpload"));
    SetStatus(QString(), QStringLiteral("Closing Connections..."));
    SetStatus(QStringLiteral("Closing Connection to FTP Server..."), QStringLiteral("Closing Connections..."));
    mInternet->Disconnect();
}

bool cFilePublisher::PublishByFTP()
{
    if (!PrepareFTPUpload())
        return false;

    struct Uploaded {
        QString name;
        QString remote;
        QString temporary;
    };
    QList<Uploaded> uploaded;
    bool ok = true;

    // Pass one: everything goes up under a temporary name; the live site is untouched.
    SetStatus(QString(), QStringLiteral("Uploading Files..."));
    const qsizetype count = mPrepared.size();
    for (qsizetype i = 0; i < count && !mCancel; ++i) {
        const QString& name = mPrepared.at(i);
        const QString local = PreparedFullPath(name);
        const QFileInfo info(local);
        if (!info.isFile() || info.size() == 0)
            continue;
        mOverallProgress = (i + 1) * 100.0 / count;
        SetStatus(QStringLiteral("Uploading ") + name + QStringLiteral("..."), QStringLiteral("Uploading Files..."));
        if (RaiseProgress(0, mOverallProgress))
            break;
        const QString remote = RemoteName(name);
        const QString temporary = remote + QStringLiteral(".tmp");
        WriteDebugLog(QStringLiteral("Uploading Temp File to ") + temporary, 10);
        RemoveRemoteFile(temporary);
        const enUploadResult result = mInternet->PutFile(local, temporary);
        if (result == urUserCancelled) {
            mCancel = true;
            break;
        }
        if (result != urUploadSuccessful) {
            const QString message =
                QStringLiteral("There was a problem uploading '") + local + QStringLiteral("' to '") + temporary +
                QStringLiteral("' and the response was : \n\n") + mInternet->GetLastInternetResponse();
            WriteDebugLog(message, 5);
            if (!mSilentMode)
                ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
            ok = false;
            continue;
        }
        uploaded.append({name, remote, temporary});
    }

    if (mCancel) {
        // A cancelled run leaves the server as it found it.
        WriteDebugLog(QStringLiteral("Publishing cancelled; removing the temporary files uploaded"), 5);
        for (const Uploaded& u : uploaded)
            RemoveRemoteFile(u.temporary);
        CompleteFTPUpload();
        return false;
    }

    // Pass two: quick renames, run to the end once started so the site is consistent.
    SetStatus(QString(), QStringLiteral("Publishing Files..."));
    if (!uploaded.isEmpty() && !PrepareFTPUpload()) {
        CompleteFTPUpload();
        return false;
    }
    const qsizetype done = uploaded.size();
    for (qsizetype i = 0; i < done; ++i) {
        const Uploaded& u = uploaded.at(i);
        mOverallProgress = (i + 1) * 100.0 / done;
        SetStatus(QStringLiteral("Publishing ") + u.name + QStringLiteral("..."),
                  QStringLiteral("Publishing Files..."));
        bool ignoredCancel = false;
        emit PublishProgress(100, mOverallProgress, ignoredCancel);
        WriteDebugLog(QStringLiteral("Renaming uploaded page - ") + u.temporary + QStringLiteral(" to ") + u.remote,
                      10);
        if (!RemoveRemoteFile(u.remote) || !mInternet->RenameRemoteFile(u.temporary, u.remote)) {
            const QString message =
                QStringLiteral("There was a problem renaming '") + u.temporary + QStringLiteral("' to '") + u.remote +
                QStringLiteral("' and the response was : \n\n") + mInternet->GetLastInternetResponse();
            WriteDebugLog(message, 5);
            if (!mSilentMode)
                ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
            ok = false;
        }
    }
    SetStatus(QString(), QStringLiteral("Finished Publishing Files..."));
    CompleteFTPUpload();
    return ok;
}

} // namespace zeze
