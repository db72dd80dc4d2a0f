#pragma once
// Date, time and duration formats, OLE serial days and GMT conversion.
#include <QDateTime>
#include <QString>

namespace zeze {

// Formats with the classic format names and patterns: "General Date", "Short Date",
// "Long Date", "hh:nn", "hh:nn:ss", "ddd hh:nn", "dd/mm hh:nn", "dd mmm yyyy",
// "ddd dd mmm hh:nn", "yyyymmdd", "mmm d yyyy hh:nn:ss" ("nn" is minutes, "mm"
// after "hh" too). A null date formats as an empty text.
QString FormatDate(const QDateTime& value, const QString& format);

// Local time to GMT and back.
QDateTime ToGmt(const QDateTime& local);
QDateTime FromGmt(const QDateTime& gmt);

// Minutes and seconds, "m:ss" ("-" prefix for negatives).
QString FormatDuration(double seconds);

// OLE serial days (days since 30 December 1899, time as the fraction); the null
// date is 0.
double ToOleDate(const QDateTime& value);
QDateTime FromOleDate(double days);

} // namespace zeze
