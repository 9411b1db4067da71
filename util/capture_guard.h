// One capture at a time, and what the calls beside it show. A capture holds
// the operating system's lock on its lock file (OltFiles::filenameCaptureLock)
// from before it looks at its stamp until its outcome is written; the lock
// goes with the process, so a capture that is killed leaves none. A call
// that cannot take the lock does not capture; from the lock, the stamp and
// the outcome file (capture_outcome.h) it knows whether a capture is
// running, was stopped, failed or completed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "util/capture_outcome.h"
#include "util/filenames.h"

namespace util {

// Takes the lock of `capture` of `target` without waiting. Fails with code
// core::Code::kBusy when another process holds it (a capture is running, or
// another call is deciding); any other failure has the log message
// "Erro gerando arquivo de lock <file>: <reason>", file and reason escaped
// as in every log line, and means this call may not capture.
core::Result<files::FileLock> TakeCaptureLock(const OltFiles& target, Capture capture,
                                              files::FileSystem& fs);

// What a call that does not capture shows.
enum class BesideCapture {
  kReport,      // the stored report, as it is
  kRunning,     // the stored report, with a note that a new capture runs since `since`
                //   unless that capture wrote it
  kFailed,      // the capture of this stamp failed: `outcome` says when and why
  kStopped,     // the capture of this stamp began at outcome.at and was stopped part-way
  kUnrecorded,  // the capture that began at `since` recorded no outcome of its own
};

struct BesideCaptureView {
  BesideCapture shows = BesideCapture::kReport;
  CaptureOutcome outcome;  // kFailed, kStopped
  clk::TimePoint since;    // kRunning, kUnrecorded: the stamp's time
  bool held = false;       // kRunning: that capture has held its lock since
                           //   `since`, longer than its window, and may hang
};

// Whether `outcome` is that of the capture that made a stamp at `stamped`:
// recorded in the stamp's second or later. An older one is of an earlier
// capture, left because the later one could not write its own.
bool DescribesStamp(const CaptureOutcome& outcome, clk::TimePoint stamped);

// The view of a call that does not capture. `lockBusy`: another process
// holds the capture's lock (otherwise this call holds it); `stamped`: the
// time of a stamp that holds off the next capture, nothing when the stamp
// is due (missing, not a regular file, expired); `outcome`: the outcome file
// as read (nothing when missing or not of its form).
//   lock busy, stamp due: kReport (the holder is about to stamp, or only
//     looking);
//   lock busy: kFailed or kReport for a failed or completed outcome of this
//     stamp, otherwise kRunning;
//   lock free, no outcome: kReport;
//   lock free, outcome of this stamp: kStopped, kFailed or kReport for
//     "started", "failed" or "completed";
//   lock free, older outcome: kReport when it is "completed", otherwise
//     kUnrecorded.
BesideCaptureView ViewBesideCapture(bool lockBusy, std::optional<clk::TimePoint> stamped,
                                    const std::optional<CaptureOutcome>& outcome);

// `report` (a whole PRTG document ending in "</prtg>") with
// <text>`note`</text> added before its end (DocumentText) when it has no
// <text> of its own, or with `note` after its own text
// (DocumentTextWithNote: "; " between them, at most 2,000 characters, the
// note whole) when it has one, as the state and health reports do.
std::string WithNote(std::string report, const EscapedText& note);

// The note of kRunning (msg::CaptureUnderWay): "Uma nova <capture> está em
// andamento desde <time>: estas são as leituras da anterior", `capture` a
// capture kind's name and the time as FormatOutcomeTime gives it.
EscapedText RunningNote(std::string_view capture, const clk::LocalTime& since);

// The note of kRunning when the capture has held its lock for longer than
// its window, `since` being the stamp's time (msg::CaptureHeld): "A
// <capture> da OLT <address> detém o seu lock desde <time> e pode estar
// travada: se não terminar, encerre o processo oltsensor desta OLT".
EscapedText HeldNote(std::string_view capture, std::string_view address,
                     const clk::LocalTime& since);

}  // namespace util
