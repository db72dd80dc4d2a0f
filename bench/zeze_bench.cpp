// Speed and memory of the news database, publishing and audio export, each
// workload beside a baseline measured in the same run (see scripts/bench).
//
// Environment:
//   ZEZE_BENCH_BACKEND  sqlite | postgresql
//   ZEZE_BENCH_QUICK    1 = the small data sets
//   ZEZE_BENCH_WORK     folder for databases, files and audio (emptied per workload)
//   ZEZE_TEST_PG_HOST / _PORT / _USER  the PostgreSQL server (scripts/test-servers)
//
// Every benchmark is named "<workload>/ours" or "<workload>/base"; its manual time
// is the time of one operation (or of the whole batch for the bulk workloads).
// Counters: rows (rows read), peak_mb (memory above idle, M1), held_mb (M2: the
// resident size a filled story list adds, read from statm after the fill),
// median_ms (W10: commit elsewhere to the listener's event; W9: one pan step),
// block_ms (W8-fill, W11, W12: the longest stretch the event loop was held while
// a job ran).
//
// The quick run scales the data down: W8's category holds 100,000 stories
// instead of 1,000,000 (the fill still stops at 50,000 rows; M2 then holds
// 100,000), W12 runs 3 capture rounds instead of 5, W9 150 pan steps instead of 400.
#include "audio/AudioExportJob.h"
#include "audio/cCopyAudioFileNCT.h"
#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/directory/clsUserDirectory.h"
#include "components/playout/clsHDItems.h"
#include "controls/storylist/StoryListFillJob.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/StoryListQuery.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/UiServices.h"
#include "db/TSWSettings.h"
#include "db/ado/Connection.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/ado/Recordset.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cTwitterRSSFeed.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"
#include "publish/PublishJob.h"
#include "publish/cZezeTSW.h"
#include "publish/capture/FeedCaptureJob.h"

#ifdef ZEZE_BENCH_WIDGETS
#include "controls/images/widgets/uImageEditor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#endif
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace zeze;

namespace {

// ---- environment ------------------------------------------------------------------

bool g_quick = false;
// Starts as SQLite and is set once in main: any ZEZE_BENCH_BACKEND value whose lower-cased text
// starts with "p" picks PostgreSQL, and anything else, an unset variable included, keeps SQLite.
Backend g_backend = Backend::SQLite;
// The root folder of every workload's files. Each workload uses a subfolder of its own, which it
// removes recursively before setting up, so leftovers from an earlier run never count.
QString g_work;

bool isPg()
{
    return g_backend == Backend::PostgreSQL;
}

// Picks the workload size by the run's mode: sized(20000, 500) gives 20,000 normally and 500 when
// ZEZE_BENCH_QUICK is set to anything but 0.
int sized(int full, int quick)
{
    return g_quick ? quick : full;
}

// Ends the whole process with status 2 on any setup or check failure, so a broken workload never
// reports a time. Figures already printed for earlier benchmarks stay in the output.
[[noreturn]] void fail(const QString& what)
{
    std::cerr << "zeze_bench: " << what.toStdString() << std::endl;
    std::exit(2);
}

// Host and port come from the environment and are empty if unset; the user defaults to "zeze". The
// string names no catalog: openFresh and W10's writer append ";Initial Catalog=<name>" themselves.
QString pgConnect()
{
    return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;User ID=%3")
        .arg(qEnvironmentVariable("ZEZE_TEST_PG_HOST"), qEnvironmentVariable("ZEZE_TEST_PG_PORT"),
             qEnvironmentVariable("ZEZE_TEST_PG_USER", QStringLiteral("zeze")));
}

using Clock = std::chrono::steady_clock;
// Elapsed wall time on the steady clock, in seconds as a double, the unit SetIterationTime takes.
// The steady clock does not jump when the system time is changed during a run.
double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- memory (Linux) ---------------------------------------------------------------

qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Finds the first line that starts with the key and returns the first number after it, in kB.
    // For "VmRSS:   123456 kB", the text after "VmRSS:" trims to "123456 kB" and its first word
    // gives 123456. An unreadable file or a missing key gives 0, which makes the memory counters
    // read too low.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Resets the peak so VmHWM measures what follows; returns the resident size now.
// Freed heap is handed back first: otherwise the workload reuses pages an earlier
// run left resident and the peak reads as nothing.
qint64 startPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If clear_refs cannot be opened the peak is not reset, and VmHWM keeps the highest mark of
    // the whole process so far.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    // The resident size after the trim is the baseline that peakMbSince subtracts from the new
    // high-water mark.
    return statusKb("VmRSS:");
}

double peakMbSince(qint64 idleKb)
{
    // The high-water mark above the idle size, in MB. For example, VmHWM at 612,000 kB against an
    // idle 100,000 kB gives 500 MB.
    return double(statusKb("VmHWM:") - idleKb) / 1024.0;
}

// The resident size now (statm's second field), after freed heap is handed back.
qint64 residentKb()
{
    // Freed heap is returned first, for the same reason as in startPeak: otherwise pages the
    // allocator keeps would count as held.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // statm lists sizes in pages, and its second field is the resident count. simplified() folds
    // the trailing newline into the spaces so the split is clean. With 4,096-byte pages, 25,000
    // resident pages give 25,000 × 4 = 100,000 kB. A file that cannot be opened gives 0.
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- data ---------------------------------------------------------------------------

const QStringList& vocabulary()
{
    // Built once, on first use. It holds ten plain news words plus every ordered pair of the
    // twenty syllables followed by "er": 20 × 20 = 400 made-up words, 410 in all, so text has
    // enough variety for searches to be selective.
    static const QStringList words = [] {
        const char* syllables[] = {"ba",  "ko",   "ri",  "mun", "ta",  "sel", "dor", "vin", "pa", "lu",
                                   "gre", "ston", "ham", "wel", "cor", "ny",  "fe",  "bri", "os", "tam"};
        QStringList out{QStringLiteral("council"),  QStringLiteral("budget"),  QStringLiteral("harbour"),
                        QStringLiteral("police"),   QStringLiteral("weather"), QStringLiteral("school"),
                        QStringLiteral("minister"), QStringLiteral("traffic"), QStringLiteral("football"),
                        QStringLiteral("election")};
        for (const char* a : syllables)
            for (const char* b : syllables)
                out << QString::fromLatin1(a) + QString::fromLatin1(b) + QStringLiteral("er");
        return out;
    }();
    return words;
}

QString words(std::mt19937& rng, int count)
{
    const QStringList& v = vocabulary();
    // Each word is drawn uniformly from the list. Every workload seeds its own generator with a
    // fixed number, so with the same standard library each run builds the same text.
    std::uniform_int_distribution<int> pick(0, int(v.size()) - 1);
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += v[pick(rng)];
    }
    return out;
}

// A 60-character title.
QString title60(std::mt19937& rng, int n)
{
    // The number in front keeps titles apart. Twelve words nearly always run past 60 characters
    // and are cut there; a shorter title is padded with dots, so every title is exactly 60
    // characters long.
    QString t = QStringLiteral("%1 ").arg(n) + words(rng, 12);
    return t.left(60).leftJustified(60, QLatin1Char('.'));
}

// About 2 KB of HTML.
QString body2k(std::mt19937& rng)
{
    QString b;
    // Whole paragraphs of 25 words are appended until the text reaches 2,000 characters, so the
    // last paragraph usually pushes the body somewhat past 2,000.
    while (b.size() < 2000)
        b += QStringLiteral("<p>") + words(rng, 25) + QStringLiteral(".</p>");
    return b;
}

// ---- one fresh news database ---------------------------------------------------

struct NewsDb {
    // The folder that holds the SQLite file and the users folder. On PostgreSQL it still holds the
    // users folder.
    QString location;
    // The provider string without a catalog; the catalog travels separately in name.
    QString connect;
    QString name;
    // Owned here and set only when openFresh succeeds, so conn() and sql() dereference it without
    // a check.
    std::unique_ptr<cZezeDB> db;

    Connection& conn() const { return *db->ADOConnection(); }
    // Bare statements go through the handle the database's own connection hands out, so they run
    // against the same catalog as the database's methods.
    QSqlDatabase sql() const { return db->ADOConnection()->Database(); }
};

std::unique_ptr<NewsDb> openFresh(const QString& name)
{
    auto n = std::make_unique<NewsDb>();
    n->name = QStringLiteral("zezebench_") + name;
    n->location = QDir(g_work).filePath(name);
    // The folder is emptied and made again, so a SQLite database always starts from nothing.
    QDir(n->location).removeRecursively();
    QDir().mkpath(n->location);
    n->connect = isPg() ? pgConnect() : QStringLiteral("Provider=SQLite;Data Source=") + n->location;
    const QString text = n->connect + QStringLiteral(";Initial Catalog=") + n->name;
    QString error;
    // PostgreSQL keeps databases between runs, so the old catalog is dropped first. The result is
    // not checked, so a first run with no such catalog carries on.
    if (isPg())
        DropDatabase(text, &error);
    if (!CreateDatabase(text, &error))
        fail(QStringLiteral("cannot create ") + n->name + QStringLiteral(": ") + error);
    n->db = std::make_unique<cZezeDB>();
    // Silent mode is set before opening, so a failure comes back as the return code checked below.
    n->db->setSilentMode(true);
    // Logged in as a host does, so saves pay for the user's read marks on disk.
    clsUserDirectory users(clsUserDirectory::UsersFolderFor(n->location));
    // The login has to happen before OpenZezeDatabase, so the database is opened with this user
    // already set.
    n->db->setCurrentUser(users.Login(QStringLiteral("bench")));
    // Any code other than 0 ends the run, and the code is printed with the database name.
    const qint32 rc = n->db->OpenZezeDatabase(n->location, n->connect, n->name, natEdit);
    if (rc != 0)
        fail(QStringLiteral("cannot open ") + n->name + QStringLiteral(": ") + QString::number(rc));
    return n;
}

void exec(QSqlQuery& q, const char* what)
{
    // Runs a prepared statement. Any driver error ends the run, labelled with what and the
    // driver's text.
    if (!q.exec())
        fail(QString::fromLatin1(what) + QStringLiteral(": ") + q.lastError().text());
}

// Runs unprepared text. The timed loops use it for BEGIN, COMMIT, ANALYZE and the PostgreSQL
// planner switches.
void execText(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql + QStringLiteral(": ") + q.lastError().text());
}

// Dates as each driver stores them: SQLite keeps 'yyyyMMdd hh:mm:ss' text.
QVariant dateValue(const QDateTime& d)
{
    // PostgreSQL binds a real QDateTime. The SQLite text is fixed-width with the most significant
    // part first, so comparing strings keeps time order: W2's base query relies on this for its
    // Created >= '...' test.
    return isPg() ? QVariant(d) : QVariant(d.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
}

qint32 maxReference(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    // COALESCE turns an empty table into 0, so on a fresh database the next row's Reference is 1.
    // Callers take max + 1 as the Reference of the first row they bulk-insert and count up from it
    // when they link cart, destination and attachment rows.
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(Reference),0) FROM ") + table) || !q.next())
        fail(QStringLiteral("max reference of ") + table);
    return q.value(0).toInt();
}

