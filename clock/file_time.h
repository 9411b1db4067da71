// Windows file times (FILETIME): 100-nanosecond ticks since 1601-01-01 UTC.
// The arithmetic is the same on every platform, so it lives here once; only
// the Windows files take a FILETIME apart into its tick count.
#pragma once

#include <cstdint>

#include "clock/clock.h"

namespace clk {

inline constexpr int64_t kFileTimeTicksPerSecond = 10000000;

// The ticks from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kFileTimeTicksTo1970 = 11644473600LL * kFileTimeTicksPerSecond;

// The moment `ticks` after 1601-01-01 UTC. One beyond what TimePoint holds
// becomes its nearest end, as FromUnixTime gives it.
TimePoint FromFileTimeTicks(uint64_t ticks);

// The ticks of the moment `seconds` after 1970-01-01 UTC, for a moment from
// 1601 to 30828 (what a FILETIME can name); negative before 1601.
constexpr int64_t FileTimeTicksOfUnixSeconds(int64_t seconds) {
  return seconds * kFileTimeTicksPerSecond + kFileTimeTicksTo1970;
}

}  // namespace clk
