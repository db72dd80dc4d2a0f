// The cart store and audio export as producers use them through zezetool,
// several workstations at once: real processes in parallel on one cart folder
// and one news database (each backend), real FFmpeg on generated audio, and
// the results read back from the files, with ffprobe, and from the database.
//
// ZEZE_TEST_ZEZETOOL runs another zezetool binary (an older build, to see a
// race test catch what it was written for); ZEZE_RELIABILITY_SCALE scales the
// number of rounds of the race tests.
#include "support/ToneWav.h"
#include "support/db/BackendTest.h"

#include "db/ado/Recordset.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

using zeze::test::WriteTone;

// Picks the zezetool binary that every test runs. An unset or empty ZEZE_TEST_ZEZETOOL falls back
// to the build tree's binary under the compile-time ZEZE_BINARY_DIR.
QString toolPath()
{
    const QString other = qEnvironmentVariable("ZEZE_TEST_ZEZETOOL");
    return other.isEmpty() ? QStringLiteral(ZEZE_BINARY_DIR) + QStringLiteral("/apps/zezetool/zezetool") : other;
}

// Scales a round count by ZEZE_RELIABILITY_SCALE and never returns less than one. For example,
// count 6 with scale 2.5 gives 15, and with scale 0.1 gives int(0.6) = 0, which qMax raises to 1.
// A value that does not parse, or is zero or negative, leaves the count unchanged.
int rounds(int count)
{
    bool ok = false;
    const double f = qEnvironmentVariable("ZEZE_RELIABILITY_SCALE").toDouble(&ok);
    return ok && f > 0 ? qMax(1, int(count * f)) : count;
}

// Result of one zezetool process. An exitCode of -1 stays when the run timed out and -2 marks an
// abnormal exit, so neither can pass a check for 0 or 1.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
    // Output that is not JSON gives a null document, whose array() and object() come back empty,
    // so checks on them fail instead of crashing.
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// A file that cannot be opened reads as an empty array, so two missing files compare equal; tests
// that compare contents guard against that where it matters.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ffprobe's duration of the first audio stream, -1 when it cannot read the file.
double probeSeconds(const QString& file)
{
    QProcess p;
    // format=duration prints the container's duration, and nw=1:nk=1 drops the section wrapper and
    // the key, so stdout holds only the number.
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), file});
    // A probe that hangs past 60 s or fails gives -1, which lands far outside every tolerance the
    // tests use.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double d = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? d : -1;
}

