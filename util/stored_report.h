// What a stored report file is worth to the call that prints it: a current
// reading, or no readable report, or a report that is no current reading,
// each with the reason for the operator. The decision is made here, once;
// the command only turns the verdict into output, log lines and a status.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "clock/clock.h"
#include "files/files.h"

namespace util {

// No report document comes near this size; a bigger file is no report.
inline constexpr size_t kReportMaxBytes = 1 << 20;
// Three freshness windows: a report this old was not refreshed by the
// captures that should have run since, and is no current reading.
inline constexpr auto kReportMaxAge = std::chrono::minutes(15);
// A report dated further ahead than this was written under a clock that has
// since been set back: its counts may be as old as that clock was wrong.
inline constexpr auto kReportFutureTolerance = std::chrono::minutes(1);

enum class StoredReportState {
  kCurrent,     // a whole document, no more than 15 minutes old: print it
  kMissing,     // no file, or none that can be read (no access, not a
                // regular file): no capture has written it yet
  kTooLarge,    // over kReportMaxBytes: no readable report
  kNotWhole,    // does not end with the "</prtg>" of a whole document (a
                // write cut short, or being written in place): no readable
                // report
  kStale,       // last written more than the report's age limit ago (15
                // minutes, 90 for the signal reports): no current reading
  kFuture,      // dated more than a minute ahead of the clock: no current
                // reading
};

struct StoredReport {
  StoredReportState state = StoredReportState::kMissing;
  std::string bytes;   // the document, for kCurrent only
  std::string reason;  // a log message naming the file (escaped), for every
                       // state but kCurrent and kMissing
};

// Reads `filename` through `fs` and judges it at the time `now`, stale when
// last written more than `maxAge` before it. A report that is no whole
// document is judged so whatever its time; the age checks only concern
// whole documents. The minutes in a reason are whole minutes,
// rounded down.
StoredReport ReadStoredReport(const std::string& filename, const files::FileSystem& fs,
                              clk::TimePoint now, std::chrono::minutes maxAge = kReportMaxAge);

}  // namespace util
