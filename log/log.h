// Log lines on standard error: "YYYY/MM/DD HH:MM:SS message" in local time,
// one line each, nothing else. Logging never ends the process: the command
// decides the exit status.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"

namespace logging {

// The time of a log line, "YYYY/MM/DD HH:MM:SS"; other messages that name a
// moment use it too, so the operator reads one form.
std::string FormatLogTime(const clk::LocalTime& at);

// The whole line for `message` at local time `at`, line feed included.
std::string FormatLogLine(const clk::LocalTime& at, std::string_view message);

// Writes the log line for `message`, stamped with the system clock.
void Log(std::string_view message);

}  // namespace logging
