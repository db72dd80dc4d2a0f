/*
 * Turns cart texts into numbers so that a cart and its range bounds compare as numbers, not as
 * text.
 */
#include "components/playout/clsPlayoutSysAudio.h"

namespace zeze {

bool clsPlayoutSysAudio::HDRefNumber(const QString& HDReference, qint64& Number)
{
    const QString text = HDReference.trimmed();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Only ASCII digits pass, so a sign, a space inside the text or another script's digits
        // fails; toLongLong still reports overflow.
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    bool ok = false;
    Number = text.toLongLong(&ok);
    return ok;
}

bool clsPlayoutSysAudio::HDRefInRange(const QString& HDReference, const QString& RangeStart, const QString& RangeEnd)
{
    qint64 cart = 0;
    qint64 first = 0;
    qint64 last = 0;
    if (!HDRefNumber(HDReference, cart) || !HDRefNumber(RangeStart, first) || !HDRefNumber(RangeEnd, last))
        return false;
    return cart >= first && cart <= last;
}

} // namespace zeze
