// The health capture: every five minutes at most, the OLT's cards, PON ports
// and temperature (oltclient::OltGetHealth), written as the health report. It
// has a stamp and an outcome file of its own and touches neither the lock
// stamp nor any ONU report, so the ONU capture never waits for it. Its row
// (kHealthCapture) runs through the capture pipeline (capture_pipeline.h).
#pragma once

#include <string>

#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The health capture: stamp filenameHealthStamp ("Erro gerando arquivo de
// stamp da saúde"), outcome filenameHealthCaptureOutcome, window
// kCaptureWindow, reports current for kReportMaxAge, reader
// ReadHealthCapture, tried again kCaptureRetry after a failed one.
extern const CaptureKind kHealthCapture;

// Reads the OLT at target.address() with `community` through `olt`
// (oltclient::OltGetHealth) and writes the health report
// (writeHealthReport). The failure, when the OLT could not be read, left the
// report as it was; its log message and text are both "Erro capturando a
// saúde da OLT <address>: <step>: <cause>" (escaped as in log lines). The
// notes: the report file, when it could not be written.
CaptureRead ReadHealthCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& clock);

}  // namespace util
