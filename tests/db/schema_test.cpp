// The table builder and the structure check of the news database.
#include "core/UiServices.h"
#include "db/ado/Catalog.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "db/schema/NewsTables.h"
#include "db/schema/TableBuilder.h"
#include "db/schema/TableDefinition.h"
#include "support/db/BackendTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>

namespace {

// When started as the helper of TwoProcessesCheckOneNewDatabaseAtOnce, this
// program only runs the structure check and exits, before any test runs.
int runStructureCheckHelper()
{
    // Without this variable the program is an ordinary test run and 0 is returned.
    const QByteArray connect = qgetenv("ZEZE_SCHEMA_CHECK_CONNECT");
    if (connect.isEmpty())
        return 0;
    // static because QCoreApplication holds on to argc and argv, which must stay valid while it
    // exists.
    static int argc = 1;
    static char name[] = "schema-check-helper";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int rc;
    {
        zeze::Connection c;
        if (!c.Open(QString::fromUtf8(connect))) {
            // Exit code 3 with the error on stderr; the parent prints stderr when the exit code is
            // not 0.
            std::fprintf(stderr, "open failed: %s\n", qPrintable(c.LastErrorDescription()));
            std::_Exit(3);
        }
        const qint32 result = zeze::ValidateDatabaseStructure(&c, false, true);
        // The flush is needed because std::_Exit does not flush stdio; the parent expects the
        // trimmed output to be exactly 0.
        std::printf("%d\n", int(result));
        std::fflush(stdout);
        // 0 stays 0; any other result gives exit code 2.
        rc = result == 0 ? 0 : 2;
    }
    std::_Exit(rc);
}
// The initializer runs during static initialization, before main and googletest, so in helper mode
// the process exits here.
const int g_helper = runStructureCheckHelper();

using zeze::Catalog;
using zeze::TableDefinition;

// Same columns in the same order, with names compared case-insensitively: {"Title","Id"} matches
// {"title","ID"} but not {"Id","Title"}; lists of different length never match.
bool sameColumns(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// Tests the table builder against a real database of the backend under test.
class SchemaTest : public zeze::test::BackendTest {
protected:
    // Every table of the definitions is in the database as defined.
    void expectFullStructure()
    {
        zeze::Connection& c = Db();
        for (const QString& table : zeze::NewsTableNames()) {
            SCOPED_TRACE(table.toStdString());
            const TableDefinition def = zeze::NewsTableDefinition(table, c.Dialect(), false);
            ASSERT_TRUE(Catalog::TableExists(c, table));
            const QList<zeze::CatalogColumn> columns = Catalog::Columns(c, table);
            // The counts must be equal, so a table with extra columns fails too.
            EXPECT_EQ(columns.size(), def.FieldCount);
            for (int i = 0; i < def.FieldCount; ++i) {
                const QString field = def.FieldNames[size_t(i)];
                SCOPED_TRACE(field.toStdString());
                const zeze::CatalogColumn* col = Catalog::FindColumn(columns, field);
                ASSERT_NE(col, nullptr);
                // A date field is expected back from the catalog as adDBTimeStamp.
                qint32 type = def.FieldTypes[size_t(i)];
                if (type == zeze::adDate)
                    type = zeze::adDBTimeStamp;
                EXPECT_EQ(col->adoType, type);
                // Size is compared only for adVarWChar columns.
                if (type == zeze::adVarWChar) {
                    EXPECT_EQ(col->size, def.FieldSizes[size_t(i)]);
                }
                // Only field 0, and only when FirstFieldAutoNumber is set, is auto-numbered; such
                // a column must be NOT NULL whatever FieldNullable says.
                const bool autoNumber = i == 0 && def.FirstFieldAutoNumber;
                EXPECT_EQ(col->autoNumber, autoNumber);
                EXPECT_EQ(col->nullable, !autoNumber && def.FieldNullable[size_t(i)]);
            }
            const QList<zeze::CatalogIndex> indexes = Catalog::Indexes(c, table);
            // Each defined index must exist, with its columns in order; indexes the definition
            // lacks are not checked.
            for (int i = 0; i < def.IndexCount; ++i) {
                const auto& idx = def.Indexes[size_t(i)];
                SCOPED_TRACE(idx.IndexName.toStdString());
                const zeze::CatalogIndex* found = Catalog::FindIndex(indexes, idx.IndexName);
                ASSERT_NE(found, nullptr);
                QStringList expected;
                for (int k = 0; k < idx.ColumnCount; ++k)
                    expected << idx.Columns[size_t(k)];
                EXPECT_TRUE(sameColumns(found->columns, expected)) << found->columns.join(',').toStdString();
                const bool primary = i == 0 && def.FirstIndexPrimary;
                // Expected unique when declared unique, when it is index 0 with FirstIndexUnique,
                // or when it is the primary key.
                EXPECT_EQ(found->unique, idx.Unique || (i == 0 && def.FirstIndexUnique) || primary);
                // The primary flag is compared only on PostgreSQL.
                if (backend() == zeze::Backend::PostgreSQL) {
                    EXPECT_EQ(found->primary, primary);
                }
            }
        }
    }
};

TEST_P(SchemaTest, NewDatabaseGetsEveryTableAndASecondCheckChangesNothing)
{
    zeze::Connection& c = Db();
    // On an empty database the check creates every table.
    ASSERT_EQ(zeze::ValidateDatabaseStructure(&c, false, true), 0) << c.LastErrorDescription().toStdString();
    expectFullStructure();
    // The covering indexes, and on PostgreSQL the trigram indexes for searches.
    const auto stories = Catalog::Indexes(c, QStringLiteral("Stories"));
    EXPECT_NE(Catalog::FindIndex(stories, QStringLiteral("Stories$StoryListDisplay")), nullptr);
    EXPECT_NE(Catalog::FindIndex(Catalog::Indexes(c, QStringLiteral("Audio")), QStringLiteral("Audio$AudioListDisplay")),
              nullptr);
    if (backend() == zeze::Backend::PostgreSQL) {
        EXPECT_NE(Catalog::FindIndex(stories, QStringLiteral("stories$title_trgm")), nullptr);
    }

    // After the second check the table count and the Stories index count must be the same as after
    // the first.
    const int tables = int(Catalog::Tables(c).size());
    EXPECT_EQ(tables, 20);
    ASSERT_EQ(zeze::ValidateDatabaseStructure(&c, false, true), 0);
    EXPECT_EQ(int(Catalog::Tables(c).size()), tables);
    EXPECT_EQ(Catalog::Indexes(c, QStringLiteral("Stories")).size(), stories.size());
    expectFullStructure();

    // The two mended definitions take the inserts the stores perform.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [EditHistory] (ItemType,ItemReference,ActionDate,LoginName,"
                                           "ComputerName,Notes) VALUES (41,7,") +
                            zeze::SqlDialect::DateLiteral(QDateTime::currentDateTime()) +
                            QStringLiteral(",'o''neil','pc','Saved')")),
                  1)
            << c.LastErrorDescription().toStdString();
    // The two inserts gave no Reference, so 1 and 2 show that it is numbered automatically; the
    // doubled quote in 'o''neil' escapes one quote.
    auto history = c.OpenRecordset(QStringLiteral("SELECT Reference FROM [EditHistory] ORDER BY Reference"));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->Fields(0).Int(), 1);
    history->MoveNext();
    EXPECT_EQ(history->Fields(0).Int(), 2);
    // A null DateSent must be accepted.
    EXPECT_EQ(c.Execute(QStringLiteral("INSERT INTO [StoryDestinations] ([StoryReference],[DestinationItemNumber],"
                                       "[DateSent],[Status]) VALUES (?,?,?,?)"),
                        {1, 2, QVariant(), 0}),
              1)
        << c.LastErrorDescription().toStdString();
}

