// The dialects: statement translation, and the same results on both backends
// for LIKE, TOP, ordered string lists, case-insensitive names and dates.
#include "db/ado/Connection.h"
#include "db/ado/LikePattern.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Each case pairs one statement in the house syntax with the exact text each dialect must give.
// Brackets become double quotes, and TOP n, with or without parentheses, becomes a LIMIT n placed
// before any semicolon. The N prefix and the [dbo]. prefix are dropped, and text inside quotes or
// after -- stays as it is. PostgreSQL also lowercases bracketed and double-quoted names, while
// bare names such as Title keep their case. It rewrites LIKE as ILIKE, or as a ~* regular
// expression when a bracket range is present.
TEST(SqlDialect, TranslatesHouseStatementsPerBackend)
{
    const auto sqlite = zeze::SqlDialect::Create(zeze::Backend::SQLite);
    const auto pg = zeze::SqlDialect::Create(zeze::Backend::PostgreSQL);
    const struct {
        const char* in;
        const char* sqlite;
        const char* pg;
    } cases[] = {
        {"SELECT TOP 1 * FROM [stories]", "SELECT * FROM \"stories\" LIMIT 1", "SELECT * FROM \"stories\" LIMIT 1"},
        {"SELECT TOP 1 [Reference] FROM [Stories] ORDER BY [Reference] DESC;",
         "SELECT \"Reference\" FROM \"Stories\" ORDER BY \"Reference\" DESC LIMIT 1;",
         "SELECT \"reference\" FROM \"stories\" ORDER BY \"reference\" DESC LIMIT 1;"},
        {"SELECT * FROM (SELECT TOP (5) Title FROM Stories ORDER BY Title) AS RES WHERE x='[Not] TOP 3'",
         "SELECT * FROM (SELECT Title FROM Stories ORDER BY Title LIMIT 5) AS RES WHERE x='[Not] TOP 3'",
         "SELECT * FROM (SELECT Title FROM Stories ORDER BY Title LIMIT 5) AS RES WHERE x='[Not] TOP 3'"},
        {"SELECT * FROM [dbo].[StoryAttachments] WHERE [Title] LIKE '%50[%]%'",
         "SELECT * FROM \"StoryAttachments\" WHERE \"Title\" LIKE '%50[%]%'",
         "SELECT * FROM \"storyattachments\" WHERE \"title\" ILIKE '%50\\%%'"},
        {"SELECT 1 WHERE [t] NOT LIKE '[a-c]%' AND u LIKE ? AND v = ?",
         "SELECT 1 WHERE \"t\" NOT LIKE '[a-c]%' AND u LIKE ? AND v = ?",
         "SELECT 1 WHERE \"t\"  !~* '^[a-c].*$' AND u ~* ? AND v = ?"},
        {"SELECT N'it''s' AS [a b], \"Quoted\" FROM T -- [comment]",
         "SELECT 'it''s' AS \"a b\", \"Quoted\" FROM T -- [comment]",
         "SELECT 'it''s' AS \"a b\", \"quoted\" FROM T -- [comment]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlite->Translate(QString::fromUtf8(c.in)).sql, QString::fromUtf8(c.sqlite)) << c.in;
        // The PostgreSQL text is compared exactly, including the two spaces the NOT LIKE row has
        // before !~*.
        EXPECT_EQ(pg->Translate(QString::fromUtf8(c.in)).sql, QString::fromUtf8(c.pg)) << c.in;
    }
    // likeParameters lists the zero-based index of each ? that is a LIKE operand. The ? after
    // SELECT is index 0 and the one after LIKE is index 1, while the literal 'x' adds nothing, so
    // the list is {1}.
    const zeze::TranslatedSql t = pg->Translate(QStringLiteral("SELECT ? WHERE a LIKE ? AND b LIKE 'x'"));
    ASSERT_EQ(t.likeParameters.size(), 1u);
    EXPECT_EQ(t.likeParameters[0], 1);
}

// DateText must equal a C-locale yyyyMMdd HH:mm:ss rendering of the local time. The cases cover
// dropped milliseconds, years of three and five digits, and UTC or fixed-offset values that are
// first moved to local time.
TEST(SqlDialect, DateTextIsTheStoredForm)
{
    // The hand-made text against the format it replaces, at the edges of each field.
    const QDateTime cases[] = {
        QDateTime(QDate(2018, 2, 14), QTime(9, 5, 3)),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(1000, 1, 1), QTime(0, 0, 1)),
        QDateTime(QDate(9999, 12, 31), QTime(12, 30, 45)),
        QDateTime(QDate(999, 6, 15), QTime(1, 2, 3)),
        QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3)),
        QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC),
        QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::OffsetFromUTC, 5 * 3600),
    };
    // The expected text is derived from the same moment, so the check holds in whatever time zone
    // the test runs; the literal below pins one case by value.
    for (const QDateTime& when : cases)
        EXPECT_EQ(zeze::SqlDialect::DateText(when),
                  QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyyMMdd HH:mm:ss")))
            << when.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(zeze::SqlDialect::DateText(QDateTime(QDate(2018, 2, 14), QTime(9, 5, 3))),
              QStringLiteral("20180214 09:05:03"));
    // A null date time gives an empty text.
    EXPECT_EQ(zeze::SqlDialect::DateText(QDateTime()), QString());
}

