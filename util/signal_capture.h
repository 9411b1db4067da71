// The signal capture: every 30 minutes at most, the receive power of the
// OLT's ONLINE ONUs, written as the signal reports. It has a stamp of its
// own and touches neither the lock stamp nor the online and state reports,
// so the five-minute capture reads what it always read. Its row
// (kSignalCapture) runs through the capture pipeline (capture_pipeline.h).
#pragma once

#include <string>

#include "clock/clock.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The signal capture: stamp filenameSignalStamp ("Erro gerando arquivo de
// stamp do sinal"), outcome filenameSignalCaptureOutcome, window
// kSignalWindow, reports current for kSignalReportMaxAge, reader
// ReadSignalCapture, tried again kSignalRetry after a failed one.
extern const CaptureKind kSignalCapture;

// Reads the OLT at target.address() with `community` through `olt`
// (oltclient::OnuGetSignal) and writes the signal reports
// (writeSignalReports). The failure, when the OLT could not be read, left
// the signal reports as they were; its log message and text are both
// "Erro capturando o sinal óptico da OLT <address>: <cause>" (escaped as in
// log lines). The notes: every report file that could not be written.
CaptureRead ReadSignalCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& clock);

// A signal capture is due when the signal stamp of `target` cannot be looked
// up, its modification time is 30 minutes before `now` or earlier, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock);

// The signal capture of `target` with `community` through `olt`, when one is
// due: RunCapture with kSignalCapture.
CaptureRun captureSignal(const OltFiles& target, const std::string& community,
                         oltclient::Fiberhome& olt, files::FileSystem& fs,
                         const clk::Clock& clock);

}  // namespace util
