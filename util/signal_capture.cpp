#include "util/signal_capture.h"

#include "util/capture_times.h"
#include "util/query_reader.h"
#include "util/signal_report.h"

namespace util {

const CaptureKind kSignalCapture{
    "signal capture",
    &OltFiles::filenameSignalStamp,
    "Erro gerando arquivo de stamp do sinal",
    &OltFiles::filenameSignalCaptureOutcome,
    Capture::kSignal,
    kSignalWindow,
    kSignalReportMaxAge,
    QueryReader("Erro capturando o sinal óptico da OLT", &oltclient::Olt::ReadSignal,
                writeSignalReports),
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
