#pragma once
// Record of a bulletin: a titled running order of stories, audio and advert breaks.
#include "core/Export.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cZezeBulletin : public QObject, public iZezeItem {
    Q_OBJECT
public:
    explicit cZezeBulletin(QObject* parent = nullptr);
    ~cZezeBulletin() override;

    // Properties that mark the bulletin edited only when the value changes.
    qint32 Reference() const override { return m_reference; }
    void setReference(qint32 value);
    QString Title() const override { return m_title; }
    void setTitle(const QString& value) override;
    qint16 Category() const override { return m_category; }
    void setCategory(qint16 value) override;
    enBulletinType BulletinType() const { return m_bulletinType; }
    void setBulletinType(enBulletinType value);
    // Seconds after midnight; negative = unset. A change regenerates a default title.
    float BulletinTime() const { return m_bulletinTime; }
    void setBulletinTime(float value);
    QDateTime Created() const { return m_created; }
    void setCreated(const QDateTime& value);
    QDateTime LastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime& value);
    bool ImportAdverts() const { return m_importAdverts; }
    void setImportAdverts(bool value);
    QString StationDatabase() const { return m_stationDatabase; }
    void setStationDatabase(const QString& value);
    QString PadList() const { return m_padList; }
    void setPadList(const QString& value);
    QString RecordHDReference() const { return m_recordHDReference; }
    void setRecordHDReference(const QString& value);
    float MaxRecordingLength() const { return m_maxRecordingLength; }
    void setMaxRecordingLength(float value);

    // The dates as "General Date" text; setting ignores text that is not a date.
    QString CreatedString() const;
    void setCreatedString(const QString& value);
    QString LastModifiedString() const;
    void setLastModifiedString(const QString& value);

    // Always marks edited.
    qint32 UsedCount() const { return m_usedCount; }
    void setUsedCount(qint32 value);
    // One line per use, newest first, each ending in CR LF.
    QString UsedHistory() const { return m_usedHistory; }
    // Library use: the database layer restores the stored history. Does not touch Edited.
    void setUsedHistory(const QString& value) { m_usedHistory = value; }
    // Seconds of all items: worked out when first asked for after the running
    // order changed (a story's read time parses its body, which a bulletin
    // read only to be published or copied need not pay for), and by UpdateLength.
    float Length() const;

    // Do not touch Edited.
    bool Locked() const override { return m_locked; }
    void setLocked(bool value) override { m_locked = value; }
    qint16 PadPauses() const { return m_padPauses; }
    void setPadPauses(qint16 value) { m_padPauses = value; }
    QString PostRecordingTasks() const { return m_postRecordingTasks; }
    void setPostRecordingTasks(const QString& value) { m_postRecordingTasks = value; }

    bool Edited() const { return m_edited; }
    // Raises BulletinEdited on every call while edited events are on.
    void setEdited(bool value);

    // Library use: the database layer turns the events off while it fills or saves.
    bool RaiseEditedEvents() const { return m_raiseEditedEvents; }
    void setRaiseEditedEvents(bool value) { m_raiseEditedEvents = value; }
    // True while the title is the generated default.
    bool TitleIsDefault() const { return m_titleIsDefault; }

    // Items, positions 1 to NumberItems.
    qint16 NumberItems() const { return static_cast<qint16>(m_items.size()); }
    std::shared_ptr<iZezeItem> ZezeItem(qint32 index) const;
    // Replaces an item in range and takes the length anew without marking edited.
    void setZezeItem(qint32 index, std::shared_ptr<iZezeItem> item);
    // An index below 1 counts as 1; beyond the new count it is refused.
    bool InsertItem(std::shared_ptr<iZezeItem> item, qint32 index);
    // The new count, or 0 for a missing item.
    qint16 AppendItem(std::shared_ptr<iZezeItem> item);
    void RemoveItem(qint32 index);
    bool ReplaceItem(qint32 index, std::shared_ptr<iZezeItem> newItem);
    // Empties the list and resets title, length, use count and history.
    void Clear();

    // Takes the length now (after an item's own duration changed).
    void UpdateLength();
    void IncrementUsedCount();

    // iZezeItem
    enZezeItemType ItemType() const override { return nitBulletin; }
    void ResetDates() override;
    void ClearReference() override;

signals:
    void BulletinEdited(bool Edited);

private:
    void markEdited() { setEdited(true); }
    void generateDefaultTitle();
    void computeLength() const;

    qint32 m_reference = 0;
    QString m_title;
    qint16 m_category = 0;
    enBulletinType m_bulletinType = btDynamic;
    float m_bulletinTime = -1;
    QDateTime m_created;
    QDateTime m_lastModified;
    qint32 m_usedCount = 0;
    QString m_usedHistory;
    mutable float m_length = 0;
    mutable bool m_lengthStale = false;
    bool m_locked = false;
    QString m_stationDatabase;
    bool m_importAdverts = false;
    QString m_padList;
    qint16 m_padPauses = 0;
    QString m_recordHDReference;
    float m_maxRecordingLength = 0;
    QString m_postRecordingTasks;
    bool m_edited = false;
    bool m_titleIsDefault = false;
    bool m_raiseEditedEvents = true;
    std::vector<std::shared_ptr<iZezeItem>> m_items;
};

} // namespace zeze
