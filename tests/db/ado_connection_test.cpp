// Connection, Recordset, Command and transactions on both backends.
#include "db/ado/AdoErrors.h"
#include "db/ado/Command.h"
#include "db/ado/Connection.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/StoreSql.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using zeze::Recordset;

namespace {

// Fixture for the backend tests; its TEST_P cases are instantiated by
// ZEZE_INSTANTIATE_BACKEND_TEST at the end, and Db(), OpenConnection(), backend(), DBConnect(),
// DBName() and ConnectionText() come from the BackendTest base. Tests that call makeTable() start
// with an Items table that has a unique index on Title. Most tests rely on that index, because a
// duplicate title is their way of making a statement fail with adErrIntegrityViolation.
class AdoTest : public zeze::test::BackendTest {
protected:
    // Title and count of every row of Items, as another connection sees them.
    QStringList committedItems()
    {
        // A separate connection sees only committed rows, so a transaction on Db() that was rolled
        // back, or is still open, does not show up here.
        auto other = OpenConnection();
        auto rs = other->OpenRecordset(QStringLiteral("SELECT [Title],[Count] FROM [Items] ORDER BY [Title]"));
        QStringList rows;
        // The `rs &&` guard turns a recordset that failed to open into an empty list. Each entry
        // is Title followed by Count, so a row titled "a" with Count 2 becomes "a2", the form the
        // tests compare against.
        for (; rs && !rs->IsEOF(); rs->MoveNext())
            rows << rs->Fields(0).Text() + QString::number(rs->Fields(1).Int());
        return rows;
    }

    // Builds Items with seven columns. Reference is the only column with its last flag set, and
    // the tests read it as the automatic number: positive after an AddNew/Update, and 3 after rows
    // 1 and 2 were inserted and 2 deleted. Title's size of 254 is what DefinedSize reports back
    // and what a 255-character value overflows.
    void makeTable()
    {
        // CreateTable returns the table statement and its index statements as separate texts. Each
        // one must report 0 affected rows, which is what Execute returns for structure statements
        // here.
        const QStringList statements =
            Db().Dialect().CreateTable(QStringLiteral("Items"),
                                       {{QStringLiteral("Reference"), zeze::adInteger, 0, false, true},
                                        {QStringLiteral("Title"), zeze::adVarWChar, 254, true, false},
                                        {QStringLiteral("Body"), zeze::adLongVarWChar, 0, true, false},
                                        {QStringLiteral("Category"), zeze::adSmallInt, 0, true, false},
                                        {QStringLiteral("Count"), zeze::adInteger, 0, true, false},
                                        {QStringLiteral("Duration"), zeze::adSingle, 0, true, false},
                                        {QStringLiteral("Created"), zeze::adDBTimeStamp, 0, true, false}},
                                       {{QStringLiteral("Items$Title"), {QStringLiteral("Title")}, true, false}});
        for (const QString& s : statements)
            ASSERT_EQ(Db().Execute(s), 0) << Db().LastErrorDescription().toStdString();
    }
    // Returns -1 when the count query cannot be opened, so a failure cannot be mistaken for an
    // empty table (0).
    qint64 count(zeze::Connection& c)
    {
        auto rs = c.OpenRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM [Items]"));
        return rs ? rs->Fields(0).Value().toLongLong() : -1;
    }
};

// Execute returns the number of rows affected, 0 when nothing matched and -1 on any error, with
// the error kept on the connection.
TEST_P(AdoTest, ExecuteReportsRowsAffectedAndErrors)
{
    makeTable();
    zeze::Connection& c = Db();
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('a')")), 1);
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('b')")), 1);
    // Table and column names are written as [items], [TITLE] and plain title, so identifiers must
    // resolve regardless of case and brackets. Both rows would become 'c', so the unique index
    // refuses the statement as a whole, giving -1 rather than a partial count.
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [items] SET [TITLE]='c' WHERE title='a' OR Title='b'")), -1)
        << "unique index on Title must refuse two 'c'";
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrIntegrityViolation);
    // Both rows still exist after the refused update, so an unconditional update counts 2.
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE Items SET Count=5")), 2);
    // A statement that matches nothing succeeds with 0, which is distinct from the -1 of a
    // failure.
    EXPECT_EQ(c.Execute(QStringLiteral("DELETE FROM Items WHERE Title='none'")), 0);
    // A SELECT through Execute can fail like any other statement. Here the missing table produces
    // the command-failed error together with a non-empty description.
    EXPECT_EQ(c.Execute(QStringLiteral("SELECT * FROM [NoSuchTable]")), -1);
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrCommandFailed);
    EXPECT_FALSE(c.LastErrorDescription().isEmpty());
    // A text longer than the column's defined size is refused on both backends.
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES (?)"), {QString(255, QLatin1Char('x'))}),
              -1);
}