// Parameterized over the database backend through BackendTest. Each test gets a private temporary
// home and the database arguments that every spawned zezetool receives, and SetUp initialises the
// station before any test body runs.
class CartTool : public zeze::test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base fixture skipped this backend or failed, nothing below may run, since m_db
        // and the database would be unset.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every test spawns this binary, so a missing or non-executable one stops the test here,
        // with its path in the message.
        ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << toolPath().toStdString();
        ASSERT_TRUE(m_home.isValid());
        // A private registry.ini that points PasswordKeyFile at zeze.key inside the temporary
        // home; start() hands it to each child through ZEZE_REGISTRY.
        QFile reg(home(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write(
            QStringLiteral("[SOFTWARE\\Tarvex]\nPasswordKeyFile=%1\n").arg(home(QStringLiteral("zeze.key"))).toUtf8());
        reg.close();
        // Every backend gets --db with the database location, and PostgreSQL also needs the server
        // connection and database name. start() puts these before each command's own arguments.
        m_db = {QStringLiteral("--db"), DBLocation()};
        if (backend() == zeze::Backend::PostgreSQL)
            m_db << QStringLiteral("--server") << DBConnect() << QStringLiteral("--name") << DBName();
        // The database must be initialised for a station before any cart, audio or send-to
        // command; a failed init stops the test with zezetool's stderr.
        const ToolRun init = tool({QStringLiteral("init"), QStringLiteral("--station"), QStringLiteral("Test FM")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    QString home(const QString& name) const { return QDir(m_home.path()).filePath(name); }
    // The cart store, a Carts folder under the database location, shared by every process the test
    // starts.
    QString carts() const { return QDir(DBLocation()).filePath(QStringLiteral("Carts")); }

    // Launches zezetool without waiting and hands ownership to the caller, who must pass it to
    // finish(). The child inherits the test's environment, except that the registry file and XDG
    // config point into the temporary home.
    std::unique_ptr<QProcess> start(const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEZE_REGISTRY"), home(QStringLiteral("registry.ini")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
        // Whatever the test runner's environment holds for ZEZE_DB never reaches the child, so
        // only the --db arguments pick the database.
        env.remove(QStringLiteral("ZEZE_DB"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_home.path());
        // m_db comes first, so options such as --json in args land between the database options
        // and the subcommand.
        p->start(toolPath(), m_db + args);
        return p;
    }
    // Waits up to 180 s. On a timeout the process is killed and given 5 s to end, exitCode stays
    // -1 and err reads "timed out", with any output dropped. Output is read only after exit.
    static ToolRun finish(QProcess& p)
    {
        ToolRun r;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished(5000);
            r.err = QStringLiteral("timed out");
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Runs one command to completion, for steps that must happen in order.
    ToolRun tool(const QStringList& args) const
    {
        auto p = start(args);
        return finish(*p);
    }
    // Starts every command at once and waits for them all.
    std::vector<ToolRun> together(const QList<QStringList>& commands) const
    {
        // Every process is started before any is waited on, so all of them run at once. The
        // results come back in the order of the commands, which the tests index by position.
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QStringList& c : commands)
            running.push_back(start(c));
        std::vector<ToolRun> runs;
        for (auto& p : running)
            runs.push_back(finish(*p));
        return runs;
    }

    // A tone of its own length per take, so files and durations tell takes apart.
    QString take(const QString& name, double seconds) const
    {
        const QString file = home(name);
        // 22050 Hz mono keeps the generated files small. The length is the only part each caller
        // chooses.
        zeze::test::ToneSpec t;
        t.rate = 22050;
        t.channels = 1;
        t.seconds = seconds;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value. A failed write is recorded and the path is still returned.
        EXPECT_TRUE(WriteTone(file, t));
        return file;
    }
    ToolRun import(const QString& file, const QString& cart, const QStringList& extra = {}) const
    {
        return tool(
            QStringList{QStringLiteral("cart"), QStringLiteral("import"), file, QStringLiteral("--cart"), cart} +
            extra);
    }

    QJsonObject cartDetails(const QString& cart) const
    {
        // A cart without a <cart>.json, or with unparsable details, gives an empty object, whose
        // value() lookups give empty strings and zeros.
        return QJsonDocument::fromJson(readAll(QDir(carts()).filePath(cart + QStringLiteral(".json")))).object();
    }
    QString cartAudio(const QString& cart) const
    {
        // The details' AudioFile names the cart's audio in the store. Without details the path is
        // empty, and readAll of it is empty too.
        const QString name = cartDetails(cart).value(QStringLiteral("AudioFile")).toString();
        return name.isEmpty() ? QString() : QDir(carts()).filePath(name);
    }
    // The cart store's audio files (hidden ones included).
    QStringList audioFiles() const
    {
        QStringList files;
        for (const QFileInfo& f : QDir(carts()).entryInfoList(QDir::Files | QDir::Hidden))
            if (f.suffix() != QLatin1String("json"))
                files << f.fileName();
        return files;
    }

    // One row of the Audio table; cart holds HDReference, the cart number the row belongs to.
    struct AudioRow {
        qint32 reference = 0;
        QString cart;
        QString title;
        QString author;
        double duration = 0;
    };
    // Reads the Audio table, every row or only those whose HDReference equals cart (bound as a
    // parameter). Ordering by Reference lets two snapshots be compared index by index.
    QList<AudioRow> audioRows(const QString& cart = QString())
    {
        QList<AudioRow> rows;
        zeze::Recordset rs;
        const QString sql =
            QStringLiteral("SELECT [Reference],[HDReference],[Title],[Author],[AudioDuration] FROM [Audio]") +
            (cart.isEmpty() ? QString() : QStringLiteral(" WHERE [HDReference]=?")) +
            QStringLiteral(" ORDER BY [Reference]");
        const QVariantList params = cart.isEmpty() ? QVariantList{} : QVariantList{cart};
        // A failed open is reported but not fatal. The loop below is guarded by IsOpen(), so the
        // list then comes back empty.
        EXPECT_TRUE(rs.Open(sql, Db(), zeze::Recordset::adLockReadOnly, params))
            << rs.LastErrorDescription().toStdString();
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext())
            rows.append({rs.Fields(0).Int(), rs.Fields(1).Text(), rs.Fields(2).Text(), rs.Fields(3).Text(),
                         rs.Fields(4).Value().toDouble()});
        return rows;
    }

    // Removed with the fixture. It holds the registry, the key path, the config folder, the
    // generated takes and the export folders.
    QTemporaryDir m_home;
    QStringList m_db;
};

// Six producers import into one cart at once, none with --replace: exactly one
// gets in, the others are told the cart is taken, and the cart's file, details
// and database row all come from the one that got in.
TEST_P(CartTool, ParallelImportsIntoOneCartLetExactlyOneIn)
{
    // Each take has its own length: 1.0, 1.25 and so on up to 2.25 s. The database duration
    // therefore names the take that got in; take 3 gives 1.75 s.
    const int kTakes = 6;
    QStringList files;
    for (int i = 0; i < kTakes; ++i)
        files << take(QStringLiteral("take%1.wav").arg(i), 1.0 + 0.25 * i);
    int caught = 0;
    const int total = rounds(6);
    for (int round = 0; round < total; ++round) {
        // A fresh cart each round (9005, 9006, …), so the previous round's winner cannot block
        // this one.
        const QString cart = QString::number(9005 + round);
        QList<QStringList> commands;
        for (int i = 0; i < kTakes; ++i)
            commands << QStringList{
                QStringLiteral("cart"),    QStringLiteral("import"),        files[i], QStringLiteral("--cart"), cart,
                QStringLiteral("--title"), QStringLiteral("take %1").arg(i)};
        const std::vector<ToolRun> runs = together(commands);
        // If several imports succeed, winner holds the last of them. The wins check already fails
        // that round.
        int winner = -1;
        int wins = 0;
        for (int i = 0; i < kTakes; ++i) {
            if (runs[i].exitCode == 0) {
                ++wins;
                winner = i;
            } else {
                // A losing import must fail in exactly this way; a crash (-2) or timeout (-1)
                // fails here too.
                EXPECT_EQ(runs[i].exitCode, 1) << runs[i].err.toStdString();
                EXPECT_TRUE(runs[i].err.contains(QStringLiteral("Cart %1 already holds audio").arg(cart)))
                    << runs[i].err.toStdString();
            }
        }
        // wrong collects every check of the round, so the final count tells how many rounds failed
        // in addition to the individual failures.
        bool wrong = wins != 1;
        EXPECT_EQ(wins, 1) << "round " << round;
        if (winner >= 0) {
            const QJsonObject details = cartDetails(cart);
            const QString title = details.value(QStringLiteral("Title")).toString();
            // The stored file must equal the winner's source byte for byte, which ties the store's
            // audio to the import that reported success.
            const bool sameFile = readAll(cartAudio(cart)) == readAll(files[winner]);
            const QList<AudioRow> rows = audioRows(cart);
            // rows[0] is read only when there is exactly one row, so this line cannot index an
            // empty list.
            wrong = wrong || title != QStringLiteral("take %1").arg(winner) || !sameFile || rows.size() != 1 ||
                    (rows.size() == 1 && rows[0].title != title);
            EXPECT_EQ(title, QStringLiteral("take %1").arg(winner));
            EXPECT_TRUE(sameFile) << "the cart's audio is not the file of the import that said it got in";
            // Zero or several rows for the cart ends the test here, leaving later rounds unrun.
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].title, title);
            // Takes differ by 0.25 s, so the 0.05 s tolerance cannot match a neighbouring take.
            EXPECT_NEAR(rows[0].duration, 1.0 + 0.25 * winner, 0.05);
        }
        caught += wrong ? 1 : 0;
    }
    EXPECT_EQ(caught, 0) << caught << " of " << total << " rounds went wrong";
    // Nothing half-made is left in the store.
    for (const QString& f : audioFiles())
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << f.toStdString();
}

// Three workstations move three carts to one new cart at once: exactly one
// move happens, and every recording is still somewhere, with its row.
TEST_P(CartTool, ParallelMovesToOneCartMoveExactlyOne)
{
    const int total = rounds(8);
    int caught = 0;
    for (int round = 0; round < total; ++round) {
        // Targets 9300+round and sources 9100+round*10+i; round 2 moves 9120, 9121 and 9122 to
        // 9302.
        const QString target = QString::number(9300 + round);
        QStringList from;
        QMap<QString, QByteArray> audio;
        for (int i = 0; i < 3; ++i) {
            const QString cart = QString::number(9100 + round * 10 + i);
            // Lengths 0.5, 0.75 and 1.0 s, so the three recordings differ in content.
            const QString file = take(QStringLiteral("m%1-%2.wav").arg(round).arg(i), 0.5 + 0.25 * i);
            const ToolRun r = import(file, cart, {QStringLiteral("--title"), QStringLiteral("cut %1").arg(cart)});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            from << cart;
            // The source bytes, kept to check each recording after the race.
            audio[cart] = readAll(file);
        }
        QList<QStringList> commands;
        for (const QString& cart : from)
            commands << QStringList{QStringLiteral("cart"), QStringLiteral("move"), cart, target};
        const std::vector<ToolRun> runs = together(commands);
        int wins = 0;
        QString moved;
        for (int i = 0; i < 3; ++i) {
            if (runs[i].exitCode == 0) {
                ++wins;
                moved = from[i];
            } else {
                // Losing moves need only exit 1; the message is not checked here.
                EXPECT_EQ(runs[i].exitCode, 1) << runs[i].err.toStdString();
            }
        }
        bool wrong = wins != 1;
        EXPECT_EQ(wins, 1) << "round " << round;
        // Every recording is where its cart says, byte for byte.
        for (const QString& cart : from) {
            // The moved cart's recording should now be at the target, and the others at their own
            // numbers.
            const QString at = cart == moved ? target : cart;
            // The non-empty guard stops an empty source read from matching a missing cart file,
            // which also reads as empty.
            const bool kept = readAll(cartAudio(at)) == audio[cart] && !audio[cart].isEmpty();
            wrong = wrong || !kept;
            EXPECT_TRUE(kept) << "the recording of cart " << cart.toStdString() << " is lost (round " << round << ")";
            // Exactly one Audio row must follow each recording to the cart it now lives in.
            const QList<AudioRow> rows = audioRows(at);
            wrong = wrong || rows.size() != 1;
            EXPECT_EQ(rows.size(), 1) << at.toStdString();
        }
        if (wrong)
            ++caught;
    }
    EXPECT_EQ(caught, 0) << caught << " of " << total << " rounds went wrong";
}

// A move onto a cart that has an audio row of its own is refused before
// anything changes, in the store or in the database.
TEST_P(CartTool, MoveOntoCartWithAudioRowIsRefused)
{
    const QString wav = take(QStringLiteral("t.wav"), 1.0);
    // Cart 700 gets a store file and its own row.
    ASSERT_EQ(import(wav, QStringLiteral("700")).exitCode, 0);
    const ToolRun added =
        tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), QStringLiteral("700")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // A story linked to cart 700, whose StoriesAudio link is checked at the end.
    const ToolRun story =
        tool({QStringLiteral("story"), QStringLiteral("add"), QStringLiteral("--title"), QStringLiteral("s"),
              QStringLiteral("--body"), QStringLiteral("x"), QStringLiteral("--cart"), QStringLiteral("700")});
    ASSERT_EQ(story.exitCode, 0) << story.err.toStdString();
    // Cart 800 gets an audio row (title "eight", 5 s) but no file in the store. That row is what
    // blocks the move.
    const ToolRun eight =
        tool({QStringLiteral("audio"), QStringLiteral("add"), QStringLiteral("--cart"), QStringLiteral("800"),
              QStringLiteral("--title"), QStringLiteral("eight"), QStringLiteral("--duration"), QStringLiteral("5")});
    ASSERT_EQ(eight.exitCode, 0) << eight.err.toStdString();
    // zezetool prints the new row's Reference on stdout, and the refusal message must name it.
    const qint32 eightRef = eight.out.trimmed().toInt();
    // A snapshot ordered by Reference, compared after the refused move.
    const QList<AudioRow> before = audioRows();

    const ToolRun moved =
        tool({QStringLiteral("cart"), QStringLiteral("move"), QStringLiteral("700"), QStringLiteral("800")});
    // stdout is printed on failure to show what the tool did if it went ahead.
    EXPECT_EQ(moved.exitCode, 1) << moved.out.toStdString();
    EXPECT_TRUE(moved.err.contains(QStringLiteral("cart 800 is in use by audio item %1").arg(eightRef)))
        << moved.err.toStdString();

    // Nothing moved: 700 keeps its file and 800 still has no details, so its audio path is empty.
    EXPECT_EQ(readAll(cartAudio(QStringLiteral("700"))), readAll(wav));
    EXPECT_TRUE(cartAudio(QStringLiteral("800")).isEmpty());
    const QList<AudioRow> after = audioRows();
    ASSERT_EQ(after.size(), before.size());
    // Every row keeps its cart, compared by position thanks to the ORDER BY Reference.
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].cart, before[i].cart);
    zeze::Recordset links;
    ASSERT_TRUE(
        links.Open(QStringLiteral("SELECT [HDReference] FROM [StoriesAudio]"), Db(), zeze::Recordset::adLockReadOnly));
    // Only the first link is checked; it must still point at 700.
    ASSERT_FALSE(links.IsEOF());
    EXPECT_EQ(links.Fields(0).Text(), QStringLiteral("700"));
}

