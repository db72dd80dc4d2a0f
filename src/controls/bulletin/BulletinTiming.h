#pragma once
// The texts of back-timing: times on air and how far a bulletin runs over or
// under its target. Times are seconds after midnight, shown to a tenth.
#include "core/Export.h"
#include <QString>

namespace zeze {

// "08:00:42.5"; whole seconds without the tenth ("08:00:30"). Past midnight
// wraps to the next day's time.
ZEZE_EXPORT QString FormatOnAirTime(double secondsAfterMidnight);

// Length against a target: "+12.5 s over", "-4 s under", "+1:35.5 over",
// "on time" within a twentieth of a second.
ZEZE_EXPORT QString FormatOverUnder(double length, double target);

} // namespace zeze
