#include "util/capture_guard.h"

#include <chrono>

#include "options/quote.h"

namespace util {

core::Result<files::FileLock> TakeCaptureLock(const OltFiles& target, Capture capture,
                                              files::FileSystem& fs) {
  const std::string file = target.filenameCaptureLock(capture);
  core::Result<files::FileLock> lock = fs.TryLock(file);
  if (lock.ok() || lock.status().code() == core::Code::kBusy) return lock;
  return core::Status::Error(lock.status().code(), "Erro gerando arquivo de lock " +
                                                      options::Escape(file) + ": " +
                                                      options::Escape(lock.error()));
}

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
  switch (outcome->state) {
    case CaptureState::kStarted: view.shows = BesideCapture::kStopped; break;
    case CaptureState::kFailed: view.shows = BesideCapture::kFailed; break;
    case CaptureState::kCompleted: break;
  }
  return view;
}

std::string WithNote(std::string report, std::string_view note) {
  if (report.find("<text>") != std::string::npos) return report;
  const size_t end = report.rfind("</prtg>");
  if (end == std::string::npos) return report;
  report.insert(end, "<text>" + std::string(note) + "</text>");
  return report;
}

std::string RunningNote(std::string_view capture, const clk::LocalTime& since) {
  return "A new " + std::string(capture) + " is under way since " + FormatOutcomeTime(since) +
         ": these are the readings of the one before it";
}

}  // namespace util
