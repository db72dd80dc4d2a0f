#pragma once
// Keeps the local preparation folder and its list of prepared files, and publishes
// the whole list in one run, to a folder or by FTP, in two passes: every file goes
// up under a ".tmp" name first, and only when all of them got there are they
// renamed live, each old file parked as ".old" until the last rename succeeded.
// A run that fails anywhere puts the old files back and removes its temporaries,
// so the site shows the previous publication whole or the new one whole. What a
// broken connection kept it from removing is noted in the preparation folder and
// removed by the next run to the same destination.
#include "core/Export.h"
#include "publish/PublishTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zeze {

class cWinINET;

class ZEZE_EXPORT cFilePublisher : public QObject {
    Q_OBJECT
public:
    explicit cFilePublisher(QObject* parent = nullptr);
    ~cFilePublisher() override;

    // Default preparation folder: "VXFilePublisher" in the system's temporary folder.
    static QString DefaultPreparationPath();

    QString PreparationPath() const { return mPreparationPath; }
    // Creates the folder when missing; an empty text leaves no preparation area.
    void setPreparationPath(const QString& value);
    enQDTSWUploadType DestinationType() const { return mDestinationType; }
    void setDestinationType(enQDTSWUploadType value) { mDestinationType = value; }
    // FTP: server, optionally "/" + remote folder, optionally after "ftp://", "ftps://"
    // or "sftp://". Folder: its path.
    QString DestinationLocation() const { return mDestinationLocation; }
    void setDestinationLocation(const QString& value) { mDestinationLocation = value; }
    quint16 Portnumber() const { return mPortnumber; }
    void setPortnumber(quint16 value) { mPortnumber = value; }
    QString Username() const { return mUsername; }
    void setUsername(const QString& value) { mUsername = value; }
    // Write only: never read back, never logged.
    void setPassword(const QString& value) { mPassword = value; }
    bool Passive() const { return mPassive; }
    void setPassive(bool value) { mPassive = value; }
    bool SilentMode() const { return mSilentMode; }
    void setSilentMode(bool value) { mSilentMode = value; }
    // The transfer object, for timeouts and the FTPS CA bundle.
    cWinINET& Internet() { return *mInternet; }

    void Clear();
    qint32 PreparedFilesCount() const { return static_cast<qint32>(mPrepared.size()); }
    QStringList PreparedFiles() const { return mPrepared; }

    bool AddFileToPrepared(const QString& sourceFile, const QString& destinationName);
    // The text is written as ISO-8859-1 with character references for the rest,
    // like every page and feed this library publishes. Returns the prepared name.
    QString WritePreparedFile(const QString& destinationName, const QString& text);
    QString WritePreparedBytes(const QString& destinationName, const QByteArray& bytes);
    // Relative prepared name ("/" separated, no leading "/") for a destination name;
    // empty when the name would leave the preparation folder.
    static QString GetPreparedFileName(const QString& name);

    bool PublishFiles();
    // Why the last PublishFiles failed (the message reported); empty after a success.
    QString LastProblem() const { return mLastProblem; }
    bool PrepareFTPUpload();
    void CompleteFTPUpload();
    bool DestinationFTPFileExists(const QString& remoteName);

signals:
    void PublishBegin();
    void PublishStatus(const QString& CurrentStatus, const QString& OverallStatus);
    void PublishProgress(double CurrentProgress, double OverallProgress, bool& CancelUpload);
    void PublishFinish(bool Successfull);

private:
    class Target;
    class FolderTarget;
    class FtpTarget;
    struct Journal;

    void onOwnThread(const std::function<void()>& raise);
    void setStatus(const QString& current, const QString& overall);
    bool raiseProgress(double current, double overall);
    QString remoteName(const QString& preparedName) const;
    QString preparedFullPath(const QString& preparedName) const;
    bool prepareTarget(const QString& destinationName, QString& preparedName, QString& fullPath);
    bool publishToFolder();
    bool publishByFTP();
    bool publishInTwoPasses(Target& target);
    // Undoes what the journal holds for the target; false when something is left.
    bool rollBack(Target& target);
    QString journalPath() const;
    void problem(const QString& message);

    QString mPreparationPath;
    QStringList mPrepared;
    enQDTSWUploadType mDestinationType = sotfile;
    QString mDestinationLocation;
    quint16 mPortnumber = 0;
    QString mUsername;
    QString mPassword;
    bool mPassive = true;
    bool mSilentMode = false;
    std::unique_ptr<cWinINET> mInternet;
    bool mCancel = false;
    bool mBusy = false;
    bool mStatusRaised = false;
    QString mLastCurrentStatus;
    QString mLastOverallStatus;
    double mOverallProgress = 0;
    QString mLastProblem;
};

} // namespace zeze
