/*
 * Turns seconds into back-timing texts, first rounding each value to a whole number of tenths and
 * then splitting it into fields. FormatOnAirTime wraps a time into one day and writes hh:mm:ss.
 * FormatOverUnder writes the signed gap between a length and its target.
 */
#include "controls/bulletin/BulletinTiming.h"

#include <cmath>

namespace zeze {

namespace {

QString two(qint64 v)
{
    // Pads to two digits; a longer number keeps all its digits.
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Seconds to a tenth, dropping ".0".
QString secondsText(qint64 tenths)
{
    QString text = QString::number(tenths / 10);
    if (tenths % 10)
        text += QLatin1Char('.') + QString::number(tenths % 10);
    return text;
}

} // namespace

QString FormatOnAirTime(double secondsAfterMidnight)
{
    if (!std::isfinite(secondsAfterMidnight))
        return QString();
    constexpr qint64 day = 864000; // tenths
    // Rounding to tenths before splitting turns 59.96 s into a full minute. 86442.5 s gives 864425
    // tenths, which wraps to 425 and reads "00:00:42.5". A negative time falls in the previous
    // day.
    qint64 tenths = std::llround(secondsAfterMidnight * 10) % day;
    if (tenths < 0)
        tenths += day;
    const qint64 wholeSeconds = tenths / 10;
    QString text = two(wholeSeconds / 3600) + QLatin1Char(':') + two(wholeSeconds / 60 % 60) + QLatin1Char(':') +
                   two(wholeSeconds % 60);
    if (tenths % 10)
        text += QLatin1Char('.') + QString::number(tenths % 10);
    return text;
}

QString FormatOverUnder(double length, double target)
{
    const double diff = length - target;
    if (!std::isfinite(diff))
        return QString();
    // A gap within 0.05 s either way rounds to 0 tenths and reads "on time".
    const qint64 tenths = std::llround(std::fabs(diff) * 10);
    if (tenths == 0)
        return QStringLiteral("on time");
    QString amount;
    // Under 600 tenths the amount is plain seconds. From a minute up it is minutes and padded
    // seconds: a 95.5 s gap is 955 tenths, one minute with 355 left, giving "1:35.5".
    if (tenths < 600) {
        amount = secondsText(tenths) + QStringLiteral(" s");
    } else {
        const qint64 rest = tenths % 600;
        QString sec = two(rest / 10);
        if (rest % 10)
            sec += QLatin1Char('.') + QString::number(rest % 10);
        amount = QString::number(tenths / 600) + QLatin1Char(':') + sec;
    }
    return diff > 0 ? QLatin1Char('+') + amount + QStringLiteral(" over")
                    : QLatin1Char('-') + amount + QStringLiteral(" under");
}

} // namespace zeze
