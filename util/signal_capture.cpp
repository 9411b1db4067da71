/*
 * Binds the signal capture to the shared pipeline: one constant row holds its files, time limits
 * and reader, and both functions pass on that same row, so the due check and the run cannot follow
 * different settings.
 */
#include "util/signal_capture.h"

#include "util/capture_times.h"
#include "util/messages.h"
#include "util/query_reader.h"
#include "util/signal_report.h"

namespace util {

// Entries go by position. ReadSignal's result type must match what writeSignalReports takes.
const CaptureKind kSignalCapture{
    msg::kSignalCaptureName,
    &OltFiles::filenameSignalStamp,
    msg::kSignalStampNotWritten,
    &OltFiles::filenameSignalCaptureOutcome,
    Capture::kSignal,
    kSignalWindow,
    kSignalReportMaxAge,
    QueryReader(msg::kSignalNotRead, &oltclient::Olt::ReadSignal, writeSignalReports),
    kSignalRetry};

bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock) {
  return CaptureDue(kSignalCapture, target, fs, clock);
}

CaptureRun captureSignal(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                         const clk::Clock& clock) {
  return RunCapture(kSignalCapture, target, olt, fs, clock);
}

}  // namespace util
