// zezetool migrate: the demo newsroom moved from its embedded database onto a
// PostgreSQL server reads back the same through zezetool, row for row, and new
// items there get numbers the embedded database never gave.
#include "ToolFixture.h"

#include "db/ado/DatabaseAdmin.h"
#include "db/schema/NewsTables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

namespace {

using zeze::test::tool::ToolEnv;
using zeze::test::tool::ToolRun;

// Fixture that gives each test a fresh demo newsroom in an embedded database, a reachable
// PostgreSQL server and a new database name on it, and drops every database a test migrated to
// once it ends. The helpers build the option lists that point zezetool at one store or the other,
// run migrate, and read a store back twice: through zezetool's JSON output as a user would see it,
// and as raw rows table by table.
class ZezeToolMigrate : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // An empty connection text counts as no server; the test then fails here rather than being
        // skipped.
        m_server = zeze::test::PostgresConnect(&why);
        ASSERT_FALSE(m_server.isEmpty()) << "no PostgreSQL test server: " << why.toStdString();
        // Id128 gives the UUID as hex digits without braces or dashes; 12 of them after "migrate_"
        // make a 20-character name that parallel runs will not share.
        m_name = QStringLiteral("migrate_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_folder = QDir(m_env.home()).filePath(QStringLiteral("demo/newsroom"));
        // The demo writes into home/demo; m_folder names the newsroom folder inside it, where the
        // embedded database lives (the second test opens News.zezedb there).
        const ToolRun demo = m_env.run({QStringLiteral("demo"), QDir(m_env.home()).filePath(QStringLiteral("demo"))});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    void TearDown() override
    {
        // Only names passed to migrate are listed, and DropDatabase's result is ignored, so a name
        // whose migration never made a database does not disturb teardown.
        for (const QString& name : m_dropped)
            zeze::DropDatabase(m_server + QStringLiteral(";Initial Catalog=") + name);
    }

    // Initial Catalog selects the named database on the server; TearDown builds the same text to
    // drop it.
    QString target(const QString& name) const { return m_server + QStringLiteral(";Initial Catalog=") + name; }
    // With --db alone zezetool works on the embedded database in the folder.
    QStringList embedded() const { return {QStringLiteral("--db"), m_folder}; }
    QStringList onServer(const QString& name) const
    {
        // Adding --server and --name moves the same newsroom onto the named server database.
        return {QStringLiteral("--db"), m_folder, QStringLiteral("--server"), m_server, QStringLiteral("--name"), name};
    }
    ToolRun migrate(const QString& name, const QStringList& extra = {})
    {
        // The name is recorded before the run so a migration that fails halfway still has its
        // database dropped; the contains check keeps a second migrate to the same name from
        // listing it twice.
        if (!m_dropped.contains(name))
            m_dropped << name;
        // Global options come before the command word; extra lands after --name, as with --json or
        // --overwrite.
        return m_env.run(embedded() +
                         QStringList{QStringLiteral("migrate"), QStringLiteral("--to-server"), m_server,
                                     QStringLiteral("--name"), name} +
                         extra);
    }
    QJsonDocument json(const QStringList& where, const QStringList& command) const
    {
        // --json sits between the store options and the command so it applies to the whole run.
        const ToolRun r = m_env.run(where + QStringList{QStringLiteral("--json")} + command);
        // EXPECT rather than ASSERT because this helper returns a value; a failing command is
        // reported and its output is still compared.
        EXPECT_EQ(r.exitCode, 0) << command.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.json();
    }

    // What a newsroom user sees, read through zezetool.
    QJsonObject view(const QStringList& where) const
    {
        QJsonObject v;
        // Each command's JSON is stored under its own key; a show command returns an object and
        // goes in as it is.
        auto add = [&](const QString& key, const QStringList& command) {
            const QJsonDocument d = json(where, command);
            if (!d.isArray()) {
                v.insert(key, d.object());
                return;
            }
            // Items saved in the same second list in either order.
            const QJsonArray found = d.array();
            // The array is copied into a list to be sorted and then rebuilt. Entries without a
            // Reference read as 0, so in such lists the stable sort keeps the tool's own order.
            QList<QJsonValue> items(found.begin(), found.end());
            std::stable_sort(items.begin(), items.end(), [](const QJsonValue& a, const QJsonValue& b) {
                return a.toObject().value(QStringLiteral("Reference")).toInt() <
                       b.toObject().value(QStringLiteral("Reference")).toInt();
            });
            QJsonArray list;
            for (const QJsonValue& item : items)
                list.append(item);
            v.insert(key, list);
        };
        add(QStringLiteral("stories"), {QStringLiteral("story"), QStringLiteral("list")});
        // Relies on "stories" being filled just above; every listed story is also shown under
        // "story N", so the view on the server matches only if the references survive the move.
        for (const QJsonValue& s : v.value(QStringLiteral("stories")).toArray()) {
            const QString ref = QString::number(s.toObject().value(QStringLiteral("Reference")).toInt());
            add(QStringLiteral("story ") + ref, {QStringLiteral("story"), QStringLiteral("show"), ref});
        }
        add(QStringLiteral("bulletins"), {QStringLiteral("bulletin"), QStringLiteral("list")});
        for (const QJsonValue& b : v.value(QStringLiteral("bulletins")).toArray()) {
            const QString ref = QString::number(b.toObject().value(QStringLiteral("Reference")).toInt());
            add(QStringLiteral("bulletin ") + ref, {QStringLiteral("bulletin"), QStringLiteral("show"), ref});
        }
        add(QStringLiteral("audio"), {QStringLiteral("audio"), QStringLiteral("list")});
        add(QStringLiteral("history"), {QStringLiteral("history")});
        add(QStringLiteral("settings"), {QStringLiteral("settings"), QStringLiteral("list")});
        // Five category kinds, each its own key such as "categories audio".
        for (const char* kind : {"story", "audio", "bulletin", "priorities", "destinations"})
            add(QStringLiteral("categories ") + QLatin1String(kind),
                {QStringLiteral("categories"), QLatin1String(kind)});
        add(QStringLiteral("sendto"), {QStringLiteral("sendto"), QStringLiteral("list")});
        add(QStringLiteral("feeds"), {QStringLiteral("feeds"), QStringLiteral("list")});
        return v;
    }

    // Every row of every table, each as "column=value" texts, sorted; one text a table.
    static QMap<QString, std::string> rows(const QString& connectionText)
    {
        QMap<QString, std::string> all;
        zeze::Connection c;
        // EXPECT, not ASSERT, since this returns a value; a failed open leaves each table's text
        // empty.
        EXPECT_TRUE(c.Open(connectionText)) << c.LastErrorDescription().toStdString();
        for (const QString& table : zeze::NewsTableNames()) {
            zeze::Recordset rs;
            // The same query text is sent to both the SQLite and the server connection.
            EXPECT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [%1]").arg(table), c)) << table.toStdString();
            QStringList list;
            // IsOpen guards the loop, so a table whose query failed adds nothing.
            while (rs.IsOpen() && !rs.IsEOF()) {
                QStringList row;
                for (int i = 0; i < rs.FieldCount(); ++i) {
                    const zeze::Field f = rs.Fields(i);
                    // Every open notes when it was last opened.
                    if (f.Name().startsWith(QLatin1String("LastAccessed"), Qt::CaseInsensitive))
                        continue;
                    // Column names are lowercased so a difference in case between the two
                    // databases does not count, and NULL is spelled out so it differs from an
                    // empty string.
                    row << f.Name().toLower() + QLatin1Char('=') +
                               (f.IsNull() ? QStringLiteral("NULL") : f.Value().toString());
                }
                // Sorting the columns makes column order irrelevant, e.g. "title=A|id=1" becomes
                // "id=1|title=A".
                std::sort(row.begin(), row.end());
                list << row.join(QLatin1Char('|'));
                rs.MoveNext();
            }
            // Sorting the rows makes row order irrelevant; one newline-joined text per table, as
            // std::string so gtest prints it on a mismatch.
            std::sort(list.begin(), list.end());
            all.insert(table, list.join(QLatin1Char('\n')).toStdString());
        }
        return all;
    }
    QString embeddedText() const
    {
        // Connection text for the embedded SQLite database in the demo folder.
        return QStringLiteral("Provider=SQLite;Data Source=") + m_folder + QStringLiteral(";Initial Catalog=News");
    }
    qint64 serverStories(const QString& name) const
    {
        zeze::Connection c;
        zeze::Recordset rs;
        // Any failed step returns -1, which no real count equals; the conditions short-circuit at
        // the first failure.
        if (!c.Open(target(name)) || !rs.Open(QStringLiteral("SELECT COUNT(*) FROM [Stories]"), c) || rs.IsEOF())
            return -1;
        return rs.Fields(0).Value().toLongLong();
    }

    // Runs zezetool with its own home folder.
    ToolEnv m_env;
    // Server connection text without a catalog.
    QString m_server;
    QString m_name;
    QString m_folder;
    // Every database name migrated to, dropped in TearDown.
    QStringList m_dropped;
};

TEST_F(ZezeToolMigrate, DemoNewsroomReadsBackTheSameOnTheServerAndNewItemsDoNotCollide)
{
    // Hostile text, a stored password, and a story deleted last, so the largest
    // number the embedded database gave belongs to no row.
    const QString title = QStringLiteral("O'Brien \"quotes\" ; DROP TABLE Stories; -- café 東京 🎙");
    // The title mixes quotes, a semicolon, an SQL comment and non-ASCII text; the body adds CR LF,
    // a tab, LIKE wildcards and brackets, all of which must survive the copy unchanged.
    ToolRun r = m_env.run(embedded() + QStringList{QStringLiteral("story"), QStringLiteral("add"),
                                                   QStringLiteral("--title"), title, QStringLiteral("--body"),
                                                   QStringLiteral("<p>Line\r\none</p>\t%_[x]")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The password is fed on standard input, trailing newline included.
    r = m_env.run(embedded() +
                      QStringList{QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Email.Password")},
                  QStringLiteral("pa'ss wörd\n").toUtf8());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = m_env.run(embedded() + QStringList{QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"),
                                           QStringLiteral("Spiked")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The add prints the new story's reference on standard output.
    const qint32 spiked = r.out.trimmed().toInt();
    ASSERT_GT(spiked, 0);
    r = m_env.run(embedded() + QStringList{QStringLiteral("story"), QStringLiteral("delete"), QString::number(spiked)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QJsonObject before = view(embedded());
    // At least eight stories plus non-empty bulletins and history show the view actually read the
    // demo content.
    ASSERT_GE(before.value(QStringLiteral("stories")).toArray().size(), 8);
    ASSERT_FALSE(before.value(QStringLiteral("bulletins")).toArray().isEmpty());
    ASSERT_FALSE(before.value(QStringLiteral("history")).toArray().isEmpty());

    const ToolRun m = migrate(m_name, {QStringLiteral("--json")});
    ASSERT_EQ(m.exitCode, 0) << m.err.toStdString() << m.out.toStdString();
    // Progress without a terminal: a line per table.
    EXPECT_TRUE(m.err.contains(QStringLiteral("Copied Stories: "))) << m.err.toStdString();
    // Source and server row counts must match table by table; without a Tables array the loop
    // checks nothing.
    for (const QJsonValue& t : m.json().object().value(QStringLiteral("Tables")).toArray())
        EXPECT_EQ(t.toObject().value(QStringLiteral("SourceRows")).toInteger(),
                  t.toObject().value(QStringLiteral("ServerRows")).toInteger())
            << t.toObject().value(QStringLiteral("Table")).toString().toStdString();

    // Through zezetool, the server shows exactly what the embedded database showed.
    const QJsonObject after = view(onServer(m_name));
    // Every key of the embedded view must equal the server's; each value is wrapped in an array
    // because QJsonDocument holds only an array or an object.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(it.value(), after.value(it.key()))
            << it.key().toStdString() << "\nembedded: " << QJsonDocument(QJsonArray{it.value()}).toJson().toStdString()
            << "\nserver: " << QJsonDocument(QJsonArray{after.value(it.key())}).toJson().toStdString();
    // And every row of every table is there, value for value.
    const auto sourceRows = rows(embeddedText());
    // The same rows from both sides, compared text for text per table.
    const auto serverRows = rows(target(m_name));
    for (const QString& table : zeze::NewsTableNames())
        EXPECT_EQ(sourceRows.value(table), serverRows.value(table)) << table.toStdString();

    // New items on the server: past every number the embedded database gave,
    // deleted ones included, so no history of another item passes to them.
    r = m_env.run(onServer(m_name) + QStringList{QStringLiteral("story"), QStringLiteral("add"),
                                                 QStringLiteral("--title"), QStringLiteral("First on the server")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint32 fresh = r.out.trimmed().toInt();
    // The deleted story was the last number given, so fresh beating it shows numbering continued
    // past deleted rows.
    EXPECT_GT(fresh, spiked);
    const QJsonArray history =
        json(onServer(m_name), {QStringLiteral("history"), QStringLiteral("--type"), QStringLiteral("story"),
                                QStringLiteral("--ref"), QString::number(fresh)})
            .array();
    // Exactly one history entry, the new story's own, means no entry from an earlier item carries
    // this number.
    EXPECT_EQ(history.size(), 1) << QJsonDocument(history).toJson().toStdString();
    // A bulletin is created too, so a second kind of item gets a number on the server.
    r = m_env.run(onServer(m_name) + QStringList{QStringLiteral("bulletin"), QStringLiteral("create"),
                                                 QStringLiteral("--title"), QStringLiteral("Server bulletin")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(json(onServer(m_name), {QStringLiteral("story"), QStringLiteral("show"), QString::number(fresh)})
                  .object()
                  .value(QStringLiteral("Title"))
                  .toString(),
              QStringLiteral("First on the server"));

    // A database with rows is not overwritten unless asked.
    const qint64 held = serverStories(m_name);
    const ToolRun again = migrate(m_name);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--overwrite"))) << again.err.toStdString();
    EXPECT_EQ(serverStories(m_name), held);
    // With --overwrite the copy replaces the server database, so its rows equal the embedded ones
    // taken earlier, and the story and bulletin added on the server are gone.
    const ToolRun replaced = migrate(m_name, {QStringLiteral("--overwrite")});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(rows(target(m_name)), sourceRows);
}

TEST_F(ZezeToolMigrate, RowTheServerRefusesLeavesNoCopyAndAMissingSourceIsNotMade)
{
    // SQLite keeps any text in a date column; PostgreSQL refuses what is no date.
    {
        // The embedded file is opened directly through Qt's SQLite driver under its own connection
        // name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("poke"));
        db.setDatabaseName(QDir(m_folder).filePath(QStringLiteral("News.zezedb")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Only the newest EditHistory row gets non-date text, so the copy reaches that table
        // before failing.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE EditHistory SET ActionDate = 'last tuesday' WHERE Reference = "
                                          "(SELECT MAX(Reference) FROM EditHistory)")))
            << q.lastError().text().toStdString();
        db.close();
    }
    // removeDatabase runs after the block has destroyed db and q, since Qt wants no open handle on
    // a connection it removes.
    QSqlDatabase::removeDatabase(QStringLiteral("poke"));
    const ToolRun bad = migrate(m_name);
    EXPECT_EQ(bad.exitCode, 1);
    // The error names the table whose row was refused.
    EXPECT_TRUE(bad.err.contains(QStringLiteral("EditHistory"))) << bad.err.toStdString();
    // All or nothing: the tables the copy had filled before are empty again.
    EXPECT_EQ(serverStories(m_name), 0);

    const QString nowhere = QDir(m_env.home()).filePath(QStringLiteral("nothing-here"));
    // --db points at a folder that does not exist.
    const ToolRun missing = m_env.run({QStringLiteral("--db"), nowhere, QStringLiteral("migrate"),
                                       QStringLiteral("--to-server"), m_server, QStringLiteral("--name"), m_name});
    EXPECT_EQ(missing.exitCode, 1);
    // A failed migrate must not create a database file at the missing source.
    EXPECT_FALSE(QFileInfo::exists(QDir(nowhere).filePath(QStringLiteral("News.zezedb"))));
}

} // namespace
