// zeze-capture: files the items of the station's RSS and Atom subscriptions as
// stories, one round now and then (or once), until it is told to stop.
#include "CaptureUi.h"

#include "components/directory/clsCurrentUser.h"
#include "components/directory/clsUserDirectory.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "db/ado/ConnectionText.h"
#include "db/ado/DatabaseAdmin.h"
#include "db/cZezeDB.h"
#include "publish/cZezeTSW.h"
#include "publish/capture/FeedCaptureJob.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zeze;
using namespace zezecapture;

namespace {

// The process exit status, as the help text lists it: 0 success, 1 failure, 2 usage error.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// The database name used for the embedded SQLite newsroom, where --name is not allowed.
const char* kEmbeddedName = "News";

// The two ends of the socket pair that carries stop signals to the event loop: the handler writes
// to [1] and the notifier reads [0]. Both stay -1 until main makes the pair.
int g_signalPipe[2] = {-1, -1};

// Signal handler: it only writes one byte, and the result is discarded. The stop itself happens
// when the event loop reads that byte.
extern "C" void onStopSignal(int)
{
    const char c = 1;
    const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    (void)n;
}

// Everything main gathers from the command line and environment for CaptureHost. Absent options
// keep these defaults: a round every 300 seconds, housekeeping after each round, and debug -1,
// which leaves the database's debug mode untouched.
struct Settings {
    QString location;
    QString connect;
    QString name;
    bool server = false;
    QString login;
    bool once = false;
    int interval = 300;
    bool housekeeping = true;
    FeedFetchOptions fetch;
    int debug = -1;
};

// Runs capture rounds on the Qt event loop. Open must succeed before Start. Each round makes a
// FeedCaptureJob whose Finished signal calls roundOver, which either arms m_wait for the next
// round or exits the loop. Stop sets m_stopping so the loop ends at the next round boundary.
class CaptureHost : public QObject {
public:
    CaptureHost(const Settings& s, CaptureUi& ui) : m_settings(s), m_ui(ui)
    {
        m_wait.setSingleShot(true);
        // Single-shot: each timeout starts exactly one round, and roundOver arms the timer again.
        connect(&m_wait, &QTimer::timeout, this, [this] { startRound(); });
    }
    ~CaptureHost() override
    {
        // The job is deleted before the database it was made with. m_job is a QPointer, so it is
        // null, and the delete does nothing, if the job is already gone.
        delete m_job;
        if (m_db) {
            m_db->AppendToLog(QStringLiteral("Capture stopped"));
            m_db->CloseZezeDatabase();
        }
    }

