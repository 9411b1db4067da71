#include "util/health_capture.h"

#include "oltclient/health.h"
#include "util/capture.h"
#include "util/capture_times.h"
#include "util/health_report.h"
#include "util/messages.h"

namespace util {

CaptureRead ReadHealthCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& /*clock*/) {
  ConfigureSnmp(olt, target.address(), community);
  const auto health = oltclient::OltGetHealth(olt);
  if (!health.ok()) {
    return CaptureRead{QueryFailure(msg::kHealthNotRead, target, health.status()), {}};
  }
  return CaptureRead{std::nullopt, writeHealthReport(target, health.value(), fs)};
}

// The cards and ports change as often as the ONUs do, and their tables cost
// the OLT little: the window of the five-minute capture.
const CaptureKind kHealthCapture{msg::kHealthCaptureName,
                                 &OltFiles::filenameHealthStamp,
                                 msg::kHealthStampNotWritten,
                                 &OltFiles::filenameHealthCaptureOutcome,
                                 Capture::kHealth,
                                 kCaptureWindow,
                                 kReportMaxAge,
                                 ReadHealthCapture};

}  // namespace util