// Six exports of one item to one location at once all succeed, and the file
// left is a whole, playable export.
TEST_P(CartTool, ParallelExportsOfOneItemAllSucceed)
{
    const QString wav = take(QStringLiteral("e.wav"), 2.0);
    // With --json the import prints an object whose AudioReference is the row id that export
    // takes.
    const ToolRun imported =
        tool({QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("import"), wav, QStringLiteral("--cart"),
              QStringLiteral("9050"), QStringLiteral("--title"), QStringLiteral("Export me")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    const QString audio = QString::number(imported.json()[QStringLiteral("AudioReference")].toInt());
    const QString exports = home(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // The "Web" location with an explicit format; its exports go to the exports folder under the
    // temporary home.
    ASSERT_EQ(tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Web"), QStringLiteral("--folder"),
                    exports, QStringLiteral("--format"), QStringLiteral("type=4 rate=44100 channels=2 bitrate=128")})
                  .exitCode,
              0);
    // One export before the race records the path it writes; every concurrent export must end in
    // that same file.
    const ToolRun first = tool({QStringLiteral("export"), audio, QStringLiteral("--sendto"), QStringLiteral("Web")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString file = first.out.trimmed();
    int failed = 0;
    const int total = rounds(3);
    for (int round = 0; round < total; ++round) {
        QList<QStringList> commands;
        for (int i = 0; i < 6; ++i)
            commands << QStringList{QStringLiteral("export"), audio, QStringLiteral("--sendto"), QStringLiteral("Web")};
        for (const ToolRun& r : together(commands)) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            failed += r.exitCode == 0 ? 0 : 1;
        }
        // After each round the file must still probe at about 2 s. A torn or partly written file
        // either fails to probe (-1) or comes out short.
        EXPECT_NEAR(probeSeconds(file), 2.0, 0.1);
    }
    EXPECT_EQ(failed, 0) << failed << " of " << total * 6 << " exports failed";
    // Exactly one file, hidden ones included: no temporary leftovers and no extra copies beside
    // the export.
    EXPECT_EQ(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
}

// A file named after what it was called could land on the cart's own
// details: audio is named after its format.
TEST_P(CartTool, AudioIsNamedAfterItsFormat)
{
    // Real WAV content under a .json name.
    const QString json = take(QStringLiteral("x.json"), 1.0);
    const ToolRun r = import(json, QStringLiteral("9060"), {QStringLiteral("--title"), QStringLiteral("Jason")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(cartDetails(QStringLiteral("9060")).value(QStringLiteral("Title")).toString(), QStringLiteral("Jason"));
    // Named from the content as 9060.wav. A 9060.json would overwrite the cart's own details file.
    EXPECT_EQ(QFileInfo(cartAudio(QStringLiteral("9060"))).fileName(), QStringLiteral("9060.wav"));
    EXPECT_EQ(readAll(cartAudio(QStringLiteral("9060"))), readAll(json));
    // Replaced by another "json" file: the details survive too.
    const QString again = take(QStringLiteral("y.json"), 1.5);
    // --replace without --title: the title set by the first import must survive the second "json"
    // file.
    ASSERT_EQ(import(again, QStringLiteral("9060"), {QStringLiteral("--replace")}).exitCode, 0);
    EXPECT_EQ(cartDetails(QStringLiteral("9060")).value(QStringLiteral("Title")).toString(), QStringLiteral("Jason"));
    EXPECT_EQ(readAll(cartAudio(QStringLiteral("9060"))), readAll(again));
    const QList<AudioRow> rows = audioRows(QStringLiteral("9060"));
    ASSERT_EQ(rows.size(), 1);
    // The row's duration follows the new 1.5 s audio.
    EXPECT_NEAR(rows[0].duration, 1.5, 0.05);
}

// A playlist or a concat list is no audio: it would make FFmpeg read files
// the producer may not read.
TEST_P(CartTool, PlaylistsAreRefusedOnImportAndOnExport)
{
    const QString secret = take(QStringLiteral("secret.wav"), 1.0);
    // Owner-only permissions on the file the playlists point at.
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The secret's file URL, listed as the single segment of the HLS playlist below.
    const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
    const std::vector<Case> cases = {
        {"list.m3u8",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + url + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + secret.toUtf8() + "'\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = home(QString::fromLatin1(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        // Carts 9070 and 9071, one per case, so a wrongly accepted first case cannot make the
        // second fail for a taken cart.
        const ToolRun r = import(file, QString::number(9070 + n++));
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QStringLiteral("is not a self-contained audio file"))) << r.err.toStdString();
    }
    // Dropped into the cart folder by hand, the playlist is still refused when
    // the cart is exported.
    ASSERT_EQ(import(take(QStringLiteral("ok.wav"), 1.0), QStringLiteral("9080")).exitCode, 0);
    // The cart is first made valid by a real import, so it has details and a row. Its audio is
    // then overwritten with the m3u8 text.
    QFile cartFile(cartAudio(QStringLiteral("9080")));
    ASSERT_TRUE(cartFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cartFile.write(cases[0].text);
    cartFile.close();
    const QString exports = home(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // A plain location for the export. Its format is valid, so only the playlist can cause the
    // refusal.
    ASSERT_EQ(tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Wav"), QStringLiteral("--folder"),
                    exports, QStringLiteral("--format"), QStringLiteral("type=2 rate=22050 channels=1")})
                  .exitCode,
              0);
    const QList<AudioRow> rows = audioRows(QStringLiteral("9080"));
    ASSERT_EQ(rows.size(), 1);
    // Export takes the audio row's Reference, read from the database.
    const ToolRun exported = tool({QStringLiteral("export"), QString::number(rows[0].reference),
                                   QStringLiteral("--sendto"), QStringLiteral("Wav")});
    EXPECT_EQ(exported.exitCode, 1) << exported.out.toStdString();
    EXPECT_TRUE(exported.err.contains(QStringLiteral("is not a self-contained audio file")))
        << exported.err.toStdString();
    // A refused export leaves nothing behind in the folder, hidden files included.
    EXPECT_TRUE(QDir(exports).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A file holding no samples is refused before anything is touched, also when
// it would replace a good recording.
TEST_P(CartTool, EmptyAudioIsRefused)
{
    const QString empty = home(QStringLiteral("empty.wav"));
    zeze::test::ToneSpec none;
    // All other ToneSpec fields keep their defaults; only the length is zero, so the WAV holds no
    // samples.
    none.seconds = 0;
    ASSERT_TRUE(WriteTone(empty, none));
    const ToolRun fresh = import(empty, QStringLiteral("9090"));
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_TRUE(fresh.err.contains(QStringLiteral("the file holds no audio"))) << fresh.err.toStdString();
    // A fresh import refused this way must not leave a details file for the cart.
    EXPECT_FALSE(QFileInfo::exists(QDir(carts()).filePath(QStringLiteral("9090.json"))));

    const QString good = take(QStringLiteral("good.wav"), 1.0);
    ASSERT_EQ(import(good, QStringLiteral("9091"), {QStringLiteral("--title"), QStringLiteral("Good")}).exitCode, 0);
    // Replacing a good recording with the empty file is refused too, and the old file and its 1.0
    // s row stay.
    const ToolRun replaced = import(empty, QStringLiteral("9091"), {QStringLiteral("--replace")});
    EXPECT_EQ(replaced.exitCode, 1);
    EXPECT_TRUE(replaced.err.contains(QStringLiteral("the file holds no audio"))) << replaced.err.toStdString();
    EXPECT_EQ(readAll(cartAudio(QStringLiteral("9091"))), readAll(good));
    const QList<AudioRow> rows = audioRows(QStringLiteral("9091"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NEAR(rows[0].duration, 1.0, 0.05);
}

// New audio without new details keeps the cart's details, and the store and
// the database agree afterwards.
TEST_P(CartTool, ReplacingAudioKeepsTheDetails)
{
    ASSERT_EQ(import(take(QStringLiteral("a.wav"), 1.0), QStringLiteral("9095"),
                     {QStringLiteral("--title"), QStringLiteral("Mayor"), QStringLiteral("--author"),
                      QStringLiteral("Ann"), QStringLiteral("--category"), QStringLiteral("101")})
                  .exitCode,
              0);
    // --replace with no --title, --author or --category, so all three must come from the first
    // import.
    const ToolRun r = import(take(QStringLiteral("b.wav"), 2.0), QStringLiteral("9095"), {QStringLiteral("--replace")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject details = cartDetails(QStringLiteral("9095"));
    EXPECT_EQ(details.value(QStringLiteral("Title")).toString(), QStringLiteral("Mayor"));
    EXPECT_EQ(details.value(QStringLiteral("Author")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(details.value(QStringLiteral("NewsCategory")).toInt(), 101);
    const QList<AudioRow> rows = audioRows(QStringLiteral("9095"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, QStringLiteral("Mayor"));
    EXPECT_EQ(rows[0].author, QStringLiteral("Ann"));
    EXPECT_NEAR(rows[0].duration, 2.0, 0.05);
}

// A title made of escape sequences (the file's name) reaches no terminal raw,
// and a newline in it keeps its line.
TEST_P(CartTool, TitlesReachTheTerminalEscaped)
{
    // The file name carries terminal control bytes (ESC and BEL) and a newline. No --title is
    // given, so the title comes from this name.
    const QString name = QStringLiteral("\x1b]0;owned\x07\x1b[2Jnews\nflash");
    const QString file = take(name + QStringLiteral(".wav"), 1.0);
    ASSERT_TRUE(QFileInfo::exists(file));
    const QList<QStringList> commands = {
        {QStringLiteral("cart"), QStringLiteral("import"), file, QStringLiteral("--cart"), QStringLiteral("9099")},
        {QStringLiteral("cart"), QStringLiteral("list")},
        {QStringLiteral("audio"), QStringLiteral("list"), QStringLiteral("--all")},
    };
    for (const QStringList& c : commands) {
        const ToolRun r = tool(c);
        ASSERT_EQ(r.exitCode, 0) << c.join(QLatin1Char(' ')).toStdString() << r.err.toStdString();
        // stdout must hold neither ESC nor BEL, and stderr no ESC.
        EXPECT_FALSE(r.out.contains(QChar(0x1b))) << c.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.out.contains(QChar(0x07)));
        EXPECT_FALSE(r.err.contains(QChar(0x1b)));
        // A raw newline would split "news" and "flash" onto separate lines, and the line holding
        // "news" would then lack the full escaped title.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool found = false;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("news"))) {
                found = true;
                // The escaped form: ESC as \x1B in upper-case hex, BEL as \x07, and the newline as
                // a backslash followed by n.
                EXPECT_TRUE(line.contains(QStringLiteral("\\x1B]0;owned\\x07\\x1B[2Jnews\\nflash")))
                    << line.toStdString();
            }
        }
        EXPECT_TRUE(found) << r.out.toStdString();
    }
}

// Durations of VBR MP3s without a header are measured, not guessed from the
// bit rate; FFmpeg's own remarks stay in the diagnostic log.
TEST_P(CartTool, VbrMp3DurationIsMeasured)
{
    const QString mp3 = home(QStringLiteral("vbr.mp3"));
    QProcess ff;
    // Three seconds of silence followed by nine seconds of noise make 12 s of audio. LAME's VBR at
    // quality 0 gives the silence a low bit rate, and -write_xing 0 leaves out the header that
    // would give the true length.
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-filter_complex"),
              QStringLiteral("aevalsrc=0:d=3:s=44100[s];anoisesrc=d=9:a=0.5:r=44100[n];[s][n]concat=n=2:v=0:a=1"),
              QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("0"),
              QStringLiteral("-write_xing"), QStringLiteral("0"), mp3});
    ASSERT_TRUE(ff.waitForFinished(60000));
    ASSERT_EQ(ff.exitCode(), 0) << ff.readAllStandardError().toStdString();
    // ffprobe's estimate must be over 20 s, far from the real 12 s, or the file no longer tests
    // measuring.
    ASSERT_GT(probeSeconds(mp3), 20.0) << "the file no longer fools the bit-rate estimate";
    const ToolRun r = import(mp3, QStringLiteral("9097"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // FFmpeg's log lines carry an "@ 0x" context prefix, and none may reach zezetool's stderr.
    EXPECT_FALSE(r.err.contains(QStringLiteral("@ 0x"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QList<AudioRow> rows = audioRows(QStringLiteral("9097"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NEAR(rows[0].duration, 12.0, 0.1);
    const ToolRun list = tool({QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.err.isEmpty()) << list.err.toStdString();
    // The duration listed for the first cart must also be the measured 12 s.
    EXPECT_NEAR(list.json().array().at(0)[QStringLiteral("Duration")].toDouble(), 12.0, 0.1);
}

// A failure is printed once: one line, with the reason.
TEST_P(CartTool, FailuresArePrintedOnce)
{
    const QString wav = take(QStringLiteral("once.wav"), 1.0);
    ASSERT_EQ(import(wav, QStringLiteral("9098")).exitCode, 0);
    const ToolRun again = import(wav, QStringLiteral("9098"));
    EXPECT_EQ(again.exitCode, 1);
    // SkipEmptyParts keeps the trailing newline from counting as a second line.
    const QStringList lines = again.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << again.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("zezetool: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Cart 9098 already holds audio"))) << lines[0].toStdString();
    const ToolRun missing =
        tool({QStringLiteral("cart"), QStringLiteral("move"), QStringLiteral("4444"), QStringLiteral("4445")});
    EXPECT_EQ(missing.exitCode, 1);
    // A single newline in stderr means the reason was printed once, as one line.
    EXPECT_EQ(missing.err.count(QLatin1Char('\n')), 1) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Cart 4444 does not exist"))) << missing.err.toStdString();
}

// Send-to locations whose format can never export are refused when they are
// added, with the reason; with no format, a location makes plain WAV files.
TEST_P(CartTool, SendToFormatsAreCheckedWhenAdded)
{
    const QString folder = home(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each format that must be refused, paired with a fragment the reason must contain.
    const struct {
        const char* format;
        const char* reason;
    } bad[] = {
        {"type=99", "format type 99"},
        {"rate=0", "sample rate of 0 Hz"},
        {"type=8 rate=4000", "sample rate of 4000 Hz"},
        {"type=4 rate=96000", "sample rate of 96000 Hz"},
        {"channels=0", "0 channels"},
        {"channels=9", "9 channels"},
        {"type=4 channels=6", "6 channels"},
        {"type=8 bitrate=1", "kbit/s"},
        {"type=2 rate=7", "sample rate of 7 Hz"},
    };
    int n = 0;
    for (const auto& b : bad) {
        const ToolRun r =
            tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Bad %1").arg(n++),
                  QStringLiteral("--folder"), folder, QStringLiteral("--format"), QString::fromLatin1(b.format)});
        // Any non-zero exit counts as a refusal here.
        EXPECT_NE(r.exitCode, 0) << b.format;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(b.reason))) << b.format << ": " << r.err.toStdString();
    }
    const ToolRun list = tool({QStringLiteral("--json"), QStringLiteral("sendto"), QStringLiteral("list")});
    // None of the refused locations may have been stored.
    EXPECT_TRUE(list.json().array().isEmpty()) << list.out.toStdString();

    // Neither --format nor --file-type, and an empty --format: plain WAV files.
    ASSERT_EQ(tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Plain"),
                    QStringLiteral("--folder"), folder})
                  .exitCode,
              0);
    // QString() passes an empty --format argument, which must behave like no format at all.
    const ToolRun empty = tool({QStringLiteral("sendto"), QStringLiteral("add"), QStringLiteral("Empty"),
                                QStringLiteral("--folder"), folder, QStringLiteral("--format"), QString()});
    ASSERT_EQ(empty.exitCode, 0) << empty.err.toStdString();
    const QJsonArray locations =
        tool({QStringLiteral("--json"), QStringLiteral("sendto"), QStringLiteral("list")}).json().array();
    // Exactly the two locations just added, Plain and Empty.
    ASSERT_EQ(locations.size(), 2);
    for (const QJsonValue& l : locations)
        EXPECT_EQ(l[QStringLiteral("FileType")].toInt(), 0)
            << l[QStringLiteral("Description")].toString().toStdString();
    const ToolRun imported =
        tool({QStringLiteral("--json"), QStringLiteral("cart"), QStringLiteral("import"),
              take(QStringLiteral("p.wav"), 1.0), QStringLiteral("--cart"), QStringLiteral("9096")});
    ASSERT_EQ(imported.exitCode, 0);
    const ToolRun exported =
        tool({QStringLiteral("export"), QString::number(imported.json()[QStringLiteral("AudioReference")].toInt()),
              QStringLiteral("--sendto"), QStringLiteral("Plain")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    // The Plain location writes a .wav file, whose path is printed on stdout and which probes at
    // the 1 s source length.
    EXPECT_TRUE(exported.out.trimmed().endsWith(QStringLiteral(".wav"))) << exported.out.toStdString();
    EXPECT_NEAR(probeSeconds(exported.out.trimmed()), 1.0, 0.05);
}

// Registers the suite's parameterized tests for the backends through the project's macro.
ZEZE_INSTANTIATE_BACKEND_TEST(CartTool);

} // namespace