// Writes four rows of extreme and awkward values through both write paths, then reads them back
// and checks value, nullness, type and defined size.
TEST_P(AdoTest, EveryTypeRoundTripsThroughRecordsetAndCommand)
{
    makeTable();
    zeze::Connection& c = Db();
    // A 1 MiB text for the long-text Body column.
    const QString mb = QString(1024 * 1024, QLatin1Char('m'));
    // Mixes scripts, a character outside the Basic Multilingual Plane (stored as a surrogate pair
    // in QString), single and double quotes and a backslash. Any of these would corrupt a
    // statement built by pasting text into SQL.
    const QString nonLatin =
        QStringLiteral("Ελληνικά · Кириллица · 日本語 · עברית · emoji \U0001F4FB · O'Neil \\ \"q\"");
    // Used both as a stored value and, one second earlier, as the cutoff for the date comparison
    // at the end of the test.
    const QDateTime date(QDate(2023, 12, 31), QTime(23, 59, 58));
    // One QVariant per written column; a default QVariant stands for SQL NULL.
    struct Row {
        QVariant title, body, category, count, duration, created;
    };
    // Row 0 is all NULL. Row 1 has an empty (not null) title, the smallest smallint and int,
    // written as -2147483647 - 1 because 2147483648 does not fit in int, and a negative float. Row
    // 2 has the largest values, a float far beyond int range and the 1899-12-30 date. Row 3 has
    // LIKE wildcards and brackets in the title, an empty body, 0.1f, which is not exact in binary,
    // and a leap day.
    const QList<Row> rows = {
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QString(QLatin1String("")), mb, -32768, -2147483647 - 1, -1.5f, date},
        {nonLatin, nonLatin, 32767, 2147483647, 3.25e10f, QDateTime(QDate(1899, 12, 30), QTime(0, 0, 1))},
        {QStringLiteral("percent % under _ [bracket] 'quote'"), QString(QLatin1String("")), 0, 0, 0.1f,
         QDateTime(QDate(2024, 2, 29), QTime(12, 0, 59))},
    };
    // Half through Recordset.AddNew/Update, half through a parameterised Command.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // Rows 0 and 2 go through Recordset AddNew/Update, rows 1 and 3 through Command. Each
        // write path therefore handles one all-null or extreme-low row and one non-null row.
        if (i % 2 == 0) {
            Recordset rs;
            ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Items] WHERE 1=0"), c, Recordset::adLockOptimistic));
            // An empty set is at both BOF and EOF at once.
            EXPECT_TRUE(rs.IsEOF());
            EXPECT_TRUE(rs.IsBOF());
            ASSERT_TRUE(rs.AddNew());
            rs.setValue(QStringLiteral("Title"), r.title);
            rs.setValue(QStringLiteral("Body"), r.body);
            rs.setValue(QStringLiteral("Category"), r.category);
            rs.setValue(QStringLiteral("Count"), r.count);
            rs.setValue(QStringLiteral("Duration"), r.duration);
            rs.setValue(QStringLiteral("Created"), r.created);
            ASSERT_TRUE(rs.Update()) << rs.LastErrorDescription().toStdString();
            // After Update the set holds the inserted row, including the Reference number the
            // database generated for it.
            EXPECT_GT(rs.Fields(QStringLiteral("Reference")).Int(), 0);
        } else {
            // Parameters are bound to the ? marks in the order AddParameter is called, so the loop
            // below must follow the column list.
            zeze::Command cmd(c, QStringLiteral("INSERT INTO [Items] ([Title],[Body],[Category],[Count],[Duration],"
                                                "[Created]) VALUES (?,?,?,?,?,?)"));
            for (const QVariant& v : {r.title, r.body, r.category, r.count, r.duration, r.created})
                cmd.AddParameter(v);
            // A parameterised INSERT of one row reports 1 affected row.
            ASSERT_EQ(cmd.Execute(), 1) << c.LastErrorDescription().toStdString();
        }
    }
    // Read back with a Command with a parameter, forward-only.
    zeze::Command select(c, QStringLiteral("SELECT * FROM [Items] WHERE [Reference] > ? ORDER BY [Reference]"));
    // Reference > 0 selects every row. Ordering by Reference gives insertion order, because the
    // numbers only grow, so the rows come back in the order of the list.
    select.AddParameter(0);
    auto rs = select.ExecuteRecordset();
    ASSERT_TRUE(rs);
    for (const Row& r : rows) {
        ASSERT_FALSE(rs->IsEOF());
        // Field names are looked up regardless of case: "title", "TITLE" and "Title" all find the
        // same column.
        EXPECT_EQ(rs->Fields(QStringLiteral("title")).IsNull(), r.title.isNull());
        // Text() of a NULL field compares equal to QVariant().toString(), an empty string. That is
        // why nullness is checked separately with IsNull on the line above.
        EXPECT_EQ(rs->Fields(QStringLiteral("TITLE")).Text(), r.title.toString());
        EXPECT_EQ(rs->Fields(QStringLiteral("Body")).IsNull(), r.body.isNull());
        EXPECT_EQ(rs->Fields(QStringLiteral("Body")).Text(), r.body.toString());
        // Small integers come back as int values; NULL comes back as an invalid QVariant.
        EXPECT_EQ(rs->Fields(QStringLiteral("Category")).Value(),
                  r.category.isNull() ? QVariant() : QVariant(r.category.toInt()));
        EXPECT_EQ(rs->Fields(QStringLiteral("Count")).Value(),
                  r.count.isNull() ? QVariant() : QVariant(r.count.toInt()));
        EXPECT_EQ(rs->Fields(QStringLiteral("Duration")).IsNull(), r.duration.isNull());
        // EXPECT_FLOAT_EQ allows a few units in the last place, so 0.1f survives the round trip.
        // For a NULL both sides convert to 0.
        EXPECT_FLOAT_EQ(rs->Fields(QStringLiteral("Duration")).Value().toFloat(), r.duration.toFloat());
        EXPECT_EQ(rs->Fields(QStringLiteral("Created")).Value().toDateTime(), r.created.toDateTime());
        if (!r.created.isNull()) {
            // Timestamps are returned with a local time spec, not UTC.
            EXPECT_EQ(rs->Fields(QStringLiteral("Created")).Value().toDateTime().timeSpec(), Qt::LocalTime);
        }
        rs->MoveNext();
    }
    // Four rows were written, so after four MoveNext calls the set is at EOF.
    EXPECT_TRUE(rs->IsEOF());
    // MoveNext at EOF returns false and records adErrNoCurrentRecord instead of moving.
    EXPECT_FALSE(rs->MoveNext());
    EXPECT_EQ(rs->LastErrorNumber(), zeze::adErrNoCurrentRecord);
    // Defined sizes as ADO reports them.
    EXPECT_EQ(rs->DefinedSize(QStringLiteral("Title")), 254);
    // Body was created with size 0, but a long-text column reports kLongTextDefinedSize.
    EXPECT_EQ(rs->DefinedSize(QStringLiteral("Body")), zeze::kLongTextDefinedSize);
    EXPECT_EQ(rs->Fields(QStringLiteral("Created")).Type(), zeze::adDBTimeStamp);
    // An unknown field name returns an invalid field rather than failing.
    EXPECT_FALSE(rs->Fields(QStringLiteral("NoSuchField")).IsValid());
    rs->Close();
    // Close leaves the set reporting that it is no longer open.
    EXPECT_FALSE(rs->IsOpen());

    // Dates compare with SQL date literals as dates.
    auto later = c.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM [Items] WHERE [Created] > ") +
                                 zeze::SqlDialect::DateLiteral(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 57))));
    // DateLiteral turns the QDateTime into SQL text that the column compares as a date.
    ASSERT_TRUE(later);
    // The cutoff is 2023-12-31 23:59:57. Row 1 (23:59:58 that evening) and row 3 (2024-02-29) are
    // later, giving 2. Row 2's 1899 date and row 0's NULL do not count.
    EXPECT_EQ(later->Fields(0).Int(), 2);
}

