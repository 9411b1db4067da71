#include "util/health_capture.h"

#include "oltclient/health.h"
#include "options/quote.h"
#include "util/capture.h"
#include "util/health_report.h"

namespace util {

bool needHealthCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  return StampDue(target.filenameHealthStamp(), kHealthWindow, fs, clock);
}

core::Status captureHealth(const OltFiles& target, const std::string& community,
                           oltclient::Fiberhome& olt, files::FileSystem& fs,
                           const clk::Clock& clock) {
  const core::Status stamped =
      StampFile(target.filenameHealthStamp(), "Erro gerando arquivo de stamp da saúde", fs, clock);
  if (!stamped.ok()) return stamped;
  const std::optional<CaptureFailure> failure = RunWithOutcome(
      target.filenameHealthCaptureOutcome(), fs, clock, [&]() -> std::optional<CaptureFailure> {
        ConfigureSnmp(olt, target.address(), community);
        const SharedSocketGuard socket_guard(olt.Snmp);
        const auto health = oltclient::OltGetHealth(olt);
        if (!health.ok()) {
          const core::Status& error = health.status();
          const std::string cause =
              error.cause().empty() ? error.text() : error.text() + ": " + error.cause();
          const std::string text = "Erro capturando a saúde da OLT " +
                                   options::Escape(target.address()) + ": " +
                                   options::Escape(cause);
          return CaptureFailure{text, text};
        }
        writeHealthReport(target, health.value(), fs);
        return std::nullopt;
      });
  return failure ? core::Status::Error(failure->text) : core::Status::Ok();
}

}  // namespace util