// Multi-row prepared INSERTs in large transactions through the bare driver.
// row(i, values) appends the values of row i. Returns the time taken.
void bulkInsert(const QSqlDatabase& db, const QString& table, const QStringList& columns, qint64 rows,
                const std::function<void(qint64, QVariantList&)>& row)
{
    // 200 rows to a statement and 20,000 to a transaction, so a full transaction holds exactly 100
    // statements. For 50,450 rows: transactions of 20,000, 20,000 and 10,450, the last made of 52
    // full statements (10,400 rows) and one of 50.
    const int perStatement = 200;
    const qint64 perTransaction = 20000;
    // One group of placeholders per row. With three columns, marks is "(?,?,?)", and statement(2)
    // gives "INSERT INTO T (a,b,c) VALUES (?,?,?),(?,?,?)".
    QString marks =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    auto statement = [&](int count) {
        QStringList all(count, marks);
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
               QStringLiteral(") VALUES ") + all.join(QLatin1Char(','));
    };
    QSqlDatabase d = db;
    QSqlQuery full(d);
    // Prepared once and reused for every full statement in every transaction; only a shorter last
    // statement needs its own text.
    if (!full.prepare(statement(perStatement)))
        fail(QStringLiteral("prepare bulk insert into ") + table + QStringLiteral(": ") + full.lastError().text());
    QVariantList values;
    qint64 done = 0;
    while (done < rows) {
        execText(d, QStringLiteral("BEGIN"));
        const qint64 end = std::min(rows, done + perTransaction);
        while (done < end) {
            // Because 20,000 is a multiple of 200, a statement can be short only when end is rows,
            // so at most one partial statement is prepared per call.
            const int count = int(std::min<qint64>(perStatement, end - done));
            values.clear();
            for (int i = 0; i < count; ++i)
                row(done + i, values);
            QSqlQuery partial(d);
            QSqlQuery& q = count == perStatement ? full : partial;
            if (count != perStatement && !q.prepare(statement(count)))
                fail(QStringLiteral("prepare bulk insert"));
            // Bound by position in row order, so the callback must append exactly columns.size()
            // values per row. One value too many or too few shifts every later row's columns.
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            exec(q, "bulk insert");
            done += count;
        }
        execText(d, QStringLiteral("COMMIT"));
    }
}

// Eleven columns, in the order storyValues appends them; both must change together.
const QStringList kStoryBulkColumns{QStringLiteral("GUID"),         QStringLiteral("Created"),
                                    QStringLiteral("LastModified"), QStringLiteral("Category"),
                                    QStringLiteral("Priority"),     QStringLiteral("Flags"),
                                    QStringLiteral("Type"),         QStringLiteral("HasHighlightWords"),
                                    QStringLiteral("Title"),        QStringLiteral("TitleSoundEx"),
                                    QStringLiteral("Body")};

void storyValues(QVariantList& v, const QDateTime& created, int category, const QString& title, const QString& body)
{
    // Created and LastModified are equal. Priority is 1, and Flags, Type and HasHighlightWords are
    // 0. TitleSoundEx is filled through SoundexPhrase, so sound-alike searches find generated
    // rows. The GUID is new on every call, so it is the only value that differs from run to run.
    v << QUuid::createUuid().toString(QUuid::WithoutBraces) << dateValue(created) << dateValue(created) << category << 1
      << 0 << 0 << 0 << title << SoundexPhrase(title) << body;
}

void analyze(const NewsDb& n)
{
    // Run after each bulk load, so the planner's statistics describe the generated rows rather
    // than an empty table. Both SQLite and PostgreSQL accept a bare ANALYZE.
    execText(n.sql(), QStringLiteral("ANALYZE"));
}

// ---- the benchmark registry ------------------------------------------------------

void add(const std::string& name, int iterations, std::function<void(benchmark::State&)> fn)
{
    // Every benchmark runs a fixed number of iterations on manual time, so only the stretch each
    // workload times is reported, and reported in milliseconds. The lambda copies fn, so the
    // caller's function object need not outlive the registration.
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); })
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Times one whole batch as a single iteration.
void batch(benchmark::State& state, const std::function<void()>& work)
{
    // Runs as many times as the benchmark was registered for. Each run of work is one timed
    // iteration, setup inside work included.
    for (auto _ : state) {
        const auto t = Clock::now();
        work();
        state.SetIterationTime(seconds(t));
    }
}

// Times each read after one untimed read that warms the caches alike for both
// sides; reports the rows of the last.
void timedReads(benchmark::State& state, const std::function<qint64()>& read)
{
    // The warm-up result is thrown away; only the rows of the last timed read are reported.
    read();
    qint64 rows = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        rows = read();
        state.SetIterationTime(seconds(t));
    }
    state.counters["rows"] = double(rows);
}

// Times measured beforehand, for workloads whose two sides run in turns.
void reportMeasured(benchmark::State& state, const std::vector<double>& times)
{
    // Cycles through the list. A single median is reported for every iteration, and a list shorter
    // than the iteration count wraps around.
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
}

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    // The upper middle for an even count: sorted {1, 2, 3, 4} gives index 2, that is 3. The vector
    // is taken by value, so the caller's order is kept.
    return times[times.size() / 2];
}

// Our side and the baseline take turns, after one untimed run each that warms
// the caches alike, so whatever else the machine does meanwhile (the system
// dropping cached pages, a server tidying up) falls on both sides alike. The
// first of the two benchmarks to run measures both.
struct Turns {
    // Index 0 holds our side and index 1 the baseline. Both are filled by whichever of the two
    // benchmarks calls report first, and the other only reads them.
    std::vector<double> times[2];
    qint64 rows[2] = {0, 0};
    // Each side reports its median, and the pairs alternate which side goes first,
    // so a stretch of the machine being busy elsewhere neither moves the figure nor
    // always falls on one side (a handful of runs of seconds, or many of a millisecond).
    bool median = false;

    void report(benchmark::State& state, bool ours, const std::function<qint64()>& runOurs,
                const std::function<qint64()>& runBase)
    {
        // The first caller runs one warm-up of each side, then state.max_iterations timed pairs.
        // The second benchmark reuses these times whatever its own iteration count is.
        if (times[0].empty()) {
            runOurs();
            runBase();
            for (qint64 i = 0; i < qint64(state.max_iterations); ++i) {
                for (const int side : {0, 1}) {
                    // With median off, our side always goes first. With median on, odd pairs swap:
                    // for i = 1, side 0 gives (true != true) = false, so the baseline runs first,
                    // and side 1 then runs ours.
                    const bool runsOurs = (side == 0) != (median && i % 2 == 1);
                    const auto t = Clock::now();
                    // Only the row count of each side's last run is kept for the rows counter.
                    rows[runsOurs ? 0 : 1] = runsOurs ? runOurs() : runBase();
                    times[runsOurs ? 0 : 1].push_back(seconds(t));
                }
            }
        }
        const std::vector<double>& mine = times[ours ? 0 : 1];
        if (median) {
            // The median is reported as every iteration's time, so one long run among many does
            // not move the figure.
            reportMeasured(state, {medianOf(mine)});
        } else {
            reportMeasured(state, mine);
        }
        state.counters["rows"] = double(rows[ours ? 0 : 1]);
    }
};

Turns medianTurns()
{
    // Same as a default Turns, but each side reports its median and the pairs alternate which side
    // goes first.
    Turns t;
    t.median = true;
    return t;
}

// The resident peak that one run of `work` adds (M1).
void peakOf(benchmark::State& state, const std::function<void()>& work)
{
    // The counter is overwritten on each iteration, so with the single iteration registered for M1
    // it holds that run's peak. The run's time is reported too.
    for (auto _ : state) {
        const qint64 idle = startPeak();
        const auto t = Clock::now();
        work();
        state.SetIterationTime(seconds(t));
        state.counters["peak_mb"] = peakMbSince(idle);
    }
}

// ---- the event loop while a job runs ------------------------------------------------

// The longest stretch between two turns of the event loop while the job runs;
// ok = whether it succeeded.
double longestBlockMs(Job& job, bool& ok)
{
    // A 1 ms timer notes the gap since its previous tick. Ticks come only when the job lets the
    // event loop turn, so the longest gap is the longest time the loop was held. Ticks at 0, 1 and
    // 2 ms followed by a 40 ms stretch give 40.
    double longest = 0;
    auto last = Clock::now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, seconds(last));
        last = Clock::now();
    });
    tick.start();
    // Reset just before Exec, so setting up the timer does not count toward the first gap.
    last = Clock::now();
    ok = job.Exec();
    // Covers the stretch from the last tick to the end of the job, which a job that never returns
    // to the loop turns into its whole run time.
    longest = std::max(longest, seconds(last));
    return longest * 1000.0;
}

// For jobs that must succeed: a failure ends the run with the job's title and error text.
double longestBlockMs(Job& job)
{
    bool ok = false;
    const double ms = longestBlockMs(job, ok);
    if (!ok)
        fail(job.Title() + QStringLiteral(": ") + job.ErrorText());
    return ms;
}

// ---- W1: SaveStory -----------------------------------------------------------------

struct W1 {
    std::unique_ptr<NewsDb> n;
    std::vector<std::shared_ptr<cZezeStory>> stories;
    int count = 0;

    void setUp()
    {
        n = openFresh(QStringLiteral("w1"));
        // Set so our save also writes the body's sound-alike key, which the baseline's row carries
        // too, in BodySoundEx.
        n->db->Settings()->setSoundExBody(true);
        count = sized(20000, 500);
        std::mt19937 rng(1);
        for (int i = 0; i < count; ++i) {
            // Stories are only built here and saved by measure. Each carries one cart numbered
            // from 9001 to 9800, cycling every 800 stories.
            auto s = n->db->GetNewStory();
            s->setTitle(title60(rng, i));
            s->setBody(body2k(rng));
            s->HDItems()->Add(QString::number(9001 + i % 800));
            stories.push_back(s);
        }
    }

    // Both sides in turns, a few hundred rows each, so the disk's moods and the
    // checkpoints of the shared database fall on both alike.
    std::vector<double> oursTimes, baseTimes;
    void measure()
    {
        // The first of ours and base measures both sides, and the second only reports.
        if (!oursTimes.empty())
            return;
        double oursSeconds = 0, baseSeconds = 0;
        // The same Stories row, one prepared INSERT in a transaction of its own.
        QSqlDatabase d = n->sql();
        QSqlQuery q(d);
        const QStringList cols{QStringLiteral("GUID"),         QStringLiteral("Created"),
                               QStringLiteral("LastModified"), QStringLiteral("Category"),
                               QStringLiteral("Priority"),     QStringLiteral("Flags"),
                               QStringLiteral("Type"),         QStringLiteral("HasHighlightWords"),
                               QStringLiteral("Title"),        QStringLiteral("TitleSoundEx"),
                               QStringLiteral("Body"),         QStringLiteral("BodySoundEx"),
                               QStringLiteral("Author")};
        // Thirteen columns, BodySoundEx and Author included, so the baseline row carries what the
        // save writes to Stories.
        if (!q.prepare(QStringLiteral("INSERT INTO Stories (") + cols.join(QLatin1Char(',')) +
                       QStringLiteral(") VALUES (") +
                       QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')')))
            fail(QStringLiteral("prepare W1 base"));
        // Values ready beforehand, sound-alike keys included.
        std::vector<QVariantList> rows;
        const QDateTime now = QDateTime::currentDateTime();
        // Values, sound-alike keys included, are computed before any timing, so the baseline pays
        // only for binding and writing.
        for (const auto& s : stories)
            rows.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), dateValue(now), dateValue(now),
                            int(s->Category()), 1, 0, 0, 0, s->Title(), SoundexPhrase(s->Title()), s->Body(),
                            SoundexPhrase(HtmlToPlainText(s->Body())), s->Author()});
        // Turns of 250 stories: 80 turns for 20,000 stories, 2 for the quick 500. Within each turn
        // our side goes first.
        const size_t turn = 250;
        for (size_t from = 0; from < stories.size(); from += turn) {
            const size_t to = std::min(stories.size(), from + turn);
            auto t = Clock::now();
            for (size_t i = from; i < to; ++i)
                if (!n->db->SaveStory(stories[i]))
                    fail(QStringLiteral("SaveStory"));
            oursSeconds += seconds(t);
            t = Clock::now();
            for (size_t i = from; i < to; ++i) {
                // One transaction per row, so each baseline row pays a commit of its own, as each
                // save is a separate call on our side.
                execText(d, QStringLiteral("BEGIN"));
                for (int c = 0; c < rows[i].size(); ++c)
                    q.bindValue(c, rows[i][c]);
                exec(q, "W1 base insert");
                execText(d, QStringLiteral("COMMIT"));
            }
            baseSeconds += seconds(t);
        }
        // A single total per side, reported by the one registered iteration as the time for all
        // count rows.
        oursTimes = {oursSeconds};
        baseTimes = {baseSeconds};
    }

    void ours(benchmark::State& state)
    {
        measure();
        reportMeasured(state, oursTimes);
        state.counters["rows"] = count;
    }
    void base(benchmark::State& state)
    {
        measure();
        reportMeasured(state, baseTimes);
        state.counters["rows"] = count;
    }
};