TEST_P(SchemaTest, UpgradeKeepsWhatExistsAndAddsWhatIsMissing)
{
    zeze::Connection& c = Db();
    const auto& d = c.Dialect();
    // An old Audio table: HDReference of another type, an extra column, most columns missing.
    for (const QString& s : d.CreateTable(QStringLiteral("Audio"),
                                          {{QStringLiteral("Reference"), zeze::adInteger, 0, false, true},
                                           {QStringLiteral("HDReference"), zeze::adInteger, 0, true, false},
                                           {QStringLiteral("Extra"), zeze::adLongVarWChar, 0, true, false}},
                                          {}))
        ASSERT_GE(c.Execute(s), 0) << c.LastErrorDescription().toStdString();
    // One row in the old table, so the upgrade has to keep data as well as columns.
    ASSERT_EQ(c.Execute(QStringLiteral("INSERT INTO [Audio] ([HDReference],[Extra]) VALUES (1234, 'kept')")), 1);

    const TableDefinition audio = zeze::NewsTableDefinition(QStringLiteral("Audio"), d, false);
    // The upgrade keeps Extra and HDReference's old adInteger type, adds the missing columns and
    // the HDReference index, and leaves the row's values as they were.
    ASSERT_EQ(zeze::CreateOrUpgradeTable(&c, audio, false, true), 0) << c.LastErrorDescription().toStdString();
    const auto columns = Catalog::Columns(c, QStringLiteral("Audio"));
    ASSERT_NE(Catalog::FindColumn(columns, QStringLiteral("Extra")), nullptr);
    EXPECT_EQ(Catalog::FindColumn(columns, QStringLiteral("HDReference"))->adoType, zeze::adInteger);
    const zeze::CatalogColumn* title = Catalog::FindColumn(columns, QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->adoType, zeze::adVarWChar);
    EXPECT_EQ(title->size, 254);
    EXPECT_EQ(Catalog::FindColumn(columns, QStringLiteral("AudioDuration"))->adoType, zeze::adSingle);
    EXPECT_EQ(Catalog::FindColumn(columns, QStringLiteral("Created"))->adoType, zeze::adDBTimeStamp);
    EXPECT_NE(Catalog::FindIndex(Catalog::Indexes(c, QStringLiteral("Audio")), QStringLiteral("Audio$HDReference")),
              nullptr);
    auto rs = c.OpenRecordset(QStringLiteral("SELECT * FROM [Audio]"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Fields(QStringLiteral("Extra")).Text(), QStringLiteral("kept"));
    EXPECT_EQ(rs->Fields(QStringLiteral("HDReference")).Int(), 1234);

    // A NOT NULL column added to a table with rows takes a zero value.
    TableDefinition more = audio;
    // A NOT NULL column added to a table that already has a row.
    zeze::AddFieldDefinition(more, QStringLiteral("Required"), zeze::adInteger, 0, false);
    ASSERT_EQ(zeze::CreateOrUpgradeTable(&c, more, false, true), 0) << c.LastErrorDescription().toStdString();
    EXPECT_FALSE(Catalog::FindColumn(Catalog::Columns(c, QStringLiteral("Audio")), QStringLiteral("Required"))->nullable);
}

TEST_P(SchemaTest, TwoProcessesCheckOneNewDatabaseAtOnce)
{
    // The variable makes each child run the helper during static initialization;
    // --gtest_list_tests is never reached, and if it were, the test names on stdout would fail the
    // check for 0.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEZE_SCHEMA_CHECK_CONNECT"), ConnectionText());
    QProcess a, b;
    // Both children are started before either is awaited, so the two structure checks run at the
    // same time.
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_list_tests")});
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAllStandardOutput().trimmed(), QByteArray("0"));
    }
    // After both checks there are exactly the 20 tables and the full structure.
    EXPECT_EQ(Catalog::Tables(Db()).size(), 20);
    expectFullStructure();
}

