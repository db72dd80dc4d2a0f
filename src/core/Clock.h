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
};

// Restores the real clock when leaving scope.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& localNow) { Clock::SetFixed(localNow); }
    ~ScopedClock() { Clock::SetFixed(QDateTime()); }
};

} // namespace zeze
