// Opening and closing a news database through cZezeDB.
#include "support/db/ZezeDbTest.h"

#include "db/DatabaseOpening.h"
#include "db/ado/Catalog.h"
#include "db/ado/ConnectionText.h"

#include "components/directory/clsCategories.h"
#include "components/playout/DatabaseInfo.h"
#include "components/playout/DatabaseInfoService.h"
#include "core/Clock.h"
#include "core/UiServices.h"
#include "model/cZezeStory.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace zeze;
using namespace zeze::test;

namespace {

// Records every host notification in arrival order so tests can inspect kind, subtype and both
// texts; it does nothing else with them.
struct HostCallback : IAudioCallback {
    struct Call {
        qint32 kind, sub;
        QString title, text;
    };
    // Appended to by Callback in call order, so last() is always the most recent notification.
    QList<Call> calls;
    void Callback(qint32 CallbackType, qint32 SubType, const QString& Param1, const QString& Param2) override
    {
        calls.append({CallbackType, SubType, Param1, Param2});
    }
};

// Says every database exists, so that opening gets as far as the connection.
struct AlwaysFoundProvider : IDatabaseInfoProvider {
    // Fills the row as if a description were stored and reports it found, so opening gets past the
    // existence check and reaches the connection step.
    ReadResult ReadDescription(const QString&, const QString&, const QString&, DescriptionRow& Row) override
    {
        Row.Title = QStringLiteral("Phantom");
        Row.StationName = QStringLiteral("Phantom FM");
        Row.Version = 4.023f;
        return rrFound;
    }
    // Both writes report failure, so nothing is ever stored through this provider.
    bool AddDescription(const QString&, const QString&, const QString&, const DescriptionRow&) override
    {
        return false;
    }
    bool WriteStationName(const QString&, const QString&, const QString&, const QString&) override { return false; }
};

// Empty subclass so the tests below can be instantiated once per backend by
// ZEZE_INSTANTIATE_BACKEND_TEST at the end.
class ZezeDbOpen : public ZezeDbTest {};

} // namespace

// A fresh database raises one station-name prompt. The scripted answer must end up both in
// DatabaseInfo and in the Description row. The tables, folders and a final "opened" notification
// must also exist.
TEST_P(ZezeDbOpen, NewDatabaseIsCreatedWithStructureFoldersAndStationName)
{
    ScriptedUi ui;
    ScopedUi scope(&ui);
    // Queued answer for the single input prompt that opening a new database is expected to raise.
    ui.queuedInputs << QStringLiteral("Radio Test 99");
    HostCallback host;
    db->setCallback(&host);

    ASSERT_EQ(open(), 0);
    EXPECT_TRUE(db->IsOpen());
    EXPECT_TRUE(db->ISSqlServer());
    ASSERT_TRUE(db->DatabaseInfo());
    EXPECT_FLOAT_EQ(db->DatabaseInfo()->Version(), 4.023f);
    EXPECT_EQ(db->DatabaseInfo()->StationName(), QStringLiteral("Radio Test 99"));
    ASSERT_EQ(ui.inputPrompts.size(), 1);
    EXPECT_EQ(ui.inputPrompts.first(), QStringLiteral("What is the name of your Station?\n\n(Your Zeze database will "
                                                      "be given this name as well)"));

    // A separate connection checks what was actually written, independent of what the cZezeDB
    // object holds in memory.
    auto c = OpenConnection();
    for (const char* table : {"Settings", "Stories", "StoriesAudio", "Audio", "Bulletins", "BulletinItems",
                              "EditHistory", "StoryCategories", "AudioCategories", "StoryPriorities", "Description"})
        EXPECT_TRUE(Catalog::TableExists(*c, QString::fromLatin1(table))) << table;
    Recordset rs;
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Description]"), *c));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_NEAR(rs.Fields(QStringLiteral("Version")).Double(), 4.023, 1e-5);
    EXPECT_EQ(rs.Fields(QStringLiteral("StationName")).Text(), QStringLiteral("Radio Test 99"));
    EXPECT_EQ(rs.Fields(QStringLiteral("LastAccessedSoftware")).Text(), DatabaseOpening::SoftwareText());
    EXPECT_TRUE(rs.Fields(QStringLiteral("LastAccessed")).Date().isValid());

    // These subfolders are created under DBLocation, beside the database.
    for (const char* sub : {"Temp", "Logs", "StoryFiles", "HTMLDocs", "HTMLPreparation"})
        EXPECT_TRUE(QDir(QDir(DBLocation()).filePath(QString::fromLatin1(sub))).exists()) << sub;

    ASSERT_FALSE(host.calls.isEmpty());
    const auto last = host.calls.last();
    // After a successful open the last notification has kind 16 and subtype 0, and its text is the
    // full database path in single quotes, e.g. 'loc/name' for location loc and name name.
    EXPECT_EQ(last.kind, 16);
    EXPECT_EQ(last.sub, 0);
    EXPECT_EQ(last.title, QStringLiteral("Zeze Database Opened"));
    EXPECT_EQ(last.text, QLatin1Char('\'') + QDir(DBLocation()).filePath(DBName()) + QLatin1Char('\''));
    // Detached because host is a local that is destroyed when the test returns.
    db->setCallback(nullptr);
}

