#pragma once
// Dates as feeds write them: RFC 822 in RSS 0.9x/2.0 ("Sat, 07 Sep 2002 09:42:31
// GMT", two-digit years and the old zone names too) and W3C / RFC 3339 in RSS 1.0's
// dc:date and in Atom ("2003-12-13T18:30:02.25+01:00", or a date alone).
#include "core/Export.h"
#include <QDateTime>
#include <QString>

namespace zeze {

// The moment the text names, or an invalid QDateTime when it is not a date of
// either form (a feed's malformed date is never guessed at).
ZEZE_EXPORT QDateTime ParseFeedDate(const QString& text);

} // namespace zeze