TEST(SqlDialect, DateFromTextReadsTheStoredAndIsoFormsAsTheirFormats)
{
    // Both forms are taken apart by hand (the stored one, and PostgreSQL's text
    // of a timestamp); each must read as its format reads it, a local time, and
    // a text no format reads stays null.
    const struct {
        const char* text;
        const char* format;
    } cases[] = {
        {"20180214 09:05:03", "yyyyMMdd HH:mm:ss"},
        {"2018-02-14 09:05:03", "yyyy-MM-dd HH:mm:ss"},
        {"10000101 00:00:01", "yyyyMMdd HH:mm:ss"},
        {"1000-01-01 00:00:01", "yyyy-MM-dd HH:mm:ss"},
        {"9999-12-31 23:59:59", "yyyy-MM-dd HH:mm:ss"},
        {"0999-06-15 01:02:03", "yyyy-MM-dd HH:mm:ss"},
        {"2024-02-29 12:00:00", "yyyy-MM-dd HH:mm:ss"},
        {"2018-02-14T09:05:03", "yyyy-MM-ddTHH:mm:ss"},
        {"2018-02-30 10:00:00", nullptr},
        {"2018-02-14 25:00:00", nullptr},
        {"2018-13-14 10:00:00", nullptr},
        {"2018-02-14 09:05:6x", nullptr},
        {"infinity", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QDateTime got = zeze::SqlDialect::DateFromText(text);
        // A null format marks text that must not read: February 30, hour 25, month 13, a letter in
        // the seconds, or a word. Each must give a null QDateTime.
        if (!c.format) {
            EXPECT_FALSE(got.isValid()) << c.text;
            continue;
        }
        // The expected value comes from Qt's own parser with the same format. It is asserted valid
        // so that a bad table row cannot pass by comparing two nulls.
        const QDateTime want = QLocale::c().toDateTime(text, QLatin1String(c.format));
        ASSERT_TRUE(want.isValid()) << c.text;
        EXPECT_EQ(got, want) << c.text;
        // Equal moments in different time specs compare equal, so the spec is checked on its own.
        EXPECT_EQ(got.timeSpec(), Qt::LocalTime) << c.text;
    }
    // The compact stored form and the dashed form of one moment must read as the same value.
    EXPECT_EQ(zeze::SqlDialect::DateFromText(QStringLiteral("2018-02-14 09:05:03")),
              zeze::SqlDialect::DateFromText(QStringLiteral("20180214 09:05:03")));
}

// Every pattern goes through both the QString and the UTF-8 entry points with one expectation.
// Case is ignored beyond ASCII (é against É), but ß is not expanded to SS. _ takes exactly one
// character and [^..] negates a class. [%], [_] and [[] stand for the literal character, and an
// unclosed [ is read as text. An empty pattern matches only empty text.
TEST(SqlDialect, LikePatternFollowsSqlServer)
{
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"%fire%", "The FIRE is out", true},
        {"f_re", "fire", true},
        {"f_re", "fre", false},
        {"[a-c]at", "Bat", true},
        {"[^a-c]at", "bat", false},
        {"[^a-c]at", "rat", true},
        {"50[%]", "50%", true},
        {"50[%]", "500", false},
        {"a[_]b", "a_b", true},
        {"a[_]b", "axb", false},
        {"[[]x]", "[x]", true},
        {"%[abc%", "x[abc", true},
        {"%é%", "CAFÉ", true},
        {"%straße%", "STRASSE", false},
        {"", "", true},
        {"%", "", true},
        {"%'%", "O'Neil", true},
        {"a%b%c", "aXbYbZc", true},
    };
    for (const auto& c : cases) {
        const zeze::LikePattern p(QString::fromUtf8(c.pattern));
        EXPECT_EQ(p.Matches(QString::fromUtf8(c.text)), c.matches) << c.pattern << " / " << c.text;
        EXPECT_EQ(p.MatchesUtf8(c.text), c.matches) << c.pattern << " / " << c.text;
    }
    // LikeText escapes text for a quoted LIKE literal. % becomes [%], _ becomes [_], [ becomes [[]
    // and a quote is doubled, while ] stays, so 50%_[x]'s gives 50[%][_][[]x]''s.
    EXPECT_EQ(zeze::SqlDialect::LikeText(QStringLiteral("50%_[x]'s")), QStringLiteral("50[%][_][[]x]''s"));
}

