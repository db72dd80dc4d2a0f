/*
 * Tests the conversions between date-times, numbers and text used for SQL, XML and display. The
 * tests cover escaping text for SQL, SQL date literals in two forms, XML date text both ways,
 * named and pattern date formats, minute:second durations, serial day numbers, and GMT conversion.
 * Most tests run a table of cases in one loop and stream the inputs into the failure message, so a
 * failing row names itself.
 */
#include "core/DateText.h"
#include "core/SqlText.h"

#include "PrintQt.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace zeze;

TEST(EscapeSQLText, QuotesWildcardsAndBrackets)
{
    // sqlServer picks the dialect, and underscore says whether '_' is escaped. Quotes are doubled
    // in both dialects. '%' is bracketed except for SQL Server without underscore escaping, '_'
    // only for SQL Server with it, and existing brackets are left alone.
    const struct {
        const char* text;
        bool sqlServer, underscore;
        const char* expected;
    } cases[] = {
        {"O'Neil", true, false, "O''Neil"},
        {"O'Neil's 'x'", false, false, "O''Neil''s ''x''"},
        {"50%", true, false, "50%"},
        {"50%", true, true, "50[%]"},
        {"50%", false, false, "50[%]"},
        {"a_b", true, false, "a_b"},
        {"a_b", true, true, "a[_]b"},
        {"a_b", false, true, "a_b"},
        {"[Breaking] news", true, true, "[Breaking] news"},
        {"[50%]_", true, true, "[50[%]][_]"},
        {"", true, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeSQLText(QString::fromUtf8(c.text), c.sqlServer, c.underscore), QString::fromUtf8(c.expected))
            << c.text << " server=" << c.sqlServer << " underscore=" << c.underscore;
}

TEST(SQLDateLiteral, BothForms)
{
    const QDateTime when(QDate(2018, 2, 14), QTime(9, 5, 3));
    // The true form is a quoted yyyymmdd hh:nn:ss. The false form is hash-delimited, with a month
    // abbreviation and unpadded day.
    EXPECT_EQ(SQLDateLiteral(when, true), QStringLiteral("'20180214 09:05:03'"));
    EXPECT_EQ(SQLDateLiteral(when, false), QStringLiteral("#Feb 14 2018 09:05:03#"));
    EXPECT_EQ(SQLDateLiteral(QDateTime(QDate(2018, 12, 1), QTime(23, 59, 59)), true),
              QStringLiteral("'20181201 23:59:59'"));
    // The null date is the zero date, never an empty literal.
    EXPECT_EQ(SQLDateLiteral(QDateTime(), true), QStringLiteral("'18991230 00:00:00'"));
}

TEST(XMLDateText, WritesAndReadsBack)
{
    const QDateTime when(QDate(2018, 2, 14), QTime(9, 5, 3));
    EXPECT_EQ(XMLDateText(when), QStringLiteral("2018-02-14T09:05:03"));
    // Reading back written text gives the same value, and a date with no time reads as midnight.
    EXPECT_EQ(XMLDateFromText(XMLDateText(when)), when);
    EXPECT_EQ(XMLDateFromText(QStringLiteral("2018-02-14")), QDateTime(QDate(2018, 2, 14), QTime(0, 0)));
    // Text with Z or an offset is converted to local time. An offset of +01:00 means one hour
    // earlier in UTC, so 09:05 becomes 08:05 UTC.
    EXPECT_EQ(XMLDateFromText(QStringLiteral("2018-02-14T09:05:03Z")),
              QDateTime(QDate(2018, 2, 14), QTime(9, 5, 3), QTimeZone::utc()).toLocalTime());
    EXPECT_EQ(XMLDateFromText(QStringLiteral("2018-02-14T09:05:03+01:00")),
              QDateTime(QDate(2018, 2, 14), QTime(8, 5, 3), QTimeZone::utc()).toLocalTime());
    // Empty text, words, impossible days, hours past 23 and unpadded months all give an invalid
    // value.
    for (const char* bad : {"", "yesterday", "2018-02-30T00:00:00", "2018-02-14T25:00:00", "2018-2-14"})
        EXPECT_FALSE(XMLDateFromText(QString::fromUtf8(bad)).isValid()) << bad;
    // An invalid value is written as an empty string.
    EXPECT_EQ(XMLDateText(QDateTime()), QString());
}

TEST(FormatDate, NamedAndPatternFormats)
{
    const QDateTime when(QDate(2018, 2, 14), QTime(9, 5, 3)); // a Wednesday
    // Named formats are day-first. In patterns, nn is minutes, and mm is minutes after hh but the
    // month elsewhere. d, dd, ddd and dddd give the plain day, padded day, short weekday and full
    // weekday, mmm and mmmm name the month, and case does not matter.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"General Date", "14/02/2018 09:05:03"},
        {"Short Date", "14/02/2018"},
        {"Long Date", "14 February 2018"},
        {"hh:nn", "09:05"},
        {"hh:nn:ss", "09:05:03"},
        {"hh:mm:ss", "09:05:03"},
        {"ddd hh:nn", "Wed 09:05"},
        {"dd/mm hh:nn", "14/02 09:05"},
        {"dd mmm yyyy", "14 Feb 2018"},
        {"ddd dd mmm hh:nn", "Wed 14 Feb 09:05"},
        {"yyyymmdd", "20180214"},
        {"YYYY-MM-DD", "2018-02-14"},
        {"mmm d yyyy hh:nn:ss", "Feb 14 2018 09:05:03"},
        {"dddd d mmmm yy", "Wednesday 14 February 18"},
        {"h:nn AM/PM", "9:05 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(when, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
    // General Date leaves out the time part at midnight.
    EXPECT_EQ(FormatDate(QDateTime(QDate(2018, 2, 14), QTime(0, 0)), QStringLiteral("General Date")),
              QStringLiteral("14/02/2018"));
    // The AM/PM marker keeps the case it is written in, so 21:00 gives 9:00 pm.
    EXPECT_EQ(FormatDate(QDateTime(QDate(2018, 2, 14), QTime(21, 0)), QStringLiteral("h:nn am/pm")),
              QStringLiteral("9:00 pm"));
    // An invalid value formats as an empty string.
    EXPECT_EQ(FormatDate(QDateTime(), QStringLiteral("General Date")), QString());
}

TEST(FormatDuration, MinutesAndSeconds)
{
    // Seconds round to the nearest whole, so 59.4 gives 0:59 and 59.6 gives 1:00. Minutes never
    // roll into hours, so 3725 seconds is 62:05, and a negative value keeps its sign ahead of the
    // minutes.
    EXPECT_EQ(FormatDuration(0), QStringLiteral("0:00"));
    EXPECT_EQ(FormatDuration(59.4), QStringLiteral("0:59"));
    EXPECT_EQ(FormatDuration(59.6), QStringLiteral("1:00"));
    EXPECT_EQ(FormatDuration(125), QStringLiteral("2:05"));
    EXPECT_EQ(FormatDuration(3725), QStringLiteral("62:05"));
    EXPECT_EQ(FormatDuration(-65), QStringLiteral("-1:05"));
}

TEST(OleDate, SerialDaysBothWays)
{
    const QDateTime when(QDate(2018, 2, 14), QTime(9, 5, 3));
    // The value is whole days since day zero plus the fraction of the day. Here 09:05:03 is 32403
    // + 300 = 32703 seconds, and 32703 / 86400 ≈ 0.3785.
    EXPECT_NEAR(ToOleDate(when), 43145.0 + (9 * 3600 + 5 * 60 + 3) / 86400.0, 1e-9);
    EXPECT_EQ(FromOleDate(ToOleDate(when)), when);
    // A fraction of .5 is noon, and 1.0 is midnight one day after day zero.
    EXPECT_EQ(FromOleDate(43145.5), QDateTime(QDate(2018, 2, 14), QTime(12, 0)));
    EXPECT_EQ(FromOleDate(1.0), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // Before the epoch the fraction still counts forward from midnight.
    EXPECT_EQ(FromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // For -1.25, the whole part -1 is the day before day zero and .25 counts forward from its
    // midnight to 06:00. The same value comes back the other way.
    EXPECT_DOUBLE_EQ(ToOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // An invalid value converts to 0.0, and 0.0 reads back as invalid, not as day zero.
    EXPECT_EQ(ToOleDate(QDateTime()), 0.0);
    EXPECT_FALSE(FromOleDate(0.0).isValid());
    // Almost a whole day rounds to the next midnight, not to 24:00.
    EXPECT_EQ(FromOleDate(43145.0 + 0.99999999999), QDateTime(QDate(2018, 2, 15), QTime(0, 0)));
}

TEST(Gmt, RoundTripKeepsTheInstant)
{
    const QDateTime local(QDate(2018, 7, 14), QTime(9, 5, 3));
    const QDateTime gmt = ToGmt(local);
    EXPECT_EQ(gmt.timeSpec(), Qt::UTC);
    // The UTC value names the same instant in milliseconds since the epoch, and converting back
    // gives the original local value.
    EXPECT_EQ(gmt.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_EQ(FromGmt(gmt), local);
    // A value without a zone is read as GMT wall-clock time.
    EXPECT_EQ(FromGmt(QDateTime(gmt.date(), gmt.time())), local);
    // Invalid input stays invalid.
    EXPECT_FALSE(ToGmt(QDateTime()).isValid());
}