// Multi-row INSERTs (bound through SQLite's own API there) store every value
// as a one-row Execute stores it: the same values, nulls and storage types;
// their RETURNING rows come back, and a refused row is described as Execute
// describes it, the statement kept usable.
TEST_P(AdoTest, InsertRowsStoreWhatSingleInsertsStore)
{
    // Each case is stored twice: once by a one-row Execute titled "one i", and once in a single
    // InsertRows call titled "many i". Their stored forms must then match exactly.
    makeTable();
    zeze::Connection& c = Db();
    // A high surrogate with nothing after it, at the very end of the text.
    QString lone = QStringLiteral("lone ");
    lone += QChar(0xD800);
    // A lone low surrogate inside the body of the text, not at its end.
    QString loneInside = QStringLiteral("ab");
    loneInside += QChar(0xDC00);
    loneInside += QStringLiteral("cdefghij");
    // Non-Latin scripts, a character outside the Basic Multilingual Plane and quoting characters.
    const QString nonLatin = QStringLiteral("Ελληνικά · 日本語 · emoji \U0001F4FB · O'Neil \\ \"q\"");
    // The values for the five columns besides Title.
    struct Case {
        QVariant body, category, count, duration, created;
    };
    // Case 1 holds typed but empty values: an int-typed and a string-typed QVariant, a null
    // QString and an invalid QDateTime. Case 4 has an embedded NUL, bools in integer columns and a
    // QDate in a timestamp column. Case 5 has unsigned types. Case 7 has a 5000-character body and
    // numbers given as text.
    const QList<Case> cases = {
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QString(), QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<QString>()), QVariant(),
         QDateTime()},
        {QString(QLatin1String("")), 0, 0, 0.0, QDateTime(QDate(2024, 2, 29), QTime(12, 0, 59))},
        {nonLatin, qint16(-32768), qint64(2147483647), 3.25, QDateTime(QDate(1899, 12, 30), QTime(0, 0, 1))},
        {QStringLiteral("nul\u0000inside"), true, false, -1.5f, QDate(2023, 12, 31)},
        {lone, uint(7), qulonglong(9), 0.125, QVariant()},
        {loneInside, 1, 2, 0.5, QVariant()},
        {QString(5000, QLatin1Char('x')), QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("1.5"),
         QVariant()},
    };
    // All eight rows are collected here so that they go to InsertRows together.
    std::vector<zeze::RowValues> rows;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        // The one-row Execute is the reference. Whatever it stores for a case, the multi-row path
        // must store the same.
        ASSERT_EQ(
            c.Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Body],[Category],[Count],[Duration],[Created]) "
                                     "VALUES (?,?,?,?,?,?)"),
                      {QStringLiteral("one %1").arg(i), k.body, k.category, k.count, k.duration, k.created}),
            1)
            << i << ": " << c.LastErrorDescription().toStdString();
        // set() returns the RowValues, so the six columns chain onto one expression.
        rows.push_back(zeze::RowValues(QStringLiteral("Items"))
                           .set("Title", QStringLiteral("many %1").arg(i))
                           .set("Body", k.body)
                           .set("Category", k.category)
                           .set("Count", k.count)
                           .set("Duration", k.duration)
                           .set("Created", k.created));
    }
    QStringList returned;
    // The callback receives each RETURNING row as a list; returning true lets the statement go on.
    ASSERT_TRUE(zeze::InsertRows(c, rows, QStringLiteral(" RETURNING [Title]"), [&](const QVariantList& row) {
        returned << row.value(0).toString();
        return true;
    })) << c.LastErrorDescription().toStdString();
    // One RETURNING row per inserted row. Only membership is checked below, not order.
    EXPECT_EQ(returned.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(returned.contains(QStringLiteral("many %1").arg(i))) << i;
    // SQLite's typeof plus hex or quote exposes the storage class and exact bytes of each value.
    // PostgreSQL's quote_nullable renders each value as a literal, with NULL for nulls. So the
    // comparison checks how values are stored, not only how they read back.
    const QString columns = backend() == zeze::Backend::SQLite
                                ? QStringLiteral("typeof(Body)||hex(Body),typeof(Category)||quote(Category),"
                                                 "typeof(Count)||quote(Count),typeof(Duration)||quote(Duration),"
                                                 "typeof(Created)||quote(Created)")
                                : QStringLiteral("quote_nullable(Body),quote_nullable(Category),quote_nullable(Count),"
                                                 "quote_nullable(Duration),quote_nullable(Created)");
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // stored[0] holds the "one" row read through Execute's path, stored[1] the "many" row from
        // InsertRows.
        QStringList stored[2];
        for (int side = 0; side < 2; ++side) {
            // The titles are plain generated text, so pasting them into the WHERE clause is enough
            // to find each row.
            auto rs = c.OpenRecordset(QStringLiteral("SELECT %1 FROM [Items] WHERE [Title]='%2 %3'")
                                          .arg(columns, side == 0 ? QStringLiteral("one") : QStringLiteral("many"))
                                          .arg(i));
            ASSERT_TRUE(rs && !rs->IsEOF()) << i;
            for (qint32 f = 0; f < rs->FieldCount(); ++f)
                stored[side] << rs->Fields(f).Text();
        }
        EXPECT_EQ(stored[1], stored[0]) << "case " << i;
    }
    // A refused row: described as Execute describes it, nothing of it kept,
    // and the statement runs again.
    std::vector<zeze::RowValues> clash{zeze::RowValues(QStringLiteral("Items")).set("Title", QStringLiteral("many 0"))};
    // "many 0" already exists, so the unique index refuses this row.
    EXPECT_FALSE(zeze::InsertRows(c, clash));
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrIntegrityViolation);
    EXPECT_FALSE(c.LastErrorDescription().isEmpty());
    // The same call path, run again with a title not yet used, must succeed.
    clash.front() = zeze::RowValues(QStringLiteral("Items")).set("Title", QStringLiteral("fresh"));
    EXPECT_TRUE(zeze::InsertRows(c, clash)) << c.LastErrorDescription().toStdString();
    // 8 "one" rows + 8 "many" rows + "fresh" = 17. The refused "many 0" duplicate added nothing.
    EXPECT_EQ(count(c), 2 * cases.size() + 1);
    // A reader that stops refuses the statement.
    std::vector<zeze::RowValues> more{zeze::RowValues(QStringLiteral("Items")).set("Title", QStringLiteral("stop"))};
    // A callback that returns false makes InsertRows report failure.
    EXPECT_FALSE(
        zeze::InsertRows(c, more, QStringLiteral(" RETURNING [Title]"), [](const QVariantList&) { return false; }));
}

