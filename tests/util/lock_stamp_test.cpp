#include <gtest/gtest.h>

#include "util/lock_stamp.h"

namespace util {

namespace {

clk::LocalTime At(int year, int month, int day, int hour, int minute, int second, int weekday,
                  int offset, const char* zone) {
  clk::LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute;
  t.second = second, t.weekday = weekday, t.offsetSeconds = offset, t.zone = zone;
  return t;
}

TEST(LockStamp, HasTheFieldsInOrderWithSingleSpaces) {
  const struct {
    clk::LocalTime at;
    const char* text;
  } cases[] = {
      {At(2020, 6, 9, 8, 3, 7, 2, 0, "UTC"), "Tue Jun 9 08:03:07 +0000 UTC 2020"},
      {At(2026, 12, 15, 23, 59, 59, 2, -3 * 3600, "-03"), "Tue Dec 15 23:59:59 -0300 -03 2026"},
      {At(2024, 1, 31, 0, 0, 0, 3, 5 * 3600 + 1800, "IST"), "Wed Jan 31 00:00:00 +0530 IST 2024"},
      {At(2021, 3, 1, 12, 0, 0, 1, -(9 * 3600 + 30 * 60), ""), "Mon Mar 1 12:00:00 -0930 -0930 2021"},
      {At(2023, 10, 10, 10, 10, 10, 0, 0, "GMT"), "Sun Oct 10 10:10:10 +0000 GMT 2023"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLockStamp(c.at), c.text);
}

}  // namespace

}  // namespace util
