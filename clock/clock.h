// The wall clock and the local time zone, behind an interface so that code
// which decides by time (the freshness check, log lines, the lock stamp) can
// be tested with a fixed clock instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace clk {

using TimePoint = std::chrono::system_clock::time_point;

// A moment broken down in the local time zone.
struct LocalTime {
  int year = 1970;       // four digits
  int month = 1;         // 1 to 12
  int day = 1;           // 1 to 31
  int hour = 0;          // 0 to 23
  int minute = 0;        // 0 to 59
  int second = 0;        // 0 to 60 (leap second)
  int weekday = 4;       // 0 Sunday to 6 Saturday
  int offsetSeconds = 0; // local time minus UTC
  std::string zone;      // the zone's abbreviation; empty when the platform has none
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // Breaks `t` down in the local time zone of the process.
  virtual LocalTime ToLocal(TimePoint t) const = 0;
};

// The operating system's clock and local zone. Safe to call from any thread.
const Clock& SystemClock();

// The moment `seconds` plus `nanoseconds` after 1970-01-01 UTC, as file
// systems report it. A moment beyond what TimePoint holds (before 1678 or
// after 2262 with nanosecond ticks) becomes TimePoint::min() or ::max()
// instead of overflowing.
TimePoint FromUnixTime(int64_t seconds, int64_t nanoseconds);

}  // namespace clk