// Parameterized fixture run once per backend. SetUp builds a Words table through the dialect and
// fills it with eleven titles; the tests below rely on their Position, Owner and Created values.
class DialectTest : public zeze::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The base SetUp can skip a backend or fail, and everything after this needs its
        // connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        zeze::Connection& c = Db();
        const auto& d = c.Dialect();
        // CreateTable returns a list of statements for the backend, run in order; a negative
        // result from Execute counts as an error.
        for (const QString& s : d.CreateTable(QStringLiteral("Words"),
                                              {{QStringLiteral("Id"), zeze::adInteger, 0, false, true},
                                               {QStringLiteral("Title"), zeze::adVarWChar, 254, true, false},
                                               {QStringLiteral("Position"), zeze::adSmallInt, 0, true, false},
                                               {QStringLiteral("Owner"), zeze::adInteger, 0, true, false},
                                               {QStringLiteral("Created"), zeze::adDBTimeStamp, 0, true, false}},
                                              {}))
            ASSERT_GE(c.Execute(s), 0) << c.LastErrorDescription().toStdString();
        // The titles carry the characters LIKE treats specially (%, _, brackets, a quote) and one
        // accented word in both cases. This lets the LIKE tests tell literal matching from
        // wildcard matching.
        const QStringList titles = {
            QStringLiteral("Fire in town"),  QStringLiteral("50% off"),    QStringLiteral("500 fired"),
            QStringLiteral("snake_case"),    QStringLiteral("snakeXcase"), QStringLiteral("[draft] vote"),
            QStringLiteral("O'Neil speaks"), QStringLiteral("CAFÉ opens"), QStringLiteral("café closes"),
            QStringLiteral("Bat"),           QStringLiteral("rat")};
        // The post-decrement runs before Created is built. The first title therefore gets Position
        // 11 and January 11, and the last gets Position 1 and January 1. Owner is the title length
        // modulo 2; Fire in town has 12 characters, so its owner is 0.
        int position = int(titles.size());
        for (const QString& t : titles) // positions descending: insertion order is not list order
            ASSERT_EQ(
                c.Execute(QStringLiteral("INSERT INTO [Words] ([Title],[Position],[Owner],[Created]) "
                                         "VALUES (?,?,?,?)"),
                          {t, position--, t.size() % 2, QDateTime(QDate(2024, 1, 1 + position % 20), QTime(8, 0, 0))}),
                1);
    }
    // Runs SELECT Title with the given WHERE text and bound values, ordered by Id, and collects
    // the text of each row. A failed open is reported as a non-fatal failure.
    QStringList titles(const QString& where, const QVariantList& params = {})
    {
        zeze::Recordset rs;
        QStringList out;
        EXPECT_TRUE(
            rs.Open(QStringLiteral("SELECT [Title] FROM [Words] WHERE ") + where + QStringLiteral(" ORDER BY [Id]"),
                    Db(), zeze::Recordset::adLockReadOnly, params))
            << Db().LastErrorDescription().toStdString() << " " << where.toStdString();
        while (!rs.IsEOF()) {
            out << rs.Fields(0).Text();
            rs.MoveNext();
        }
        return out;
    }
};

