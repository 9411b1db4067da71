#include "util/signal_capture.h"

#include "oltclient/signal.h"
#include "util/capture.h"
#include "util/capture_times.h"
#include "util/messages.h"
#include "util/signal_report.h"

namespace util {

CaptureRead ReadSignalCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& /*clock*/) {
  ConfigureSnmp(olt, target.address(), community);
  const auto onus = oltclient::OnuGetSignal(olt);
  if (!onus.ok()) {
    return CaptureRead{QueryFailure(msg::kSignalNotRead, target, onus.status()),
                       {}};
  }
  return CaptureRead{std::nullopt, writeSignalReports(target, onus.value(), fs)};
}

const CaptureKind kSignalCapture{msg::kSignalCaptureName,
                                 &OltFiles::filenameSignalStamp,
                                 msg::kSignalStampNotWritten,
                                 &OltFiles::filenameSignalCaptureOutcome,
                                 Capture::kSignal,
                                 kSignalWindow,
                                 kSignalReportMaxAge,
                                 ReadSignalCapture};

bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  return CaptureDue(kSignalCapture, target, fs, clock);
}

CaptureRun captureSignal(const OltFiles& target, const std::string& community,
                         oltclient::Fiberhome& olt, files::FileSystem& fs,
                         const clk::Clock& clock) {
  return RunCapture(kSignalCapture, target, community, olt, fs, clock);
}

}  // namespace util
