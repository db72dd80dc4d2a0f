/*
 * Turns dates into text with classic patterns and converts between time bases. tokenise splits a
 * pattern into literal and field tokens, tokensOf caches that split per thread, and render walks
 * the tokens, appending numbers or C-locale day and month names. FormatDate first maps named
 * formats such as "General Date" to fixed patterns. The rest converts local time and GMT, formats
 * durations as m:ss, and converts to and from OLE serial days counted from kOleEpoch.
 */
#include "core/DateText.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace zeze {

namespace {

enum class Tok { Literal, Day, Month, Year, Hour, Minute, Second, AmPm };

struct Token {
    Tok kind;
    // For literals the width is 0, and the text is kept instead.
    int width; // letters in the pattern
    QString text;
};

// Splits a classic format ("dd mmm yyyy hh:nn") into tokens. Letters are matched
// without case; "m" means minutes after an hour or before a second.
QList<Token> tokenise(const QString& format)
{
    QList<Token> tokens;
    int i = 0;
    const int n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        // Quoted text is literal; a quote that is never closed runs to the end of the format.
        if (c == QLatin1Char('"')) {
            const int close = format.indexOf(QLatin1Char('"'), i + 1);
            const int end = close < 0 ? n : close;
            tokens.append({Tok::Literal, 0, format.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        // A backslash makes the next character literal; a trailing backslash falls through and
        // becomes a one-character literal.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            tokens.append({Tok::Literal, 0, format.mid(i + 1, 1)});
            i += 2;
            continue;
        }
        // Checked before the letter runs, so the M of AM/PM is not taken for a month.
        if (format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.append({Tok::AmPm, 5, format.mid(i, 5)});
            i += 5;
            continue;
        }
        // Counts the repeated letter without case, so "yyyy" becomes one Year token of width 4 and
        // "Dd" one Day token of width 2.
        int run = 1;
        while (i + run < n && format.at(i + run).toLower() == lc)
            ++run;
        Tok kind = Tok::Literal;
        if (lc == QLatin1Char('d'))
            kind = Tok::Day;
        else if (lc == QLatin1Char('m'))
            kind = Tok::Month;
        else if (lc == QLatin1Char('y'))
            kind = Tok::Year;
        else if (lc == QLatin1Char('h'))
            kind = Tok::Hour;
        else if (lc == QLatin1Char('n'))
            kind = Tok::Minute;
        else if (lc == QLatin1Char('s'))
            kind = Tok::Second;
        if (kind == Tok::Literal)
            tokens.append({Tok::Literal, 0, format.mid(i, run)});
        else
            tokens.append({kind, run, QString()});
        i += run;
    }
    // Month tokens of one or two letters next to a time part are minutes.
    for (int t = 0; t < tokens.size(); ++t) {
        // Only "m" and "mm" can turn into minutes; "mmm" and longer always name the month.
        if (tokens[t].kind != Tok::Month || tokens[t].width > 2)
            continue;
        int p = t - 1;
        while (p >= 0 && tokens[p].kind == Tok::Literal)
            --p;
        int q = t + 1;
        while (q < tokens.size() && tokens[q].kind == Tok::Literal)
            ++q;
        // Literals between tokens are skipped, so in "hh:mm" and "mm:ss" the m's are minutes,
        // while in "dd/mm" they stay the month.
        if ((p >= 0 && tokens[p].kind == Tok::Hour) || (q < tokens.size() && tokens[q].kind == Tok::Second))
            tokens[t].kind = Tok::Minute;
    }
    return tokens;
}

// A program uses a handful of formats, each many times (a list formats three
// per row): each is split into tokens once per thread.
const QList<Token>& tokensOf(const QString& format)
{
    thread_local QHash<QString, QList<Token>> known;
    auto it = known.constFind(format);
    if (it == known.constEnd()) {
        // At 64 formats the whole cache is dropped. A caller must finish with the returned list
        // before calling again on the same thread, because an insert may clear or rehash the
        // table.
        if (known.size() >= 64)
            known.clear();
        it = known.insert(format, tokenise(format));
    }
    return *it;
}

// Pads to two digits, so 7 gives "07"; outside 0 to 99 the plain number is kept, so 123 stays
// "123".
QString two(int v)
{
    if (v < 0 || v > 99)
        return QString::number(v).rightJustified(2, QLatin1Char('0'));
    const QChar digits[2] = {QChar(u'0' + v / 10), QChar(u'0' + v % 10)};
    return QString(digits, 2);
}

// A number of one or two digits (width 1) or always two, appended in place:
// a list formats a few of them for every row it shows.
void appendNumber(QString& out, int v, int width)
{
    if (v < 0 || v > 99) {
        out += width == 1 ? QString::number(v) : two(v);
        return;
    }
    // Width 1 writes 7 as "7" and 12 as "12"; any other width writes 7 as "07".
    if (width != 1 || v > 9)
        out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

QString render(const QDateTime& value, const QString& format)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const QList<Token>& tokens = tokensOf(format);
    // AM/PM anywhere in the pattern switches every hour to the 12-hour clock, so the check has to
    // run before an hour that precedes it is rendered.
    bool twelveHour = false;
    for (const Token& tok : tokens)
        if (tok.kind == Tok::AmPm)
            twelveHour = true;
    QString out;
    out.reserve(format.size() + 8);
    for (const Token& tok : tokens) {
        switch (tok.kind) {
        case Tok::Literal:
            out += tok.text;
            break;
        case Tok::Day:
            // "d" and "dd" give the day number, "ddd" the short English day name, and four or more
            // letters the long name.
            if (tok.width <= 2)
                appendNumber(out, d.day(), tok.width);
            else if (tok.width == 3)
                out += QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += QLocale::c().dayName(d.dayOfWeek(), QLocale::LongFormat);
            break;
        case Tok::Month:
            if (tok.width <= 2)
                appendNumber(out, d.month(), tok.width);
            else if (tok.width == 3)
                out += QLocale::c().monthName(d.month(), QLocale::ShortFormat);
            else
                out += QLocale::c().monthName(d.month(), QLocale::LongFormat);
            break;
        case Tok::Year:
            // Two-digit years keep the last two digits, so 2024 gives "24"; three letters or more
            // give the full year.
            if (tok.width <= 2)
                appendNumber(out, d.year() % 100, 2);
            else
                out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            break;
        case Tok::Hour: {
            int h = t.hour();
            if (twelveHour) {
                // 0 becomes 12, 13 becomes 1, and 12 stays 12.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            appendNumber(out, h, tok.width);
            break;
        }
        case Tok::Minute:
            appendNumber(out, t.minute(), tok.width);
            break;
        case Tok::Second:
            appendNumber(out, t.second(), tok.width);
            break;
        case Tok::AmPm: {
            const bool pm = t.hour() >= 12;
            QString s = pm ? QStringLiteral("PM") : QStringLiteral("AM");
            // Follows the case of the first letter written in the pattern: "am/pm" gives "pm",
            // "AM/PM" gives "PM".
            if (tok.text.at(0).isLower())
                s = s.toLower();
            out += s;
            break;
        }
        }
    }
    return out;
}

const QString kShortDate = QStringLiteral("dd/mm/yyyy");
const QString kLongDate = QStringLiteral("dd mmmm yyyy");
const QString kLongTime = QStringLiteral("hh:nn:ss");
// Expands to "dd/mm/yyyy hh:nn:ss".
const QString kGeneralDate = kShortDate + QLatin1Char(' ') + kLongTime;

const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

QString FormatDate(const QDateTime& value, const QString& format)
{
    if (!value.isValid())
        return QString();
    // Names are matched trimmed and without case, while any other format is rendered as given,
    // untrimmed.
    const QString f = format.trimmed();
    if (f.compare(QLatin1String("General Date"), Qt::CaseInsensitive) == 0) {
        // The date part is left out at the zero date, the time part at midnight.
        const bool hasDate = value.date() != kOleEpoch;
        // For example, 30 December 1899 at 14:00 gives "14:00:00", and any date at midnight gives
        // "dd/mm/yyyy" only. The zero date at midnight has neither part and gives "00:00:00".
        const bool hasTime = value.time() != QTime(0, 0);
        if (hasDate && hasTime)
            return render(value, kGeneralDate);
        return render(value, hasDate ? kShortDate : kLongTime);
    }
    if (f.compare(QLatin1String("Short Date"), Qt::CaseInsensitive) == 0)
        return render(value, kShortDate);
    if (f.compare(QLatin1String("Long Date"), Qt::CaseInsensitive) == 0)
        return render(value, kLongDate);
    if (f.compare(QLatin1String("Long Time"), Qt::CaseInsensitive) == 0)
        return render(value, kLongTime);
    if (f.compare(QLatin1String("Short Time"), Qt::CaseInsensitive) == 0)
        return render(value, QStringLiteral("hh:nn"));
    return render(value, format);
}

QDateTime ToGmt(const QDateTime& local)
{
    if (!local.isValid())
        return QDateTime();
    return local.toUTC();
}

QDateTime FromGmt(const QDateTime& gmt)
{
    if (!gmt.isValid())
        return QDateTime();
    // The wall-clock value is GMT whatever the QDateTime claims to be.
    const QDateTime utc = gmt.timeSpec() == Qt::UTC ? gmt : QDateTime(gmt.date(), gmt.time(), QTimeZone::utc());
    return utc.toLocalTime();
}

QString FormatDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Rounds to whole seconds and does not carry into hours: 125.6 gives "2:06" and 3700 gives
    // "61:40".
    const qint64 total = std::llround(std::fabs(seconds));
    const QString text = QString::number(total / 60) + QLatin1Char(':') + two(static_cast<int>(total % 60));
    // A negative value that rounds to zero, such as -0.4, gives "0:00" without a sign.
    return (seconds < 0 && total != 0) ? QLatin1Char('-') + text : text;
}

double ToOleDate(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    // OLE dates are wall-clock values; a time zone other than local is shown as local.
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    // For example, 31 December 1899 06:00 gives 1.25, and 29 December 1899 06:00 gives -1.25.
    const double days = static_cast<double>(kOleEpoch.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight, as OLE does.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime FromOleDate(double days)
{
    // 0.0 is the null date, matching what ToOleDate returns for an invalid value.
    if (days == 0.0 || !std::isfinite(days) || std::fabs(days) > 2958466.0)
        return QDateTime();
    const double whole = std::trunc(days);
    // The fraction is taken from the absolute value, so -1.25 gives day -1 at 06:00, which is 29
    // December 1899 06:00.
    qint64 ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    qint64 dayCount = static_cast<qint64>(whole);
    // Rounding can reach a whole day: 1.9999999999 gives 86400000 ms, so the result becomes 1
    // January 1900 at 00:00.
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        dayCount += days >= 0 ? 1 : -1;
    }
    return QDateTime(kOleEpoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace zeze