TEST_P(SchemaTest, ResultCodesAndFailureReport)
{
    zeze::Connection& c = Db();
    TableDefinition def;
    // A null connection gives -1; an empty name or no fields gives -2.
    EXPECT_EQ(zeze::CreateOrUpgradeTable(nullptr, def, false, true), -1);
    EXPECT_EQ(zeze::CreateOrUpgradeTable(&c, def, false, true), -2); // no name
    def.TableName = QStringLiteral("Odd");
    EXPECT_EQ(zeze::CreateOrUpgradeTable(&c, def, false, true), -2); // no fields
    zeze::AddFieldDefinition(def, QStringLiteral("Ok"), zeze::adInteger, 0, true);
    // Type 999 is not a known type, so adding this field fails.
    zeze::AddFieldDefinition(def, QStringLiteral("Strange"), 999, 0, true);
    zeze::ScriptedUi ui;
    zeze::ScopedUi scope(&ui);
    // With false as the last argument the failure is reported to the user, exactly once, naming
    // the field and the table.
    const qint32 rc = zeze::CreateOrUpgradeTable(&c, def, false, false);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, -1);
    EXPECT_NE(rc, -2);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("There was a problem adding the Strange field to Odd")))
        << ui.messages[0].text.toStdString();
    // A connection that was never opened gives -1.
    zeze::Connection closed;
    EXPECT_EQ(zeze::ValidateDatabaseStructure(&closed, false, true), -1);
}

ZEZE_INSTANTIATE_BACKEND_TEST(SchemaTest);

