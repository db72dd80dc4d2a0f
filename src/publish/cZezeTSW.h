#pragma once
// The web publisher: turns stories and bulletins into web pages through HTML
// templates, builds the bulletin's RSS feed, prepares the stories' images and
// audio, and publishes the prepared files to a folder or by FTP.
//
// The publisher of a cZezeDB keeps its settings in the database's settings
// ("TSW." keys), so what the settings load and write is what it uses. A publisher
// made on its own keeps settings of its own (Settings()).
#include "core/Export.h"
#include "db/TSWSettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace zeze {

class cZezeDB;
class cZezeStory;
class cZezeBulletin;
class cRSSWriter;
class cFilePublisher;
class cCopyAudioFileNCT;
class clsPlayoutSysAudio;
class iZezeTSWCallback;
struct TswCart;
struct TswStoryPage;

class ZEZE_EXPORT cZezeTSW : public QObject {
    Q_OBJECT
public:
    explicit cZezeTSW(QObject* parent = nullptr);
    explicit cZezeTSW(cZezeDB& db, QObject* parent = nullptr);
    ~cZezeTSW() override;
    cZezeTSW(const cZezeTSW&) = delete;
    cZezeTSW& operator=(const cZezeTSW&) = delete;

    // Makes every cZezeDB own a publisher (cZezeDB::TSW). Each host that publishes
    // calls it once before opening a database (a static initialiser would be
    // dropped when nothing else of this file is linked); calling it again is harmless.
    static void RegisterWithDatabase();

    // ---- Settings ---------------------------------------------------------------
    QString PublishedBaseLocation() const;
    void setPublishedBaseLocation(const QString& value);
    QString IndividualStoryTemplate() const;
    void setIndividualStoryTemplate(const QString& value);
    QString IndividualStoryDestination() const;
    void setIndividualStoryDestination(const QString& value);
    QString BulletinStoryTemplate() const;
    void setBulletinStoryTemplate(const QString& value);
    QString BulletinStoryDestination() const;
    void setBulletinStoryDestination(const QString& value);
    QString BulletinListTemplate() const;
    void setBulletinListTemplate(const QString& value);
    QString BulletinListDestination() const;
    void setBulletinListDestination(const QString& value);
    // Empty: no feed.
    QString RSSDestinationFilename() const;
    void setRSSDestinationFilename(const QString& value);
    // Held for the editor host, which warns before publishing a story without them.
    bool WarnIfMissingWebTitle() const;
    void setWarnIfMissingWebTitle(bool value);
    bool WarnIfMissingWebSubTitle() const;
    void setWarnIfMissingWebSubTitle(bool value);
    bool WarnIfMissingWebBody() const;
    void setWarnIfMissingWebBody(bool value);
    bool WarnIfMissingShortWebBody() const;
    void setWarnIfMissingShortWebBody(bool value);
    QString PublishNotifyEmailAddress() const;
    void setPublishNotifyEmailAddress(const QString& value);
    bool PublishAudio() const;
    void setPublishAudio(bool value);
    bool PublishImages() const;
    void setPublishImages(bool value);
    // "TSW.AllowScriptsInBodies": bodies keep script elements (embedded widgets).
    // Off by default; titles are cleaned of scripts whatever it says.
    bool AllowScriptsInBodies() const;
    void setAllowScriptsInBodies(bool value);
    // Unsigned: ports above 32767 are common. 0 = the protocol's default.
    quint16 Portnumber() const;
    void setPortnumber(quint16 value);
    QString Username() const;
    void setUsername(const QString& value);
    QString Password() const;
    void setPassword(const QString& value);
    // The feed writer; its channel comes from the "TSW.RSS..." settings.
    cRSSWriter* RSSFeed();
    enQDTSWUploadType DestinationType() const;
    QString DestinationLocation() const;
    // <database folder>/HTMLDocs and <database folder>/HTMLPreparation.
    QString TemplatePath() const;
    QString PreparationPath() const;
    QString LastPublishedIndividualStory() const { return m_lastPublishedIndividualStory; }
    QString LastPublishedBulletin() const { return m_lastPublishedBulletin; }

    // The format stories' audio is converted to (a cAudioFormat string); not stored.
    QString PublishedAudioFormat() const { return m_publishedAudioFormat; }
    void setPublishedAudioFormat(const QString& value) { m_publishedAudioFormat = value; }
    // The database's SilentMode when there is one.
    bool SilentMode() const;
    void setSilentMode(bool value) { m_silentMode = value; }
    // Where carts are looked up; the database's playout system unless one is given.
    std::shared_ptr<clsPlayoutSysAudio> PlayoutSysAudio() const;
    void setPlayoutSysAudio(std::shared_ptr<clsPlayoutSysAudio> value) { m_playout = std::move(value); }
    iZezeTSWCallback* Callback() const { return m_callback.get(); }

