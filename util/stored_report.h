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
#include "util/capture_times.h"
#include "util/escaped_text.h"

namespace util {

// No report document comes near this size; a bigger file is no report.
inline constexpr size_t kReportMaxBytes = 1 << 20;

enum class StoredReportState {
  kCurrent,     // a whole document, no older than its age limit: print it
  kMissing,     // no file: no capture has written it yet
  kUnreadable,  // a file that cannot be read (no access, not a regular
                // file): no readable report
  kTooLarge,    // over kReportMaxBytes: no readable report
  kNotWhole,    // does not end with the "</prtg>" of a whole document (a
                // write cut short, or being written in place): no readable
                // report
  kStale,       // last written more than the report's age limit ago
                // (kReportMaxAge, kSignalReportMaxAge): no current reading
  kFuture,      // dated more than kFutureTolerance ahead of the clock: no
                // current reading
};

struct StoredReport {
  StoredReportState state = StoredReportState::kMissing;
  std::string bytes;   // the document, for kCurrent only
  clk::TimePoint modified;  // for kCurrent: the time of the file those bytes came from
  EscapedText reason;  // a log message naming the file, for every state
                       // but kCurrent, kMissing and kUnreadable
};

// Reads `filename` through `fs` and judges it at the time `now`, stale when
// last written more than `maxAge` before it. A report that is no whole
// document is judged so whatever its time; the age checks only concern
// whole documents. The minutes in a reason are whole minutes,
// rounded down.
StoredReport ReadStoredReport(const std::string& filename, const files::FileSystem& fs,
                              clk::TimePoint now, std::chrono::minutes maxAge = kReportMaxAge);

}  // namespace util
