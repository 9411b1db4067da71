// The text a capture run writes into the lock file: the local time at which
// it began, e.g. "Tue Jun 9 08:03:07 +0000 UTC 2020". Nothing reads it back;
// it is there for the operator who opens the file.
#pragma once

#include <string>

#include "clock/clock.h"

namespace util {

// Weekday, month, day without leading zero, hh:mm:ss, zone offset (+hhmm),
// zone abbreviation and year, separated by single spaces, with no line end.
// A zone the platform has no abbreviation for is written as its offset
// (+hhmm) again, so the field is never empty.
std::string FormatLockStamp(const clk::LocalTime& at);

}  // namespace util