// ---- W1b: SaveStory with carts and destinations ------------------------------------------

// Each save against the rows it stands for, written by hand in one transaction
// with statements prepared once: the Stories row, three StoriesAudio rows, two
// StoryDestinations rows, the history row and the last-item-filed setting.
struct W1b {
    // Saved by both sides before the clock starts: a fresh database's first writes
    // (its log growing to its working size) cost more, and would fall on one side.
    static constexpr int kWarm = 50;
    std::unique_ptr<NewsDb> n;
    std::vector<std::shared_ptr<cZezeStory>> stories;
    std::vector<double> oursTimes, baseTimes;

    void setUp()
    {
        n = openFresh(QStringLiteral("w1b"));
        std::mt19937 rng(11);
        // Fifty warm-up stories come on top of the measured 3,000, or 300 in the quick run.
        const int count = kWarm + sized(3000, 300);
        for (int i = 0; i < count; ++i) {
            auto s = n->db->GetNewStory();
            s->setTitle(title60(rng, i));
            s->setBody(body2k(rng));
            for (int c = 0; c < 3; ++c)
                s->HDItems()->Add(QString::number(9001 + (3 * i + c) % 900));
            s->AddDestinationByNumber(1);
            s->AddDestinationByNumber(2);
            stories.push_back(s);
        }
    }

    void measure()
    {
        if (!oursTimes.empty())
            return;
        QSqlDatabase d = n->sql();
        QSqlQuery story(d), audio(d), destination(d), history(d), filed(d);
        const QStringList cols{QStringLiteral("GUID"),         QStringLiteral("Created"),
                               QStringLiteral("LastModified"), QStringLiteral("Category"),
                               QStringLiteral("Priority"),     QStringLiteral("Flags"),
                               QStringLiteral("Type"),         QStringLiteral("HasHighlightWords"),
                               QStringLiteral("Title"),        QStringLiteral("TitleSoundEx"),
                               QStringLiteral("Body"),         QStringLiteral("Author")};
        // RETURNING hands back the new Reference, which the cart, destination and history rows
        // need. All five statements are prepared once for every baseline save.
        const bool ok =
            story.prepare(QStringLiteral("INSERT INTO Stories (") + cols.join(QLatin1Char(',')) +
                          QStringLiteral(") VALUES (") +
                          QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                          QStringLiteral(") RETURNING Reference")) &&
            audio.prepare(
                QStringLiteral("INSERT INTO StoriesAudio (StoryReference,HDReference,Position) VALUES (?,?,?)")) &&
            destination.prepare(QStringLiteral("INSERT INTO StoryDestinations (StoryReference,DestinationItemNumber,"
                                               "DateSent,Status) VALUES (?,?,NULL,0)")) &&
            history.prepare(QStringLiteral("INSERT INTO EditHistory (ItemType,ItemReference,ActionDate,LoginName,"
                                           "ComputerName,Notes) VALUES (?,?,?,?,?,?)")) &&
            filed.prepare(QStringLiteral("INSERT INTO Settings (Item,Value) VALUES (?,?) ON CONFLICT (Item) DO UPDATE "
                                         "SET Value=excluded.Value"));
        if (!ok)
            fail(QStringLiteral("prepare W1b base"));
        const QDateTime now = QDateTime::currentDateTime();
        auto base = [&](const cZezeStory& s) {
            execText(d, QStringLiteral("BEGIN"));
            const QVariantList row{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   dateValue(now),
                                   dateValue(now),
                                   int(s.Category()),
                                   1,
                                   0,
                                   0,
                                   0,
                                   s.Title(),
                                   SoundexPhrase(s.Title()),
                                   s.Body(),
                                   s.Author()};
            for (int c = 0; c < row.size(); ++c)
                story.bindValue(c, row[c]);
            exec(story, "W1b story");
            // The RETURNING row is read like a query result. finish() then releases it, so the
            // same prepared statement can run for the next story.
            if (!story.next())
                fail(QStringLiteral("W1b reference"));
            const int ref = story.value(0).toInt();
            story.finish();
            for (int c = 0; c < 3; ++c) {
                audio.bindValue(0, ref);
                // Carts are read by 1-based position, the order setUp added them in.
                audio.bindValue(1, s.HDItems()->Item(c + 1)->HDReference());
                audio.bindValue(2, c + 1);
                exec(audio, "W1b audio");
            }
            for (int k = 1; k <= 2; ++k) {
                destination.bindValue(0, ref);
                destination.bindValue(1, k);
                exec(destination, "W1b destination");
            }
            // The history row as written here: the item type as a number, the new reference, the
            // time, the bench user and computer, and "Story Saved".
            const QVariantList h{int(nitStory),           ref,
                                 dateValue(now),          QStringLiteral("bench"),
                                 QStringLiteral("bench"), QStringLiteral("Story Saved")};
            for (int c = 0; c < h.size(); ++c)
                history.bindValue(c, h[c]);
            exec(history, "W1b history");
            filed.bindValue(0, QStringLiteral("Stories.LastItemFiledXML"));
            filed.bindValue(1, now.toString(Qt::ISODate));
            exec(filed, "W1b setting");
            execText(d, QStringLiteral("COMMIT"));
        };
        auto ours = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                if (!n->db->SaveStory(stories[i]))
                    fail(QStringLiteral("SaveStory"));
        };
        // The warm-up saves alternate one by one and are not timed, so both sides' first writes
        // fall outside the figures.
        for (size_t i = 0; i < size_t(kWarm); ++i) {
            ours(i, i + 1);
            base(*stories[i]);
        }
        double oursSeconds = 0, baseSeconds = 0;
        // Turns of 100 saves a side, alternating which side goes first.
        const size_t turn = 100;
        // k counts the turns: even turns start with our side and odd turns with the baseline. In
        // the quick run, 300 stories make three turns: ours first, base first, ours first.
        for (size_t from = kWarm, k = 0; from < stories.size(); from += turn, ++k) {
            const size_t to = std::min(stories.size(), from + turn);
            for (const bool oursNow : {k % 2 == 0, k % 2 != 0}) {
                const auto t = Clock::now();
                if (oursNow)
                    ours(from, to);
                else
                    for (size_t i = from; i < to; ++i)
                        base(*stories[i]);
                (oursNow ? oursSeconds : baseSeconds) += seconds(t);
            }
        }
        oursTimes = {oursSeconds};
        baseTimes = {baseSeconds};
    }

    void ours(benchmark::State& state)
    {
        measure();
        reportMeasured(state, oursTimes);
        // The warm-up stories are left out of the row count, since their time is not in the
        // figure.
        state.counters["rows"] = double(stories.size() - kWarm);
    }
    void base(benchmark::State& state)
    {
        measure();
        reportMeasured(state, baseTimes);
        state.counters["rows"] = double(stories.size() - kWarm);
    }
};

// ---- W2 / M1: the story list ---------------------------------------------------------

struct W2 {
    std::unique_ptr<NewsDb> n;
    StoryListSql sql;
    QString baseSql;
    QDateTime now;

    void setUp()
    {
        n = openFresh(QStringLiteral("w2"));
        // A year of stories for the full run (1,000,000) and eight days for the quick one
        // (20,000).
        const int count = sized(1000000, 20000);
        const qint64 spanSecs = g_quick ? 8 * 86400 : 365 * 86400;
        now = QDateTime::currentDateTime();
        // Milliseconds are dropped so that now matches the second-precision text form the baseline
        // compares Created against.
        now = now.addMSecs(-now.time().msec());
        std::mt19937 rng(2);
        const QString body = QStringLiteral("<p>") + words(rng, 30) + QStringLiteral("</p>");
        const qint32 first = maxReference(n->sql(), QStringLiteral("Stories")) + 1;
        const auto t = Clock::now();
        bulkInsert(n->sql(), QStringLiteral("Stories"), kStoryBulkColumns, count, [&](qint64 i, QVariantList& v) {
            // Oldest first; most stories in the local category and its four sub-categories.
            const QDateTime created = now.addSecs(-spanSecs + qint64(double(i) * double(spanSecs) / double(count)));
            const int r = int(i % 25);
            // Of every 25 stories, 23 go to 110–114, one to 200 and one to 900. For example, i =
            // 48 gives r = 23 and category 200, i = 49 gives 900, and i = 50 gives r = 0 and
            // category 110.
            const int category = r < 23 ? 110 + int(i % 5) : (r == 23 ? 200 : 900);
            storyValues(v, created, category, QStringLiteral("Story %1 ").arg(i) + words(rng, 5), body);
        });
        // Every fifth story has a cart.
        bulkInsert(
            n->sql(), QStringLiteral("StoriesAudio"),
            {QStringLiteral("StoryReference"), QStringLiteral("Position"), QStringLiteral("HDReference")}, count / 5,
            [&](qint64 i, QVariantList& v) { v << qint32(first + i * 5) << 1 << QString::number(1000 + i % 5000); });
        analyze(*n);
        std::cerr << "W2: " << count << " stories generated in " << seconds(t) << " s" << std::endl;

        // Categories are added after the rows; 111 to 114 are added with 110 as their third
        // argument, the tree the query for 110 is built from.
        clsCategories* cats = n->db->StoryCategories();
        cats->Add(110, QStringLiteral("Bench Local"));
        for (int c = 111; c <= 114; ++c)
            cats->Add(qint16(c), QStringLiteral("Bench Sub %1").arg(c), 110);
        StoryListQuery q = StoryListQuery::ForDatabase(*n->db, nitStory, 110);
        q.setDateRangeHours(48);
        q.setNow(now);
        sql = q.Build();
        std::cerr << "W2 WHERE: " << sql.Where.toStdString() << " ORDER: " << sql.Order.toStdString() << std::endl;

        // Formatted as SQLite stores dates and also used as the literal on PostgreSQL, which
        // compares it with its timestamp column.
        const QString since = now.addSecs(-48 * 3600).toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
        // Cart references are joined in position order. The SQLite form orders inside a subquery
        // because group_concat is called there without an ordering clause.
        const QString hd = isPg() ? QStringLiteral("(SELECT string_agg(a.hdreference, ',' ORDER BY a.position) FROM "
                                                   "storiesaudio a WHERE a.storyreference = s.reference)")
                                  : QStringLiteral("(SELECT group_concat(h, ',') FROM (SELECT a.HDReference AS h FROM "
                                                   "StoriesAudio a WHERE a.StoryReference = s.Reference ORDER BY "
                                                   "a.Position))");
        // Nine columns, the field count readBase reads. The category list and the 48-hour bound
        // are written out by hand to return the rows our query asks for.
        baseSql = QStringLiteral("SELECT s.Reference, s.Category, s.Priority, s.HasHighlightWords, s.Flags, s.Title, "
                                 "s.Created, s.LastModified, ") +
                  hd +
                  QStringLiteral(" AS HDReferences FROM Stories s WHERE s.Category IN (110,111,112,113,114) AND "
                                 "s.Category<>900 AND s.Created >= '") +
                  since + QStringLiteral("' ORDER BY s.LastModified DESC");
    }

