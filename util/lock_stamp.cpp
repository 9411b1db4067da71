/*
 * Builds the stamp in two passes: snprintf formats the part up to the offset, then zone and year
 * are appended as strings, so a zone name of any length fits. The names come from fixed English
 * tables and not from the locale.
 */
#include "util/lock_stamp.h"

#include <cstdio>
#include <cstdlib>

namespace util {

namespace {

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string FormatOffset(int offset_seconds) {
  // The sign is taken from the seconds, since abs drops it: -12600 gives 210 minutes and "-0330".
  const int minutes = std::abs(offset_seconds) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d%02d", offset_seconds < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return text;
}

}  // namespace

std::string FormatLockStamp(const clk::LocalTime& at) {
  const std::string offset = FormatOffset(at.offsetSeconds);
  char text[96];
  // The double modulo keeps each index inside its table, for negatives too: month 0 gives (-1 +
  // 12) % 12 = 11, "Dec".
  std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d %s ",
                kWeekdays[(at.weekday % 7 + 7) % 7], kMonths[((at.month - 1) % 12 + 12) % 12],
                at.day, at.hour, at.minute, at.second, offset.c_str());
  std::string stamp = text;
  stamp += at.zone.empty() ? offset : at.zone;
  char year[16];
  std::snprintf(year, sizeof year, " %04d", at.year);
  return stamp + year;
}

}  // namespace util