    int Open()
    {
        const Settings& s = m_settings;
        // The catalog is appended for the parse and the existence check, e.g.
        // "Provider=SQLite;Data Source=/srv/newsroom;Initial Catalog=News". OpenZezeDatabase is
        // given the parts separately.
        const QString full = s.connect + QStringLiteral(";Initial Catalog=") + s.name;
        ConnectionText parsed;
        QString error;
        if (!ConnectionText::Parse(full, parsed, &error))
            return usage(QStringLiteral("the connection text is not understood: ") + error);
        // main has already turned a bare host into a PostgreSQL text, so this rejects only a full
        // text naming another provider.
        if (s.server && parsed.backend != Backend::PostgreSQL)
            return usage(QStringLiteral("--server takes a PostgreSQL connection text (Provider=PostgreSQL;Host=...)"));
        // The capture files into a newsroom that exists; it never makes one.
        if (!DatabaseExists(full, &error)) {
            // An empty error means the check ran and found no database; a non-empty one means the
            // database could not be reached at all.
            const QString where = s.server ? QStringLiteral("the server has no database '%1'").arg(s.name)
                                           : QStringLiteral("there is no news database in '%1'").arg(s.location);
            m_ui.Err(error.isEmpty() ? where + QStringLiteral(" (make it with 'zezetool init')")
                                     : QStringLiteral("cannot reach the database '%1': %2").arg(s.name, error));
            return kExitFailure;
        }
        cZezeTSW::RegisterWithDatabase();
        m_db = std::make_unique<cZezeDB>();
        if (s.debug >= 0)
            m_db->setDebugMode(s.debug);
        // An empty login (from --user "") sets no current user. Otherwise the user comes from the
        // user directory of the location's users folder.
        if (!s.login.isEmpty()) {
            clsUserDirectory users(clsUserDirectory::UsersFolderFor(s.location));
            m_db->setCurrentUser(users.Login(s.login));
        }
        // Cleared first so that the problem text read after a failed open belongs to this open.
        ClearLastProblem();
        const qint32 rc = m_db->OpenZezeDatabase(s.location, s.connect, s.name, natCapture);
        if (rc != 0) {
            const QString why = LastProblem().Text();
            // For a server the connection text is masked before it is shown; for the embedded case
            // the folder is shown. A problem text, if any, follows after ": ".
            m_ui.Err(QStringLiteral("could not open the news database '%1' in '%2' (%3)%4")
                         .arg(s.name, s.server ? MaskConnectionText(s.connect) : s.location)
                         .arg(rc)
                         .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
            // Dropping the failed database object means the destructor neither logs "Capture
            // stopped" nor closes it.
            m_db.reset();
            return kExitFailure;
        }
        // A read-only database is refused here, before any round runs.
        if (!m_db->ReadOnlyReason().isEmpty()) {
            m_ui.Err(m_db->ReadOnlyReason() + QStringLiteral("; the capture cannot file stories into it"));
            return kExitFailure;
        }
        m_db->AppendToLog(QStringLiteral("Capture started as '%1' (process %2)")
                              .arg(s.login)
                              .arg(QCoreApplication::applicationPid()));
        return kExitOk;
    }

    void Start()
    {
        // Queued with zero delay, so the first round starts only once exec() runs the event loop,
        // not inside Start.
        QTimer::singleShot(0, this, [this] { startRound(); });
    }

    // SIGTERM or SIGINT: the round in hand stops after the item being filed.
    void Stop()
    {
        // A second signal changes nothing.
        if (m_stopping)
            return;
        m_stopping = true;
        m_wait.stop();
        // While a job runs, it is only cancelled; its Finished signal later reaches roundOver,
        // which sees m_stopping and exits. Between rounds the loop exits at once with the last
        // code.
        if (m_job && m_job->IsRunning()) {
            m_ui.Err(QStringLiteral("stopping after the item in hand"));
            m_job->Cancel();
            return;
        }
        QCoreApplication::exit(m_exitCode);
    }

private:
    int usage(const QString& message)
    {
        m_ui.Err(message);
        std::fputs("Try 'zeze-capture --help'.\n", stderr);
        return kExitUsage;
    }

    void startRound()
    {
        if (m_stopping) {
            QCoreApplication::exit(m_exitCode);
            return;
        }
        // A database that cannot be reached counts as a failed round; without --once the next
        // round is still scheduled.
        if (!m_db->CheckDatabaseHealthy()) {
            m_ui.Err(QStringLiteral("the news database cannot be reached; trying again at the next round"));
            roundOver(false);
            return;
        }
        // The previous round's job is deleted only here, when its Finished handler has long since
        // returned.
        delete m_job;
        m_job = new FeedCaptureJob(*m_db, m_settings.fetch);
        new JobUiDelegate(m_job);
        // Each feed's outcome is one line: failed feeds go to standard error, all others to
        // standard output.
        connect(m_job, &FeedCaptureJob::FeedFinished, this, [this](const FeedCaptureReport& r) {
            if (r.outcome == FeedCaptureReport::Failed)
                m_ui.Err(r.message);
            else
                m_ui.Out(r.message);
        });
        connect(m_job, &Job::Finished, this, [this](bool success, const QString& error) {
            // The job's own error is shown only when it is not a cancellation and no feed
            // reported, so a failure already shown per feed is not printed twice.
            if (!success && error != Job::CancelledText && m_job->Reports().isEmpty())
                m_ui.Err(error);
            roundOver(success);
        });
        m_job->Start();
    }

    void roundOver(bool success)
    {
        // Any failed round sets the exit code to 1.
        if (!success)
            m_exitCode = kExitFailure;
        if (m_stopping) {
            // On a stop, --once keeps the round's code; a continuous run exits with 0 even if the
            // cancelled round failed.
            QCoreApplication::exit(m_settings.once ? m_exitCode : kExitOk);
            return;
        }
        // Captured stories expire by their categories' hours like all others.
        if (m_settings.housekeeping)
            m_db->PerformHouseKeeping();
        // Housekeeping has already run by this point, so --once exits after it, with 1 if the
        // round failed and 0 otherwise.
        if (m_settings.once) {
            QCoreApplication::exit(m_exitCode);
            return;
        }
        // In continuous mode a failure affects only its own round, so the code is reset before
        // waiting. For example, --interval 60 waits 60000 ms counted from the end of this round.
        m_exitCode = kExitOk;
        m_wait.start(m_settings.interval * 1000);
    }

    Settings m_settings;
    CaptureUi& m_ui;
    std::unique_ptr<cZezeDB> m_db;
    QPointer<FeedCaptureJob> m_job;
    QTimer m_wait;
    bool m_stopping = false;
    int m_exitCode = kExitOk;
};

// Accepts a trimmed decimal integer within [min, max] and writes value only on success. " 90 "
// gives 90, while "1.5" and "90s" fail.
bool wholeNumber(const QString& text, int min, int max, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Clock::UseMachineTimeZoneFile();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeze-capture"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.23"));
    // Registered so that FeedCaptureReport can travel through queued signal connections.
    qRegisterMetaType<FeedCaptureReport>();

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Files the items of the news database's RSS and Atom subscriptions as stories: each new\n"
                       "item once, in its subscription's category and priority. Twitter subscriptions are\n"
                       "listed and skipped. Every feed's outcome goes to the database's activity log.\n"
                       "SIGTERM or Ctrl-C stops it after the item in hand.\n\n"
                       "Exit status: 0 success, 1 failure (with --once also: a feed failed), 2 usage error."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("The embedded database folder (default $ZEZE_DB, else ./newsroom); "
                                               "with --server the working folder (logs, users)."),
                                QStringLiteral("DIR"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("A PostgreSQL server: a connection text "
                                                   "(Provider=PostgreSQL;Host=...) or a host."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The database on that server."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("The user the stories are filed as (default: your login name)."),
                                  QStringLiteral("LOGIN"));
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("One round, then exit."));
    const QCommandLineOption interval(
        QStringLiteral("interval"), QStringLiteral("Seconds between rounds (default 300)."), QStringLiteral("SECONDS"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds one feed's fetch may take (default 60)."),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption maxSize(QStringLiteral("max-size"),
                                     QStringLiteral("The largest feed accepted, in MB (default 10)."),
                                     QStringLiteral("MB"));
    const QCommandLineOption noHousekeeping(QStringLiteral("no-housekeeping"),
                                            QStringLiteral("Leave expiring stories to another host (by default "
                                                           "housekeeping runs after each round)."));
    const QCommandLineOption debug(QStringLiteral("debug"),
                                   QStringLiteral("Diagnostic log level (0 off, 5, 10 everything)."),
                                   QStringLiteral("N"));
    p.addOptions({db, server, name, user, once, interval, timeout, maxSize, noHousekeeping, debug});

    CaptureUi ui;
    // The same as CaptureHost::usage: the message, the --help hint, then status 2.
    auto usage = [&](const QString& message) {
        ui.Err(message);
        std::fputs("Try 'zeze-capture --help'.\n", stderr);
        return int(kExitUsage);
    };
    if (!p.parse(app.arguments()))
        return usage(p.errorText());
    // showHelp and showVersion print their text and end the process themselves.
    if (p.isSet(QStringLiteral("help"))) {
        p.showHelp(kExitOk);
    }
    if (p.isSet(QStringLiteral("version"))) {
        p.showVersion();
    }
    if (!p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first()));

