#include "clock/clock.h"

namespace clk {

TimePoint FromUnixTime(int64_t seconds, int64_t nanoseconds) {
  using Ticks = TimePoint::duration;
  // Whole seconds first, checked against the range in seconds, so that no
  // product of seconds and ticks per second is ever formed out of range.
  constexpr int64_t kMaxSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(Ticks::max()).count() - 1;
  constexpr int64_t kMinSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(Ticks::min()).count() + 1;
  if (seconds > kMaxSeconds) return TimePoint::max();
  if (seconds < kMinSeconds) return TimePoint::min();
  return TimePoint(std::chrono::duration_cast<Ticks>(std::chrono::seconds(seconds)) +
                   std::chrono::duration_cast<Ticks>(std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace clk
