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
#include "util/capture_pipeline.h"
#include "util/capture_times.h"
#include "util/escaped_text.h"
#include "util/filenames.h"
#include "util/stored_report.h"

namespace util {

// What one call answers: its exit status, the message of its log line
// (empty for none), the PRTG document for standard output, without its line
// end, and the log messages of what failed and stopped nothing, in the order
// it happened, logged before the answer's own.
struct Answer {
  int status = 0;
  EscapedText logMessage;
  std::string document;
  std::vector<EscapedText> notes = {};
};

// The answer of a call for the stored report `report` of a kind that
// `capture` writes, after RunCapture gave `run` for `olt`:
//  - the capture failed, or its lock could not be made: status 1, its log
//    message, and an error document of its text;
//  - no capture ran (run.beside): while another process captures, the
//    stored report with a note that a new capture is under way since its
//    stamp (none when that capture wrote the report: a report modified at
//    or after the stamp), or, once that stamp is older than capture.window, that the
//    capture has held its lock since then and may hang, and what to do (a
//    stale report stays an error, that note after its text and its log
//    line); when the capture of the current stamp failed (with the time it
//    failed and the time of the next try, capture.retryAfter after the
//    stamp), began and was stopped (no
//    process holds the lock), or recorded no outcome of its own: status 1,
//    that text as log message and document;
//  - otherwise the stored report (readFile), current for
//    capture.reportMaxAge.
// The run's notes come first, as the answer's notes, in every case.
Answer CaptureAnswer(const std::string& report, const EscapedText& whyMissing,
                     const CaptureKind& capture, const CaptureRun& run, const OltFiles& olt,
                     const files::FileSystem& fs, const clk::Clock& clock);

// The answer of a call for the stored report `filename`: its content,
// unchanged, with status 0. A report that cannot be printed gets an error
// document instead, which says why and names the file:
//  - missing: with status 0, and `whyMissing`, the reasons it may not exist
//    (no ONU in that slot at the last capture, no capture completed yet);
//  - not a regular file, larger than 1 MiB or no whole document (the last
//    two also logged): status 0;
//  - last written more than `maxAge` before `now` (kReportMaxAge; the
//    signal reports kSignalReportMaxAge), or dated more than
//    kFutureTolerance after it: no current reading, so status 1 and a log
//    line naming the file (ReadStoredReport).
Answer readFile(const std::string& filename, const EscapedText& whyMissing,
                const files::FileSystem& fs, const clk::Clock& clock,
                std::chrono::minutes maxAge = kReportMaxAge);

// Runs the whole command for the argument list `args` (program path first)
// and returns the exit status. For a report kind, its capture runs when one
// is due (RunCapture; a call that finds no stored report while another
// process captures waits for it, up to kCaptureWaitLimit: RunCaptureOrWait)
// and CaptureAnswer gives the answer. Standard output
// gets exactly one PRTG document and one LF, except after a request for
// help, which writes the usage text on standard error alone (status 2). A
// command-line error writes its message and the usage text on standard
// error and an error document with the message (status 2); a -type that is
// no report kind an error document naming it and the kinds there are
// (status 0). A fatal condition (a slot outside 1 to 16, a refused address,
// a stamp that could not be written, an OLT that could not be read, a
// report too old, a capture that failed or did not complete) logs its line
// and prints an error document with the reason (status 1). The answer's
// notes are logged before its own line. A failed write to standard output
// is logged alone and gives status 1 where the call would have given 0.
int RunSensorCommand(const std::vector<std::string>& args);

}  // namespace util
