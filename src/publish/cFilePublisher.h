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

    QString PreparationPath() const { return m_preparationPath; }
    // Creates the folder when missing; an empty text leaves no preparation area.
    void setPreparationPath(const QString& value);
    enQDTSWUploadType DestinationType() const { return m_destinationType; }
    void setDestinationType(enQDTSWUploadType value) { m_destinationType = value; }
    // FTP: server, optionally "/" + remote folder, optionally after "ftp://", "ftps://"
    // or "sftp://". Folder: its path.
    QString DestinationLocation() const { return m_destinationLocation; }
    void setDestinationLocation(const QString& value) { m_destinationLocation = value; }
    quint16 Portnumber() const { return m_portnumber; }
    void setPortnumber(quint16 value) { m_portnumber = value; }
    QString Username() const { return m_username; }
    void setUsername(const QString& value) { m_username = value; }
    // Write only: never read back, never logged.
    void setPassword(const QString& value) { m_password = value; }
    bool Passive() const { return m_passive; }
    void setPassive(bool value) { m_passive = value; }
    bool SilentMode() const { return m_silentMode; }
    void setSilentMode(bool value) { m_silentMode = value; }
    // The transfer object, for timeouts and the FTPS CA bundle.
    cWinINET& Internet() { return *m_internet; }

    void Clear();
    qint32 PreparedFilesCount() const { return static_cast<qint32>(m_prepared.size()); }
    QStringList PreparedFiles() const { return m_prepared; }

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
    QString LastProblem() const { return m_lastProblem; }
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

    QString m_preparationPath;
    QStringList m_prepared;
    enQDTSWUploadType m_destinationType = sotfile;
    QString m_destinationLocation;
    quint16 m_portnumber = 0;
    QString m_username;
    QString m_password;
    bool m_passive = true;
    bool m_silentMode = false;
    std::unique_ptr<cWinINET> m_internet;
    bool m_cancel = false;
    bool m_busy = false;
    bool m_statusRaised = false;
    QString m_lastCurrentStatus;
    QString m_lastOverallStatus;
    double m_overallProgress = 0;
    QString m_lastProblem;
};

} // namespace zeze