// Checks that an automatic number freed by a delete is not handed out again.
TEST_P(AdoTest, AutoNumbersAreNeverReused)
{
    makeTable();
    zeze::Connection& c = Db();
    // Rows 'a' and 'b' get numbers 1 and 2, then 'b' and its number 2 are deleted.
    ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('a')")), 1);
    ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('b')")), 1);
    ASSERT_EQ(c.Execute(QStringLiteral("DELETE FROM [Items] WHERE [Title]='b'")), 1);
    Recordset rs;
    // The TOP 1 set is opened only to add through it. Its current row is irrelevant.
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT TOP 1 * FROM [Items]"), c, Recordset::adLockOptimistic));
    ASSERT_TRUE(rs.AddNew());
    rs.setValue(QStringLiteral("Title"), QStringLiteral("c"));
    ASSERT_TRUE(rs.Update());
    // The next number is 3, not the freed 2.
    EXPECT_EQ(rs.Fields(QStringLiteral("Reference")).Int(), 3);
}

// An optimistic Update must refuse to overwrite a row that another connection changed after it was
// read.
TEST_P(AdoTest, OptimisticUpdateRefusesARowChangedUnderneath)
{
    makeTable();
    zeze::Connection& c = Db();
    ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES ('a', 1)")), 1);
    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Items] WHERE [Title]='a'"), c, Recordset::adLockOptimistic));
    ASSERT_FALSE(rs.IsEOF());
    // Our own edit works and is read back.
    ASSERT_TRUE(rs.setValue(QStringLiteral("Count"), 2));
    ASSERT_TRUE(rs.Update()) << rs.LastErrorDescription().toStdString();
    // After Update the set shows the value it wrote.
    EXPECT_EQ(rs.Fields(QStringLiteral("Count")).Int(), 2);
    // Another workstation changes the row.
    auto other = OpenConnection();
    // The other connection changes Title, not the Count column being edited.
    ASSERT_EQ(other->Execute(QStringLiteral("UPDATE [Items] SET [Title]='changed'")), 1);
    ASSERT_TRUE(rs.setValue(QStringLiteral("Count"), 3));
    // The refusal therefore covers changes to any column of the row, not only the edited one.
    EXPECT_FALSE(rs.Update());
    EXPECT_EQ(rs.LastErrorNumber(), zeze::adErrConcurrencyViolation);
    // CancelUpdate drops the pending Count=3 so the set is not left mid-edit.
    EXPECT_TRUE(rs.CancelUpdate());
    auto check = c.OpenRecordset(QStringLiteral("SELECT [Title],[Count] FROM [Items]"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->Fields(QStringLiteral("Title")).Text(), QStringLiteral("changed"));
    // The refused edit left Count at 2 in the database.
    EXPECT_EQ(check->Fields(QStringLiteral("Count")).Int(), 2);
    // A read-only record set refuses editing.
    EXPECT_FALSE(check->setValue(QStringLiteral("Count"), 9));
}

// Transaction is a scoped guard: leaving its scope without Commit rolls back, and nested guards
// form nested levels.
TEST_P(AdoTest, TransactionsRollBackUnlessCommittedAndNest)
{
    makeTable();
    zeze::Connection& c = Db();
    {
        // Both the plain Execute and the Recordset Update inside this scope belong to the
        // transaction.
        zeze::Transaction tx(c);
        ASSERT_TRUE(tx.IsActive());
        ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('gone')")), 1);
        Recordset rs;
        ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Items]"), c, Recordset::adLockOptimistic));
        ASSERT_TRUE(rs.AddNew());
        rs.setValue(QStringLiteral("Title"), QStringLiteral("gone too"));
        ASSERT_TRUE(rs.Update());
    } // not committed
    // The guard's destructor ended the level, so the connection is back at depth 0.
    EXPECT_EQ(c.TransactionDepth(), 0);
    // Neither this connection nor a fresh one sees the two rows that were not committed.
    EXPECT_EQ(count(c), 0);
    auto other = OpenConnection();
    EXPECT_EQ(count(*other), 0);

    {
        // The outer level inserts 'kept'; the inner level below inserts 'inner'.
        zeze::Transaction outer(c);
        ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('kept')")), 1);
        {
            zeze::Transaction inner(c);
            // A second guard on the same connection makes depth 2.
            EXPECT_EQ(c.TransactionDepth(), 2);
            ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('inner')")), 1);
        } // inner rolled back alone
        // "Insert, else update": the failing insert leaves the transaction usable.
        EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title]) VALUES ('kept')")), -1);
        // The update after the failed duplicate insert still works, so the failure undid only its
        // own statement.
        EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Count]=7 WHERE [Title]='kept'")), 1);
        // Committing the outer level makes 'kept' with Count 7 visible to others. 'inner' was
        // already undone by its own level.
        EXPECT_TRUE(outer.Commit());
    }
    // Read through the other connection so that only committed data counts.
    auto rs = other->OpenRecordset(QStringLiteral("SELECT [Title],[Count] FROM [Items]"));
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(QStringLiteral("Title")).Text(), QStringLiteral("kept"));
    EXPECT_EQ(rs->Fields(QStringLiteral("Count")).Int(), 7);
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    // With no transaction open, CommitTrans returns false.
    EXPECT_FALSE(c.CommitTrans()); // none active
}

