#include <string>

#include <gtest/gtest.h>

#include "log/log.h"

namespace logging {
namespace {

clk::LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  clk::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Date and time zero-padded, one space before the message, one LF after it;
// the zone, the weekday and anything else of the moment never show.
TEST(FormatLogLine, DateTimeMessageAndOneLineFeed) {
  struct Case {
    clk::LocalTime at;
    std::string message, line;
  };
  clk::LocalTime zoned = At(2020, 6, 9, 8, 3, 7);
  zoned.zone = "UTC";
  zoned.offsetSeconds = -10800;
  const Case cases[] = {
      {At(2020, 6, 9, 8, 3, 7), "Erro capturando AuthList",
       "2020/06/09 08:03:07 Erro capturando AuthList\n"},
      {At(999, 12, 31, 23, 59, 60), "leap", "0999/12/31 23:59:60 leap\n"},
      {zoned, "", "2020/06/09 08:03:07 \n"},
      {At(2026, 1, 1, 0, 0, 0), "Relatório olt_a.xml desatualizado há 42 minutos",
       "2026/01/01 00:00:00 Relatório olt_a.xml desatualizado há 42 minutos\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogLine(c.at, c.message), c.line);
}

}  // namespace
}  // namespace logging