// Limits: 100 fields, 10 indexes, 10 columns per index, 10 statements.
TEST(TableDefinition, AddFunctionsKeepTheirLimits)
{
    TableDefinition t;
    // An empty name or type 0 is refused with 0.
    EXPECT_EQ(zeze::AddFieldDefinition(t, QString(), zeze::adInteger, 0, true), 0);
    EXPECT_EQ(zeze::AddFieldDefinition(t, QStringLiteral("A"), 0, 0, true), 0);
    // Each call returns the new count, 1 to 100; the 101st returns 0 and the count stays at 100.
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(zeze::AddFieldDefinition(t, QStringLiteral("F%1").arg(i), zeze::adInteger, 0, true), i);
    EXPECT_EQ(zeze::AddFieldDefinition(t, QStringLiteral("F101"), zeze::adInteger, 0, true), 0);
    EXPECT_EQ(t.FieldCount, 100);

    // A QVariant holding a single string is refused; a QStringList or QVariantList is accepted.
    EXPECT_EQ(zeze::AddIndexDefinition(t, QStringLiteral("I"), QVariant(QStringLiteral("A"))), 0); // not a list
    EXPECT_EQ(zeze::AddIndexDefinition(t, QString(), QStringList{QStringLiteral("A")}), 0);
    QStringList many;
    // 12 names with index 1 empty: the empty one is skipped, leaving 11, and the first 10 are
    // kept, C0 and C2 to C10.
    for (int i = 0; i < 12; ++i)
        many << (i == 1 ? QString() : QStringLiteral("C%1").arg(i));
    ASSERT_EQ(zeze::AddUniqueIndexDefinition(t, QStringLiteral("I1"), true, many), 1);
    EXPECT_EQ(t.Indexes[0].ColumnCount, 10);
    EXPECT_EQ(t.Indexes[0].Columns[1], QStringLiteral("C2")); // the empty name is skipped
    EXPECT_TRUE(t.Indexes[0].Unique);
    // Indexes I2 to I10 fill the table to 10, so I11 is refused.
    for (int i = 2; i <= 10; ++i)
        ASSERT_EQ(zeze::AddIndexDefinition(t, QStringLiteral("I%1").arg(i), QVariantList{QStringLiteral("A")}), i);
    EXPECT_EQ(zeze::AddIndexDefinition(t, QStringLiteral("I11"), QStringList{QStringLiteral("A")}), 0);

    EXPECT_EQ(zeze::AddTableStatement(t, QString()), 0);
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(zeze::AddTableStatement(t, QStringLiteral("SELECT %1").arg(i)), i);
    // Unlike fields and indexes, an eleventh statement gives 10 and not 0.
    EXPECT_EQ(zeze::AddTableStatement(t, QStringLiteral("SELECT 11")), 10);
}

// The SQL each dialect generates for new tables, against the checked-in files
// (ZEZE_UPDATE_GOLDEN=1 rewrites them after a deliberate change).
TEST(TableBuilder, GeneratedSqlMatchesGoldenFiles)
{
    // Both dialects are generated in one run and no database is opened, so this test does not
    // depend on a backend.
    for (const zeze::Backend backend : {zeze::Backend::SQLite, zeze::Backend::PostgreSQL}) {
        const auto dialect = zeze::SqlDialect::Create(backend);
        QString text;
        // A few tables that show every construct: primary text key, auto number with a
        // covering index (and trigram indexes), a composite primary key, the mended history.
        for (const QString& table : {QStringLiteral("Settings"), QStringLiteral("Stories"),
                                     QStringLiteral("StoryDestinations"), QStringLiteral("EditHistory")}) {
            // Each table's block is a "-- name" line, the statements each ending ";", then an
            // empty line.
            text += QStringLiteral("-- ") + table + QLatin1Char('\n');
            for (const QString& s : zeze::NewTableStatements(*dialect, zeze::NewsTableDefinition(table, *dialect, false),
                                                             false))
                text += s + QStringLiteral(";\n");
            text += QLatin1Char('\n');
        }
        // The upgrade forms: a column added later, and a primary key added later.
        text += QStringLiteral("-- upgrade\n") +
                dialect->AddColumn(QStringLiteral("Audio"), {QStringLiteral("Title"), zeze::adVarWChar, 254, true, false}) +
                QStringLiteral(";\n") +
                dialect->AddColumn(QStringLiteral("Audio"), {QStringLiteral("Status"), zeze::adInteger, 0, false, false}) +
                QStringLiteral(";\n") +
                dialect->CreateIndex(QStringLiteral("Audio"), {QStringLiteral("Audio$Main"), {QStringLiteral("Reference")}, true, true})
                    .join(QStringLiteral(";\n")) +
                QStringLiteral(";\n");
        const QString file = QStringLiteral(ZEZE_SOURCE_DIR "/tests/db/golden/") +
                             (backend == zeze::Backend::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql")) +
                             QStringLiteral("-tables.sql");
        // With the variable set the file is written first, so the comparison below then matches;
        // without it any change in the generated SQL fails the comparison.
        if (qEnvironmentVariableIsSet("ZEZE_UPDATE_GOLDEN")) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
        }
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        // The whole text is compared exactly, line breaks included.
        EXPECT_EQ(QString::fromUtf8(in.readAll()), text) << file.toStdString();
    }
}

} // namespace
