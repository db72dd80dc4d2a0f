// zeze-edit's window between runs and its databases, in the real program under
// Xvfb on both backends: the layout kept, a second database opened (a folder,
// or a server through the connection dialog) and both reopened from the
// recent list; a server password asked when libpq has none and stored nowhere;
// the Settings menu's housekeeping and database health and size.
#include "EditAppFixture.h"

#include "db/ado/ConnectionText.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QThread>

#include <unistd.h>

namespace zeze::test::tool {
namespace {

// Fixture for the window tests: on top of EditApp it adds a filter over the app's printed output
// and the script lines that drive the connection dialog.
class EditWindow : public EditApp {
protected:
    // Keeps, in order, each line of the output that starts with the prefix, with the prefix left
    // on, so callers compare whole lines. For example, "LAYOUT: 1180x760\nDOCK: dockCarts
    // hidden\nBOX: x" with prefix "DOCK: " gives just "DOCK: dockCarts hidden". Empty output gives
    // an empty list.
    static QStringList linesOf(const QString& out, const QString& prefix)
    {
        QStringList found;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    // What the connection dialog is given for a database on the test server.
    struct Server {
        QString host;
        int port = 0;
        QString user;
    };
    // Reads host, port and user from the fixture's connection text. A parse failure is only a
    // non-fatal EXPECT, so the fields of c are returned either way and the test goes on.
    Server testServer() const
    {
        zeze::ConnectionText c;
        EXPECT_TRUE(zeze::ConnectionText::Parse(DBConnect(), c)) << DBConnect().toStdString();
        return {c.host, c.port, c.user};
    }
    // The connection dialog's lines for a database; the password is left empty.
    static QString connectLines(const Server& s, const QString& user, const QString& name, const QString& folder)
    {
        // Each box is cleared first: the dialog starts from the server database open now.
        return QStringLiteral("menu File/Connect to Server...\n"
                              "wait edtHost\n"
                              "key edtHost Ctrl+A\n"
                              "type edtHost %1\n"
                              "key spnPort Ctrl+A\n"
                              "type spnPort %2\n"
                              "key edtUser Ctrl+A\n"
                              "type edtUser %3\n"
                              "key edtFolder Ctrl+A\n"
                              "type edtFolder %4\n"
                              "key edtName Ctrl+A\n"
                              "type edtName %5\\n\n")
            .arg(s.host)
            .arg(s.port)
            .arg(user, folder, name);
    }
};

// The first run changes the window and switches to a second database. The second run checks that
// the layout came back, then reopens both databases from the recent list.
TEST_P(EditWindow, KeepsTheLayoutAndReopensRecentDatabases)
{
    // The second database: a folder of its own, or a database on the server.
    const QStringList second = otherDatabase(QStringLiteral("second"));
    // The second database must exist before the window opens it. A failed init stops the test here
    // rather than in a dialog.
    const ToolRun init = m_env.run(
        second + QStringList{QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Second FM")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    // otherDatabase's list is read by position: index 1 is the folder, and index 5 is the database
    // name on a server. This matches the shape of m_db that the password test builds.
    const QString folder = second.at(1);
    QString firstLabel, secondLabel, openSecond;
    // A folder database is labelled by its path. On a server, the first label takes its "on" part
    // straight from m_db's fourth entry, while the second label is built from the host and port
    // that testServer parsed.
    if (backend() == Backend::SQLite) {
        firstLabel = QStringLiteral("Database: ") + m_db.at(1);
        secondLabel = QStringLiteral("Database: ") + folder;
        // The "\\n" stays a backslash and an n inside the typed text. The real newline after it
        // ends the script command.
        openSecond = QStringLiteral("menu File/Open Database Folder...\n"
                                    "wait fileNameEdit\n"
                                    "type fileNameEdit %1\\n\n")
                         .arg(folder);
    } else {
        const Server s = testServer();
        firstLabel = QStringLiteral("Server: %1 on %2").arg(m_db.at(5), m_db.at(3));
        secondLabel = QStringLiteral("Server: %1 on %2:%3").arg(second.at(5), s.host).arg(s.port);
        // The second server database is reached as the test server's own user, so the dialog needs
        // no password.
        openSecond = connectLines(s, s.user, second.at(5), folder);
    }

    // The layout is printed before the switch, and the carts dock is closed first. This way the
    // restart can show that both the size and a hidden dock were kept.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "waittext lblDatabase %1\n"
                                  "show lblUser\n"
                                  "show lblConnection\n"
                                  "resize frmMain 1180 760\n"
                                  "closedock dockCarts\n"
                                  "layout\n"
                                  "%2"
                                  "waittext lblDatabase %3\n"
                                  "quit\n")
                       .arg(firstLabel, openSecond, secondLabel));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // LAYOUT lines come first because of the order of concatenation, so first() is the window
    // size. Four lines are expected in all.
    const QStringList layout = linesOf(out, QStringLiteral("LAYOUT: ")) + linesOf(out, QStringLiteral("DOCK: "));
    ASSERT_EQ(layout.size(), 4) << out.toStdString();
    EXPECT_EQ(layout.first(), QStringLiteral("LAYOUT: 1180x760"));
    EXPECT_TRUE(layout.filter(QStringLiteral("DOCK: dockCarts hidden")).size() == 1) << out.toStdString();
    // Every message box prints a "BOX:" line, so no error box may appear while the database is
    // switched.
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
    // The status bar: the user, and the connection with the other workstations' changes pushed or not.
    EXPECT_EQ(linesOf(out, QStringLiteral("SHOW lblUser: ")),
              QStringList{QStringLiteral("SHOW lblUser: User: journalist")});
    // MultilineOption lets ^ and $ match at each output line. "SHOW lblConnection: Connected" and
    // "...Connected, live" both match; "Connected, offline" does not.
    static const QRegularExpression connected(QStringLiteral("^SHOW lblConnection: Connected(, live)?$"),
                                              QRegularExpression::MultilineOption);
    EXPECT_TRUE(connected.match(out).hasMatch()) << out.toStdString();

    // The next start: the same layout; the recent list has both, newest first, and takes each back.
    const QString label1 = firstLabel.section(QStringLiteral(": "), 1);
    const QString label2 = secondLabel.section(QStringLiteral(": "), 1);
    // The arguments map to %1 = firstLabel, %2 = secondLabel, %3 = label1 and %4 = label2. The
    // script picks the second database from the menu, then the first, and checks the status label
    // after each pick.
    auto again = start(QStringLiteral("wait cmdNewStory\n"
                                      "waittext lblDatabase %1\n"
                                      "layout\n"
                                      "menu File/Recent Databases\n"
                                      "entries\n"
                                      "menuitem %4\n"
                                      "waittext lblDatabase %2\n"
                                      "menu File/Recent Databases\n"
                                      "menuitem %3\n"
                                      "waittext lblDatabase %1\n"
                                      "quit\n")
                           .arg(firstLabel, secondLabel, label1, label2));
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    // The whole layout must match the first run's lines, including the hidden dock.
    EXPECT_EQ(linesOf(out, QStringLiteral("LAYOUT: ")) + linesOf(out, QStringLiteral("DOCK: ")), layout)
        << out.toStdString();
    // Exactly two entries with no duplicate. label1 leads because this run opened the first
    // database at start, after the first run had last opened the second.
    EXPECT_EQ(linesOf(out, QStringLiteral("ENTRY: ")),
              QStringList({QStringLiteral("ENTRY: ") + label1, QStringLiteral("ENTRY: ") + label2}))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
}

// Housekeeping must delete a story past its category's kill time and keep a newer one. The health
// box must then report sizes close to what the database itself measures.
TEST_P(EditWindow, SettingsMenuRunsHousekeepingAndReportsHealthAndSize)
{
    // Category 102 gets a 24-hour kill time, so only stories in it created more than a day ago are
    // due.
    ASSERT_EQ(tool({QStringLiteral("category"), QStringLiteral("set"), QStringLiteral("story"), QStringLiteral("102"),
                    QStringLiteral("--name"), QStringLiteral("Traffic"), QStringLiteral("--kill-hours"),
                    QStringLiteral("24")})
                  .exitCode,
              0);
    // Forty-eight hours back is twice the kill time, written in the form that --created takes.
    const QString old =
        QDateTime::currentDateTime().addSecs(-48 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const qint32 expired = addStory({QStringLiteral("--title"), QStringLiteral("Old jam"), QStringLiteral("--category"),
                                     QStringLiteral("102"), QStringLiteral("--created"), old});
    // Created now, so it is still inside the 24 hours.
    const qint32 fresh = addStory(
        {QStringLiteral("--title"), QStringLiteral("New jam"), QStringLiteral("--category"), QStringLiteral("102")});
    ASSERT_GT(expired, 0);
    ASSERT_GT(fresh, 0);

    // "waittext lblDatabase :" waits for any label with a colon, which fits either backend. The
    // health report is opened only after the status bar says housekeeping is done.
    auto p = start(QStringLiteral("wait cmdNewStory\n"
                                  "waittext lblDatabase :\n"
                                  "menu Settings/Housekeeping\n"
                                  "waitstatus Housekeeping finished\n"
                                  "menu Settings/Database Health and Size\n"
                                  "box OK\n"
                                  "quit\n"));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    // show exits 1 for a story that is gone: the expired one was deleted and the fresh one kept.
    EXPECT_EQ(tool({QStringLiteral("story"), QStringLiteral("show"), QString::number(expired)}).exitCode, 1);
    EXPECT_EQ(tool({QStringLiteral("story"), QStringLiteral("show"), QString::number(fresh)}).exitCode, 0);

    const QStringList boxes = linesOf(out, QStringLiteral("BOX: "));
    ASSERT_EQ(boxes.size(), 1) << out.toStdString();
    // Whole megabytes, never "0 MB": a database under one says so.
    static const QRegularExpression report(QStringLiteral(
        "^BOX: The news database is healthy\\.\\s+Data: (less than 1|[1-9]\\d*) MB Log: (less than 1|[1-9]\\d*) MB$"));
    const QRegularExpressionMatch m = report.match(boxes.first());
    ASSERT_TRUE(m.hasMatch()) << boxes.first().toStdString();
    // The size as the database itself gives it.
    qint64 bytes = 0;
    // The file is used only on SQLite. A server reports its own size through pg_database_size.
    const QString file = QDir(m_db.at(1)).filePath(QStringLiteral("News.zezedb"));
    if (backend() == Backend::SQLite)
        bytes = QFileInfo(file).size();
    else
        bytes = count(QStringLiteral("SELECT pg_database_size(current_database())"));
    // "less than 1" counts as 0.5 MB before the 1 MB tolerance is applied. For example, a 300 KiB
    // file (0.29 MB) is within it, and so is "3 MB" shown for 3.4 MB.
    const double shownMb = m.captured(1) == QStringLiteral("less than 1") ? 0.5 : m.captured(1).toDouble();
    EXPECT_NEAR(shownMb, double(bytes) / (1024 * 1024), 1.0) << boxes.first().toStdString();
    // Under half a megabyte the box must say so rather than round to a whole number.
    if (bytes < 512 * 1024) {
        EXPECT_EQ(m.captured(1), QStringLiteral("less than 1")) << boxes.first().toStdString();
    }

    // Growing the file to fake a large size only works for a database held in a file.
    if (backend() != Backend::SQLite)
        return;
    // Past 32767 MB the megabytes stop, so a 40 GB (sparse) database is shown in gigabytes.
    {
        // The scope closes the file before the app opens it. 40 GiB plus 5 MiB is 40965 MiB, past
        // 32767, and it shows as 40 GB because 40965 / 1024 is about 40.005.
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::ReadWrite));
        ASSERT_TRUE(big.resize(qint64(40) * 1024 * 1024 * 1024 + 5 * 1024 * 1024));
    }
    p = start(QStringLiteral("wait cmdNewStory\n"
                             "waittext lblDatabase :\n"
                             "menu Settings/Database Health and Size\n"
                             "box OK\n"
                             "quit\n"));
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    const QStringList bigBoxes = linesOf(out, QStringLiteral("BOX: "));
    ASSERT_EQ(bigBoxes.size(), 1) << out.toStdString();
    // Only the data figure is checked; the log part is left open.
    EXPECT_TRUE(bigBoxes.first().contains(QStringLiteral("Data: 40 GB Log: "))) << bigBoxes.first().toStdString();
}

// The server's password: not in the connection text nor libpq's places, so asked
// for (again after a wrong one), used, and written to no file of the workstation.
TEST_P(EditWindow, ServerPasswordIsAskedForAndStoredNowhere)
{
    // The test needs a PostgreSQL login, so the SQLite run skips it.
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "a server login";
    // A cluster of this test's own, where one role must give its password.
    QTemporaryDir cluster;
    ASSERT_TRUE(cluster.isValid());
    // Runs a command and returns its stdout and stderr together, waiting up to 120 s. A nonzero
    // exit is a non-fatal failure, and the text is still returned.
    auto run = [](const QStringList& command) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        p.waitForFinished(120000);
        const QString text = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << command.join(QLatin1Char(' ')).toStdString() << "\n" << text.toStdString();
        return text;
    };
    const QString script = QStringLiteral(ZEZE_SOURCE_DIR "/scripts/test-servers");
    QHash<QString, QString> env;
    static const QRegularExpression exported(QStringLiteral("export (\\w+)='([^']*)'"));
    // The start command prints "export NAME='value'" lines; each pair goes into env. A value
    // cannot hold a single quote, because the pattern stops at the first one.
    for (auto it = exported.globalMatch(run({script, QStringLiteral("start"), cluster.path()})); it.hasNext();) {
        const auto m = it.next();
        env.insert(m.captured(1), m.captured(2));
    }
    // Declared after cluster, so it is destroyed first: the server is stopped on every exit,
    // including a failed ASSERT, before the temporary folder is removed.
    struct Stop {
        QString script, folder;
        ~Stop() { QProcess::execute(script, {QStringLiteral("stop"), folder}); }
    } stop{script, cluster.path()};
    const QString data = env.value(QStringLiteral("ZEZE_TEST_PG_DATA"));
    ASSERT_FALSE(data.isEmpty());
    const Server s{env.value(QStringLiteral("ZEZE_TEST_PG_HOST")),
                   env.value(QStringLiteral("ZEZE_TEST_PG_PORT")).toInt(),
                   env.value(QStringLiteral("ZEZE_TEST_PG_USER"))};
    const QString role = QStringLiteral("desk_editor");
    const QString password = QStringLiteral("s3cret-Ferry-Pass");
    // Admin text with no password and no catalog. Each use appends the catalog it needs.
    const QString admin =
        QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;User ID=%3").arg(s.host).arg(s.port).arg(s.user);
    {
        // The scope closes the admin connection once the role exists.
        zeze::Connection c;
        ASSERT_TRUE(c.Open(admin + QStringLiteral(";Initial Catalog=postgres")))
            << c.LastErrorDescription().toStdString();
        ASSERT_GE(c.Execute(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'").arg(role, password)), 0)
            << c.LastErrorDescription().toStdString();
    }
    {
        // The old contents are read whole and the file is truncated and rewritten. pg_hba.conf
        // uses its first matching line, so prepending makes socket logins by this role need
        // scram-sha-256 ahead of any other rule.
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
        const QByteArray rest = hba.readAll();
        hba.close();
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write("local all " + role.toUtf8() + " scram-sha-256\n" + rest);
    }
    QStringList pgCtl{env.value(QStringLiteral("ZEZE_TEST_PG_BIN")) + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                      data, QStringLiteral("reload")};
    // pg_ctl refuses to run as root, so as root the reload runs as the postgres user.
    if (geteuid() == 0)
        pgCtl = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                            QStringLiteral("--")} +
                pgCtl;
    run(pgCtl);
    // The server reads its configuration again in its own time, later on a busy machine:
    // until then the role still gets in without its password.
    const QString roleOnly = QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;User ID=%3;Initial Catalog=postgres")
                                 .arg(s.host)
                                 .arg(s.port)
                                 .arg(role);
    // A fresh connection as the role without a password is tried every 50 ms. The loop ends on the
    // first refusal and fails the test after 60 s.
    for (const QDeadlineTimer reloaded(60000);; QThread::msleep(50)) {
        zeze::Connection c;
        if (!c.Open(roleOnly))
            break;
        c.Close();
        ASSERT_FALSE(reloaded.hasExpired())
            << "the server still lets " << role.toStdString() << " in without a password";
    }
    const QString name = QStringLiteral("deskdb");
    // The folder is under the workstation's home, so the leak scan covers it too.
    const QString folder = QDir(m_env.home()).filePath(QStringLiteral("desk"));
    // The database is made with the admin text, which carries no password.
    const ToolRun init =
        m_env.run({QStringLiteral("--db"), folder, QStringLiteral("--server"), admin, QStringLiteral("--name"), name,
                   QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Desk FM")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    const QString label = QStringLiteral("%1 on %2:%3").arg(name, s.host).arg(s.port);

    // Every file the workstation wrote (its settings, registry, users, logs, drafts), but the scripts.
    const auto leaked = [&] {
        QStringList files;
        QDirIterator it(m_env.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).fileName().startsWith(QStringLiteral("script")))
                continue;
            QFile f(file);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(password.toUtf8()))
                files << file;
        }
        return files;
    };

