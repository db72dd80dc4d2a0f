/*
 * Keeps one process-wide clock and the process's local time zone. Now() returns the time frozen by
 * SetFixed when one is set, else the system clock, and NowUtc, Today and Timer all derive from it.
 * g_mutex guards both g_fixed and g_zoneInUse. UseTimeZone points TZ at a named zone and calls
 * tzset, re-expressing a frozen instant in the new zone. MachineTimeZoneId and
 * UseMachineTimeZoneFile both read startupTz first, so the machine's own TZ is captured before
 * anything here rewrites it.
 */
#include "core/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <mutex>

namespace zeze {

namespace {
std::mutex g_mutex;
QDateTime g_fixed;
}

QDateTime Clock::Now()
{
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDateTime Clock::NowUtc() { return Now().toUTC(); }
QDate Clock::Today() { return Now().date(); }

namespace {

// TZ as the process found it, read before this file changes it.
const QByteArray& startupTz()
{
    // The static is set on the first call only, so it stays empty when TZ was unset at that
    // moment; later TZ changes are never seen here.
    static const QByteArray tz = qgetenv("TZ");
    return tz;
}

// Resolves symlinks first, so an /etc/localtime that links to .../zoneinfo/Europe/Paris gives
// "Europe/Paris"; a path that does not exist or does not lead under zoneinfo/ gives "".
QString zoneFromFile(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const qsizetype at = target.indexOf(QLatin1String("zoneinfo/"));
    if (at < 0)
        return QString();
    // Skips the nine characters of "zoneinfo/".
    QString id = target.mid(at + 9);
    // Debian's posix/ and right/ trees name the same zones.
    for (const char* prefix : {"posix/", "right/"})
        if (id.startsWith(QLatin1String(prefix)))
            id = id.mid(int(qstrlen(prefix)));
    return id;
}

// Guarded by g_mutex; empty until UseTimeZone succeeds.
QString g_zoneInUse;

} // namespace

QString Clock::MachineTimeZoneId()
{
    // Computed once per process, so later calls keep returning the first answer.
    static const QString id = [] {
        QString tz = QString::fromLocal8Bit(startupTz()).trimmed();
        // Strips the leading colon of the ":/etc/localtime" form that UseMachineTimeZoneFile
        // writes, leaving a path.
        if (tz.startsWith(QLatin1Char(':')))
            tz = tz.mid(1);
        if (!tz.isEmpty()) {
            // A path is mapped to a zone name through its file; a plain name such as
            // "Europe/Berlin" is checked directly. A TZ the zone data rejects falls through to the
            // files.
            if (tz.startsWith(QLatin1Char('/'))) {
                const QString fromFile = zoneFromFile(tz);
                if (QTimeZone(fromFile.toUtf8()).isValid())
                    return fromFile;
            } else if (QTimeZone(tz.toUtf8()).isValid()) {
                return tz;
            }
        }
        const QString local = zoneFromFile(QStringLiteral("/etc/localtime"));
        if (!local.isEmpty() && QTimeZone(local.toUtf8()).isValid())
            return local;
        QFile f(QStringLiteral("/etc/timezone"));
        if (f.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(f.readAll()).trimmed();
            if (QTimeZone(name.toUtf8()).isValid())
                return name;
        }
        return QStringLiteral("UTC");
    }();
    return id;
}

bool Clock::UseTimeZone(const QString& ianaId)
{
    const QString id = ianaId.trimmed();
    // Rejects absolute paths and "..", so only zone names reach TZ.
    if (id.isEmpty() || id.startsWith(QLatin1Char('/')) || id.contains(QLatin1String("..")) ||
        !QTimeZone(id.toUtf8()).isValid())
        return false;
    startupTz();
    MachineTimeZoneId(); // read while TZ is still the machine's
    std::lock_guard lock(g_mutex);
    // Asking again for the zone already in use changes nothing, not even a frozen clock.
    if (g_zoneInUse != id) {
        const QDateTime fixedUtc = g_fixed.isValid() ? g_fixed.toUTC() : QDateTime();
        qputenv("TZ", id.toUtf8());
        // Makes the C library reread TZ, so local-time conversions follow the new zone from here
        // on.
        tzset();
        g_zoneInUse = id;
        // A frozen clock stays at the same instant.
        if (fixedUtc.isValid())
            g_fixed = fixedUtc.toLocalTime();
    }
    return true;
}

QString Clock::TimeZoneInUse()
{
    std::lock_guard lock(g_mutex);
    return g_zoneInUse;
}

void Clock::UseMachineTimeZoneFile()
{
    startupTz();
    static std::once_flag once;
    std::call_once(once, [] {
        // A TZ that is already set, including one from UseTimeZone, is left alone.
        if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
    });
}

double Clock::Timer()
{
    const QDateTime now = Now();
    // For example, 13:05:30.250 gives 47130.25.
    return now.time().msecsSinceStartOfDay() / 1000.0;
}

void Clock::SetFixed(const QDateTime& localNow)
{
    std::lock_guard lock(g_mutex);
    // Stored as local time so Now() keeps returning local time; an invalid value clears the
    // freeze.
    g_fixed = localNow.isValid() ? localNow.toLocalTime() : QDateTime();
}

void Clock::Advance(qint64 milliseconds)
{
    std::lock_guard lock(g_mutex);
    // Does nothing on a running clock; a negative count moves a frozen clock back.
    if (g_fixed.isValid())
        g_fixed = g_fixed.addMSecs(milliseconds);
}

bool Clock::IsFixed()
{
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid();
}

} // namespace zeze