// Kept (prepared once) statements: each run binds its own values, and the
// LIKE and NUL handling of parameters applies every time.
TEST_P(AdoTest, KeptStatementsRunAgainWithNewParameters)
{
    // Each statement text is prepared once and reused. Every run must bind only the values given
    // to it.
    makeTable();
    zeze::Connection& c = Db();
    const QString insert = QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)");
    // Count = i % 2 gives items 1, 3 and 5 a Count of 1, and items 2 and 4 a Count of 0.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(c.Execute(insert, {QStringLiteral("item %1").arg(i), i % 2}), 1)
            << c.LastErrorDescription().toStdString();
    ASSERT_EQ(c.Execute(insert, {QStringLiteral("with%1nul").arg(QChar(0)), 7}), 1);
    ASSERT_EQ(c.Execute(insert, {QStringLiteral("50% off"), 8}), 1);
    const QString byCount = QStringLiteral("SELECT [Title] FROM [Items] WHERE [Count]=? ORDER BY [Title]");
    // Opens a read-only set with the given parameters and collects the first column. EXPECT is
    // used instead of ASSERT, so a failed open yields an empty list and the test goes on.
    const auto titles = [&](const QString& sql, const QVariantList& parameters) {
        QStringList out;
        Recordset rs;
        EXPECT_TRUE(rs.Open(sql, c, Recordset::adLockReadOnly, parameters)) << c.LastErrorDescription().toStdString();
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext())
            out << rs.Fields(0).Text();
        return out;
    };
    // Round 0 prepares each text; round 1 runs the kept statements and must give the same results.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(titles(byCount, {1}), (QStringList{"item 1", "item 3", "item 5"}));
        EXPECT_EQ(titles(byCount, {0}), (QStringList{"item 2", "item 4"}));
        EXPECT_EQ(titles(byCount, {7}), QStringList{"withnul"});
        EXPECT_TRUE(titles(byCount, {99}).isEmpty());
        const QString like = QStringLiteral("SELECT [Title] FROM [Items] WHERE [Title] LIKE ? ORDER BY [Title]");
        // "[%]" matches a literal percent sign, so only "50% off" matches, not every title
        // starting with "50".
        EXPECT_EQ(titles(like, {QStringLiteral("50[%]%")}), QStringList{"50% off"});
        // "[24]" matches one character from the set, giving "item 2" and "item 4".
        EXPECT_EQ(titles(like, {QStringLiteral("item [24]")}), (QStringList{"item 2", "item 4"}));
        // The leading % matches any prefix, so "withnul" is found even though its NUL was stored
        // in the middle.
        EXPECT_EQ(titles(like, {QStringLiteral("%nul")}), QStringList{"withnul"});
    }
    // Items 1, 3 and 5 move from Count 1 to 5, so 3 rows are affected.
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Count]=?"), {5, 1}), 3);
    // Items 2 and 4 move from Count 0 to 6. The NUL row (7) and "50% off" (8) are untouched.
    EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Count]=?"), {6, 0}), 2);
    EXPECT_EQ(titles(byCount, {5}).size(), 3);
    // A failing run (duplicate title) is not kept; the text works next time.
    EXPECT_EQ(c.Execute(insert, {QStringLiteral("item 1"), 1}), -1);
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrIntegrityViolation);
    // After the failed run the same insert text works again.
    EXPECT_EQ(c.Execute(insert, {QStringLiteral("item 6"), 1}), 1);
}

// Each value lands in its own place, whatever the text holds around the
// marks: a "?" or a ':' inside a literal, one mark or many; a count that does
// not match the marks is refused, not filled with nulls.
TEST_P(AdoTest, ParametersLandInTheirPlacesWhateverTheTextAround)
{
    // Each value must land on its own ? mark, even when the statement text has ? or : inside
    // quoted literals. Both preparing a text and reusing it are checked.
    makeTable();
    zeze::Connection& c = Db();
    // Each case appends its own VALUES list to this prefix.
    const QString insert = QStringLiteral("INSERT INTO [Items] ([Title],[Body],[Count],[Category]) VALUES ");
    // Case "d" puts the literal 9 in Category, so it needs only two parameters for three marks...
    // two marks in total: Title and Count.
    const struct {
        const char* values;
        QVariantList parameters; // the title first, made unique per run
    } cases[] = {
        {"(?,'?',?,?)", {QStringLiteral("a?"), 1, 2}},
        {"(?,'12:30 ?',?,?)", {QStringLiteral("b"), 3, 4}},
        {"(?,?,?,?)", {QStringLiteral("c"), QStringLiteral("it's ? \"?\" :0 [?]"), 5, 6}},
        {"(?,'x',?,9)", {QStringLiteral("d:"), 7}},
    };
    for (const auto& k : cases) {
        for (int round = 0; round < 2; ++round) { // prepared, then kept
            QVariantList parameters = k.parameters;
            // The round number is appended so that both runs keep unique titles, e.g. "a?0" and
            // "a?1".
            parameters[0] = parameters[0].toString() + QString::number(round);
            ASSERT_EQ(c.Execute(insert + QLatin1String(k.values), parameters), 1)
                << k.values << " " << c.LastErrorDescription().toStdString();
        }
    }
    Recordset rs;
    // Ordering by Reference returns rows in insertion order.
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT [Title],[Body],[Count],[Category] FROM [Items] ORDER BY [Reference]"), c,
                        Recordset::adLockReadOnly));
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows << QStringList{rs.Fields(0).Text(), rs.Fields(1).Text(), rs.Fields(2).Text(), rs.Fields(3).Text()}.join(
            QLatin1Char('|'));
    // For the first case, "(?,'?',?,?)" with {"a?0",1,2} stores Title a?0, the literal ? as Body,
    // Count 1 and Category 2, giving "a?0|?|1|2".
    EXPECT_EQ(rows,
              (QStringList{"a?0|?|1|2", "a?1|?|1|2", "b0|12:30 ?|3|4", "b1|12:30 ?|3|4", "c0|it's ? \"?\" :0 [?]|5|6",
                           "c1|it's ? \"?\" :0 [?]|5|6", "d:0|x|7|9", "d:1|x|7|9"}));
    // Too few values and too many are refused.
    const QString update = QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Category]=?");
    // One value for two marks is refused rather than padded with NULL.
    EXPECT_EQ(c.Execute(update, {9}), -1);
    EXPECT_FALSE(c.LastErrorDescription().isEmpty());
    // Three values for two marks are refused too.
    EXPECT_EQ(c.Execute(update, {9, 2, 1}), -1);
    // Exactly two values succeed. The two "a?" rows have Category 2, so 2 rows change.
    EXPECT_EQ(c.Execute(update, {9, 2}), 2);
}

