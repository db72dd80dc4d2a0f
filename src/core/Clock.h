#pragma once
// The one clock every part of the library reads, so tests can set the time.
#include <QDateTime>

namespace zeze {

class Clock {
public:
    static QDateTime Now();     // local time
    static QDateTime NowUtc();  // GMT
    static QDate Today();
    static double Timer();      // seconds since local midnight, with fractions
    // Tests: freeze the clock at a local time (null restores the real clock).
    static void SetFixed(const QDateTime& localNow);
    // Tests: move a frozen clock forward.
    static void Advance(qint64 milliseconds);
    static bool IsFixed();

    // Names the machine's zone file in TZ when TZ is unset. Without it the C
    // library checks /etc/localtime on every local-time conversion, which made
    // reading dates from a database some twenty times slower. The zone is the
    // same; a zone file replaced while the process runs is then only seen after a
    // restart. Called once by cZezeDB; hosts may call it first thing in main.
    static void UseMachineTimeZoneFile();
};

// Restores the real clock when leaving scope.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& localNow) { Clock::SetFixed(localNow); }
    ~ScopedClock() { Clock::SetFixed(QDateTime()); }
};

} // namespace zeze
