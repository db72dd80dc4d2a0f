#pragma once
// Seconds after midnight as the "hh:nn" text used in item titles.
#include "core/Export.h"
#include <QString>

namespace zeze {

ZEZE_EXPORT QString TimeOfDayText(double secondsAfterMidnight);

} // namespace zeze
