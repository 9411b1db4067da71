// The signal capture: every 30 minutes at most, the receive power of the
// OLT's ONLINE ONUs, written as the signal reports. It has a stamp of its
// own and touches neither the lock stamp nor the online and state reports,
// so the five-minute capture reads what it always read. Its row
// (kSignalCapture) runs through the capture pipeline (capture_pipeline.h).
#pragma once

#include "clock/clock.h"
#include "files/files.h"
#include "oltclient/olt.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The signal capture: stamp filenameSignalStamp ("Erro gerando arquivo de
// stamp do sinal"), outcome filenameSignalCaptureOutcome, window
// kSignalWindow, reports current for kSignalReportMaxAge. Its reader
// (QueryReader, query_reader.h) reads Olt::ReadSignal and writes
// writeSignalReports; a failed read is "Erro capturando o sinal óptico da
// OLT <address>: <cause>". A failed capture is tried again
// kSignalRetry after its stamp.
extern const CaptureKind kSignalCapture;

// A signal capture is due when the signal stamp of `target` cannot be looked
// up, its modification time is 30 minutes before `now` or earlier, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock);

// The signal capture of `target` through `olt`, when one is due: RunCapture
// with kSignalCapture.
CaptureRun captureSignal(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                         const clk::Clock& clock);

}  // namespace util
