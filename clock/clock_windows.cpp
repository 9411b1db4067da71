#include <windows.h>

#include <cstdio>
#include <cstdint>

#include "clock/clock.h"
#include "clock/file_time.h"

// The local zone comes from Windows' own time-zone settings (the rules that
// apply to the moment asked for), not from the C runtime, which would follow
// a TZ environment variable in its own old format instead.
//
// Windows has no zone abbreviations, only long names such as "E. South
// America Standard Time". The zone text is therefore the offset itself, as
// tz data writes it for zones without an abbreviation: the sign and two hour
// digits, and the minutes only when they are not zero ("-03", "+00",
// "+0530", "+0545").

namespace clk {
namespace {

int64_t TicksOf(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                              ft.dwLowDateTime);
}

FILETIME FileTimeOf(int64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// Floor division, so that moments before 1970 break down correctly too.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string ZoneText(int offsetSeconds) {
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const int magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  const int hours = magnitude / 3600;
  const int minutes = magnitude / 60 % 60;
  char text[16];
  if (minutes == 0) {
    std::snprintf(text, sizeof text, "%c%02d", sign, hours);
  } else {
    std::snprintf(text, sizeof text, "%c%02d%02d", sign, hours, minutes);
  }
  return text;
}

class WindowsClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }

  LocalTime ToLocal(TimePoint t) const override {
    LocalTime local;
    // Whole seconds: the broken-down time and the offset are per second.
    const int64_t seconds =
        FloorDiv(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(),
                 1000000000);
    const int64_t utcTicks = FileTimeTicksOfUnixSeconds(seconds);
    if (utcTicks < 0) return local;

    const FILETIME utcFile = FileTimeOf(utcTicks);
    SYSTEMTIME utc;
    SYSTEMTIME wall;
    if (!FileTimeToSystemTime(&utcFile, &utc)) return local;
    // With no zone given, the active zone and its rules for that year.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &wall)) {
      wall = utc;  // no zone information: report UTC rather than garbage
    }
    FILETIME wallFile;
    if (!SystemTimeToFileTime(&wall, &wallFile)) return local;

    local.year = wall.wYear;
    local.month = wall.wMonth;
    local.day = wall.wDay;
    local.hour = wall.wHour;
    local.minute = wall.wMinute;
    local.second = wall.wSecond;
    local.weekday = wall.wDayOfWeek;
    local.offsetSeconds =
        static_cast<int>((TicksOf(wallFile) - utcTicks) / kFileTimeTicksPerSecond);
    local.zone = ZoneText(local.offsetSeconds);
    return local;
  }
};

}  // namespace

const Clock& SystemClock() {
  static const WindowsClock clock;
  return clock;
}

}  // namespace clk
