#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "clock/file_time.h"

namespace {

using namespace std::chrono_literals;

// Known moments in both counts: FILETIME ticks as Windows gives them for a
// file, and the same moment on the clock.
TEST(FileTime, TicksSince1601BecomeTheMoment) {
  const struct {
    uint64_t ticks;
    clk::TimePoint moment;
  } cases[] = {
      {116444736000000000ULL, clk::TimePoint()},                      // 1970-01-01
      {116444736000000001ULL, clk::TimePoint(100ns)},                 // one tick later
      {116444735999999999ULL, clk::TimePoint(-100ns)},                // one tick before 1970
      {133444736001234567ULL, clk::TimePoint(1700000000s + 123456700ns)},  // 2023-11-14
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clk::FromFileTimeTicks(c.ticks), c.moment) << c.ticks;
  }
}

// 1601 and the far end of a FILETIME lie outside what the clock holds.
TEST(FileTime, MomentsBeyondTheClockBecomeItsEnds) {
  EXPECT_EQ(clk::FromFileTimeTicks(0), clk::TimePoint::min());
  EXPECT_EQ(clk::FromFileTimeTicks(UINT64_MAX), clk::TimePoint::max());
}

TEST(FileTime, UnixSecondsBecomeTicksSince1601) {
  static_assert(clk::FileTimeTicksOfUnixSeconds(0) == 116444736000000000LL);
  EXPECT_EQ(clk::FileTimeTicksOfUnixSeconds(1700000000), 133444736000000000LL);
  EXPECT_EQ(clk::FileTimeTicksOfUnixSeconds(-11644473600LL), 0);  // 1601-01-01
}

}  // namespace