// A structure change, through this connection or another one, is seen by the
// next run of a kept "SELECT *", inside a transaction too.
TEST_P(AdoTest, KeptStatementsFollowStructureChanges)
{
    // A reused SELECT * must pick up columns added after it was prepared, whichever connection
    // added them and whether or not a transaction is open.
    makeTable();
    zeze::Connection& c = Db();
    ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)"), {QStringLiteral("a"), 1}),
              1);
    const QString all = QStringLiteral("SELECT * FROM [Items] WHERE [Count]=?");
    // Returns the lower-cased names of the columns the reused SELECT * produces on the given
    // connection.
    const auto columns = [&](zeze::Connection& on) {
        Recordset rs;
        EXPECT_TRUE(rs.Open(all, on, Recordset::adLockReadOnly, {1})) << on.LastErrorDescription().toStdString();
        EXPECT_FALSE(rs.IsEOF());
        QStringList names;
        for (int i = 0; i < rs.FieldCount(); ++i)
            names << rs.Fields(i).Name().toLower();
        return names;
    };
    // Counts makeTable's seven columns on the first run, which prepares the statement.
    const qint32 before = qint32(columns(c).size());
    // The second run reuses the kept statement and must give the same count.
    ASSERT_EQ(columns(c).size(), before); // now run from the cache
    // Adds a nullable integer column through the connection's own dialect. A result of 0 or more
    // counts as success.
    const auto addColumn = [&](zeze::Connection& on, const QString& name) {
        ASSERT_GE(on.Execute(on.Dialect().AddColumn(QStringLiteral("Items"), {name, zeze::adInteger, 0, true, false})),
                  0)
            << on.LastErrorDescription().toStdString();
    };
    addColumn(c, QStringLiteral("Added"));
    // The column added through this same connection shows up in the next run.
    EXPECT_EQ(columns(c).size(), before + 1);
    EXPECT_TRUE(columns(c).contains(QStringLiteral("added")));
    // The new column can be written right away; only the row with Count 1 exists.
    ASSERT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Added]=? WHERE [Count]=?"), {42, 1}), 1);

    // Another connection (another workstation's structure check).
    auto other = OpenConnection();
    // The column is added by a different connection, which this connection's kept statement never
    // saw.
    addColumn(*other, QStringLiteral("Later"));
    EXPECT_EQ(columns(c).size(), before + 2);
    {
        zeze::Transaction tx(c);
        // Inside a transaction the reused statement still shows the column added before the
        // transaction began.
        EXPECT_EQ(columns(c).size(), before + 2);
        EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Added]=? WHERE [Count]=?"), {43, 1}), 1);
        EXPECT_TRUE(tx.Commit());
    }
    // This column is added while no transaction is open on c. The next transaction must still see
    // it.
    addColumn(*other, QStringLiteral("Latest"));
    {
        zeze::Transaction tx(c);
        const QStringList names = columns(c);
        EXPECT_EQ(names.size(), before + 3);
        EXPECT_TRUE(names.contains(QStringLiteral("latest")));
        // The just-added column must also be writable inside the transaction.
        EXPECT_EQ(c.Execute(QStringLiteral("UPDATE [Items] SET [Latest]=? WHERE [Count]=?"), {1, 1}), 1)
            << c.LastErrorDescription().toStdString();
        EXPECT_TRUE(tx.Commit());
    }
    Recordset rs;
    ASSERT_TRUE(rs.Open(all, c, Recordset::adLockReadOnly, {1}));
    EXPECT_EQ(rs.Fields(QStringLiteral("Added")).Int(), 43);
    EXPECT_EQ(rs.Fields(QStringLiteral("Latest")).Int(), 1);
}

// Record sets of one text kept open together each yield their own rows, and a
// statement given back holds no old snapshot.
TEST_P(AdoTest, OpenRecordsetsOfOneTextKeepTheirOwnRows)
{
    // Several record sets of the same statement text stay open with different parameters. Each
    // must keep its own rows and position.
    makeTable();
    zeze::Connection& c = Db();
    // Count = i % 2 gives t0, t2 and t4 a Count of 0, and t1, t3 and t5 a Count of 1.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)"),
                            {QStringLiteral("t%1").arg(i), i % 2}),
                  1);
    const QString sql = QStringLiteral("SELECT [Title] FROM [Items] WHERE [Count]=? ORDER BY [Title]");
    Recordset even, odd;
    // The even set is already on its first row before the odd set is opened from the same text.
    ASSERT_TRUE(even.Open(sql, c, Recordset::adLockReadOnly, {0}));
    EXPECT_EQ(even.Fields(0).Text(), QStringLiteral("t0"));
    ASSERT_TRUE(odd.Open(sql, c, Recordset::adLockReadOnly, {1}));
    EXPECT_EQ(odd.Fields(0).Text(), QStringLiteral("t1"));
    // The same text again through Execute, and a third set, while both are open.
    EXPECT_GE(c.Execute(sql, {1}), 0);
    Recordset none;
    // A third set of the same text with no matching rows opens empty.
    ASSERT_TRUE(none.Open(sql, c, Recordset::adLockReadOnly, {9}));
    EXPECT_TRUE(none.IsEOF());
    QStringList evens, odds;
    // Both sets are read only after all the other runs. Neither may have been disturbed by them.
    for (; !even.IsEOF(); even.MoveNext())
        evens << even.Fields(0).Text();
    for (; !odd.IsEOF(); odd.MoveNext())
        odds << odd.Fields(0).Text();
    EXPECT_EQ(evens, (QStringList{"t0", "t2", "t4"}));
    EXPECT_EQ(odds, (QStringList{"t1", "t3", "t5"}));

    // A SELECT run by Execute stops after its first row; another connection's
    // write must still be seen afterwards.
    EXPECT_GE(c.Execute(sql, {0}), 0);
    // The other connection adds t6 with Count 0 after c's own run of the text.
    auto other = OpenConnection();
    ASSERT_EQ(
        other->Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)"), {QStringLiteral("t6"), 0}),
        1);
    // 6 rows + t6 = 7, so c does see the other connection's write.
    EXPECT_EQ(count(c), 7);
    Recordset again;
    ASSERT_TRUE(again.Open(sql, c, Recordset::adLockReadOnly, {0}));
    int n = 0;
    for (; !again.IsEOF(); again.MoveNext())
        ++n;
    // t0, t2, t4 and t6 all have Count 0. A reopened set must include t6, not a snapshot taken
    // before it was added.
    EXPECT_EQ(n, 4);
}