// With SQLite, opening a folder that does not exist creates it. Opening also creates a
// <name>.zezedb file inside it, the subfolders and 22 default story categories. The log location
// follows the given folder rather than DBLocation.
TEST_P(ZezeDbOpen, NewSQLiteFolderIsCreated)
{
    if (GetParam() != Backend::SQLite)
        GTEST_SKIP() << "PostgreSQL databases live on their server";
    const QString folder = QDir(DBLocation()).filePath(QStringLiteral("fresh/station"));
    const QString connect = QStringLiteral("Provider=SQLite;Data Source=") + folder;
    // The location argument and the Data Source in the connection text name the same nested
    // folder.
    ASSERT_EQ(db->OpenZezeDatabase(folder, connect, QStringLiteral("Newsroom"), natEdit), 0);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Newsroom.zezedb"))));
    EXPECT_TRUE(QDir(folder).exists(QStringLiteral("StoryFiles")));
    EXPECT_EQ(db->StoryCategories()->Count(), 22);
    EXPECT_EQ(db->LogLocation(), QDir(folder).filePath(QStringLiteral("Logs")));
}

// Closing must clear every open-state accessor and notify once, and a second close must do
// nothing. Reopening must reuse the stored station name, and opening while already open must still
// succeed.
TEST_P(ZezeDbOpen, OpenCloseAndOpenAgain)
{
    HostCallback host;
    db->setCallback(&host);
    ASSERT_EQ(open(), 0);
    const QString station = db->DatabaseInfo()->StationName();
    EXPECT_EQ(station, QStringLiteral("My Radio Station Name")); // the headless default answer
    // ValidateSCDatabase gives false for a complete database; a later test shows it also gives
    // false when closed.
    EXPECT_FALSE(db->ValidateSCDatabase());                      // intact

    EXPECT_EQ(db->CloseZezeDatabase(), 0);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->ADOConnection());
    EXPECT_FALSE(db->DatabaseInfo());
    EXPECT_FALSE(db->ISSqlServer());
    ASSERT_FALSE(host.calls.isEmpty());
    EXPECT_EQ(host.calls.last().sub, 1);
    EXPECT_EQ(host.calls.last().title, QStringLiteral("Zeze Database Closed"));
    // The close text is "station (name)", e.g. "My Radio Station Name (dbname)" for a database
    // called dbname.
    EXPECT_EQ(host.calls.last().text, station + QStringLiteral(" (") + DBName() + QLatin1Char(')'));

    // Counted so the second close can be shown to send no notification at all.
    const int callsBefore = host.calls.size();
    EXPECT_EQ(db->CloseZezeDatabase(), 0); // closed: nothing else happens
    EXPECT_EQ(host.calls.size(), callsBefore);

    ScriptedUi ui;
    ScopedUi scope(&ui);
    ASSERT_EQ(open(), 0);
    EXPECT_TRUE(db->IsOpen());
    // No prompt this time because the first open saved the station name in the Description row.
    EXPECT_TRUE(ui.inputPrompts.isEmpty()); // the station name is known now
    EXPECT_EQ(db->StoryCategories()->Count(), 22);
    // Opening again while open switches (closes first).
    ASSERT_EQ(open(), 0);
    EXPECT_TRUE(db->IsOpen());
    db->setCallback(nullptr);
}

