#include "util/health_capture.h"

#include "util/capture_times.h"
#include "util/health_report.h"
#include "util/messages.h"
#include "util/query_reader.h"

namespace util {

// The cards and ports change as often as the ONUs do, and their tables cost
// the OLT little: the window of the five-minute capture.
const CaptureKind kHealthCapture{
    msg::kHealthCaptureName,
    &OltFiles::filenameHealthStamp,
    msg::kHealthStampNotWritten,
    &OltFiles::filenameHealthCaptureOutcome,
    Capture::kHealth,
    kCaptureWindow,
    kReportMaxAge,
    QueryReader(msg::kHealthNotRead, &oltclient::Olt::ReadHealth, writeHealthReport),
    kCaptureRetry};

}  // namespace util
