#pragma once
// Seconds after midnight as the "hh:nn" text used in item titles.
#include <QString>

namespace zeze {

QString TimeOfDayText(double secondsAfterMidnight);

} // namespace zeze