    // A password in the connection text given on the command line: used, and kept nowhere.
    const QStringList shared = m_db;
    m_db = {QStringLiteral("--db"),
            folder,
            QStringLiteral("--server"),
            admin.section(QStringLiteral(";User ID="), 0, 0) +
                QStringLiteral(";User ID=%1;Password='%2'").arg(role, password),
            QStringLiteral("--name"),
            name};
    // Reaching the label means the password on the command line was accepted without a prompt.
    auto p = start(QStringLiteral("wait cmdNewStory\nwaittext lblDatabase Server: %1\nquit\n").arg(name));
    QString out;
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(password)) << out.toStdString();
    // Comparing the joined paths as a string makes a failure print which files hold the password.
    EXPECT_EQ(leaked().join(QLatin1Char(' ')).toStdString(), std::string());

    // From the test's own database, through the connection dialog with the password left empty: asked for; a wrong one
    // is asked again; then the recent list asks again, as nothing was kept.
    m_db = shared;
    // The dialog's empty password brings the prompt. The wrong password brings it back with
    // "refused". The right one opens the database, and picking it from the recent list asks again.
    auto again = start(QStringLiteral("wait cmdNewStory\n"
                                      "%1"
                                      "wait txtInput\n"
                                      "show lblPrompt\n"
                                      "type txtInput wrong-one\n"
                                      "click cmdOK\n"
                                      "waittext lblPrompt refused\n"
                                      "show lblPrompt\n"
                                      "type txtInput %2\n"
                                      "show txtInput\n"
                                      "click cmdOK\n"
                                      "waittext lblDatabase Server: %3\n"
                                      "menu File/Recent Databases\n"
                                      "menuitem %3\n"
                                      "wait txtInput\n"
                                      "type txtInput %2\n"
                                      "click cmdOK\n"
                                      "waittext lblDatabase Server: %3\n"
                                      "quit\n")
                           .arg(connectLines(s, role, name, folder), password, label));
    ASSERT_EQ(finish(*again, &out), 0) << out.toStdString();
    // Only two "show lblPrompt" commands run, so exactly these two texts are expected, in this
    // order.
    EXPECT_EQ(linesOf(out, QStringLiteral("SHOW lblPrompt: ")),
              QStringList({QStringLiteral("SHOW lblPrompt: Password for %1 (user %2):").arg(label, role),
                           QStringLiteral("SHOW lblPrompt: The server refused the password. Password for %1 (user %2):")
                               .arg(label, role)}))
        << out.toStdString();
    // Typed without echo.
    const QStringList typed = linesOf(out, QStringLiteral("SHOW txtInput: "));
    ASSERT_EQ(typed.size(), 1) << out.toStdString();
    // The box holds as many characters as the password, yet the password text never appears in the
    // output, so it was masked.
    EXPECT_EQ(typed.first().size(), QStringLiteral("SHOW txtInput: ").size() + password.size());
    EXPECT_FALSE(out.contains(password)) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
    EXPECT_EQ(leaked().join(QLatin1Char(' ')).toStdString(), std::string());
}