    qint64 readOurs()
    {
        // Every field of every row is fetched, so work a recordset might put off until a value is
        // asked for is counted too.
        RecordsetPtr rs = n->db->GetStoriesDisplayRS(sql.Where, sql.Order, sql.OuterWhere);
        if (!rs)
            fail(QStringLiteral("GetStoriesDisplayRS"));
        qint64 rows = 0;
        const int fields = rs->FieldCount();
        for (; !rs->IsEOF(); rs->MoveNext(), ++rows)
            for (int f = 0; f < fields; ++f)
                benchmark::DoNotOptimize(rs->Fields(f).Value());
        return rows;
    }

    qint64 readBase()
    {
        QSqlQuery q(n->sql());
        q.setForwardOnly(true);
        if (!q.exec(baseSql))
            fail(QStringLiteral("W2 base: ") + q.lastError().text());
        qint64 rows = 0;
        // Matches the nine columns in baseSql; change both together.
        const int fields = 9;
        for (; q.next(); ++rows)
            for (int f = 0; f < fields; ++f)
                benchmark::DoNotOptimize(q.value(f));
        return rows;
    }

    // Not a median: every pair's time is reported in turn, with our side always first.
    Turns turns;
    void side(benchmark::State& state, bool ours)
    {
        turns.report(
            state, ours, [&] { return readOurs(); }, [&] { return readBase(); });
    }
    void ours(benchmark::State& state) { side(state, true); }
    void base(benchmark::State& state) { side(state, false); }
    void memory(benchmark::State& state)
    {
        // One read's resident peak above idle, the M1 figure for the story list.
        peakOf(state, [&] { readOurs(); });
    }
};

// ---- W3: searches ------------------------------------------------------------------

struct W3 {
    std::unique_ptr<NewsDb> n;
    QSqlDatabase bare; // SQLite: a plain driver connection without our functions
    QString word = QStringLiteral("zeppelin");
    QString soundWord = QStringLiteral("Zeppelin");
    StoryListSql text, sound;

    void setUp()
    {
        n = openFresh(QStringLiteral("w3"));
        // Below some tens of thousands of rows the PostgreSQL planner prefers a scan to the
        // trigram index, so the quick set stays above that to measure the same thing.
        const int count = sized(200000, 40000);
        std::mt19937 rng(3);
        const auto t = Clock::now();
        bulkInsert(n->sql(), QStringLiteral("Stories"), kStoryBulkColumns, count, [&](qint64 i, QVariantList& v) {
            QString title = words(rng, 6);
            QString body = QStringLiteral("<p>") + words(rng, 70) + QStringLiteral("</p>");
            // Every 997th body gets the word at character 40: rows 0, 997, … 199,403, that is 201
            // of 200,000, or 41 of 40,000.
            if (i % 997 == 0)
                body.insert(40, QStringLiteral(" zeppelin "));
            // Every 1009th title ends with a spelling that differs from the search word, which
            // only a sound-alike search can find: 199 titles of 200,000.
            if (i % 1009 == 0)
                title += QStringLiteral(" Zepelin");
            // Each story is one minute older than the one before, so ORDER BY Created DESC lists
            // them in insert order.
            storyValues(v, QDateTime::currentDateTime().addSecs(-i * 60), 110, title, body);
        });
        analyze(*n);
        std::cerr << "W3: " << count << " stories generated in " << seconds(t) << " s" << std::endl;

        // The word alone here; the sound-alike search is measured on its own below.
        auto plain = std::make_shared<clsCurrentUser>(QStringLiteral("plain"));
        plain->setSoundExSearch(false);
        StoryListQuery q = StoryListQuery::ForDatabase(*n->db, nitStory, 0);
        q.setCurrentUser(plain);
        q.setSearchText(word);
        q.setSearchScope(slsTitleBody);
        text = q.Build();
        auto user = std::make_shared<clsCurrentUser>(QStringLiteral("sound"));
        user->setSoundExSearch(true);
        StoryListQuery s = StoryListQuery::ForDatabase(*n->db, nitStory, 0);
        s.setCurrentUser(user);
        s.setSearchText(soundWord);
        s.setSearchScope(slsTitle);
        sound = s.Build();
        std::cerr << "W3 text WHERE: " << text.Where.toStdString() << "\nW3 sound WHERE: " << sound.Where.toStdString()
                  << std::endl;

        if (isPg()) {
            bare = n->sql();
        } else {
            // A second SQLite connection under its own name, on the database file <name>.zezedb in
            // the workload folder, so the baseline runs without anything the database's own
            // connection adds.
            bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_bare_w3"));
            bare.setDatabaseName(QDir(n->location).filePath(n->name + QStringLiteral(".zezedb")));
            if (!bare.open())
                fail(QStringLiteral("bare SQLite connection"));
        }
    }

    qint64 readOurs(const StoryListSql& s)
    {
        RecordsetPtr rs = n->db->GetStoriesDisplayRS(s.Where, s.Order, s.OuterWhere);
        if (!rs)
            fail(QStringLiteral("W3 GetStoriesDisplayRS"));
        qint64 rows = 0;
        for (; !rs->IsEOF(); rs->MoveNext(), ++rows)
            benchmark::DoNotOptimize(rs->Fields(0).Value());
        return rows;
    }

    // A sequential scan for the same text.
    qint64 readBase(const QString& where)
    {
        QSqlQuery q(bare);
        q.setForwardOnly(true);
        if (isPg()) {
            // On PostgreSQL, bare is the same connection our side uses, so index and bitmap scans
            // are turned off only for the baseline's statement and reset afterwards. Without the
            // reset our side's next read would be planned as a scan too.
            execText(bare, QStringLiteral("SET enable_indexscan = off"));
            execText(bare, QStringLiteral("SET enable_bitmapscan = off"));
        }
        if (!q.exec(QStringLiteral("SELECT Reference, Title FROM Stories WHERE ") + where +
                    QStringLiteral(" ORDER BY Created DESC")))
            fail(QStringLiteral("W3 base: ") + q.lastError().text());
        qint64 rows = 0;
        for (; q.next(); ++rows)
            benchmark::DoNotOptimize(q.value(0));
        if (isPg()) {
            execText(bare, QStringLiteral("RESET enable_indexscan"));
            execText(bare, QStringLiteral("RESET enable_bitmapscan"));
        }
        return rows;
    }

    QString like(const QString& column, const QString& what) const
    {
        // like("Title", "zeppelin") gives "Title LIKE '%zeppelin%'" on SQLite and the same with
        // ILIKE on PostgreSQL. The value is pasted in unescaped, so it must carry no quote.
        return column + (isPg() ? QStringLiteral(" ILIKE '%") : QStringLiteral(" LIKE '%")) + what +
               QStringLiteral("%'");
    }

    // Medians of alternating turns: a read is tens of milliseconds, so a few reads
    // preempted by other work would otherwise decide a side's mean.
    Turns textTurns = medianTurns(), soundTurns = medianTurns();
    void textSide(benchmark::State& s, bool ours)
    {
        textTurns.report(
            s, ours, [&] { return readOurs(text); },
            [&] {
                return readBase(like(QStringLiteral("Title"), word) + QStringLiteral(" OR ") +
                                like(QStringLiteral("Body"), word));
            });
    }
    void soundSide(benchmark::State& s, bool ours)
    {
        soundTurns.report(
            s, ours, [&] { return readOurs(sound); },
            [&] {
                // The baseline looks for the word in the title or for its sound-alike key in
                // TitleSoundEx, both with substring matches.
                return readBase(like(QStringLiteral("Title"), soundWord) + QStringLiteral(" OR ") +
                                like(QStringLiteral("TitleSoundEx"), SoundexPhrase(soundWord)));
            });
    }
    void oursText(benchmark::State& s) { textSide(s, true); }
    void baseText(benchmark::State& s) { textSide(s, false); }
    void oursSound(benchmark::State& s) { soundSide(s, true); }
    void baseSound(benchmark::State& s) { soundSide(s, false); }
};

// ---- W4: housekeeping ----------------------------------------------------------------

struct W4 {
    std::unique_ptr<NewsDb> n;
    int count = 0;
    qint32 firstBase = 0;

    void setUp()
    {
        n = openFresh(QStringLiteral("w4"));
        // 50,000 stories per side, or 1,000 in the quick run.
        count = sized(50000, 1000);
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        const QString files = QDir(n->location).filePath(QStringLiteral("StoryFiles"));
        QDir().mkpath(files);
        const auto t = Clock::now();
        // Stories of category 120 expire through housekeeping; 121 (same number, not
        // in the tree) are the baseline's.
        const qint32 first = maxReference(n->sql(), QStringLiteral("Stories")) + 1;
        // Twice count rows: the first half goes to category 120 for our side and the second half
        // to 121 for the baseline. With count 1,000 and a fresh table, ours are 1–1,000 and the
        // baseline's 1,001–2,000.
        bulkInsert(n->sql(), QStringLiteral("Stories"), kStoryBulkColumns, 2 * qint64(count),
                   [&](qint64 i, QVariantList& v) {
                       storyValues(v, old, i < count ? 120 : 121, QStringLiteral("Expiring %1").arg(i),
                                   QStringLiteral("<p>Old news</p>"));
                   });
        firstBase = first + count;
        // One cart, one destination and one attachment row per story, all linked by reference, so
        // each side deletes the same four tables.
        bulkInsert(n->sql(), QStringLiteral("StoriesAudio"),
                   {QStringLiteral("StoryReference"), QStringLiteral("Position"), QStringLiteral("HDReference")},
                   2 * qint64(count),
                   [&](qint64 i, QVariantList& v) { v << qint32(first + i) << 1 << QString::number(200000 + i); });
        bulkInsert(
            n->sql(), QStringLiteral("StoryDestinations"),
            {QStringLiteral("StoryReference"), QStringLiteral("DestinationItemNumber"), QStringLiteral("Status")},
            2 * qint64(count), [&](qint64 i, QVariantList& v) { v << qint32(first + i) << 1 << 0; });
        bulkInsert(n->sql(), QStringLiteral("StoryAttachments"),
                   {QStringLiteral("StoryReference"), QStringLiteral("Position"), QStringLiteral("ImageFilename")},
                   2 * qint64(count),
                   [&](qint64 i, QVariantList& v) { v << qint32(first + i) << 1 << QStringLiteral("photo.jpg"); });
        // One small file per story, named "<reference>-photo.jpg", standing for the attachment the
        // row names.
        for (qint64 i = 0; i < 2 * qint64(count); ++i) {
            QFile f(QDir(files).filePath(QStringLiteral("%1-photo.jpg").arg(first + i)));
            if (!f.open(QIODevice::WriteOnly) || f.write("jpeg-bytes") != 10)
                fail(QStringLiteral("attachment file"));
        }
        analyze(*n);
        std::cerr << "W4: " << 2 * count << " stories generated in " << seconds(t) << " s" << std::endl;
        auto node = n->db->StoryCategories()->Add(120, QStringLiteral("Bench Expiring"));
        // Stories are three days old and the kill time is 24 hours, so every story in 120 is past
        // expiry when housekeeping runs.
        node->setKillHours(24);
    }

