// The health capture: every five minutes at most, the OLT's cards, PON ports
// and temperature (oltclient::Olt::ReadHealth), written as the health report.
// It has a stamp and an outcome file of its own and touches neither the lock
// stamp nor any ONU report, so the ONU capture never waits for it. Its row
// (kHealthCapture) runs through the capture pipeline (capture_pipeline.h).
#pragma once

#include "util/capture_pipeline.h"

namespace util {

// The health capture: stamp filenameHealthStamp ("Erro gerando arquivo de
// stamp da saúde"), outcome filenameHealthCaptureOutcome, window
// kCaptureWindow, reports current for kReportMaxAge. Its reader
// (QueryReader, query_reader.h) reads Olt::ReadHealth and writes
// writeHealthReport; a failed read is "Erro capturando a saúde da OLT
// <address>: <step>: <cause>". A failed capture is tried again
// kCaptureRetry after its stamp.
extern const CaptureKind kHealthCapture;

}  // namespace util
