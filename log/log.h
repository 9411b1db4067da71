// Log lines on standard error: "YYYY/MM/DD HH:MM:SS message" in local time,
// one line each, nothing else. A fatal line ends the process with status 1.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"

namespace logging {

// The whole line for `message` at local time `at`, line feed included.
std::string FormatLogLine(const clk::LocalTime& at, std::string_view message);

// Writes the log line for `message`, stamped with the system clock.
void Log(std::string_view message);

// Writes the log line, then ends the process with exit status 1. Call only
// from the main thread.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace logging
