#pragma once
// A timed advert-break placeholder inside a bulletin; never stored on its own.
#include "core/Export.h"
#include "model/ZezeTypes.h"

namespace zeze {

class ZEZE_EXPORT cZezeAdvert : public iZezeItem {
public:
    // Time of day of the break, seconds after midnight.
    float ReferenceTime() const { return m_referenceTime; }
    void setReferenceTime(float value) { m_referenceTime = value; }
    float AudioDuration() const { return m_audioDuration; }
    void setAudioDuration(float value) { m_audioDuration = value; }

    // iZezeItem: the title is derived from the time; category and reference are fixed.
    QString Title() const override;
    void setTitle(const QString&) override {}
    qint16 Category() const override { return 0; }
    void setCategory(qint16) override {}
    bool Locked() const override { return m_locked; }
    void setLocked(bool value) override { m_locked = value; }
    enZezeItemType ItemType() const override { return nitAdvert; }
    qint32 Reference() const override { return 0; }
    void ResetDates() override {}
    void ClearReference() override {}

private:
    float m_referenceTime = 0;
    float m_audioDuration = 30;
    bool m_locked = false;
};

} // namespace zeze