TEST_P(DialectTest, LikeGivesTheSameRowsOnEveryBackend)
{
    using L = QStringList;
    // lit turns text into a LIKE literal that matches it anywhere, as plain characters; 50%
    // becomes '%50[%]%'.
    const auto lit = [](const QString& s) {
        return QStringLiteral("'%") + zeze::SqlDialect::LikeText(s) + QStringLiteral("%'");
    };
    // '%snake_case%' also selects snakeXcase because _ is a wildcard. '%[xv]%' matches the
    // upper-case X and the v of vote. NOT LIKE '%[ _%]%' keeps only titles with no space,
    // underscore or percent.
    const struct {
        QString where;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("[Title] LIKE '%fire%'"), L{"Fire in town", "500 fired"}},
        {QStringLiteral("[Title] LIKE ") + lit(QStringLiteral("50%")), L{"50% off"}},
        {QStringLiteral("[Title] LIKE '%50[%]%'"), L{"50% off"}},
        {QStringLiteral("[Title] LIKE ") + lit(QStringLiteral("snake_")), L{"snake_case"}},
        {QStringLiteral("[Title] LIKE '%snake_case%'"), L{"snake_case", "snakeXcase"}},
        {QStringLiteral("[Title] LIKE ") + lit(QStringLiteral("[draft]")), L{"[draft] vote"}},
        {QStringLiteral("[Title] LIKE '%[xv]%'"), L{"snakeXcase", "[draft] vote"}},
        {QStringLiteral("[Title] LIKE ") + lit(QStringLiteral("o'neil")), L{"O'Neil speaks"}},
        {QStringLiteral("[Title] LIKE '%café%'"), L{"CAFÉ opens", "café closes"}},
        {QStringLiteral("[Title] LIKE '[b-c]at'"), L{"Bat"}},
        {QStringLiteral("[Title] NOT LIKE '%[ _%]%'"), L{"snakeXcase", "Bat", "rat"}},
        {QStringLiteral("[Title] LIKE ?"), L{"50% off"}},
    };
    for (const auto& c : cases) {
        // Only the row with a ? gets a value, %0[%]%, which matches text holding 0%: 50% off, but
        // not 500 fired.
        const QVariantList params =
            c.where.contains(QLatin1Char('?')) ? QVariantList{QStringLiteral("%0[%]%")} : QVariantList{};
        EXPECT_EQ(titles(c.where, params), c.expected) << c.where.toStdString();
    }
}

TEST_P(DialectTest, NamesCompareWithoutCaseAndTopLimits)
{
    // One column and one table are named three ways: bracketed upper case, bare lower case with a
    // table prefix, and bracketed with a prefix.
    EXPECT_EQ(titles(QStringLiteral("[TITLE] = 'Bat' AND words.title = 'Bat' AND [words].[Position] > 0")),
              QStringList{"Bat"});
    // TOP 2 by ascending Position gives rat (1) and then Bat (2). Two MoveNext calls must reach
    // EOF, which shows the limit held.
    auto rs = Db().OpenRecordset(QStringLiteral("SELECT TOP 2 [title] FROM [WORDS] ORDER BY [Position]"));
    ASSERT_TRUE(rs);
    // The field asked for as Title is found although the query selects [title].
    EXPECT_EQ(rs->Fields(QStringLiteral("Title")).Text(), QStringLiteral("rat"));
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    const auto& d = Db().Dialect();
    // EqualsIgnoringCase must fold É to é, so the upper-case literal finds café closes and not
    // CAFÉ opens.
    EXPECT_EQ(titles(d.EqualsIgnoringCase(QStringLiteral("[Title]"), QStringLiteral("'CAFÉ CLOSES'"))),
              QStringList{"café closes"});
    // Concat gives the backend's string concatenation; wrapping each title in commas yields ,rat,
    // for the row rat alone.
    EXPECT_EQ(titles(d.Concat({QStringLiteral("','"), QStringLiteral("[Title]"), QStringLiteral("','")}) +
                     QStringLiteral(" = ',rat,'")),
              QStringList{"rat"});
}

