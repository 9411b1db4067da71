/*
 * Reads the system clock and breaks moments down with the C library's local zone rules, through
 * one shared instance built on first use.
 */
#include <time.h>

#include "clock/clock.h"

namespace clk {
namespace {

class PosixClock final : public Clock {
 public:
  // localtime_r is not required to load the zone settings itself, so they are loaded here once.
  PosixClock() { tzset(); }

  TimePoint Now() const override { return std::chrono::system_clock::now(); }

  LocalTime ToLocal(TimePoint t) const override {
    const time_t seconds = std::chrono::system_clock::to_time_t(t);
    struct tm tm {};
    LocalTime local;
    // On failure the caller gets LocalTime's defaults, 1970-01-01 00:00:00 with offset 0.
    if (localtime_r(&seconds, &tm) == nullptr) return local;
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    local.weekday = tm.tm_wday;
    local.offsetSeconds = static_cast<int>(tm.tm_gmtoff);
    if (tm.tm_zone != nullptr) local.zone = tm.tm_zone;
    return local;
  }
};

}  // namespace

const Clock& SystemClock() {
  static const PosixClock clock;
  return clock;
}

}  // namespace clk