// A failing kept statement inside a transaction is undone alone, and the
// transaction goes on with the same statement texts.
TEST_P(AdoTest, FailingKeptStatementLeavesTheTransactionUsable)
{
    // Failures inside a transaction, through both kept and new texts, must undo only the failing
    // statement.
    makeTable();
    zeze::Connection& c = Db();
    const QString insert = QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)");
    const QString update = QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Title]=?");
    {
        zeze::Transaction tx(c);
        // The second 'a' fails on the unique index and falls back to the update, which sets its
        // Count to 2.
        for (const QString& title : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}) {
            // "Insert, else update".
            if (c.Execute(insert, {title, 1}) != 1) {
                EXPECT_EQ(c.LastErrorNumber(), zeze::adErrIntegrityViolation);
                EXPECT_EQ(c.Execute(update, {2, title}), 1) << c.LastErrorDescription().toStdString();
            }
        }
        EXPECT_EQ(c.Execute(insert, {QStringLiteral("c"), 3}), 1) << c.LastErrorDescription().toStdString();
        // A statement on a missing table fails inside the transaction as well.
        EXPECT_EQ(c.Execute(QStringLiteral("SELECT [Title] FROM [NoSuchTable] WHERE [Count]=?"), {1}), -1);
        // The reused update still works after that failure, and sets b to 4.
        EXPECT_EQ(c.Execute(update, {4, QStringLiteral("b")}), 1) << c.LastErrorDescription().toStdString();
        EXPECT_TRUE(tx.Commit()) << c.LastErrorDescription().toStdString();
    }
    // Committed result: a updated to 2, b updated to 4, and c inserted with 3.
    EXPECT_EQ(committedItems(), (QStringList{"a2", "b4", "c3"}));
}

// AllOrNothing: inside it a failure spoils its level (PostgreSQL: no savepoint
// of its own), which the caller rolls back whole; levels opened inside it and
// statements outside it keep "insert, else update".
TEST_P(AdoTest, AllOrNothingFailureUndoesItsLevelAndNoMore)
{
    // AllOrNothing on a Transaction level changes how failures inside that level behave. Levels
    // opened inside it, and statements outside it, keep undoing failures one statement at a time.
    makeTable();
    zeze::Connection& c = Db();
    const QString insert = QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)");
    const QString update = QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Title]=?");
    // Only PostgreSQL refuses further statements after a failure inside an AllOrNothing level.
    const bool spoils = backend() == zeze::Backend::PostgreSQL;
    // Tries the insert and, when that fails, updates the existing row instead, reporting whether
    // either one touched exactly one row.
    auto insertElseUpdate = [&](const QString& title, int n) {
        if (c.Execute(insert, {title, n}) == 1)
            return true;
        return c.Execute(update, {n, title}) == 1;
    };
    {
        zeze::Transaction outer(c);
        // 'kept' is new here, so the insert succeeds with Count 1.
        ASSERT_TRUE(insertElseUpdate(QStringLiteral("kept"), 1));
        {
            // The level that the AllOrNothing guard applies to.
            zeze::Transaction level(c);
            zeze::AllOrNothing whole(level);
            ASSERT_EQ(c.Execute(insert, {QStringLiteral("undone"), 1}), 1) << c.LastErrorDescription().toStdString();
            {
                // A level opened inside the AllOrNothing one. Here the failing insert of the
                // existing "undone" row is undone alone, and the fallback update succeeds.
                zeze::Transaction inner(c);
                EXPECT_TRUE(insertElseUpdate(QStringLiteral("undone"), 2)) << c.LastErrorDescription().toStdString();
                EXPECT_TRUE(inner.Commit());
            }
            // A duplicate 'kept' fails directly inside the AllOrNothing level.
            EXPECT_EQ(c.Execute(insert, {QStringLiteral("kept"), 3}), -1);
            EXPECT_EQ(c.LastErrorNumber(), zeze::adErrIntegrityViolation);
            // Spoilt: PostgreSQL refuses everything until the level is rolled back.
            EXPECT_EQ(c.Execute(update, {4, QStringLiteral("undone")}), spoils ? -1 : 1);
            // Rolling back the level removes "undone" and its updates, and brings the level back
            // to a usable state on every backend.
            EXPECT_TRUE(level.Rollback()) << c.LastErrorDescription().toStdString();
        }
        // The outer level was not affected: 'kept' exists, so the fallback update sets its Count
        // to 5.
        EXPECT_TRUE(insertElseUpdate(QStringLiteral("kept"), 5)) << c.LastErrorDescription().toStdString();
        EXPECT_TRUE(outer.Commit()) << c.LastErrorDescription().toStdString();
    }
    {
        // The outermost level, and the mark gone with its level though the guard lives on.
        zeze::Transaction tx(c);
        // The guard is on the outermost level this time.
        zeze::AllOrNothing whole(tx);
        ASSERT_EQ(c.Execute(insert, {QStringLiteral("undone too"), 1}), 1);
        EXPECT_EQ(c.Execute(insert, {QStringLiteral("kept"), 6}), -1);
        // Rolls back the outer level, including "undone too".
        EXPECT_TRUE(tx.Rollback());
        // A new transaction is opened while the old AllOrNothing object is still in scope.
        zeze::Transaction next(c);
        // The insert-else-update works here, so the old guard no longer affects the new level.
        EXPECT_TRUE(insertElseUpdate(QStringLiteral("kept"), 7)) << c.LastErrorDescription().toStdString();
        EXPECT_TRUE(insertElseUpdate(QStringLiteral("new"), 8)) << c.LastErrorDescription().toStdString();
        EXPECT_TRUE(next.Commit()) << c.LastErrorDescription().toStdString();
    }
    // 'kept' went 1, then 5, then 7. "undone" and "undone too" were rolled back, and 'new' got 8.
    EXPECT_EQ(committedItems(), (QStringList{"kept7", "new8"}));
}

namespace {
// Filled by collectWarnings while it is the installed Qt message handler.
QStringList g_warnings;
// Keeps warning, critical and fatal messages; debug and info messages are ignored.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}
} // namespace

// Closing with kept statements and an open record set: nothing left in use.
TEST_P(AdoTest, CloseDropsKeptStatementsQuietly)
{
    // Uses its own connection for the close, so Db() stays open for the checks that follow.
    makeTable();
    auto c = OpenConnection();
    // Three rows, x0 to x2, with Counts 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(c->Execute(QStringLiteral("INSERT INTO [Items] ([Title],[Count]) VALUES (?,?)"),
                             {QStringLiteral("x%1").arg(i), i}),
                  1);
    Recordset open;
    // A parameterised set left open when the connection closes.
    ASSERT_TRUE(
        open.Open(QStringLiteral("SELECT [Title] FROM [Items] WHERE [Count]>=?"), *c, Recordset::adLockReadOnly, {0}));
    // BeginTrans returns the new depth, which must be at least 1.
    ASSERT_GE(c->BeginTrans(), 1);
    // x0 goes from Count 0 to 5 inside the transaction that is never committed.
    ASSERT_EQ(c->Execute(QStringLiteral("UPDATE [Items] SET [Count]=? WHERE [Count]=?"), {5, 0}), 1);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    // Close runs with the kept statements, the open set and the open transaction all still
    // present, and is followed by destroying the connection.
    c->Close();
    c.reset();
    qInstallMessageHandler(previous);
    // Neither the close nor the destruction may log a warning.
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
    // Closing the connection also closes the record set opened on it.
    EXPECT_FALSE(open.IsOpen());
    // The three inserts were made outside the transaction, so they stay.
    EXPECT_EQ(count(Db()), 3);
    auto rs = Db().OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM [Items] WHERE [Count]=5"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Fields(0).Int(), 0); // the open transaction was rolled back
}