// A dropped table is not restored when the stored version is already current. Only with
// AlwaysValidateDatabases=1 does opening check the structure again and recreate the table.
TEST_P(ZezeDbOpen, CurrentVersionSkipsTheStructureCheckUnlessTheMachineAsks)
{
    ASSERT_EQ(open(), 0);
    db->CloseZezeDatabase();
    {
        auto c = OpenConnection();
        // Dropped while the database is closed, so the next open meets the damaged schema.
        ASSERT_GE(c->Execute(QStringLiteral("DROP TABLE [StoryAttachments]")), 0);
    }
    ASSERT_EQ(open(), 0);
    {
        auto c = OpenConnection();
        EXPECT_FALSE(Catalog::TableExists(*c, QStringLiteral("StoryAttachments")));
    }
    db->CloseZezeDatabase();

    // Written before the third open; the two earlier opens ran without it.
    writeRegistry(QStringLiteral("AlwaysValidateDatabases=1"));
    ASSERT_EQ(open(), 0);
    auto c = OpenConnection();
    EXPECT_TRUE(Catalog::TableExists(*c, QStringLiteral("StoryAttachments")));
}

// The stored version is forced to each case before reopening. Only 4.002 gets item 900 added to
// both category tables, so the range excludes 4.0 and 4.004. Afterwards the version reads 4.023 in
// every case.
TEST_P(ZezeDbOpen, ArchiveCategoriesOnlyForVersionsAbove40AndBelow4004)
{
    struct Case {
        double version;
        bool archive;
    };
    for (const Case& k : {Case{4.0, false}, Case{4.002, true}, Case{4.004, false}}) {
        SCOPED_TRACE(k.version);
        ASSERT_EQ(open(), 0);
        db->CloseZezeDatabase();
        {
            auto c = OpenConnection();
            // Clears any existing item 900 so the count afterwards shows only what this open
            // added; the result is unchecked because the row may not exist.
            c->Execute(QStringLiteral("DELETE FROM [StoryCategories] WHERE [ItemNumber]=900"));
            c->Execute(QStringLiteral("DELETE FROM [AudioCategories] WHERE [ItemNumber]=900"));
            // Exactly one Description row is expected to change; the version is bound as a
            // parameter.
            ASSERT_EQ(c->Execute(QStringLiteral("UPDATE [Description] SET [Version]=?"), {k.version}), 1);
        }
        ASSERT_EQ(open(), 0);
        auto c = OpenConnection();
        EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM [StoryCategories] WHERE [ItemNumber]=900")),
                  k.archive ? 1 : 0);
        EXPECT_EQ(count(*c, QStringLiteral("SELECT COUNT(*) FROM [AudioCategories] WHERE [ItemNumber]=900")),
                  k.archive ? 1 : 0);
        EXPECT_EQ(db->StoryCategories()->Exists(900), k.archive);
        if (k.archive) {
            auto node = db->StoryCategories()->Item(900);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->Description(), QStringLiteral("Story Archive"));
            EXPECT_EQ(node->IconReference(), QStringLiteral("Filing"));
            EXPECT_EQ(node->BackColour(), 0xFFFFFF);
            // The unsigned literal is cast because ForeColour is compared as a signed 32-bit
            // value.
            EXPECT_EQ(node->ForeColour(), qint32(0x80000008u));
            EXPECT_EQ(db->AudioCategories()->Item(900)->Description(), QStringLiteral("Audio Archive"));
        }
        EXPECT_FLOAT_EQ(db->DatabaseInfo()->Version(), 4.023f);
        db->CloseZezeDatabase();
    }
}