    Settings s;
    // The folder is taken from --db, then ZEZE_DB, then "newsroom". A relative path is resolved
    // against the current directory, so "newsroom" in /home/x becomes /home/x/newsroom.
    QString dir = p.value(db);
    if (dir.isEmpty())
        dir = qEnvironmentVariable("ZEZE_DB");
    if (dir.isEmpty())
        dir = QStringLiteral("newsroom");
    s.location = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    s.server = p.isSet(server);
    if (s.server) {
        if (p.value(name).trimmed().isEmpty())
            return usage(QStringLiteral("--server needs --name NAME (the database on the server)"));
        const QString text = p.value(server).trimmed();
        // A text without "=" is taken as a bare host: "db1" becomes
        // "Provider=PostgreSQL;Host=db1".
        s.connect = text.contains(QLatin1Char('=')) ? text : QStringLiteral("Provider=PostgreSQL;Host=") + text;
        s.name = p.value(name).trimmed();
    } else {
        if (p.isSet(name))
            return usage(QStringLiteral("--name names a database on a server: give --server too"));
        // The embedded database always lives in the location folder under the fixed name.
        s.connect = QStringLiteral("Provider=SQLite;Data Source=") + s.location;
        s.name = QString::fromLatin1(kEmbeddedName);
    }
    s.login = p.isSet(user) ? p.value(user).trimmed() : clsUserDirectory::SystemLoginName();
    if (p.isSet(once) && p.isSet(interval))
        return usage(QStringLiteral("--once and --interval exclude each other"));
    s.once = p.isSet(once);
    if (p.isSet(interval) && !wholeNumber(p.value(interval), 1, 86400, s.interval))
        return usage(QStringLiteral("--interval takes a whole number of seconds from 1 to 86400"));
    if (p.isSet(timeout) && !wholeNumber(p.value(timeout), 1, 3600, s.fetch.timeoutSeconds))
        return usage(QStringLiteral("--timeout takes a whole number of seconds from 1 to 3600"));
    int mb = 10;
    if (p.isSet(maxSize) && !wholeNumber(p.value(maxSize), 1, 1024, mb))
        return usage(QStringLiteral("--max-size takes a whole number of MB from 1 to 1024"));
    // The size is computed in 64 bits: the default 10 MB gives 10485760 bytes, and 1024 MB gives
    // 1073741824.
    s.fetch.maxBytes = qint64(mb) * 1024 * 1024;
    s.housekeeping = !p.isSet(noHousekeeping);
    // -1 is accepted and leaves the database's own debug mode alone.
    if (p.isSet(debug) && !wholeNumber(p.value(debug), -1, 100, s.debug))
        return usage(QStringLiteral("--debug takes a number"));

    // The UI is installed before the host opens the database and removed only after the inner
    // block has destroyed the host, so the host's closing messages still pass through it.
    SetUi(&ui);
    int rc = kExitOk;
    {
        CaptureHost host(s, ui);
        rc = host.Open();
        if (rc == kExitOk) {
            // Signals reach the event loop through a pipe, so the stop runs as
            // ordinary code between two items.
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
                return kExitFailure;
            // The notifier fires inside the event loop when a byte arrives. Each byte read calls
            // Stop once, and Stop ignores any call after the first.
            QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, &host, [&] {
                char c = 0;
                const ssize_t n = ::read(g_signalPipe[0], &c, 1);
                (void)n;
                host.Stop();
            });
            struct sigaction sa = {};
            sa.sa_handler = onStopSignal;
            sigemptyset(&sa.sa_mask);
            // SA_RESTART makes system calls interrupted by these signals resume instead of failing
            // with EINTR.
            sa.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &sa, nullptr);
            sigaction(SIGINT, &sa, nullptr);
            host.Start();
            rc = QCoreApplication::exec();
            // Default handling is restored before the notifier is destroyed at the end of the
            // block, so a later signal ends the process in the usual way.
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
        }
    }
    SetUi(nullptr);
    return rc;
}
