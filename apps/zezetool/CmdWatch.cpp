// watch: follows the newsroom, printing each change another workstation commits.
#include "Commands.h"
#include "Tool.h"

#include "db/cZezeDB.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>

namespace zezetool {

using namespace zeze;

namespace {

// Set by the signal handler and read by the timer below; a volatile sig_atomic_t is what a handler
// may write.
volatile std::sig_atomic_t g_stop = 0;

void stopOnSignal(int)
{
    g_stop = 1;
}

int runWatch(Tool& t)
{
    qint64 count = 0;
    // count stays 0 without --count, which means no limit.
    if (t.args.Has(QStringLiteral("count")) &&
        !Tool::ParseInt(t.args.Value(QStringLiteral("count")), 1, 1000000, count))
        return t.Usage(QStringLiteral("--count takes a number from 1"));
    if (const int rc = t.Open())
        return rc;
    cZezeDB& db = t.Db();
    // Watching is turned on before ChangesPushed is asked, and a database that cannot push changes
    // ends the command.
    db.setWatchChanges(true);
    if (!db.ChangesPushed())
        return t.Fail(QStringLiteral("changes cannot be followed on this database (see the log)"));
    qint64 seen = 0;
    // Prints one change as JSON or as text and counts it; with --count 3 the third line quits the
    // event loop.
    auto line = [&](const QString& event, enZezeItemType type, qint32 reference, const QString& change) {
        QJsonObject o;
        o.insert(QStringLiteral("Event"), event);
        // Items carry a type and a reference; the general events pass nitUnknown and print only
        // the change text.
        if (type != nitUnknown) {
            o.insert(QStringLiteral("ItemType"), Tool::ItemTypeName(type));
            o.insert(QStringLiteral("Reference"), reference);
        }
        o.insert(QStringLiteral("Change"), change);
        if (t.Json())
            t.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        else if (type != nitUnknown)
            t.Out(QStringLiteral("%1 %2 %3").arg(Tool::ItemTypeName(type)).arg(reference).arg(change));
        else
            t.Out(change);
        if (count > 0 && ++seen >= count)
            QCoreApplication::quit();
    };
    auto saved = [&](enZezeItemType type, const char* event) {
        // The returned handler captures line and db by reference, which stays valid because the
        // event loop runs inside runWatch; type and event are copied.
        return [&line, &db, type, event](qint32 reference) {
            line(QLatin1String(event), type, reference, db.ChangeKindFromElsewhere());
        };
    };
    const auto story = saved(nitStory, "StorySaved");
    const auto audio = saved(nitAudio, "AudioSaved");
    const auto bulletin = saved(nitBulletin, "BulletinSaved");
    // The last two arguments of the saved signals are ignored; the kind of change is read from db
    // instead.
    QObject::connect(&db, &cZezeDB::StorySaved, [&](qint32 r, auto, bool) { story(r); });
    QObject::connect(&db, &cZezeDB::AudioSaved, [&](qint32 r, auto, bool) { audio(r); });
    QObject::connect(&db, &cZezeDB::BulletinSaved, [&](qint32 r, auto, bool) { bulletin(r); });
    QObject::connect(&db, &cZezeDB::ItemDeleted, [&](enZezeItemType type, qint32 r) {
        line(QStringLiteral("ItemDeleted"), type, r, QStringLiteral("deleted"));
    });
    QObject::connect(&db, &cZezeDB::ChangedElsewhere,
                     [&] { line(QStringLiteral("ChangedElsewhere"), nitUnknown, 0, QStringLiteral("changed")); });
    QObject::connect(&db, &cZezeDB::SettingsChangedElsewhere, [&] {
        line(QStringLiteral("SettingsChangedElsewhere"), nitUnknown, 0, QStringLiteral("settings changed"));
    });
    // On standard error, so that a script reading the lines knows when to begin.
    t.Err(QStringLiteral("Watching %1; interrupt to stop")
              .arg(db.ChangesNamed() ? QStringLiteral("each change") : QStringLiteral("for changes")));
    // A signal handler may only set a flag; the loop looks at it.
    g_stop = 0;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    // Polls the flag every 100 ms, so a signal ends the loop within about that time.
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [] {
        if (g_stop)
            QCoreApplication::quit();
    });
    stop.start(100);
    // Returns after --count lines or after a signal; either way the exit code is success.
    QCoreApplication::exec();
    // The default handlers are restored once the loop has ended.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return kExitOk;
}

} // namespace

void AddWatchCommand(QList<Command>& c)
{
    c.append({{QStringLiteral("watch")},
              QString(),
              QStringLiteral("Prints each change that other workstations commit, one line per change, until\n"
                             "interrupted: \"story 12 saved\" (or moved, priority, locked), \"story 12 deleted\",\n"
                             "\"settings changed\". On a server database each change is named as it is\n"
                             "committed; on an embedded one a line \"changed\" says that something changed.\n"
                             "Bursts are gathered: many changes at once show as one \"changed\" line.\n"
                             "  --count N  stop after N lines\n"
                             "  --json     one JSON object per line"),
              {QStringLiteral("count")},
              {},
              0,
              0,
              runWatch});
}

} // namespace zezetool
