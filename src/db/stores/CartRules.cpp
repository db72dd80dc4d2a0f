/*
 * Answers both cart questions by asking the context's playout system whether an HD reference lies
 * in a number range from the settings, with fixed fallbacks when no settings are loaded.
 */
#include "db/stores/CartRules.h"

#include "db/DbContext.h"
#include "db/cZezeDBSettings.h"

namespace zeze {

bool CartRules::CanAutoAlterAudio(const QString& HDReference) const
{
    if (!m_ctx.playout)
        return false;
    // The cart right is checked only for a user whose carts are restricted.
    if (m_ctx.currentUser && m_ctx.currentUser->RestrictCarts() && !m_ctx.currentUser->CanAlterCart(HDReference))
        return false;
    const qint32 start = m_ctx.settings ? m_ctx.settings->AlterAudioRangeStart() : 9001;
    const qint32 end = m_ctx.settings ? m_ctx.settings->AlterAudioRangeEnd() : 9999;
    return m_ctx.playout->HDRefInRange(HDReference, QString::number(start), QString::number(end));
}

bool CartRules::AudioInCaptureAudioRange(const QString& HDReference) const
{
    if (!m_ctx.playout)
        return false;
    // Without settings the capture range runs from 0 to 0.
    const qint32 start = m_ctx.settings ? m_ctx.settings->CaptureAudioRangeStart() : 0;
    const qint32 end = m_ctx.settings ? m_ctx.settings->CaptureAudioRangeEnd() : 0;
    return m_ctx.playout->HDRefInRange(HDReference, QString::number(start), QString::number(end));
}

} // namespace zeze