// A new bulletin: the first save stores it under the title it came with (the next slot),
// the next save stores it in place, as one bulletin.
TEST_P(EditWindow, NewBulletinIsSavedThenSavedInPlace)
{
    // Quotes, markup characters and a non-ASCII letter in titles that the script uses to find and
    // drag the stories.
    const QString first = QStringLiteral("Ferry \"strike\" & <talks>");
    const QString second = QStringLiteral("Bridge reopens caf\u00e9");
    const qint32 a = addStory({QStringLiteral("--title"), first, QStringLiteral("--body"), QStringLiteral("Talks.")});
    const qint32 b = addStory({QStringLiteral("--title"), second, QStringLiteral("--body"), QStringLiteral("Open.")});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Maps each bulletin's reference to its title, from the tool's JSON list.
    auto bulletins = [&] {
        QMap<qint32, QString> found;
        for (const QJsonValue& v : json({QStringLiteral("bulletin"), QStringLiteral("list")}).array())
            found.insert(v.toObject().value(QStringLiteral("Reference")).toInt(),
                         v.toObject().value(QStringLiteral("Title")).toString());
        return found;
    };
    // References of a bulletin's items, in their stored order.
    auto items = [&](qint32 bulletin) {
        QList<qint32> refs;
        for (const QJsonValue& v : json({QStringLiteral("bulletin"), QStringLiteral("show"), QString::number(bulletin)})
                                       .object()
                                       .value(QStringLiteral("Items"))
                                       .toArray())
            refs << v.toObject().value(QStringLiteral("Reference")).toInt();
        return refs;
    };
    const QMap<qint32, QString> before = bulletins();
    // "echo FIRST" marks the end of the first save. The 1500 ms sleep keeps the app waiting while
    // the test reads the list; then the second story is added and saved again.
    auto p = start(QStringLiteral("wait grdItems\n"
                                  "waittext lblDatabase :\n"
                                  "waitlist %1\n"
                                  "menu Bulletin/New Bulletin\n"
                                  "drop grdItems %1 lvwItems\n"
                                  "menu Bulletin/Save Bulletin\n"
                                  "echo FIRST\n"
                                  "sleep 1500\n"
                                  "drop grdItems %2 lvwItems\n"
                                  "menu Bulletin/Save Bulletin\n"
                                  "sleep 300\n"
                                  "quit\n")
                       .arg(first, second));
    QString out;
    // The list read here, between the two saves, holds what the first save stored.
    ASSERT_TRUE(waitForLine(*p, QStringLiteral("FIRST"), &out)) << out.toStdString();
    QMap<qint32, QString> saved = bulletins();
    ASSERT_EQ(finish(*p, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("BOX:"))) << out.toStdString();
    // Removing the references that existed before leaves only what the first save added: exactly
    // one bulletin.
    for (auto it = before.begin(); it != before.end(); ++it)
        saved.remove(it.key());
    ASSERT_EQ(saved.size(), 1) << out.toStdString();
    const qint32 bulletin = saved.firstKey();
    EXPECT_FALSE(saved.first().trimmed().isEmpty());
    // Still one more than before after the second save, so that save changed the same bulletin
    // instead of adding another.
    EXPECT_EQ(bulletins().size(), before.size() + 1);
    // Both stories, in the order they were dropped.
    EXPECT_EQ(items(bulletin), QList<qint32>({a, b}));
}

// Runs each test once per backend.
ZEZE_INSTANTIATE_BACKEND_TEST(EditWindow);

} // namespace
} // namespace zeze::test::tool
