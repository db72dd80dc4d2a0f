#pragma once
// One cut on the playout system, as the engine hands it out (fetch) and takes it
// back (save). A plain holder: changing it changes nothing on the playout system
// until it is saved through clsPlayoutSysAudio::SaveHDItem.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>
#include <memory>

namespace zeze {

class ZEZE_EXPORT clsHDItem {
public:
    clsHDItem() = default;
    explicit clsHDItem(QString HDReference) : m_hdReference(std::move(HDReference)) {}

    // The cart.
    QString HDReference() const { return m_hdReference; }
    void setHDReference(const QString& value) { m_hdReference = value; }

    QString Title() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }
    QString Author() const { return m_author; }
    void setAuthor(const QString& value) { m_author = value; }
    QString OutCue() const { return m_outCue; }
    void setOutCue(const QString& value) { m_outCue = value; }

    // Seconds; negative when the cart holds no audio.
    float Duration() const { return m_duration; }
    void setDuration(float value) { m_duration = value; }

    // Name of the playout system's own category ("Zeze" for the newsroom's cuts).
    QString PlayoutCategory() const { return m_playoutCategory; }
    void setPlayoutCategory(const QString& value) { m_playoutCategory = value; }

    // The news database's audio category number of the cut.
    qint16 NewsCategory() const { return m_newsCategory; }
    void setNewsCategory(qint16 value) { m_newsCategory = value; }

    // Full name of the cut's audio file; empty when the cart is empty or the
    // engine does not expose files.
    QString AudioFilename() const { return m_audioFilename; }
    void setAudioFilename(const QString& value) { m_audioFilename = value; }

    // Copies every detail except the cart (used to refresh a list entry).
    void CopyDetailsFrom(const clsHDItem& other);

private:
    QString m_hdReference;
    QString m_title;
    QString m_author;
    QString m_outCue;
    float m_duration = 0.0f;
    QString m_playoutCategory;
    qint16 m_newsCategory = 0;
    QString m_audioFilename;
};

} // namespace zeze
