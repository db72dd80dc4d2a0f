#include "model/TimeOfDay.h"

#include <QTime>
#include <cmath>

namespace zeze {

QString TimeOfDayText(double secondsAfterMidnight)
{
    if (!std::isfinite(secondsAfterMidnight))
        secondsAfterMidnight = 0;
    // A time of day wraps like a clock, so 24:00 reads 00:00 and negatives count back.
    qint64 secs = static_cast<qint64>(std::floor(secondsAfterMidnight)) % 86400;
    if (secs < 0)
        secs += 86400;
    return QTime(0, 0).addSecs(static_cast<int>(secs)).toString(QStringLiteral("HH:mm"));
}

} // namespace zeze