TEST_P(DialectTest, OrderedListJoinsInPositionOrderAndIsNullWhenEmpty)
{
    const auto& d = Db().Dialect();
    // OrderedList yields an expression that joins the matching W.[Title] values with commas in
    // W.[Position] order, here correlated on O.[Owner].
    const QString list =
        d.OrderedList(QStringLiteral("W.[Title]"), QStringLiteral("FROM [Words] W WHERE W.[Owner] = O.[Owner]"),
                      QStringLiteral("W.[Position]"));
    // Owners 0 and 1 are the two length parities, and owner 7 has no rows.
    auto rs =
        Db().OpenRecordset(QStringLiteral("SELECT O.[Owner], ") + list +
                           QStringLiteral(" AS HDReferences FROM (SELECT 0 AS Owner UNION SELECT 1 UNION SELECT 7) O "
                                          "ORDER BY O.[Owner]"));
    ASSERT_TRUE(rs) << Db().LastErrorDescription().toStdString();
    // Expected: titles of each owner (length parity) by ascending position (reverse insertion order).
    EXPECT_EQ(rs->Fields(QStringLiteral("HDReferences")).Text(),
              QStringLiteral("CAFÉ opens,[draft] vote,snakeXcase,snake_case,Fire in town"));
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(QStringLiteral("HDReferences")).Text(),
              QStringLiteral("rat,Bat,café closes,O'Neil speaks,500 fired,50% off"));
    rs->MoveNext();
    // An owner with no rows gets NULL, not an empty text.
    EXPECT_TRUE(rs->Fields(QStringLiteral("HDReferences")).IsNull());
}

TEST_P(DialectTest, DateLiteralsCompareWithStoredDates)
{
    // Rows were created at 08:00 on January 11 down to January 1, so the four from days 1 to 4
    // fall before this cut.
    const QDateTime cut(QDate(2024, 1, 5), QTime(8, 0, 0));
    const QStringList before = titles(QStringLiteral("[Created] < ") + zeze::SqlDialect::DateLiteral(cut));
    // The literal from DateLiteral and a bound QDateTime must select the same rows.
    const QStringList bound = titles(QStringLiteral("[Created] < ?"), {cut});
    EXPECT_EQ(before, bound);
    EXPECT_EQ(before.size(), 4);
    // The compact date-only text must compare with stored dates. Days 5 to 11 give seven rows, so
    // the row at 08:00 on January 5 counts as on or after it.
    EXPECT_EQ(titles(QStringLiteral("[Created] >= '20240105'")).size(), 7);
}

// Rows copied with their keys (a newsroom moved to another database): the keys
// stay, and new rows are numbered past the largest key and past the last number
// the source had given, whichever is higher.
TEST_P(DialectTest, CopiedKeysStayAndNumberingContinuesPastThem)
{
    zeze::Connection& c = Db();
    const auto& d = c.Dialect();
    // last reads the number the backend last gave for Words.Id, or -1 when the query returns no
    // row.
    auto last = [&] {
        zeze::Recordset rs;
        EXPECT_TRUE(rs.Open(d.LastAutoNumberQuery(QStringLiteral("Words"), QStringLiteral("Id")), c))
            << c.LastErrorDescription().toStdString();
        return rs.IsEOF() ? qint64(-1) : rs.Fields(0).Value().toLongLong();
    };
    EXPECT_EQ(last(), 11); // the fixture's rows
    // InsertKeepingKeys writes an explicit Id of 40, past every number given so far.
    ASSERT_EQ(c.Execute(d.InsertKeepingKeys(QStringLiteral("Words"), {QStringLiteral("Id"), QStringLiteral("Title")}),
                        {40, QStringLiteral("kept")}),
              1)
        << c.LastErrorDescription().toStdString();
    // addOne inserts a row without an Id and returns the largest Id. That is the new row's key as
    // long as new keys exceed all others.
    auto addOne = [&] {
        EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Words] ([Title]) VALUES ('new')")), 1)
            << c.LastErrorDescription().toStdString();
        zeze::Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT MAX([Id]) FROM [Words]"), c));
        return rs.Fields(0).Value().toLongLong();
    };
    // With a floor of 0, numbering continues past the largest key, 40, so the next row gets 41.
    for (const QString& s : d.ContinueAutoNumber(QStringLiteral("Words"), QStringLiteral("Id"), 0))
        ASSERT_GE(c.Execute(s), 0) << c.LastErrorDescription().toStdString();
    EXPECT_EQ(addOne(), 41);
    // The floor of 90 is above the largest key, 41, so the next row gets 91, and that becomes the
    // last number given.
    for (const QString& s : d.ContinueAutoNumber(QStringLiteral("Words"), QStringLiteral("Id"), 90))
        ASSERT_GE(c.Execute(s), 0) << c.LastErrorDescription().toStdString();
    EXPECT_EQ(addOne(), 91);
    EXPECT_EQ(last(), 91);
}

// Instantiates the fixture's tests once for each backend the support macro provides.
ZEZE_INSTANTIATE_BACKEND_TEST(DialectTest);

} // namespace
