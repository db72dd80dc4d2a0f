#pragma once
// Date, time and duration formats, OLE serial days and GMT conversion.
#include "core/Export.h"
#include <QDateTime>
#include <QString>

namespace zeze {

// Formats with the classic format names and patterns: "General Date", "Short Date",
// "Long Date", "hh:nn", "hh:nn:ss", "ddd hh:nn", "dd/mm hh:nn", "dd mmm yyyy",
// "ddd dd mmm hh:nn", "yyyymmdd", "mmm d yyyy hh:nn:ss" ("nn" is minutes, "mm"
// after "hh" too). A null date formats as an empty text.
ZEZE_EXPORT QString FormatDate(const QDateTime& value, const QString& format);

// Local time to GMT and back.
ZEZE_EXPORT QDateTime ToGmt(const QDateTime& local);
ZEZE_EXPORT QDateTime FromGmt(const QDateTime& gmt);

// Minutes and seconds, "m:ss" ("-" prefix for negatives).
ZEZE_EXPORT QString FormatDuration(double seconds);

// OLE serial days (days since 30 December 1899, time as the fraction); the null
// date is 0.
ZEZE_EXPORT double ToOleDate(const QDateTime& value);
ZEZE_EXPORT QDateTime FromOleDate(double days);

} // namespace zeze
