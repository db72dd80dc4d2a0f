#pragma once
// Record of one audio item: a cut on the playout system known by its cart.
#include "core/Export.h"
#include <QDateTime>
#include <QObject>
#include <QString>

#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cZezeAudio : public QObject, public iZezeItem {
    Q_OBJECT
public:
    explicit cZezeAudio(QObject* parent = nullptr);
    ~cZezeAudio() override;

    qint32 Reference() const override { return m_reference; }
    // Library use (the database layer): marks edited only when the value changes.
    void setReference(qint32 value);

    // Texts and the category are stored and mark the record edited only when different.
    QString HDReference() const { return m_hdReference; }
    void setHDReference(const QString& value);
    QString Title() const override { return m_title; }
    void setTitle(const QString& value) override;
    QString Author() const { return m_author; }
    void setAuthor(const QString& value);
    QString OutCue() const { return m_outCue; }
    void setOutCue(const QString& value);
    qint16 Category() const override { return m_category; }
    void setCategory(qint16 value) override;

    // Dates and the duration always mark the record edited.
    QDateTime Created() const { return m_created; }
    void setCreated(const QDateTime& value);
    QDateTime LastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime& value);
    float AudioDuration() const { return m_audioDuration; }
    void setAudioDuration(float value);

    bool Edited() const { return m_edited; }
    // Raises Edited only when the flag changes.
    void setEdited(bool value);

    // iZezeItem
    bool Locked() const override { return m_locked; }
    void setLocked(bool value) override { m_locked = value; }
    enZezeItemType ItemType() const override { return nitAudio; }
    void ResetDates() override;
    void ClearReference() override;

signals:
    // Connect with qOverload<bool>(&cZezeAudio::Edited).
    void Edited(bool Edited);

private:
    void markEdited() { setEdited(true); }

    qint32 m_reference = 0;
    QString m_hdReference;
    QString m_title;
    QString m_author;
    QString m_outCue;
    qint16 m_category = 0;
    QDateTime m_created;
    QDateTime m_lastModified;
    float m_audioDuration = 0;
    bool m_edited = false;
    bool m_locked = false;
};

} // namespace zeze
