#include "util/signal_capture.h"

#include "oltclient/signal.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/lock_stamp.h"
#include "util/signal_report.h"

namespace util {

namespace {

// As for the lock stamp: a stamp further ahead was made under a clock that
// has since been set back.
constexpr auto kFutureTolerance = std::chrono::minutes(1);
// A temporary file lives for the moment between a write and its rename.
constexpr auto kTemporaryMaxAge = std::chrono::minutes(10);

}  // namespace

bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  const auto stamped = fs.ModificationTime(target.filenameSignalStamp());
  if (!stamped.ok()) return true;
  const clk::TimePoint now = clock.Now();
  if (stamped.value() > now + kFutureTolerance) return true;
  return stamped.value() <= now - kSignalWindow;
}

core::Status captureSignal(const OltFiles& target, const std::string& community,
                           oltclient::Fiberhome& olt, files::FileSystem& fs,
                           const clk::Clock& clock) {
  const std::string stamp = target.filenameSignalStamp();
  const core::Status stamped = fs.Replace(stamp, FormatLockStamp(clock.ToLocal(clock.Now())));
  if (!stamped.ok()) {
    return core::Status::Error("Erro gerando arquivo de stamp do sinal " + options::Escape(stamp) +
                               ": " + options::Escape(stamped.text()));
  }
  // As the capture of the other reports: begun, then failed or completed.
  const std::string outcome = target.filenameSignalCaptureOutcome();
  KeepCaptureOutcome(outcome, CaptureState::kStarted, clock, fs);
  fs.RemoveTemporariesOlderThan(clock.Now() - kTemporaryMaxAge);

  ConfigureSnmp(olt, target.address(), community);
  const SharedSocketGuard socket_guard(olt.Snmp);
  const auto onus = oltclient::OnuGetSignal(olt);
  if (!onus.ok()) {
    const core::Status failed = core::Status::Error(
        "Erro capturando o sinal óptico da OLT " + options::Escape(target.address()) + ": " +
        options::Escape(onus.error()));
    KeepCaptureOutcome(outcome, CaptureState::kFailed, clock, fs, failed.text());
    return failed;
  }
  writeSignalReports(target, onus.value(), fs);
  KeepCaptureOutcome(outcome, CaptureState::kCompleted, clock, fs);
  return core::Status::Ok();
}

}  // namespace util
