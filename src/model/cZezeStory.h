#pragma once
// Record of one news story: texts, dates, category, priority, flags, attachments,
// destinations and the playout audio that belongs to it.
#include "core/Export.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/ZezeTypes.h"
#include "model/cStoryDestination.h"

namespace zeze {

class clsHDItems;
class clsPlayoutSysAudio;

class ZEZE_EXPORT cZezeStory : public QObject, public iZezeItem {
    Q_OBJECT
public:
    explicit cZezeStory(QObject* parent = nullptr);
    ~cZezeStory() override;

    // A new value empties the attachment and destination lists. Marks edited.
    qint32 Reference() const override { return m_reference; }
    void setReference(qint32 value);

    // Plain values; every assignment marks the story edited.
    QString GUID() const { return m_guid; }
    void setGUID(const QString& value);
    qint32 SourceReference() const { return m_sourceReference; }
    void setSourceReference(qint32 value);
    bool HasHighlightWords() const { return m_hasHighlightWords; }
    void setHasHighlightWords(bool value);
    QDateTime Created() const { return m_created; }
    void setCreated(const QDateTime& value);
    QDateTime LastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime& value);
    QDateTime StartDate() const { return m_startDate; }
    void setStartDate(const QDateTime& value);
    QDateTime EndDate() const { return m_endDate; }
    void setEndDate(const QDateTime& value);
    QDateTime KillDate() const { return m_killDate; }
    void setKillDate(const QDateTime& value);

    // "General Date" text; assigning text that is not a date is ignored.
    QString CreatedString() const;
    void setCreatedString(const QString& value);
    QString LastModifiedString() const;
    void setLastModifiedString(const QString& value);

    QString Title() const override { return m_title; }
    void setTitle(const QString& value) override;
    // Also recomputes ReadDuration.
    QString Body() const { return m_body; }
    void setBody(const QString& value);
    QString BodyShort() const { return m_bodyShort; }
    void setBodyShort(const QString& value);
    QString WebTitle() const { return m_webTitle; }
    void setWebTitle(const QString& value);
    QString WebSubTitle() const { return m_webSubTitle; }
    void setWebSubTitle(const QString& value);
    QString WebBody() const { return m_webBody; }
    void setWebBody(const QString& value);
    QString WebBodyShort() const { return m_webBodyShort; }
    void setWebBodyShort(const QString& value);
    QString DABBody() const { return m_dabBody; }
    void setDABBody(const QString& value);
    QString Notes() const { return m_notes; }
    void setNotes(const QString& value);
    QString BulletinAmends() const { return m_bulletinAmends; }
    void setBulletinAmends(const QString& value);
    QString Author() const { return m_author; }
    void setAuthor(const QString& value);
    QString OutCue() const { return m_outCue; }
    void setOutCue(const QString& value);
    QString Cut() const { return m_cut; }
    void setCut(const QString& value);
    QString OriginalAudioFile() const { return m_originalAudioFile; }
    void setOriginalAudioFile(const QString& value);
    QString ExternalReference() const { return m_externalReference; }
    void setExternalReference(const QString& value);
    // Marks edited only when the text changes.
    QString Hyperlink() const { return m_hyperlink; }
    void setHyperlink(const QString& value);

    // Negative categories are ignored.
    qint16 Category() const override { return m_category; }
    void setCategory(qint16 value) override;
    enStoryType StoryType() const { return m_storyType; }
    void setStoryType(enStoryType value);
    // Only 0 to 9 are accepted.
    qint16 Priority() const { return m_priority; }
    void setPriority(qint16 value);
    // Bits of enStoryFlags.
    qint32 flags() const { return m_flags; }
    void setflags(qint32 value);

    // Do not mark edited.
    bool FullStory() const { return m_fullStory; }
    void setFullStory(bool value) { m_fullStory = value; }
    QString CorruptedReason() const { return m_corruptedReason; }
    void setCorruptedReason(const QString& value) { m_corruptedReason = value; }

    bool Edited() const { return m_edited; }
    // Raises Edited only when the flag changes.
    void setEdited(bool value);