// The sample story is added only when Stories is empty: the first open leaves one row, and
// reopening keeps the count at 1 rather than 2.
TEST_P(ZezeDbOpen, SampleStoryOnlyInAnEmptyDatabase)
{
    // A null new story means story storage is unavailable, so the test skips instead of failing.
    if (!db->GetNewStory())
        GTEST_SKIP() << "story storage not built";
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories]")), 1);
    // The newest story reference is taken to be the sample story added by opening.
    auto story = db->GetStory(db->GetLastItemReference(nitStory));
    ASSERT_TRUE(story);
    EXPECT_EQ(story->Title(), QStringLiteral("Corvane Zeze by Tarvex"));
    EXPECT_EQ(story->Category(), dscLocal);
    db->CloseZezeDatabase();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(count(Db(), QStringLiteral("SELECT COUNT(*) FROM [Stories]")), 1);
}

// On an object that was never opened every call returns quietly: an empty log location, false from
// AppendToLog, 0 from close and false from validation.
TEST_P(ZezeDbOpen, ClosedObjectHasNoLogAndRefusesNothingLoudly)
{
    EXPECT_TRUE(db->LogLocation().isEmpty());
    EXPECT_FALSE(db->AppendToLog(QStringLiteral("nothing")));
    EXPECT_EQ(db->CloseZezeDatabase(), 0);
    EXPECT_FALSE(db->ValidateSCDatabase());
    EXPECT_FALSE(db->IsOpen());
}

TEST_P(ZezeDbOpen, RefusesMissingDatabaseAndEmptyConnectionText)
{
    ScriptedUi ui;
    ScopedUi scope(&ui);
    HostCallback host;
    db->setCallback(&host);

    // An empty location and an empty name each return -1 and send one host notification, two in
    // all, without any message box.
    EXPECT_EQ(db->OpenZezeDatabase(QString(), DBConnect(), DBName(), natEdit), -1);
    EXPECT_EQ(db->OpenZezeDatabase(DBLocation(), DBConnect(), QString(), natEdit), -1);
    ASSERT_EQ(host.calls.size(), 2);
    EXPECT_EQ(host.calls.last().text, QStringLiteral("No Database specified"));
    EXPECT_TRUE(ui.messages.isEmpty());

    // No connection text means Jet/Access: refused with a box even in silent mode.
    EXPECT_EQ(db->OpenZezeDatabase(DBLocation(), QString(), DBName(), natEdit), -1);
    // Empty connection text is the only refusal here that shows a box, and it shows it with a
    // critical icon.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().icon, MsgIcon::Critical);
    EXPECT_EQ(ui.messages.first().text,
              QStringLiteral("Corvane Zeze will only work with SQL Server - it does not support Jet or Access "
                             "Databases\n\nPlease contact Tarvex for more information"));
    EXPECT_FALSE(db->IsOpen());
    // No Logs folder exists, so the refusal came before any folder was created.
    EXPECT_FALSE(QDir(DBLocation()).exists(QStringLiteral("Logs")));
    db->setCallback(nullptr);
}

// A PostgreSQL database is not created on demand: an unknown name returns -1 and leaves every
// open-state accessor empty.
TEST_P(ZezeDbOpen, PostgreSQLDatabaseTheServerLacksGivesMinusOne)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "a missing SQLite database is created by opening";
    EXPECT_EQ(db->OpenZezeDatabase(DBLocation(), DBConnect(), QStringLiteral("zeze_no_such_database_here"), natEdit),
              -1);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->DatabaseInfo());
}

// Swapping the default provider makes the description lookup succeed for a database that does not
// exist. The failure then comes from the connection, and its error code is returned, which differs
// from both 0 and the -1 used for refusals.
TEST_P(ZezeDbOpen, ConnectionThatCannotOpenReturnsItsErrorAndStaysClosed)
{
    AlwaysFoundProvider phantom;
    IDatabaseInfoProvider* previous = DatabaseInfoService::DefaultProvider();
    DatabaseInfoService::setDefaultProvider(&phantom);
    // The information service says yes, but the database itself is not there.
    const qint32 result =
        db->OpenZezeDatabase(DBLocation(), DBConnect(), QStringLiteral("zeze_phantom_database"), natEdit);
    // Restored straight after the call so later tests see the original provider; an assertion
    // placed before this line could leave the test provider installed.
    DatabaseInfoService::setDefaultProvider(previous);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, -1);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->DatabaseInfo());
    EXPECT_FALSE(db->ISSqlServer());
    // The log location stays empty, so nothing was set up before the connection failed.
    EXPECT_TRUE(db->LogLocation().isEmpty());
}

