#include "core/Clock.h"

#include <QFileInfo>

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

void Clock::UseMachineTimeZoneFile()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
    });
}

double Clock::Timer()
{
    const QDateTime now = Now();
    return now.time().msecsSinceStartOfDay() / 1000.0;
}

void Clock::SetFixed(const QDateTime& localNow)
{
    std::lock_guard lock(g_mutex);
    g_fixed = localNow.isValid() ? localNow.toLocalTime() : QDateTime();
}

void Clock::Advance(qint64 milliseconds)
{
    std::lock_guard lock(g_mutex);
    if (g_fixed.isValid())
        g_fixed = g_fixed.addMSecs(milliseconds);
}

bool Clock::IsFixed()
{
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid();
}

} // namespace zeze