    // Seconds to read the body aloud at WordsPerMinute.
    float ReadDuration() const;
    // The attached audio plus the reading time.
    float TotalDuration() const;
    // The story's own collection; its Changed marks the story edited.
    clsHDItems* HDItems() const { return m_hdItems.get(); }

    // Library use: reading speed and the attachment folder.
    float WordsPerMinute() const { return m_wordsPerMinute; }
    void setWordsPerMinute(float value);
    QString AttachmentPath() const { return m_attachmentPath; }
    void setAttachmentPath(const QString& value) { m_attachmentPath = value; }

    // Attachments, positions 1 to NumberAttachments.
    void ClearAttachments() { m_attachments.clear(); }
    qint16 NumberAttachments() const { return static_cast<qint16>(m_attachments.size()); }
    QString AttachmentFileName(qint32 index) const;
    // <AttachmentPath>/<Reference>-<file name>; empty for an index out of range.
    QString AttachmentFullFileName(qint32 index) const;
    // Case-insensitive; 0 when absent or empty.
    qint16 GetAttachedFileIndex(const QString& filename) const;
    // Library use. Refuses empty names, names already listed (any case) and names
    // that are not a plain file name. Does not mark edited.
    bool AddAttachment(const QString& fileName);

    // Image attachments (bmp, gif, jpg) as a view over the attachment list.
    qint16 NumberAttachedImages() const;
    // The attachment position of the imageIndex-th image; 0 when there is none.
    qint16 AttachedImageIndex(qint32 imageIndex) const;
    QString AttachedImageFullFileName(qint32 imageIndex) const;

    // Destinations: the list holds the very objects added.
    qint16 AddDestination(std::shared_ptr<cStoryDestination> destination);
    qint16 AddDestinationByNumber(qint16 destinationNumber);
    bool RemoveDestination(qint16 destinationNumber);
    qint16 NumberDestinations() const { return static_cast<qint16>(m_destinations.size()); }
    std::shared_ptr<cStoryDestination> Destination(qint32 index) const;

    // Refreshes the HDItems from the playout system and sums their durations.
    float GetAudioDuration(clsPlayoutSysAudio* playoutSysAudio);

    // iZezeItem
    bool Locked() const override { return m_locked; }
    void setLocked(bool value) override { m_locked = value; }
    enZezeItemType ItemType() const override { return nitStory; }
    void ResetDates() override;
    void ClearReference() override;

signals:
    // Connect with qOverload<bool>(&cZezeStory::Edited).
    void Edited(bool Edited);

private:
    void markEdited() { setEdited(true); }
    void setText(QString& member, const QString& value);
    void updateReadDuration();
    void onHDItemsChanged();

    qint32 m_reference = 0;
    QString m_guid;
    qint32 m_sourceReference = 0;
    bool m_hasHighlightWords = false;
    QDateTime m_created;
    QDateTime m_lastModified;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QDateTime m_killDate;
    QString m_title;
    QString m_body;
    QString m_bodyShort;
    QString m_webTitle;
    QString m_webSubTitle;
    QString m_webBody;
    QString m_webBodyShort;
    QString m_dabBody;
    QString m_notes;
    QString m_bulletinAmends;
    QString m_author;
    QString m_outCue;
    QString m_cut;
    QString m_originalAudioFile;
    QString m_externalReference;
    QString m_hyperlink;
    qint16 m_category = 0;
    enStoryType m_storyType = stStory;
    qint16 m_priority = 0;
    qint32 m_flags = 0;
    bool m_fullStory = false;
    QString m_corruptedReason;
    bool m_edited = false;
    // Worked out when first asked for: it parses the HTML body, and lists of
    // stories are loaded far more often than their durations are read.
    mutable float m_readDuration = 0;
    mutable bool m_readDurationStale = false;
    float m_wordsPerMinute = 0;
    QString m_attachmentPath;
    QStringList m_attachments;
    std::vector<std::shared_ptr<cStoryDestination>> m_destinations;
    bool m_locked = false;
    bool m_gettingAudioDuration = false;
    std::unique_ptr<clsHDItems> m_hdItems;
};

} // namespace zeze
