/*
 * Tries the text in stages and stops at the first stage that reads it: ISO 8601, then fixed
 * day-first and year-first patterns, then the system locale's short and long forms, and last a
 * time alone set on kZeroDay. Runs of whitespace are collapsed to one blank first, so a doubled
 * blank between the parts does not stop a match.
 */
#include "model/DateParse.h"

#include <QLocale>
#include <QStringList>

namespace zeze {

namespace {

// The zero date's day, which a bare time of day belongs to.
const QDate kZeroDay(1899, 12, 30);

// Tries each pattern in list order, so a pattern listed earlier wins. The value is rebuilt from
// its date and time alone.
bool TryFormats(const QString& text, const QStringList& formats, QDateTime* result)
{
    for (const QString& format : formats) {
        QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid()) {
            *result = QDateTime(dt.date(), dt.time());
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseDateText(const QString& input, QDateTime* result)
{
    const QString text = input.simplified();
    // A null result pointer is refused before any parsing, so the later stages can always write
    // through it.
    if (text.isEmpty() || !result)
        return false;

    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid()) {
        *result = dt.toLocalTime();
        return true;
    }
    static const QStringList dateTimeFormats = {
        QStringLiteral("dd/MM/yyyy HH:mm:ss"),  QStringLiteral("d/M/yyyy H:mm:ss"),
        QStringLiteral("dd/MM/yyyy HH:mm"),     QStringLiteral("d/M/yyyy H:mm"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),  QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("dd MMM yyyy HH:mm:ss"), QStringLiteral("d MMM yyyy HH:mm:ss"),
        QStringLiteral("dd MMM yyyy HH:mm"),    QStringLiteral("d MMM yyyy HH:mm"),
        QStringLiteral("dd/MM/yyyy"),           QStringLiteral("d/M/yyyy"),
        QStringLiteral("yyyy-MM-dd"),           QStringLiteral("dd MMM yyyy"),
        QStringLiteral("d MMM yyyy"),           QStringLiteral("d MMMM yyyy"),
        QStringLiteral("dddd, d MMMM yyyy"),    QStringLiteral("dddd d MMMM yyyy"),
    };
    if (TryFormats(text, dateTimeFormats, result))
        return true;

    const QLocale locale = QLocale::system();
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        // For each format type, a full date and time is tried before a date alone; a date alone
        // gets midnight.
        dt = locale.toDateTime(text, type);
        if (dt.isValid()) {
            *result = dt;
            return true;
        }
        const QDate d = locale.toDate(text, type);
        if (d.isValid()) {
            *result = QDateTime(d, QTime(0, 0));
            return true;
        }
    }

    static const QStringList timeFormats = {QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss"),
                                            QStringLiteral("HH:mm"), QStringLiteral("H:mm")};
    for (const QString& format : timeFormats) {
        const QTime t = QTime::fromString(text, format);
        if (t.isValid()) {
            *result = QDateTime(kZeroDay, t);
            return true;
        }
    }

    return false;
}

} // namespace zeze
