/*
 * Builds the whole stamped line as one string, then writes it with a single console::WriteErr
 * call.
 */
#include <cstdio>

#include "console/console.h"
#include "log/log.h"

namespace logging {

std::string FormatLogTime(const clk::LocalTime& at) {
  // A four-digit year gives 19 characters, so 64 leaves room; snprintf would cut a longer text,
  // not overrun.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return stamp;
}

std::string FormatLogLine(const clk::LocalTime& at, std::string_view message) {
  std::string line = FormatLogTime(at);
  line.push_back(' ');
  line.append(message);
  line.push_back('\n');
  return line;
}

void Log(std::string_view message) {
  const clk::Clock& clock = clk::SystemClock();
  console::WriteErr(FormatLogLine(clock.ToLocal(clock.Now()), message));
}

}  // namespace logging