    void ours(benchmark::State& state)
    {
        batch(state, [&] {
            if (!n->db->PerformHouseKeeping())
                fail(QStringLiteral("PerformHouseKeeping"));
        });
        QSqlQuery q(n->sql());
        // Checked after timing: any story left in 120 ends the run, so a housekeeping pass that
        // deletes less cannot look fast.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM Stories WHERE Category=120")) || !q.next() ||
            q.value(0).toInt() != 0)
            fail(QStringLiteral("housekeeping left expired stories"));
        state.counters["rows"] = count;
    }

    // Per story: the rows of the four tables and its file, one transaction each.
    void base(benchmark::State& state)
    {
        // Registered with one iteration: a second pass would find the baseline's rows already
        // gone.
        QSqlDatabase d = n->sql();
        QDir files(QDir(n->location).filePath(QStringLiteral("StoryFiles")));
        QSqlQuery del[4] = {QSqlQuery(d), QSqlQuery(d), QSqlQuery(d), QSqlQuery(d)};
        const char* sql[4] = {
            "DELETE FROM Stories WHERE Reference=?", "DELETE FROM StoryDestinations WHERE StoryReference=?",
            "DELETE FROM StoryAttachments WHERE StoryReference=?", "DELETE FROM StoriesAudio WHERE StoryReference=?"};
        for (int i = 0; i < 4; ++i)
            if (!del[i].prepare(QString::fromLatin1(sql[i])))
                fail(QStringLiteral("prepare W4 base"));
        batch(state, [&] {
            for (int i = 0; i < count; ++i) {
                const qint32 ref = firstBase + i;
                execText(d, QStringLiteral("BEGIN"));
                // All four deletes for a story run in one transaction, in the order listed.
                for (QSqlQuery& q : del) {
                    q.bindValue(0, ref);
                    exec(q, "W4 base delete");
                }
                execText(d, QStringLiteral("COMMIT"));
                // The file goes after the commit, and a failed removal is not checked.
                files.remove(QStringLiteral("%1-photo.jpg").arg(ref));
            }
        });
        state.counters["rows"] = count;
    }
};

// ---- W5 / M1: GetBulletin ---------------------------------------------------------------

struct W5 {
    std::unique_ptr<NewsDb> n;
    qint32 bulletin = 0;
    QString joined;

    void setUp()
    {
        n = openFresh(QStringLiteral("w5"));
        std::mt19937 rng(5);
        const QString attachment = QDir(g_work).filePath(QStringLiteral("w5-photo.jpg"));
        {
            QFile f(attachment);
            if (!f.open(QIODevice::WriteOnly))
                fail(QStringLiteral("attachment"));
            // One 20,000-byte file, attached to every story.
            f.write(QByteArray(20000, 'j'));
        }
        auto b = n->db->GetNewBulletin();
        b->setTitle(QStringLiteral("Bench bulletin"));
        for (int i = 0; i < 40; ++i) {
            auto s = n->db->GetNewStory();
            s->setTitle(title60(rng, i));
            s->setBody(body2k(rng));
            s->HDItems()->Add(QString::number(9001 + 2 * i));
            s->HDItems()->Add(QString::number(9002 + 2 * i));
            s->AddDestinationByNumber(1);
            s->AddDestinationByNumber(2);
            // Stories are saved one by one with their lists, each given the attachment, then
            // appended to the bulletin, which is saved once.
            if (!n->db->SaveStory(s) || !n->db->AddAttachmentToStory(s, attachment))
                fail(QStringLiteral("W5 story"));
            b->AppendItem(s);
        }
        if (!n->db->SaveBulletin(b))
            fail(QStringLiteral("SaveBulletin"));
        bulletin = b->Reference();
        // The left joins multiply rows: 2 carts × 2 destinations × 1 attachment give 4 rows per
        // story, 160 for 40 stories, where our side builds 40 stories with their lists.
        joined = QStringLiteral(
                     "SELECT i.Position, i.ItemType, i.Locked, i.ReferenceTime, i.AudioDuration, s.*, a.HDReference, "
                     "a.Position, d.DestinationItemNumber, d.Status, t.ImageFilename, t.Position "
                     "FROM BulletinItems i JOIN Stories s ON s.Reference = i.ItemReference "
                     "LEFT JOIN StoriesAudio a ON a.StoryReference = s.Reference "
                     "LEFT JOIN StoryDestinations d ON d.StoryReference = s.Reference "
                     "LEFT JOIN StoryAttachments t ON t.StoryReference = s.Reference "
                     "WHERE i.BulletinReference = %1 AND i.ItemType = 41 "
                     "ORDER BY i.Position, a.Position, d.DestinationItemNumber, t.Position")
                     .arg(bulletin);
        analyze(*n);
    }

    void ours(benchmark::State& state)
    {
        // One untimed load warms the caches, as timedReads does for the baseline.
        n->db->GetBulletin(bulletin);
        for (auto _ : state) {
            const auto t = Clock::now();
            auto b = n->db->GetBulletin(bulletin);
            // Only the load is timed; the checks after it run outside the clock.
            state.SetIterationTime(seconds(t));
            if (!b || b->NumberItems() != 40)
                fail(QStringLiteral("GetBulletin"));
            for (qint32 i = 1; i <= 40; ++i) {
                auto s = std::dynamic_pointer_cast<cZezeStory>(b->ZezeItem(i));
                // Every story must come back with its 2 carts, 2 destinations and 1 attachment, so
                // a load that skips the lists fails instead of looking fast.
                if (!s || s->HDItems()->Count() != 2 || s->NumberDestinations() != 2 || s->NumberAttachments() != 1)
                    fail(QStringLiteral("GetBulletin: a story's lists are incomplete"));
            }
        }
    }

    qint64 readBase()
    {
        QSqlQuery q(n->sql());
        q.setForwardOnly(true);
        if (!q.exec(joined))
            fail(QStringLiteral("W5 base: ") + q.lastError().text());
        qint64 rows = 0;
        // The field count is taken from the result, since s.* makes it depend on the Stories
        // table.
        const int fields = q.record().count();
        for (; q.next(); ++rows)
            for (int f = 0; f < fields; ++f)
                benchmark::DoNotOptimize(q.value(f));
        return rows;
    }

    void base(benchmark::State& state)
    {
        timedReads(state, [&] { return readBase(); });
    }
    void memory(benchmark::State& state)
    {
        peakOf(state, [&] { n->db->GetBulletin(bulletin); });
    }
};

// ---- W6: GenerateBulletin ----------------------------------------------------------------

struct W6 {
    QString home, templates, preparation, copies;
    std::unique_ptr<cZezeTSW> tsw;
    std::shared_ptr<cZezeBulletin> bulletin;
    QStringList generated;

    // Works without a database: the bulletin and its 40 stories are built in memory with
    // references 1000–1039.
    void setUp()
    {
        home = QDir(g_work).filePath(QStringLiteral("w6"));
        QDir(home).removeRecursively();
        templates = QDir(home).filePath(QStringLiteral("HTMLDocs"));
        preparation = QDir(home).filePath(QStringLiteral("HTMLPreparation"));
        copies = QDir(home).filePath(QStringLiteral("Copies"));
        QDir().mkpath(templates);
        QDir().mkpath(copies);
        // The three templates are copied from the source tree's test data, and any missing file
        // ends the run.
        for (const char* name : {"storytemplate.htm", "bulletintemplate.htm", "printbulletin.htm"})
            if (!QFile::copy(QStringLiteral(ZEZE_SOURCE_DIR "/tests/publish/data/tsw/") + QLatin1String(name),
                             QDir(templates).filePath(QLatin1String(name))))
                fail(QStringLiteral("template ") + QLatin1String(name));
        tsw = std::make_unique<cZezeTSW>();
        tsw->setSilentMode(true);
        tsw->Settings().TemplatePath = templates;
        tsw->Settings().PreparationPath = preparation;
        tsw->Settings().RSSTitle = QStringLiteral("Bench News");
        tsw->Settings().RSSDescription = QStringLiteral("The bench's feed");
        // Audio publishing is turned off, so only page generation is timed.
        tsw->setPublishAudio(false);
        std::mt19937 rng(6);
        bulletin = std::make_shared<cZezeBulletin>();
        bulletin->setTitle(QStringLiteral("Bench bulletin"));
        for (int i = 0; i < 40; ++i) {
            auto s = std::make_shared<cZezeStory>();
            s->setReference(1000 + i);
            s->setTitle(title60(rng, i));
            s->setWebTitle(s->Title());
            s->setBody(body2k(rng));
            s->setWebBody(s->Body());
            s->setWebBodyShort(QStringLiteral("<p>") + words(rng, 30) + QStringLiteral("</p>"));
            s->setLastModified(QDateTime::currentDateTime());
            bulletin->AppendItem(s);
        }
    }

    void ours(benchmark::State& state)
    {
        for (auto _ : state) {
            // Cleared before each generation, outside the clock, so every iteration generates from
            // the same start.
            tsw->Clear();
            const auto t = Clock::now();
            const QString index = tsw->GenerateBulletin(bulletin);
            state.SetIterationTime(seconds(t));
            if (index.isEmpty())
                fail(QStringLiteral("GenerateBulletin"));
        }
        generated.clear();
        // After the last iteration, every file under the preparation folder is listed. The
        // baseline copies this list, so W6/ours must run before W6/base, as it is registered.
        for (QDirIterator it(preparation, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            generated << it.next();
        state.counters["rows"] = double(generated.size());
    }

    // Copying as many pages of the same sizes.
    void base(benchmark::State& state)
    {
        if (generated.isEmpty())
            fail(QStringLiteral("W6 base needs the generated pages"));
        for (auto _ : state) {
            const auto t = Clock::now();
            for (int i = 0; i < generated.size(); ++i) {
                const QString target = QDir(copies).filePath(QString::number(i));
                // QFile::copy does not overwrite an existing file, so the earlier copy is removed
                // first.
                QFile::remove(target);
                if (!QFile::copy(generated[i], target))
                    fail(QStringLiteral("W6 copy"));
            }
            state.SetIterationTime(seconds(t));
        }
        state.counters["rows"] = double(generated.size());
    }
};

// ---- W7: CopyAudioFile ----------------------------------------------------------------

struct W7 {
    QString wav, ours_mp3, base_mp3;

    void setUp()
    {
        const QString home = QDir(g_work).filePath(QStringLiteral("w7"));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        wav = QDir(home).filePath(QStringLiteral("source.wav"));
        ours_mp3 = QDir(home).filePath(QStringLiteral("ours.mp3"));
        base_mp3 = QDir(home).filePath(QStringLiteral("ffmpeg.mp3"));
        // Three minutes (30 s in the quick run) of a 44.1 kHz stereo tone sweep.
        const int rate = 44100, seconds = g_quick ? 30 : 180;
        // 180 s × 44,100 = 7,938,000 frames of 4 bytes (two 16-bit channels), about 31.8 MB of
        // samples.
        const quint32 frames = quint32(rate * seconds);
        QByteArray data(int(frames * 4), Qt::Uninitialized);
        auto* p = reinterpret_cast<qint16*>(data.data());
        for (quint32 i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            // The left channel sweeps up from 220 Hz and the right holds 330 Hz. The amplitude of
            // 12,000 stays below the 16-bit limit of 32,767.
            p[2 * i] = qint16(12000 * std::sin(2 * M_PI * (220 + 20 * t) * t));
            p[2 * i + 1] = qint16(12000 * std::sin(2 * M_PI * 330 * t));
        }
        auto le32 = [](QByteArray& b, quint32 v) {
            for (int i = 0; i < 4; ++i)
                b.append(char((v >> (8 * i)) & 0xff));
        };
        auto le16 = [](QByteArray& b, quint16 v) {
            b.append(char(v & 0xff));
            b.append(char(v >> 8));
        };
        // The standard 44-byte PCM WAV header: the RIFF size is 36 plus the data, then a 16-byte
        // fmt chunk (format 1, 2 channels, the rate, rate × 4 bytes a second, 4-byte blocks, 16
        // bits), then the data chunk.
        QByteArray h("RIFF");
        le32(h, 36 + quint32(data.size()));
        h.append("WAVEfmt ");
        le32(h, 16);
        le16(h, 1);
        le16(h, 2);
        le32(h, rate);
        le32(h, rate * 4);
        le16(h, 4);
        le16(h, 16);
        h.append("data");
        le32(h, quint32(data.size()));
        QFile f(wav);
        if (!f.open(QIODevice::WriteOnly) || f.write(h + data) != h.size() + data.size())
            fail(QStringLiteral("WAV"));
    }

    void convertOurs() const
    {
        cCopyAudioFileNCT copy;
        copy.setSilentMode(true);
        // The format string asks for 128 kbit/s stereo at 44.1 kHz, the same settings given to
        // ffmpeg below.
        if (!copy.CopyAudioFile(wav, ours_mp3, 0, 0, QStringLiteral("type=4 rate=44100 channels=2 bitrate=128")))
            fail(QStringLiteral("CopyAudioFile: ") + copy.GetLastErrorDescription());
    }

    void convertBase() const
    {
        // ffmpeg is looked up on the PATH. QProcess::execute returns a negative value when the
        // program cannot start or crashes, so anything but 0 ends the run.
        const int rc = QProcess::execute(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"),
                                          QStringLiteral("error"), QStringLiteral("-i"), wav, QStringLiteral("-c:a"),
                                          QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                                          QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"),
                                          QStringLiteral("2"), base_mp3});
        if (rc != 0)
            fail(QStringLiteral("ffmpeg"));
    }

    Turns turns = medianTurns();
    void side(benchmark::State& state, bool ours)
    {
        turns.report(
            state, ours,
            [&] {
                convertOurs();
                // Conversions have no rows, so both sides report 0.
                return qint64(0);
            },
            [&] {
                convertBase();
                return qint64(0);
            });
    }
    void ours(benchmark::State& state) { side(state, true); }
    void base(benchmark::State& state) { side(state, false); }
};

// ---- W8 / M2: the story list on a category of a million stories ----------------------

// The first screen: the model's first page and the cells a list of 40 lines
// shows, against a bare QSqlQueryModel over the same statement (the model's first
// page: the category, the keyset's NULL test, the order and the page's LIMIT).
// Then the longest event-loop stretch while 50,000 rows are filled as a job,
// and the memory of the model holding the whole category.
struct W8 {
    std::unique_ptr<NewsDb> n;
    StoryListQuery query;
    QString baseSql;
    qint64 count = 0;
    static constexpr int kScreenRows = 40;
    static constexpr qint16 kCategory = 130;

