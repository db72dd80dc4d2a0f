/*
 * Turns text and dates into SQL literals for two dialects, SQL Server and the other one, which
 * takes dates between # signs, and converts dates to and from the XML text form; date formatting
 * goes through FormatDate with its own pattern letters.
 */
#include "core/SqlText.h"

#include "core/DateText.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace zeze {

QString EscapeSQLText(const QString& text, bool isSQLServer, bool escapeUnderscore)
{
    // One pass, character by character: parking brackets on stand-in characters
    // turned control characters 1 and 2 of the text into brackets.
    const bool percent = !isSQLServer || escapeUnderscore;
    const bool underscore = isSQLServer && escapeUnderscore;
    QString s;
    s.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            s += QStringLiteral("''");
        else if (percent && c == QLatin1Char('%'))
            s += QStringLiteral("[%]");
        else if (underscore && c == QLatin1Char('_'))
            s += QStringLiteral("[_]");
        else
            s += c;
    }
    return s;
}

QString SQLDateLiteral(const QDateTime& value, bool isSQLServer)
{
    // The null date is the OLE zero date, 30 December 1899 at midnight.
    const QDateTime v = value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    if (isSQLServer)
        return QLatin1Char('\'') + FormatDate(v, QStringLiteral("yyyymmdd hh:nn:ss")) + QLatin1Char('\'');
    return QLatin1Char('#') + FormatDate(v, QStringLiteral("mmm d yyyy hh:nn:ss")) + QLatin1Char('#');
}

QString XMLDateText(const QDateTime& value)
{
    // An invalid date gives empty text rather than a zero date.
    if (!value.isValid())
        return QString();
    return FormatDate(value, QStringLiteral("yyyy-mm-dd")) + QLatin1Char('T') +
           FormatDate(value, QStringLiteral("hh:nn:ss"));
}

QDateTime XMLDateFromText(const QString& text)
{
    // The date is required; the time, the seconds, a fraction of 1 to 9 digits and a zone (Z or
    // ±hh:mm, colon optional) are optional.
    static const QRegularExpression re(
        QStringLiteral(
            R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    if (!m.captured(7).isEmpty())
        ms = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // Absent time parts capture as empty text, which converts to 0, so a bare date means midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // A matching but impossible value, such as month 13, yields a null date.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offset = 0;
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05:30" gives digits 0530, so (5*60+30)*60 = 19800 seconds.
        offset = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offset = -offset;
    }
    // A zoned value is shifted to local time; a value without a zone is kept as written.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

} // namespace zeze