    // Library use: the stored settings behind the properties (the read-only ones are set here).
    TSWSettings& Settings() { return *m_settings; }
    const TSWSettings& Settings() const { return *m_settings; }
    cFilePublisher& FilePublisher() { return *m_publisher; }

    // ---- Generating -------------------------------------------------------------
    // The prepared template text; empty for a missing, empty or unsafe name.
    QString ReadTemplateFile(const QString& SourceFilename);
    // The prepared name of the story's page, or empty.
    QString GenerateIndividualStory(const std::shared_ptr<cZezeStory>& clsStory, bool IncludeImages);
    QString ProcessStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& TemplateFile,
                         const QString& DestinationFile, qint32 BulletinPosition, bool StripTags, bool IncludeImages);
    // Every page of the bulletin and its feed; the full path of the prepared index page.
    QString GenerateBulletin(const std::shared_ptr<cZezeBulletin>& clsBulletin);
    // One page: a story page of the bulletin, or its index page when clsStory is
    // nullptr. Returns the prepared name.
    QString GenerateBulletinPage(const std::shared_ptr<cZezeBulletin>& clsBulletin,
                                 const std::shared_ptr<cZezeStory>& clsStory, qint32 BulletinPosition,
                                 const QString& Template, const QString& DestinationFile);

    // ---- Publishing -------------------------------------------------------------
    // Fails, publishing nothing, when a page, image, audio file or feed that the
    // generation since the last Clear should have prepared is missing.
    bool PublishFiles();
    // Empties the list of prepared files (and of those missing).
    void Clear();
    // What the generation since the last Clear should have prepared but could not.
    QStringList MissingFiles() const { return m_missing; }
    // Why the last PublishFiles failed (the message reported); empty after a success.
    QString LastProblem() const { return m_lastProblem; }

signals:
    void PublishBegin();
    void PublishStatus(const QString& CurrentStatus, const QString& OverallStatus);
    void PublishProgress(double CurrentProgress, double OverallProgress, bool& CancelUpload);
    void PublishFinish(bool Successfull);

private:
    struct Run;
    void init();
    void applySettings();
    void noteMissing(const QString& what);
    QString processStory(const std::shared_ptr<cZezeStory>& clsStory, const QString& TemplateFile,
                         const QString& DestinationFile, qint32 BulletinPosition, bool StripTags, bool IncludeImages);
    void syncFeedChannel();
    void raiseStatus(const QString& current, const QString& overall);
    QString templateText(const QString& name, Run* run);
    QString storyPage(const cZezeStory& story, const QString& templateText, const QString& destination, bool stripTags,
                      Run* run);
    TswStoryPage pageFor(const cZezeStory& story, bool stripTags, const QString& mediaBase,
                         const QString& audioExtension, Run& run) const;
    QString publishedAudioExtension() const;
    QString bulletinPage(const cZezeBulletin& bulletin, const cZezeStory* story, qint32 position,
                         const QString& templateName, const QString& destination, Run* run);
    void publishMedia(const cZezeStory& story, const QString& pageName, bool images, Run* run);
    bool publishAudio(const cZezeStory& story, const QString& pageName, Run* run);
    void generateFeed(const cZezeBulletin& bulletin, const QDateTime& now);
    const std::vector<TswCart>& cartsOf(const cZezeStory& story, Run& run) const;
    QString categoryName(qint16 category) const;
    QString priorityName(qint16 priority) const;

    cZezeDB* m_db = nullptr;
    std::unique_ptr<TSWSettings> m_ownSettings;
    TSWSettings* m_settings = nullptr;
    std::unique_ptr<cRSSWriter> m_rss;
    std::unique_ptr<cFilePublisher> m_publisher;
    std::unique_ptr<cCopyAudioFileNCT> m_audio;
    std::unique_ptr<iZezeTSWCallback> m_callback;
    std::shared_ptr<clsPlayoutSysAudio> m_playout;
    QString m_publishedAudioFormat = QStringLiteral("type=4 rate=44100 channels=2 bitrate=128");
    bool m_silentMode = false;
    QString m_lastPublishedIndividualStory;
    QString m_lastPublishedBulletin;
    // The feed channel as last taken from the settings, to tell a reload of the
    // settings from a change the host made on the writer.
    QStringList m_feedChannelApplied;
    bool m_statusRaised = false;
    QString m_lastCurrentStatus;
    QString m_lastOverallStatus;
    QString m_audioStatusFile;
    QStringList m_missing;
    QString m_lastProblem;
};

} // namespace zeze