    void setUp()
    {
        n = openFresh(QStringLiteral("w8"));
        // The quick run lists 100,000 stories: still twice the rows of the fill.
        count = sized(1000000, 100000);
        const QDateTime now = QDateTime::currentDateTime();
        std::mt19937 rng(8);
        const QString body = QStringLiteral("<p>") + words(rng, 20) + QStringLiteral("</p>");
        const qint32 first = maxReference(n->sql(), QStringLiteral("Stories")) + 1;
        const auto t = Clock::now();
        // One story a minute, the newest now; a few in another category around them.
        const qint64 others = count / 20;
        bulkInsert(n->sql(), QStringLiteral("Stories"), kStoryBulkColumns, count + others,
                   [&](qint64 i, QVariantList& v) {
                       // Row i is total − i minutes old, so the first row is the oldest and the
                       // last is one minute old.
                       const QDateTime created = now.addSecs(-60 * (count + others - i));
                       storyValues(v, created, i % 21 == 20 ? 131 : kCategory,
                                   QStringLiteral("Story %1 ").arg(i) + words(rng, 6), body);
                   });
        bulkInsert(n->sql(), QStringLiteral("StoriesAudio"),
                   {QStringLiteral("StoryReference"), QStringLiteral("Position"), QStringLiteral("HDReference")},
                   (count + others) / 5, [&](qint64 i, QVariantList& v) {
                       v << qint32(first + i * 5) << 1 << QString::number(1000 + i % 5000);
                   });
        analyze(*n);
        std::cerr << "W8: " << count + others << " stories generated in " << seconds(t) << " s" << std::endl;
        n->db->StoryCategories()->Add(kCategory, QStringLiteral("Bench Big"));
        n->db->StoryCategories()->Add(kCategory + 1, QStringLiteral("Bench Other"));
        query = StoryListQuery::ForDatabase(*n->db, nitStory, kCategory);
        query.setDateRangeHours(0);
        const StoryListSql sql = query.Build();
        std::cerr << "W8 WHERE: " << sql.Where.toStdString() << " ORDER: " << sql.Order.toStdString() << std::endl;
        // baseSql below hard-codes ORDER BY LastModified and no outer condition, so a query built
        // any other way would compare different statements.
        if (sql.SortByTitle || sql.DateFieldMode == 1 || !sql.OuterWhere.isEmpty())
            fail(QStringLiteral("W8 expects the list by LastModified"));

        // The model's first page in each server's own SQL, written out by hand.
        const QString hd = isPg() ? QStringLiteral("(SELECT string_agg(a.hdreference, ',' ORDER BY a.position) FROM "
                                                   "storiesaudio a WHERE a.storyreference = stories.reference)")
                                  : QStringLiteral("(SELECT group_concat(h, ',') FROM (SELECT a.HDReference AS h FROM "
                                                   "StoriesAudio a WHERE a.StoryReference = Stories.Reference ORDER BY "
                                                   "a.Position))");
        QString where = sql.Where;
        where.replace(QLatin1Char('['), QString()).replace(QLatin1Char(']'), QString());
        // The ORDER BY, with Reference as a tie-break, and the LIMIT of one pause-size page are
        // written out to match the model's first page.
        baseSql = QStringLiteral("SELECT Reference, Category, Priority, HasHighlightWords, Flags, Title, Created, "
                                 "LastModified, Cut, ") +
                  hd + QStringLiteral(" AS HDReferences FROM Stories WHERE (") + where +
                  QStringLiteral(") AND LastModified IS NOT NULL ORDER BY LastModified DESC, Reference DESC LIMIT ") +
                  QString::number(StoryListModel::kDefaultPauseEveryItemCount);
        std::cerr << "W8 base: " << baseSql.toStdString() << std::endl;
    }

    // The cells of the first screen, as a list view asks for them.
    static qint64 readScreen(const QAbstractItemModel& m)
    {
        // At most 40 rows and every column, fetched through data() with the default role, as a
        // list view showing 40 lines would.
        const int rows = std::min(kScreenRows, m.rowCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < m.columnCount(); ++c)
                benchmark::DoNotOptimize(m.data(m.index(r, c)));
        return rows;
    }

    qint64 firstScreenOurs()
    {
        // A new model on each call, so every screen starts with nothing cached from the one
        // before.
        StoryListModel model;
        model.setPauseEveryItemCount(StoryListModel::kDefaultPauseEveryItemCount);
        model.setZezeDatabase(n->db.get());
        model.setQuery(query);
        if (!model.UpdateDisplay())
            fail(QStringLiteral("W8 UpdateDisplay"));
        // The read mark and icon key of the title column are asked for as well, for each of the
        // first 40 rows.
        for (int r = 0; r < std::min(kScreenRows, model.rowCount()); ++r)
            for (int role : {int(StoryListModel::ReadRole), int(StoryListModel::IconKeyRole)})
                benchmark::DoNotOptimize(model.data(model.index(r, StoryListModel::ColTitle), role));
        const qint64 rows = readScreen(model);
        // Cleared inside the timed call, so emptying the model counts toward our side's screen.
        model.Clear();
        return rows;
    }

    qint64 firstScreenBase()
    {
        QSqlQueryModel model;
        // The same statement through a stock query model, on the same connection.
        model.setQuery(baseSql, n->sql());
        if (model.lastError().isValid())
            fail(QStringLiteral("W8 base: ") + model.lastError().text());
        return readScreen(model);
    }

    // A first screen takes about a millisecond, and on a shared machine a few
    // screens preempted by other work were enough to move a mean by a third, now
    // on one side, now on the other: each side reports its median screen instead,
    // the pairs alternating which side goes first.
    Turns turns = medianTurns();
    void side(benchmark::State& state, bool ours)
    {
        turns.report(
            state, ours, [&] { return firstScreenOurs(); }, [&] { return firstScreenBase(); });
    }
    void ours(benchmark::State& state) { side(state, true); }
    void base(benchmark::State& state) { side(state, false); }

    // The job's longest stretch away from the event loop until 50,000 rows are in.
    void fill(benchmark::State& state)
    {
        // The fill is stopped at 50,000 rows, a quarter of what the quick run's 100,000-story
        // category... no: half of the quick run's 100,000 stories, so it never runs out of rows
        // first.
        const int target = 50000;
        for (auto _ : state) {
            StoryListModel model;
            model.setZezeDatabase(n->db.get());
            model.setQuery(query);
            StoryListFillJob job(&model);
            // The job is the connection's context object, so the handler is disconnected when the
            // job is destroyed at the end of the iteration.
            QObject::connect(&model, &StoryListModel::FillProgress, &job, [&](qint32 rows, qint32) {
                if (rows >= target)
                    job.Cancel();
            });
            const auto t = Clock::now();
            bool ok = false;
            const double block = longestBlockMs(job, ok);
            state.SetIterationTime(seconds(t));
            // A cancelled job must report failure and say it was cancelled; a job that finishes on
            // its own means it never reached the target.
            if (ok || !job.IsCancelled())
                fail(QStringLiteral("W8 fill: ") + job.ErrorText());
            if (model.NumberItems() < target)
                fail(QStringLiteral("W8 fill: %1 rows").arg(model.NumberItems()));
            state.counters["block_ms"] = block;
            state.counters["rows"] = model.NumberItems();
        }
    }

    // M2: the resident memory the filled model adds, read after the fill.
    void memory(benchmark::State& state)
    {
        for (auto _ : state) {
            // Resident size before the model is built; the held_mb counter is measured against it.
            const qint64 idle = residentKb();
            const qint64 peakIdle = startPeak();
            StoryListModel model;
            model.setZezeDatabase(n->db.get());
            model.setQuery(query);
            StoryListFillJob job(&model);
            const auto t = Clock::now();
            if (!job.Exec())
                fail(QStringLiteral("W8 full fill: ") + job.ErrorText());
            state.SetIterationTime(seconds(t));
            // A list view asks for the rows in view: those of the top and the bottom.
            readScreen(model);
            // The last 40 rows: with 1,000,000 rows these are 999,960 to 999,999.
            for (int r = model.rowCount() - kScreenRows; r < model.rowCount(); ++r)
                benchmark::DoNotOptimize(model.data(model.index(r, StoryListModel::ColTitle)));
            // Heap freed during the fill is returned before the count, so held_mb counts only what
            // the model keeps.
            malloc_trim(0);
            // The fill must hold the whole category, at least count rows, or the memory figure
            // would describe a partial list.
            if (model.NumberItems() < count)
                fail(QStringLiteral("W8 full fill: %1 rows").arg(model.NumberItems()));
            state.counters["held_mb"] = double(residentKb() - idle) / 1024.0;
            state.counters["peak_mb"] = peakMbSince(peakIdle);
            state.counters["rows"] = model.NumberItems();
        }
    }
};

#ifdef ZEZE_BENCH_WIDGETS
// ---- W9: the image editor's pan step ------------------------------------------------------

// A bare widget that draws a picture already scaled to the frame's size.
class PrescaledView : public QWidget {
public:
    QImage picture;
    QPoint at;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(at, picture);
    }
};

// One pan step of a 24-megapixel photo in the editor (a mouse move with the
// button held, and the working area painted) against a bare widget painting a
// picture pre-scaled to the frame's size at the moved offset. Medians of a few
// hundred steps in turns, at the fitted zoom and at 100%.
struct W9 {
    QString photo;
    std::unique_ptr<uImageEditor> editor;
    std::unique_ptr<PrescaledView> view;
    static constexpr int kOutW = 800, kOutH = 600;

