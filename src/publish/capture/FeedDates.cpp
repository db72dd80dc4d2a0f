/*
 * Turns the date text of a feed item into a UTC QDateTime. ParseFeedDate collapses the whitespace
 * and then chooses a reader. A text that starts like "2003-12-13" goes to the W3C reader; anything
 * else goes to rfc822. rfc822 first tries a hand-written scanner for the common form and falls
 * back to a regular expression. Both RFC 822 paths hand their pieces to fromParts, which checks
 * the date, the time and the zone through zoneOffset. Any part that fails gives a null QDateTime
 * instead of a guess.
 */
#include "publish/capture/FeedDates.h"

#include <QRegularExpression>

namespace zeze {

namespace {

// Only the first three letters count, in any case, so "September" and "Sept" both give 9. No match
// gives 0, which fromParts rejects.
int monthNumber(const QString& name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString m = name.left(3).toLower();
    for (int i = 0; i < 12; ++i)
        if (m == QLatin1String(months[i]))
            return i + 1;
    return 0;
}

// Callers make sure that from + n lies inside t; this loop does not check it.
bool isDigits(const QString& t, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < from + n; ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Meant for a range that isDigits has already accepted: "0942" read from 0 with n = 2 gives 9.
int digits(const QString& t, qsizetype from, qsizetype n)
{
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i)
        v = v * 10 + (t[i].unicode() - '0');
    return v;
}

bool isAsciiLetters(const QString& t, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = t[i].unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// Offset in seconds east of UTC for an RFC 822 zone; false when unknown.
bool zoneOffset(const QString& zone, int& seconds)
{
    // An empty zone counts as UTC, because the zone is optional in both forms.
    const QString z = zone.toUpper();
    if (z.isEmpty() || z == QLatin1String("GMT") || z == QLatin1String("UT") || z == QLatin1String("UTC") ||
        z == QLatin1String("Z")) {
        seconds = 0;
        return true;
    }
    // "+0530" gives h = 5 and min = 30, so 19800 seconds; "-0800" gives -28800. Offsets above 14
    // hours are rejected.
    if (z.size() == 5 && (z[0] == QLatin1Char('+') || z[0] == QLatin1Char('-')) && isDigits(z, 1, 4)) {
        const int h = digits(z, 1, 2), min = digits(z, 3, 2);
        if (h > 14 || min > 59)
            return false;
        seconds = (h * 3600 + min * 60) * (z[0] == QLatin1Char('-') ? -1 : 1);
        return true;
    }
    // This catches the colon form "+05:30" that the five-character test above lets through.
    static const QRegularExpression numeric(QStringLiteral("^([+-])(\\d\\d):?(\\d\\d)$"));
    const auto m = numeric.match(z);
    if (m.hasMatch()) {
        const int h = m.captured(2).toInt(), min = m.captured(3).toInt();
        if (h > 14 || min > 59)
            return false;
        seconds = (h * 3600 + min * 60) * (m.captured(1) == QLatin1String("-") ? -1 : 1);
        return true;
    }
    // A short list of North American and European names; any other name makes the whole date
    // invalid.
    static const struct {
        const char* name;
        int hours;
    } named[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6},
                 {"PST", -8}, {"PDT", -7}, {"BST", 1},  {"CET", 1},  {"CEST", 2}};
    for (const auto& n : named)
        if (z == QLatin1String(n.name)) {
            seconds = n.hours * 3600;
            return true;
        }
    return false;
}

QDateTime fromParts(int day, const QString& monthName, const QString& yearText, int hour, int minute, int second,
                    const QString& zone)
{
    const int month = monthNumber(monthName);
    int year = yearText.toInt();
    // Two-digit years are windowed: "02" becomes 2002 and "99" becomes 1999. Three digits are
    // refused, and four digits are used as written.
    if (yearText.size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearText.size() == 3)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    int offset = 0;
    if (month == 0 || !date.isValid() || !time.isValid() || !zoneOffset(zone, offset))
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

// The form nearly every feed writes ("Sat, 07 Sep 2002 09:42:31 GMT", the day's
// name, the seconds and the zone optional) read without the expression, which
// is a good part of a large feed's parse; null for anything else.
QDateTime rfc822Common(const QString& t)
{
    qsizetype i = 0;
    // The day name is skipped only as exactly three letters, a comma and a space. "Saturday, ..."
    // is left to the expression.
    if (t.size() >= 5 && isAsciiLetters(t, 0, 3) && t[3] == QLatin1Char(',') && t[4] == QLatin1Char(' '))
        i = 5;
    // A space right after the first digit marks a one-digit day: for "7 Sep 2002 09:42", dayDigits
    // is 1.
    const qsizetype dayDigits = i + 1 < t.size() && t[i + 1] == QLatin1Char(' ') ? 1 : 2;
    // day, space, month, space, year, space, HH:MM
    if (t.size() < i + dayDigits + 1 + 3 + 1 + 4 + 1 + 5 || !isDigits(t, i, dayDigits))
        return {};
    // The length test above means every index read up to the minutes lies inside t. For "07 Sep
    // 2002 09:42" it needs 17 characters.
    const int day = digits(t, i, dayDigits);
    i += dayDigits;
    // Only the shape of the month is checked here; monthNumber decides later whether the letters
    // name a month.
    if (t[i] != QLatin1Char(' ') || !isAsciiLetters(t, i + 1, 3) || t[i + 4] != QLatin1Char(' ') ||
        !isDigits(t, i + 5, 4) || t[i + 9] != QLatin1Char(' '))
        return {};
    const QString month = t.mid(i + 1, 3);
    const QString year = t.mid(i + 5, 4);
    // The 10 characters skipped are " Mon YYYY ", which leaves i on the hour.
    i += 10;
    if (t.size() < i + 5 || !isDigits(t, i, 2) || t[i + 2] != QLatin1Char(':') || !isDigits(t, i + 3, 2))
        return {};
    const int hour = digits(t, i, 2), minute = digits(t, i + 3, 2);
    i += 5;
    int second = 0;
    // Seconds are optional: in "... 09:42 GMT" the next character is a space, so second stays 0.
    if (i + 3 <= t.size() && t[i] == QLatin1Char(':')) {
        if (!isDigits(t, i + 1, 2))
            return {};
        second = digits(t, i + 1, 2);
        i += 3;
    }
    QString zone;
    // Trailing text must be one space and then a 1-5 letter name or ±HHMM. Any other ending
    // returns null, and rfc822 then tries the expression.
    if (i < t.size()) {
        if (t[i] != QLatin1Char(' '))
            return {};
        zone = t.mid(i + 1);
        const bool letters = zone.size() >= 1 && zone.size() <= 5 && isAsciiLetters(zone, 0, zone.size());
        const bool numeric =
            zone.size() == 5 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-')) && isDigits(zone, 1, 4);
        if (!letters && !numeric)
            return {};
    }
    return fromParts(day, month, year, hour, minute, second, zone);
}

QDateTime rfc822(const QString& text)
{
    // Any null result from the scanner, such as an unknown zone name, is tried again with the
    // expression. The expression also takes long day names, "Sept.", one-digit hours and "+05:30".
    if (const QDateTime d = rfc822Common(text); d.isValid())
        return d;
    // [Day,] DD Mon YYYY HH:MM[:SS] [zone]
    static const QRegularExpression re(QStringLiteral(
        "^(?:[A-Za-z]{3,9},?\\s*)?(\\d{1,2})\\s+([A-Za-z]{3,9})\\.?\\s+(\\d{2,4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?"
        "(?:\\s*([A-Za-z]{1,5}|[+-]\\d\\d:?\\d\\d))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return fromParts(m.captured(1).toInt(), m.captured(2), m.captured(3), m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), m.captured(7));
}

QDateTime w3c(const QString& text)
{
    // YYYY-MM-DD[Thh:mm[:ss[.fff]](Z|+hh:mm)]
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?"
                       "\\s*([Zz]|[+-]\\d\\d:?\\d\\d)?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return {};
    // A date with no time means midnight UTC.
    if (m.captured(4).isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // The fraction is cut or padded to milliseconds: ".25" gives 250 and ".123456" gives 123.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(),
                     ms);
    int offset = 0;
    // A time without a zone is taken as UTC, as feed readers do.
    if (!time.isValid() || !zoneOffset(m.captured(8), offset))
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

} // namespace

QDateTime ParseFeedDate(const QString& text)
{
    // simplified() trims the text and turns every run of whitespace into a single space, which is
    // what the scanner's fixed single-space positions expect.
    const QString t = text.simplified();
    if (t.isEmpty() || t.size() > 64)
        return {};
    // A dash at index 4 after a leading digit marks "YYYY-": "2003-12-13T..." goes to w3c. In "07
    // Sep 2002" index 4 is a letter, so it goes to rfc822.
    const QDateTime d = t.at(0).isDigit() && t.size() >= 10 && t.at(4) == QLatin1Char('-') ? w3c(t) : rfc822(t);
    // Every valid result is converted to UTC, so dates from different zones compare directly.
    return d.isValid() ? d.toUTC() : QDateTime();
}

} // namespace zeze