TEST_P(AdoTest, DatabaseExistsCreateAndOpenRefusesMissingOne)
{
    // Adds a second Initial Catalog naming a database that does not exist. As the parse test
    // shows, the last Initial Catalog is the one used.
    const QString missing = DBConnect() + QStringLiteral(";Initial Catalog=") + DBName() + QStringLiteral("x");
    EXPECT_TRUE(zeze::DatabaseExists(ConnectionText()));
    EXPECT_FALSE(zeze::DatabaseExists(missing));
    zeze::Connection c;
    // Open does not create a missing database; it fails with adErrProviderFailed.
    EXPECT_FALSE(c.Open(missing));
    EXPECT_EQ(c.LastErrorNumber(), zeze::adErrProviderFailed);
    ASSERT_TRUE(zeze::CreateDatabase(missing));
    // Creating a database that already exists still returns true.
    ASSERT_TRUE(zeze::CreateDatabase(missing)); // already there: fine
    EXPECT_TRUE(c.Open(missing)) << c.LastErrorDescription().toStdString();
    c.Close();
    // After dropping it, the database no longer exists.
    EXPECT_TRUE(zeze::DropDatabase(missing));
    EXPECT_FALSE(zeze::DatabaseExists(missing));
    // Two connections have their own Qt connection names.
    auto a = OpenConnection();
    auto b = OpenConnection();
    // Each Connection gets its own Qt database connection name, so two connections do not share
    // one.
    EXPECT_NE(a->ConnectionName(), b->ConnectionName());
    // SQLite databases are opened in WAL journal mode.
    if (backend() == zeze::Backend::SQLite) {
        auto mode = a->OpenRecordset(QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->Fields(0).Text().toLower(), QStringLiteral("wal"));
    }
}

// Creates the TEST_P cases of AdoTest for the backends the macro provides.
ZEZE_INSTANTIATE_BACKEND_TEST(AdoTest);

// Parses both providers' forms of connection text and masks passwords in it.
TEST(ConnectionText, ParsesBothFormsAndMasksPasswords)
{
    zeze::ConnectionText t;
    // For SQLite, the file path is the Data Source folder plus the Initial Catalog name with the
    // .zezedb suffix.
    ASSERT_TRUE(zeze::ConnectionText::Parse(
        QStringLiteral("Provider=SQLite;Data Source=/srv/news;Initial Catalog=Station"), t));
    EXPECT_EQ(t.backend, zeze::Backend::SQLite);
    EXPECT_EQ(t.FilePath(), QStringLiteral("/srv/news/Station.zezedb"));
    // Key names are matched regardless of case, and spaces around values are dropped. A
    // double-quoted value may contain ; and a doubled quote. When a key repeats, the last value
    // wins.
    ASSERT_TRUE(zeze::ConnectionText::Parse(
        QStringLiteral("provider=PostgreSQL; Host=db.local ;Port=5433;User ID=news;Password=\"se;cr\"\"et\";"
                       "Initial Catalog=Old;Initial Catalog=NewsRoom"),
        t));
    EXPECT_EQ(t.backend, zeze::Backend::PostgreSQL);
    EXPECT_EQ(t.host, QStringLiteral("db.local"));
    EXPECT_EQ(t.port, 5433);
    EXPECT_EQ(t.user, QStringLiteral("news"));
    // The quotes are removed and the doubled "" becomes a single ".
    EXPECT_EQ(t.password, QStringLiteral("se;cr\"et"));
    // The server-side database name is lower-cased: NewsRoom becomes newsroom.
    EXPECT_EQ(t.ServerDatabaseName(), QStringLiteral("newsroom"));
    // An unknown provider is refused.
    EXPECT_FALSE(zeze::ConnectionText::Parse(QStringLiteral("Provider=SQLOLEDB;Data Source=x"), t));
    // A Port that is not a number is refused.
    EXPECT_FALSE(zeze::ConnectionText::Parse(QStringLiteral("Provider=SQLite;Port=abc"), t));

    // Each pair is a connection text and its expected masked form.
    const struct {
        const char* in;
        const char* out;
    } masks[] = {
        {"Provider=PostgreSQL;Host=h;Password=secret;User ID=u", "Provider=PostgreSQL;Host=h;Password=****;User ID=u"},
        {"Provider=PostgreSQL;PWD = 'a;b' ;Initial Catalog=n", "Provider=PostgreSQL;PWD = ****;Initial Catalog=n"},
        {"Provider=SQLite;Data Source=/x", "Provider=SQLite;Data Source=/x"},
        {"Provider=PostgreSQL;Password=\"unclosed", "Provider=PostgreSQL;****"},
    };
    for (const auto& m : masks)
        EXPECT_EQ(zeze::MaskConnectionText(QString::fromUtf8(m.in)), QString::fromUtf8(m.out)) << m.in;
}

TEST(ConnectionText, PasswordNeverReachesTheLogOnFailure)
{
    // The empty temporary directory given as Host, together with port 1, makes the PostgreSQL open
    // fail.
    QTemporaryDir dir;
    zeze::Connection c;
    EXPECT_FALSE(c.Open(QStringLiteral("Provider=PostgreSQL;Host=") + dir.path() +
                        QStringLiteral(";Port=1;User ID=u;Password=TopSecret99;Initial Catalog=x")));
    // The failure description must not contain the password.
    EXPECT_FALSE(c.LastErrorDescription().contains(QLatin1String("TopSecret99")));
    // The masked connection string must not contain it either.
    EXPECT_FALSE(c.MaskedConnectionString().contains(QLatin1String("TopSecret99")));
}

} // namespace