    void setUp()
    {
        const QString home = QDir(g_work).filePath(QStringLiteral("w9"));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        photo = QDir(home).filePath(QStringLiteral("photo.jpg"));
        // 6000 x 4000 with detail everywhere, so no scaler gets an easy picture.
        QImage img(6000, 4000, QImage::Format_RGB32);
        std::mt19937 rng(9);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Every pixel gets 0–31 of noise on top of gradients that change every 23 columns
                // and 17 rows, plus an XOR pattern in blue.
                const int noise = int(rng() & 31);
                line[x] = qRgb((x / 23 + noise) & 255, (y / 17 + noise) & 255, ((x ^ y) / 7) & 255);
            }
        }
        // Saved as JPEG at quality 90; the editor loads it from the file, while the baseline
        // scales the image still in memory.
        if (!img.save(photo, "JPEG", 90))
            fail(QStringLiteral("W9 photo"));
        editor = std::make_unique<uImageEditor>();
        editor->resize(1100, 900);
        editor->SetOutputSize(kOutW, kOutH);
        editor->show();
        QCoreApplication::processEvents();
        if (!editor->LoadImage(photo))
            fail(QStringLiteral("W9 LoadImage: ") + editor->LastError());
        view = std::make_unique<PrescaledView>();
        view->resize(editor->picPreview()->size());
        // Scaled once in setUp, so the baseline's steps only paint.
        view->picture = img.scaled(kOutW, kOutH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        view->show();
        QCoreApplication::processEvents();
        std::cerr << "W9: working area " << editor->picPreview()->width() << "x" << editor->picPreview()->height()
                  << std::endl;
    }

    void press(QWidget* w, QPoint pos, QEvent::Type type, Qt::MouseButtons buttons)
    {
        // Qt's convention: a move has no button of its own but carries the held button in buttons,
        // while press and release name the left button.
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    // Steps of 6 pixels, back and forth across 300, medians of each side.
    void measure(bool fitted, std::vector<double>& ours, std::vector<double>& base)
    {
        QWidget* area = editor->picPreview();
        if (fitted)
            editor->FitToWidth();
        else
            editor->setZoom(100);
        // The working area is redrawn and painted at the new zoom before the first step, so the
        // first timed step does not pay for the zoom change.
        editor->Redraw(true);
        area->repaint();
        const QPoint centre = area->rect().center();
        press(area, centre, QEvent::MouseButtonPress, Qt::LeftButton);
        QPoint pos = centre;
        // The pre-scaled picture starts centred in the bare widget.
        view->at = QPoint((view->width() - kOutW) / 2, (view->height() - kOutH) / 2);
        const int steps = sized(400, 150);
        for (int i = 0; i < steps; ++i) {
            // x changes direction every 50 steps and y every 25, so x sweeps 50 × 6 = 300 pixels
            // and back, and y 25 × 2 = 50.
            const QPoint delta((i / 50) % 2 ? -6 : 6, (i / 25) % 2 ? -2 : 2);
            pos += delta;
            auto t = Clock::now();
            press(area, pos, QEvent::MouseMove, Qt::LeftButton);
            // repaint() paints at once instead of scheduling, so the timed step includes the
            // painting.
            area->repaint();
            ours.push_back(seconds(t));
            t = Clock::now();
            view->at += delta;
            view->repaint();
            base.push_back(seconds(t));
        }
        // The button is released at the last position, so the next measure starts with no drag in
        // progress.
        press(area, pos, QEvent::MouseButtonRelease, Qt::NoButton);
    }

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    std::map<bool, std::pair<double, double>> medians;
    void side(benchmark::State& state, bool fitted, bool ours)
    {
        // Measured once per zoom, by whichever of that zoom's two benchmarks runs first; only that
        // one reports max_ms, the slowest step of our side.
        if (!medians.count(fitted)) {
            std::vector<double> o, b;
            measure(fitted, o, b);
            medians[fitted] = {median(o), median(b)};
            state.counters["max_ms"] = *std::max_element(o.begin(), o.end()) * 1000.0;
        }
        const double m = ours ? medians[fitted].first : medians[fitted].second;
        reportMeasured(state, {m});
        state.counters["median_ms"] = m * 1000.0;
        state.counters["zoom"] = editor->Zoom();
    }
};
#endif

// ---- W12: capture ---------------------------------------------------------------------------

// A one-document HTTP server on loopback for the capture job's fetch: every
// request gets the document of the moment.
class OneFeedServer {
public:
    OneFeedServer()
    {
        // The port is 0, so the system picks a free one, which getsockname reads back.
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            fail(QStringLiteral("W12 server"));
        m_port = ntohs(a.sin_port);
        // Requests are served on their own thread, so the capture job's fetch on the main thread
        // is answered.
        m_thread = std::thread([this] { serve(); });
    }
    ~OneFeedServer()
    {
        // Closing the listening socket makes the blocked accept fail; the loop then sees m_stop
        // and ends, so join returns.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    quint16 Port() const { return m_port; }
    // The mutex keeps the serving thread from reading the document while the main thread replaces
    // it between rounds.
    void setDocument(const QByteArray& d)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_document = d;
    }

private:
    void serve()
    {
        while (!m_stop) {
            // A failed accept, which shutdown also causes, loops back to check m_stop.
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray request;
            char buf[4096];
            // Reads until the end of the headers or until the client stops sending. The request
            // itself is never looked at: every path gets the same document.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::recv(c, buf, sizeof buf, 0);
                if (got <= 0)
                    break;
                request.append(buf, int(got));
            }
            QByteArray body;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                body = m_document;
            }
            // Content-Length and Connection: close tell the client where the body ends, and the
            // socket is closed after each answer.
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml; charset=utf-8\r\n"
                                      "Connection: close\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body;
            for (qsizetype sent = 0; sent < answer.size();) {
                // MSG_NOSIGNAL makes a client that has gone away return an error instead of
                // raising SIGPIPE, which would end the process.
                const ssize_t n = ::send(c, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(c);
        }
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_document;
};

// A capture round of one subscription whose RSS 2.0 document holds 1,000 new
// items (fetched over loopback, parsed, checked against what was captured and
// filed in batches of one transaction, their rows written together, as the job
// does) against bare inserts of the same 1,000 Stories rows in one transaction
// with a prepared statement.
struct W12 {
    std::unique_ptr<NewsDb> n;
    std::unique_ptr<OneFeedServer> server;
    int round = 0;
    static constexpr int kItems = 1000;

    void setUp()
    {
        n = openFresh(QStringLiteral("w12"));
        server = std::make_unique<OneFeedServer>();
        n->db->StoryCategories()->Add(140, QStringLiteral("Bench Wire"));
        auto feed = std::make_shared<cTwitterRSSFeed>();
        feed->FeedType = enRSS;
        // The address carries the port the server got; the category and priority given here are
        // the ones the captured stories are filed with.
        feed->source = QStringLiteral("127.0.0.1:%1/wire.xml").arg(server->Port());
        feed->Category = 140;
        feed->Priority = 2;
        if (!n->db->SaveFeedSettings(feed))
            fail(QStringLiteral("W12 subscription"));
    }

    QByteArray document(int r)
    {
        // Seeded by round, and each item's guid includes the round number, so every round offers
        // 1,000 items the subscription has not seen.
        std::mt19937 rng(1200 + r);
        QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                                   "<title>Bench Wire</title><link>http://wire.example/</link>"
                                   "<description>The wire</description>\n");
        // Publication times one minute apart, in UTC, with C-locale day and month names, as RSS
        // dates expect.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-kItems * 60);
        for (int i = 0; i < kItems; ++i) {
            const QString title = words(rng, 8).toHtmlEscaped();
            // The description's HTML is escaped, so it travels as text inside the XML element.
            const QString description =
                (QStringLiteral("<p>") + words(rng, 40) + QStringLiteral(" <b>") + words(rng, 3) +
                 QStringLiteral("</b> <a href=\"http://wire.example/s/") + QString::number(i) +
                 QStringLiteral("\">more</a></p><p>") + words(rng, 30) + QStringLiteral("</p>"))
                    .toHtmlEscaped();
            x += QStringLiteral("<item><title>%1</title><link>http://wire.example/r%2/i%3</link>"
                                "<guid isPermaLink=\"false\">wire-r%2-i%3</guid><pubDate>%4</pubDate>"
                                "<author>desk@wire.example (Wire Desk)</author><description>%5</description></item>\n")
                     .arg(title)
                     .arg(r)
                     .arg(i)
                     .arg(QLocale::c().toString(start.addSecs(60 * i), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                          QStringLiteral(" GMT"))
                     .arg(description);
        }
        x += QStringLiteral("</channel></rss>\n");
        return x.toUtf8();
    }

    std::vector<double> oursTimes, baseTimes;
    double blockMs = 0;
    void measure()
    {
        if (!oursTimes.empty())
            return;
        QSqlDatabase d = n->sql();
        const int rounds = sized(5, 3);
        for (int r = 0; r < rounds; ++r) {
            server->setDocument(document(r));
            // The highest reference before capture; the read-back takes every row above it.
            const qint32 before = maxReference(d, QStringLiteral("Stories"));
            auto t = Clock::now();
            FeedCaptureJob job(*n->db);
            bool ok = false;
            // The longest event-loop hold over all rounds is kept for the block_ms counter.
            blockMs = std::max(blockMs, longestBlockMs(job, ok));
            oursTimes.push_back(seconds(t));
            if (!ok || job.StoriesFiled() != kItems)
                fail(QStringLiteral("W12 capture: %1 filed, %2").arg(job.StoriesFiled()).arg(job.ErrorText()));

            // The same rows, read back, written again by hand.
            QSqlQuery read(d);
            read.setForwardOnly(true);
            if (!read.exec(QStringLiteral("SELECT * FROM Stories WHERE Reference > %1 ORDER BY Reference").arg(before)))
                fail(QStringLiteral("W12 read back"));
            QStringList cols;
            std::vector<QVariantList> rows;
            int guid = -1;
            while (read.next()) {
                const QSqlRecord rec = read.record();
                // Column names come from the first row, leaving out Reference so the inserts get
                // new keys.
                if (cols.isEmpty())
                    for (int c = 0; c < rec.count(); ++c)
                        if (rec.fieldName(c).compare(QStringLiteral("Reference"), Qt::CaseInsensitive) != 0)
                            cols << rec.fieldName(c);
                QVariantList v;
                for (const QString& c : cols)
                    v << rec.value(c);
                rows.push_back(v);
            }
            for (int c = 0; c < cols.size(); ++c)
                if (cols[c].compare(QStringLiteral("GUID"), Qt::CaseInsensitive) == 0)
                    guid = c;
            if (rows.size() != size_t(kItems))
                fail(QStringLiteral("W12: %1 rows read back").arg(rows.size()));
            // Fresh GUIDs, so the copies do not repeat the GUIDs of the captured rows.
            for (QVariantList& v : rows)
                if (guid >= 0)
                    v[guid] = QUuid::createUuid().toString(QUuid::WithoutBraces);
            read.finish();
            // Only preparing and inserting are timed; reading back and building the values are
            // not.
            t = Clock::now();
            QSqlQuery insert(d);
            if (!insert.prepare(QStringLiteral("INSERT INTO Stories (") + cols.join(QLatin1Char(',')) +
                                QStringLiteral(") VALUES (") +
                                QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                                QLatin1Char(')')))
                fail(QStringLiteral("W12 prepare: ") + insert.lastError().text());
            execText(d, QStringLiteral("BEGIN"));
            for (const QVariantList& v : rows) {
                for (int c = 0; c < v.size(); ++c)
                    insert.bindValue(c, v[c]);
                exec(insert, "W12 base insert");
            }
            execText(d, QStringLiteral("COMMIT"));
            baseTimes.push_back(seconds(t));
        }
    }

