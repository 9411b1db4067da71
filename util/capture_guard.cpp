/*
 * Decides what a call that does not capture shows, and guards the capture itself with a lock file.
 * Lock state, stamp time and recorded outcome come in as plain values and are reduced to one view,
 * so the caller does the file reads for it beforehand; the text functions then put a note into the
 * stored report.
 */
#include "util/capture_guard.h"

#include <chrono>

#include "util/error_document.h"
#include "util/messages.h"

namespace util {

core::Result<files::FileLock> TakeCaptureLock(const OltFiles& target, Capture capture,
                                              files::FileSystem& fs) {
  const std::string file = target.filenameCaptureLock(capture);
  core::Result<files::FileLock> lock = fs.TryLock(file);
  // Busy passes through untouched because RunCapture tests for that code and falls back to the
  // stored report; other errors end the call there.
  if (lock.ok() || lock.status().code() == core::Code::kBusy) return lock;
  return core::Status::Error(lock.status().code(),
                             msg::FileNotWritten(msg::kLockNotWritten, file, lock.error()).str());
}

// With a stamp at 100.7 s and an outcome kept as 100, floor gives 100 and the two match;
// unrounded, the outcome would pass for an earlier capture's.
bool DescribesStamp(const CaptureOutcome& outcome, clk::TimePoint stamped) {
  // The outcome keeps whole seconds; the stamp may have finer ones.
  return outcome.at >= std::chrono::floor<std::chrono::seconds>(stamped);
}

BesideCaptureView ViewBesideCapture(bool lockBusy, std::optional<clk::TimePoint> stamped,
                                    const std::optional<CaptureOutcome>& outcome) {
  BesideCaptureView view;
  if (!stamped) return view;
  view.since = *stamped;
  const bool current = outcome && DescribesStamp(*outcome, *stamped);
  // An older outcome is not copied, so its failure text cannot be shown as this stamp's.
  if (current) view.outcome = *outcome;
  if (lockBusy) {
    if (current && outcome->state == CaptureState::kFailed) {
      view.shows = BesideCapture::kFailed;
    } else if (!current || outcome->state == CaptureState::kStarted) {
      view.shows = BesideCapture::kRunning;
    }
    return view;
  }
  if (!outcome) return view;
  if (!current) {
    if (outcome->state != CaptureState::kCompleted) view.shows = BesideCapture::kUnrecorded;
    return view;
  }
  // The lock is free here, so a "started" outcome cannot belong to a capture still running.
  switch (outcome->state) {
    case CaptureState::kStarted: view.shows = BesideCapture::kStopped; break;
    case CaptureState::kFailed: view.shows = BesideCapture::kFailed; break;
    case CaptureState::kCompleted: break;
  }
  return view;
}

std::string WithNote(std::string report, const EscapedText& note) {
  // No other element holds "<text>": the document's texts escape "<".
  constexpr std::string_view kOpen = "<text>";
  constexpr std::string_view kClose = "</text>";
  const size_t open = report.find(kOpen);
  if (open != std::string::npos) {
    const size_t from = open + kOpen.size();
    const size_t close = report.find(kClose, from);
    // An opening tag without its closing one leaves the report unchanged, without the note.
    if (close == std::string::npos) return report;
    const std::string joined =
        DocumentTextWithNote(std::string_view(report).substr(from, close - from), note);
    report.replace(from, close - from, joined);
    return report;
  }
  const size_t end = report.rfind("</prtg>");
  if (end == std::string::npos) return report;
  report.insert(end, "<text>" + DocumentText(note) + "</text>");
  return report;
}

EscapedText RunningNote(std::string_view capture, const clk::LocalTime& since) {
  return msg::CaptureUnderWay(capture, FormatOutcomeTime(since));
}

EscapedText HeldNote(std::string_view capture, std::string_view address,
                     const clk::LocalTime& since) {
  return msg::CaptureHeld(capture, address, FormatOutcomeTime(since));
}

}  // namespace util
