#include "util/capture_wait.h"

namespace util {

CaptureRun RunCaptureOrWait(const CaptureKind& kind, const OltFiles& target,
                            const std::string& report, oltclient::Olt& olt, files::FileSystem& fs,
                            const clk::Clock& clock, std::chrono::milliseconds patience) {
  CaptureRun run = RunCapture(kind, target, olt, fs, clock);
  if (run.ran || run.failure || !run.lockBusy) return run;
  // A stored report, however old, is answered at once: the capture beside
  // this call shows in its note, and PRTG is not kept waiting.
  const auto stored = fs.ModificationTime(report);
  if (stored.ok() || stored.status().code() != core::Code::kNotFound) return run;
  {
    const core::Result<files::FileLock> ended =
        fs.LockWithin(target.filenameCaptureLock(kind.lock), patience);
    if (!ended.ok()) return run;
    // Dropped here: RunCapture takes it again to decide.
  }
  return RunCapture(kind, target, olt, fs, clock);
}

}  // namespace util