    // Each side's median round: one round is a single sample of a fraction of a second.
    void ours(benchmark::State& state)
    {
        measure();
        reportMeasured(state, {medianOf(oursTimes)});
        state.counters["rows"] = kItems;
        state.counters["block_ms"] = blockMs;
    }
    void base(benchmark::State& state)
    {
        measure();
        reportMeasured(state, {medianOf(baseTimes)});
        state.counters["rows"] = kItems;
    }
};

// ---- W10: a commit elsewhere to the listener's event ------------------------------------

struct W10 {
    std::unique_ptr<NewsDb> n;
    std::unique_ptr<Connection> writer;
    std::vector<double> times;

    void setUp()
    {
        n = openFresh(QStringLiteral("w10"));
        // The listener is turned on first, and a backend that cannot push changes ends the run,
        // since waiting for a poll would measure something else.
        n->db->setWatchChanges(true);
        if (!n->db->ChangesPushed())
            fail(QStringLiteral("W10: changes are not pushed"));
        // A second connection to the same catalog stands for another machine's commit.
        writer = std::make_unique<Connection>();
        if (!writer->Open(n->connect + QStringLiteral(";Initial Catalog=") + n->name))
            fail(QStringLiteral("W10 writer: ") + writer->LastErrorDescription());
    }

    // Median of the samples, each from a quiet start so that no burst is being gathered.
    void ours(benchmark::State& state)
    {
        bool heard = false;
        auto onStory = QObject::connect(n->db.get(), &cZezeDB::StorySaved,
                                        [&](qint32, auto, bool) { heard = heard || n->db->ChangeFromElsewhere(); });
        auto onAny = QObject::connect(n->db.get(), &cZezeDB::ChangedElsewhere, [&] { heard = true; });
        // Events are processed for the given time, in slices of at most 5 ms.
        const auto pump = [](double seconds) {
            const auto until = Clock::now() + std::chrono::duration<double>(seconds);
            while (Clock::now() < until)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        times.clear();
        const int samples = sized(50, 15);
        for (int i = 0; i < samples; ++i) {
            // 0.3 s of quiet before each insert, so no earlier change is still being gathered when
            // the clock starts.
            pump(0.3);
            heard = false;
            if (writer->Execute(
                    QStringLiteral("INSERT INTO [Stories] ([GUID],[Title],[Category],[Flags]) VALUES "
                                   "(?,?,101,0)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("W10 %1").arg(i)}) != 1)
                fail(QStringLiteral("W10 insert: ") + writer->LastErrorDescription());
            // The clock starts after the insert has returned, so the insert's own time is not
            // counted, only the wait for the event.
            const auto t = Clock::now();
            // Waits at most 5 s; a change not heard by then ends the run.
            while (!heard && seconds(t) < 5)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!heard)
                fail(QStringLiteral("W10: the change was not heard"));
            times.push_back(seconds(t));
        }
        QObject::disconnect(onStory);
        QObject::disconnect(onAny);
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        // The upper middle sample, as in medianOf; max_ms reports the slowest sample.
        const double median = sorted[sorted.size() / 2];
        reportMeasured(state, {median});
        state.counters["median_ms"] = median * 1000.0;
        state.counters["max_ms"] = sorted.back() * 1000.0;
    }
};

// ---- W11: the event loop while long work runs as a job -------------------------------

struct W11 {
    QString out;

    void setUp()
    {
        out = QDir(g_work).filePath(QStringLiteral("w11"));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }

    void exportMp3(benchmark::State& state)
    {
        // Uses W7's WAV file, setting W7 up if nothing has yet.
        W7& source = lazy7();
        AudioItemExportPlan plan;
        plan.SourceFile = source.wav;
        plan.Folder = out;
        plan.FileName = QStringLiteral("export.mp3");
        plan.FormatString = QStringLiteral("type=4 rate=44100 channels=2 bitrate=128");
        for (auto _ : state) {
            AudioExportJob job(plan);
            job.setSilentMode(true);
            const auto t = Clock::now();
            // The longest event-loop hold while the export job runs; a failed export ends the run.
            const double ms = longestBlockMs(job);
            state.SetIterationTime(seconds(t));
            state.counters["block_ms"] = ms;
        }
    }

    void publish(benchmark::State& state)
    {
        W6& pages = lazy6();
        TSWSettings& s = pages.tsw->Settings();
        // Changes W6's shared settings to publish to a folder; W11 runs after W6/ours and W6/base
        // in the registration order.
        s.DestinationType = sotfile;
        s.DestinationLocation = QDir(out).filePath(QStringLiteral("site"));
        QDir().mkpath(s.DestinationLocation);
        for (auto _ : state) {
            // The pages are generated again outside the clock, so only publishing is timed.
            pages.tsw->Clear();
            if (pages.tsw->GenerateBulletin(pages.bulletin).isEmpty())
                fail(QStringLiteral("W11 GenerateBulletin"));
            PublishJob job(*pages.tsw);
            const auto t = Clock::now();
            const double ms = longestBlockMs(job);
            state.SetIterationTime(seconds(t));
            state.counters["block_ms"] = ms;
        }
    }

    static W7& lazy7();
    static W6& lazy6();
};

// Set up on first use, so a --benchmark_filter run builds only what it measures.
// Workloads end before the application object does (their connections need the drivers).
std::vector<std::function<void()>> g_teardown;

template <typename T> T& lazy()
{
    // One instance per workload type, built on first use. Its teardown is recorded before setUp
    // runs, so main destroys it even if later workloads are never set up.
    static std::unique_ptr<T> w;
    if (!w) {
        w = std::make_unique<T>();
        g_teardown.push_back([] { w.reset(); });
        w->setUp();
    }
    return *w;
}

// Defined after lazy, which W11's declarations come before.
W7& W11::lazy7()
{
    return lazy<W7>();
}
W6& W11::lazy6()
{
    return lazy<W6>();
}

void registerAll()
{
    // Quick reads take tens of milliseconds; a handful would let one preempted read decide.
    const int reads = sized(10, 12);
    // Benchmarks run in the order they are registered here, so each workload's ours runs before
    // its base, W6/ours before W6/base, and W11 after W6 and W7.
    add("W1/ours", 1, [](auto& s) { lazy<W1>().ours(s); });
    add("W1/base", 1, [](auto& s) { lazy<W1>().base(s); });
    add("W1b/ours", 1, [](auto& s) { lazy<W1b>().ours(s); });
    add("W1b/base", 1, [](auto& s) { lazy<W1b>().base(s); });
    add("W2/ours", reads, [](auto& s) { lazy<W2>().ours(s); });
    add("W2/base", reads, [](auto& s) { lazy<W2>().base(s); });
    add("M1-W2/ours", 1, [](auto& s) { lazy<W2>().memory(s); });
    add("W3/ours", reads, [](auto& s) { lazy<W3>().oursText(s); });
    add("W3/base", reads, [](auto& s) { lazy<W3>().baseText(s); });
    add("W3-soundex/ours", reads, [](auto& s) { lazy<W3>().oursSound(s); });
    add("W3-soundex/base", reads, [](auto& s) { lazy<W3>().baseSound(s); });
    add("W4/ours", 1, [](auto& s) { lazy<W4>().ours(s); });
    add("W4/base", 1, [](auto& s) { lazy<W4>().base(s); });
    // ZEZE_BENCH_REPEAT multiplies the GetBulletin calls, for profiling.
    const int repeat = std::max(1, qEnvironmentVariableIntValue("ZEZE_BENCH_REPEAT"));
    add("W5/ours", sized(50, 20) * repeat, [](auto& s) { lazy<W5>().ours(s); });
    add("W5/base", sized(50, 20), [](auto& s) { lazy<W5>().base(s); });
    add("M1-GetBulletin/ours", 1, [](auto& s) { lazy<W5>().memory(s); });
    add("W6/ours", sized(20, 5), [](auto& s) { lazy<W6>().ours(s); });
    add("W6/base", sized(20, 5), [](auto& s) { lazy<W6>().base(s); });
    // A conversion takes seconds: 1 or 3 let one slowed conversion decide.
    add("W7/ours", sized(7, 5), [](auto& s) { lazy<W7>().ours(s); });
    add("W7/base", sized(7, 5), [](auto& s) { lazy<W7>().base(s); });
    // A first screen takes about a millisecond, so a dozen let a few preempted screens
    // move the figure: many more, in turns. ZEZE_BENCH_REPEAT multiplies them too.
    const int screens = sized(60, 100) * repeat;
    add("W8/ours", screens, [](auto& s) { lazy<W8>().ours(s); });
    add("W8/base", screens, [](auto& s) { lazy<W8>().base(s); });
    // Three fills in the full run, one in the quick run.
    add("W8-fill/ours", sized(3, 1), [](auto& s) { lazy<W8>().fill(s); });
    add("M2/ours", 1, [](auto& s) { lazy<W8>().memory(s); });
#ifdef ZEZE_BENCH_WIDGETS
    add("W9/ours", 1, [](auto& s) { lazy<W9>().side(s, true, true); });
    add("W9/base", 1, [](auto& s) { lazy<W9>().side(s, true, false); });
    add("W9-100/ours", 1, [](auto& s) { lazy<W9>().side(s, false, true); });
    add("W9-100/base", 1, [](auto& s) { lazy<W9>().side(s, false, false); });
#endif
    add("W12/ours", 1, [](auto& s) { lazy<W12>().ours(s); });
    add("W12/base", 1, [](auto& s) { lazy<W12>().base(s); });
    add("W10/ours", 1, [](auto& s) { lazy<W10>().ours(s); });
    add("W11-export/ours", 1, [](auto& s) { lazy<W11>().exportMp3(s); });
    add("W11-publish/ours", sized(3, 1), [](auto& s) { lazy<W11>().publish(s); });
}

} // namespace

int main(int argc, char** argv)
{
#ifdef ZEZE_BENCH_WIDGETS
    // The widget benchmarks need a QApplication; without them a QCoreApplication is enough.
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("zezebench"));
    // Any value but 0 picks the small data sets.
    g_quick = qEnvironmentVariableIntValue("ZEZE_BENCH_QUICK") != 0;
    g_backend = qEnvironmentVariable("ZEZE_BENCH_BACKEND").toLower().startsWith(QStringLiteral("p"))
                    ? Backend::PostgreSQL
                    : Backend::SQLite;
    // The system temporary folder's zeze-bench unless ZEZE_BENCH_WORK names another.
    g_work = qEnvironmentVariable("ZEZE_BENCH_WORK", QDir::temp().filePath(QStringLiteral("zeze-bench")));
    QDir().mkpath(g_work);

    // A registry of the bench's own: the diagnostic log goes to its folder, off by default.
    const QString registry = QDir(g_work).filePath(QStringLiteral("registry.ini"));
    {
        QFile f(registry);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("registry"));
        // A fresh ini file on each run, under the section the registry key names, giving the debug
        // folder and the key file's path, both inside the work folder.
        f.write((QStringLiteral("[SOFTWARE\\Tarvex]\nDebugPath=") + QDir(g_work).filePath(QStringLiteral("debug")) +
                 QStringLiteral("\nPasswordKeyFile=") + QDir(g_work).filePath(QStringLiteral("zeze.key")) +
                 QLatin1Char('\n'))
                    .toUtf8());
    }
    // The variable is set before any workload is built, so every component that reads the registry
    // finds this file.
    qputenv("ZEZE_REGISTRY", registry.toUtf8());
    setDebugMode(0);
    // A headless UI is installed, so nothing waits on a dialog during the run.
    HeadlessUi headless;
    SetUi(&headless);

    // Registered before Initialize, which reads the command-line flags such as --benchmark_filter.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Workloads are destroyed in the reverse order of their creation, before the application
    // object, while the database drivers still exist.
    for (auto it = g_teardown.rbegin(); it != g_teardown.rend(); ++it)
        (*it)();
    // The UI is unset before headless goes out of scope at the end of main.
    SetUi(nullptr);
    return 0;
}
