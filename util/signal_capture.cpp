#include "util/signal_capture.h"

#include "oltclient/signal.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/signal_report.h"

namespace util {

bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  return StampDue(target.filenameSignalStamp(), kSignalWindow, fs, clock);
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
          // The step that failed, then what failed underneath it.
          const core::Status& why = onus.status();
          const std::string said =
              why.cause().empty() ? why.text() : why.text() + ": " + why.cause();
          const std::string text = "Erro capturando o sinal óptico da OLT " +
                                   options::Escape(target.address()) + ": " +
                                   options::Escape(said);
          return CaptureFailure{text, text};
        }
        writeSignalReports(target, onus.value(), fs);
        return std::nullopt;
      });
  return failure ? core::Status::Error(failure->text) : core::Status::Ok();
}

}  // namespace util
