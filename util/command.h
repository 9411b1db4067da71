// The sensor command: option parsing, the slot check, the freshness check of
// the stored reports and the printing of the report that was asked for, or
// of an error document that says why there is none. The command alone turns
// failures into log lines, documents and exit statuses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"
#include "files/files.h"
#include "util/filenames.h"
#include "util/stored_report.h"

namespace util {

// A capture is due when the lock file of `ip` cannot be looked up, its
// modification time is not later than `now` minus five minutes, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock);
bool needRunOlt(const OltFiles& ip);

// What one call answers: its exit status, the message of its log line
// (empty for none; escaped as log lines are) and the PRTG document for
// standard output, without its line end.
struct Answer {
  int status = 0;
  std::string logMessage;
  std::string document;
};

// The answer of a call for the stored report `filename`: its content,
// unchanged, with status 0. A report that cannot be printed gets an error
// document instead, which says why and names the file:
//  - missing: with status 0, and `whyMissing`, the reasons it may not exist
//    (no ONU in that slot at the last capture, no capture completed yet);
//  - not a regular file, larger than 1 MiB or no whole document (the last
//    two also logged): status 0;
//  - last written more than `maxAge` before `now` (15 minutes; the signal
//    reports 90), or dated more than a minute after it: no current reading,
//    so status 1 and a log line naming the file (ReadStoredReport).
Answer readFile(const std::string& filename, std::string_view whyMissing,
                const files::FileSystem& fs, const clk::Clock& clock,
                std::chrono::minutes maxAge = kReportMaxAge);

// Runs the whole command for the argument list `args` (program path first)
// and returns the exit status. Standard output gets exactly one PRTG
// document and one LF, except after a request for help, which writes the
// usage text on standard error alone (status 2). A command-line error writes
// its message and the usage text on standard error and an error document
// with the message (status 2); a -type that is no report kind an error
// document naming it and the kinds there are (status 0). A fatal condition
// (a slot outside 1 to 16, a refused address, an OLT that could not be read,
// a report too old, for the signal kinds too) logs its line and prints an error document with the
// reason (status 1). A failed write to standard output is logged alone and
// gives status 1 where the call would have given 0.
int RunSensorCommand(const std::vector<std::string>& args);

}  // namespace util
