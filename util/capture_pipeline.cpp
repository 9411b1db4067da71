#include "util/capture_pipeline.h"

#include "util/capture_outcome.h"
#include "util/capture_times.h"
#include "util/file_failure.h"
#include "util/lock_stamp.h"

namespace util {

namespace {

// A temporary file lives for the moment between a write and its rename; one
// this old belongs to a process that was killed in between.
constexpr auto kTemporaryMaxAge = std::chrono::minutes(10);

// Records `state` in the outcome file; one that cannot be written becomes a
// note of `run`.
void KeepOutcome(const std::string& file, CaptureState state, const EscapedText& text,
                 const clk::Clock& clock, files::FileSystem& fs, CaptureRun& run) {
  core::Status written = KeepCaptureOutcome(file, state, clock, fs, text);
  if (!written.ok()) run.notes.push_back(std::move(written));
}

// What a stamp made at `stamped` says of a capture at `now`, before the
// outcome is looked at.
enum class StampSays {
  kDue,          // none, expired, or ahead of the clock
  kHoldsOff,     // within the window
  kDueIfFailed,  // past retryAfter: due when the capture of this stamp failed
};

StampSays ReadStamp(const CaptureKind& kind, const core::Result<clk::TimePoint>& stamped,
                    clk::TimePoint now) {
  if (!stamped.ok()) return StampSays::kDue;
  if (stamped.value() > now + kFutureTolerance) return StampSays::kDue;
  if (stamped.value() <= now - kind.window) return StampSays::kDue;
  if (stamped.value() > now - kind.retryAfter) return StampSays::kHoldsOff;
  return StampSays::kDueIfFailed;
}

// Only a failure is tried again early: a capture that is running, or was
// stopped by the sensor's timeout, would only be stopped again.
bool RetriedEarly(const std::optional<CaptureOutcome>& outcome, clk::TimePoint stamped) {
  return outcome && outcome->state == CaptureState::kFailed && DescribesStamp(*outcome, stamped);
}

// What a call that does not capture shows: from whether another process
// holds the lock, the stamp's time while it holds off the next capture, and
// the outcome file. Each file is looked at once, the outcome first: a
// capture stamps before it records "started", so an outcome of a capture
// comes with its stamp or a later one, never with the stamp before it,
// which would make a capture just begun look like one that has held the
// lock since that older stamp.
BesideCaptureView LookBesideCapture(const CaptureKind& kind, const OltFiles& target,
                                    bool lockBusy, const files::FileSystem& fs,
                                    const clk::Clock& clock) {
  const std::optional<CaptureOutcome> outcome = ReadCaptureOutcome((target.*kind.outcome)(), fs);
  const core::Result<clk::TimePoint> time = fs.RegularFileTime((target.*kind.stamp)());
  const clk::TimePoint now = clock.Now();
  const StampSays says = ReadStamp(kind, time, now);
  const bool due = says == StampSays::kDue ||
                   (says == StampSays::kDueIfFailed && RetriedEarly(outcome, time.value()));
  // The capture of an expired stamp began and still holds the lock: it has
  // held it since the stamp, and may hang. (A holder about to stamp anew
  // finds the outcome of the capture before it completed or failed.)
  const bool held = due && lockBusy && time.ok() && time.value() <= now - kind.window &&
                    outcome && outcome->state == CaptureState::kStarted &&
                    DescribesStamp(*outcome, time.value());
  std::optional<clk::TimePoint> stamped;
  if (!due || held) stamped = time.value();
  BesideCaptureView view = ViewBesideCapture(lockBusy, stamped, outcome);
  view.held = held;
  return view;
}

}  // namespace

bool CaptureDue(const CaptureKind& kind, const OltFiles& target, const files::FileSystem& fs,
                const clk::Clock& clock) {
  const core::Result<clk::TimePoint> stamped = fs.RegularFileTime((target.*kind.stamp)());
  switch (ReadStamp(kind, stamped, clock.Now())) {
    case StampSays::kDue: return true;
    case StampSays::kHoldsOff: return false;
    case StampSays::kDueIfFailed: break;
  }
  return RetriedEarly(ReadCaptureOutcome((target.*kind.outcome)(), fs), stamped.value());
}

core::Status StampFile(const std::string& file, std::string_view failure, files::FileSystem& fs,
                       const clk::Clock& clock) {
  const core::Status written = fs.Replace(file, FormatLockStamp(clock.ToLocal(clock.Now())));
  if (written.ok()) return written;
  return FileNotWritten(failure, file, written);
}

CaptureRun RunCapture(const CaptureKind& kind, const OltFiles& target, oltclient::Olt& olt,
                      files::FileSystem& fs, const clk::Clock& clock) {
  CaptureRun run;
  // Only the holder of the lock looks at the stamp to capture: of calls
  // started together, one captures. Busy means a capture runs (or another
  // call is looking); any other failure leaves this call unable to tell.
  core::Result<files::FileLock> lock = TakeCaptureLock(target, kind.lock, fs);
  if (!lock.ok() && lock.status().code() != core::Code::kBusy) {
    // TakeCaptureLock made its text from the catalogue.
    run.failure = CaptureFailure{lock.status(), EscapedText::Carried(lock.error())};
    return run;
  }
  if (!lock.ok() || !CaptureDue(kind, target, fs, clock)) {
    run.lockBusy = !lock.ok();
    run.beside = LookBesideCapture(kind, target, !lock.ok(), fs, clock);
    return run;
  }
  run.ran = true;
  // Without the stamp every call of every sensor of this OLT would read it
  // again: no reading is worth that.
  core::Status stamped = StampFile((target.*kind.stamp)(), kind.stampFailure, fs, clock);
  if (!stamped.ok()) {
    EscapedText text = EscapedText::Carried(stamped.text());  // FileNotWritten's
    run.failure = CaptureFailure{std::move(stamped), std::move(text)};
    return run;
  }
  // From here until the outcome below replaces it, every other call of this
  // OLT's sensors finds the capture begun and not completed.
  const std::string outcome = (target.*kind.outcome)();
  KeepOutcome(outcome, CaptureState::kStarted, EscapedText(), clock, fs, run);
  fs.RemoveTemporariesOlderThan(clock.Now() - kTemporaryMaxAge);
  CaptureRead read = kind.read(target, olt, fs, clock);
  for (core::Status& note : read.notes) run.notes.push_back(std::move(note));
  if (read.failure) {
    KeepOutcome(outcome, CaptureState::kFailed, read.failure->text, clock, fs, run);
  } else {
    KeepOutcome(outcome, CaptureState::kCompleted, EscapedText(), clock, fs, run);
  }
  run.failure = std::move(read.failure);
  return run;
}

}  // namespace util
