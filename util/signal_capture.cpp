#include "util/signal_capture.h"

#include "oltclient/signal.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/signal_report.h"

namespace util {

namespace {

// As for the lock stamp: a stamp further ahead was made under a clock that
// has since been set back.
constexpr auto kFutureTolerance = std::chrono::minutes(1);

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
  const core::Status stamped =
      StampFile(target.filenameSignalStamp(), "Erro gerando arquivo de stamp do sinal", fs, clock);
  if (!stamped.ok()) return stamped;
  // As the capture of the other reports: begun, then failed or completed.
  const std::optional<CaptureFailure> failure = RunWithOutcome(
      target.filenameSignalCaptureOutcome(), fs, clock, [&]() -> std::optional<CaptureFailure> {
        ConfigureSnmp(olt, target.address(), community);
        const SharedSocketGuard socket_guard(olt.Snmp);
        const auto onus = oltclient::OnuGetSignal(olt);
        if (!onus.ok()) {
          const std::string text = "Erro capturando o sinal óptico da OLT " +
                                   options::Escape(target.address()) + ": " +
                                   options::Escape(onus.error());
          return CaptureFailure{text, text};
        }
        writeSignalReports(target, onus.value(), fs);
        return std::nullopt;
      });
  return failure ? core::Status::Error(failure->text) : core::Status::Ok();
}

}  // namespace util
