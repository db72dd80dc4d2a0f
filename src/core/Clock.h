#pragma once
// The one clock every part of the library reads, so tests can set the time.
#include "core/Export.h"
#include <QDateTime>

namespace zeze {

class ZEZE_EXPORT Clock {
public:
    static QDateTime Now();    // local time
    static QDateTime NowUtc(); // GMT
    static QDate Today();
    static double Timer(); // seconds since local midnight, with fractions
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

    // Workstations of one station may sit in different zones, while dates are
    // stored as local times without a zone: every process must mean the same
    // wall clock by them. This makes the station's zone (an IANA name) the
    // process's local time zone, whatever the machine's own: Now(), QDateTime's
    // local time and every date read or written follow it. False, with nothing
    // changed, for a name the zone data does not know.
    static bool UseTimeZone(const QString& ianaId);
    // The zone in use ("" until UseTimeZone succeeded).
    static QString TimeZoneInUse();
    // The machine's own zone as an IANA name, as it was when the process
    // started (TZ, else /etc/localtime, else /etc/timezone); "UTC" when unknown.
    static QString MachineTimeZoneId();
};

// Restores the real clock when leaving scope.
class ZEZE_EXPORT ScopedClock {
public:
    explicit ScopedClock(const QDateTime& localNow) { Clock::SetFixed(localNow); }
    ~ScopedClock() { Clock::SetFixed(QDateTime()); }
};

} // namespace zeze
