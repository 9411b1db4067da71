#include "clock/file_time.h"

namespace clk {

TimePoint FromFileTimeTicks(uint64_t ticks) {
  // Whole seconds first, so that no conversion overflows.
  constexpr auto kPerSecond = static_cast<uint64_t>(kFileTimeTicksPerSecond);
  const int64_t seconds =
      static_cast<int64_t>(ticks / kPerSecond) - kFileTimeTicksTo1970 / kFileTimeTicksPerSecond;
  const int64_t nanoseconds = static_cast<int64_t>(ticks % kPerSecond) * 100;
  return FromUnixTime(seconds, nanoseconds);
}

}  // namespace clk
