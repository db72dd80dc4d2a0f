#include "publish/capture/FeedDates.h"

#include <QRegularExpression>

namespace zeze {

namespace {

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

// Offset in seconds east of UTC for an RFC 822 zone; false when unknown.
bool zoneOffset(const QString& zone, int& seconds)
{
    const QString z = zone.toUpper();
    if (z.isEmpty() || z == QLatin1String("GMT") || z == QLatin1String("UT") || z == QLatin1String("UTC") ||
        z == QLatin1String("Z")) {
        seconds = 0;
        return true;
    }
    static const QRegularExpression numeric(QStringLiteral("^([+-])(\\d\\d):?(\\d\\d)$"));
    const auto m = numeric.match(z);
    if (m.hasMatch()) {
        const int h = m.captured(2).toInt(), min = m.captured(3).toInt();
        if (h > 14 || min > 59)
            return false;
        seconds = (h * 3600 + min * 60) * (m.captured(1) == QLatin1String("-") ? -1 : 1);
        return true;
    }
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

QDateTime rfc822(const QString& text)
{
    // [Day,] DD Mon YYYY HH:MM[:SS] [zone]
    static const QRegularExpression re(QStringLiteral(
        "^(?:[A-Za-z]{3,9},?\\s*)?(\\d{1,2})\\s+([A-Za-z]{3,9})\\.?\\s+(\\d{2,4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?"
        "(?:\\s*([A-Za-z]{1,5}|[+-]\\d\\d:?\\d\\d))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    const int month = monthNumber(m.captured(2));
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (m.captured(3).size() == 3)
        return {};
    const QDate date(year, month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    int offset = 0;
    if (month == 0 || !date.isValid() || !time.isValid() || !zoneOffset(m.captured(7), offset))
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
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
    if (m.captured(4).isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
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
    const QString t = text.simplified();
    if (t.isEmpty() || t.size() > 64)
        return {};
    const QDateTime d = t.at(0).isDigit() && t.size() >= 10 && t.at(4) == QLatin1Char('-') ? w3c(t) : rfc822(t);
    return d.isValid() ? d.toUTC() : QDateTime();
}

} // namespace zeze