// At debug level 10, opening writes nested trace lines to the debug log. The test checks that the
// password appears in neither log and is shown as "****" in the start line. It also checks that
// nested steps are indented four more spaces.
TEST_P(ZezeDbOpen, LogsTraceLinesAndActivityWithoutThePassword)
{
    const QString secret = QStringLiteral("S3cret-Pa55word");
    setDebugMode(10);
    const QString connect = DBConnect() + QStringLiteral(";Password=") + secret;
    ASSERT_EQ(db->OpenZezeDatabase(DBLocation(), connect, DBName(), natTool), 0);
    EXPECT_EQ(db->ApplicationType(), natTool);
    EXPECT_TRUE(db->AppendToLog(QStringLiteral("Custom line")));
    db->CloseZezeDatabase();
    // Reset after closing so later tests do not trace.
    setDebugMode(0);

    const QString log = debugLogText();
    EXPECT_FALSE(log.contains(secret));
    // Debug log lines end in CRLF, so splitting on that leaves no stray carriage returns.
    const QStringList lines = log.split(QStringLiteral("\r\n"));
    // The text of a line and its indent (spaces after the " U:    n" counter).
    static const QRegularExpression shape(QStringLiteral("^.* U:\\s*\\d+( *) (.*)$"));
    // Returns the index of the first line whose message starts with the given text, or -1 if none
    // does.
    auto find = [&](const QString& start) {
        for (int i = 0; i < lines.size(); ++i) {
            auto m = shape.match(lines.at(i));
            if (m.hasMatch() && m.captured(2).startsWith(start))
                return i;
        }
        return -1;
    };
    auto indent = [&](int i) { return shape.match(lines.at(i)).captured(1).size(); };
    const int start = find(QStringLiteral("Start OpenZezeDatabase ") + DBLocation() + QLatin1Char(','));
    const int closing = find(QStringLiteral("Closing any previous Database"));
    const int finish = find(QStringLiteral("Finished OpenZezeDatabase"));
    ASSERT_GE(start, 0);
    ASSERT_GT(closing, start);
    ASSERT_GT(finish, closing);
    // The closing step is nested one level inside the start line, and the finish line returns to
    // the start's depth.
    EXPECT_EQ(indent(closing), indent(start) + 4);
    EXPECT_EQ(indent(finish), indent(start));
    EXPECT_TRUE(shape.match(lines.at(start)).captured(2).contains(QStringLiteral("****")));
    const int settingsStart = find(QStringLiteral("Start cZezeDB:ReadDatabaseSettings"));
    const int settingsEnd = find(QStringLiteral("Finish cZezeDB:ReadDatabaseSettings"));
    ASSERT_GE(settingsStart, 0);
    ASSERT_GT(settingsEnd, settingsStart);
    // The settings start and finish lines sit at the same depth, so the nesting is balanced.
    EXPECT_EQ(indent(settingsStart), indent(settingsEnd));
    EXPECT_GE(find(QStringLiteral("Database Closed")), 0);

    // The activity log: "hh:mm:ss - text" lines in Logs/<computer>.<yyyymmdd>.log.
    QFile activity(QDir(DBLocation())
                       .filePath(QStringLiteral("Logs/") + db->ComputerName() + QLatin1Char('.') +
                                 Clock::Today().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log")));
    // The file name uses today's date from Clock, so the test relies on the log being read on the
    // day it was written.
    ASSERT_TRUE(activity.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(activity.readAll());
    EXPECT_FALSE(text.contains(secret));
    // MultilineOption lets ^ and $ match at each line, and \r comes before $ because activity
    // lines end in CRLF.
    static const QRegularExpression opened(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - Database opened (.*)\r$"),
                                           QRegularExpression::MultilineOption);
    auto m = opened.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // The opened line records the location only, not the full path to the database.
    EXPECT_EQ(m.captured(1), DBLocation());
    EXPECT_TRUE(text.contains(QStringLiteral(" - Custom line\r\n")));
}

// Runs every test above once per backend; a test that does not apply to a backend skips itself
// through GetParam.
ZEZE_INSTANTIATE_BACKEND_TEST(ZezeDbOpen);
