// The health capture: every five minutes at most, the OLT's cards, PON ports
// and temperature (oltclient::OltGetHealth), written as the health report. It
// has a stamp and an outcome file of its own and touches neither the lock
// stamp nor any ONU report, so the ONU capture never waits for it.
#pragma once

#include <chrono>
#include <string>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/filenames.h"

namespace util {

// How often the OLT is asked for its health, and how long its report stays
// current (three windows, as the online reports).
inline constexpr auto kHealthWindow = std::chrono::minutes(5);
inline constexpr auto kHealthReportMaxAge = std::chrono::minutes(15);

// Due when the health stamp of `target` is (StampDue).
bool needHealthCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock);

// Writes the health stamp, then, with the health outcome file saying
// "started" and then "failed" or "completed", reads the OLT at
// target.address() with `community` through `olt` and writes the health
// report (writeHealthReport). Errors, with nothing read on the first:
//   "Erro gerando arquivo de stamp da saúde <file>: <reason>"
//   "Erro capturando a saúde da OLT <address>: <step>: <cause>"
// (escaped as in log lines); on either, the report stays as it was.
core::Status captureHealth(const OltFiles& target, const std::string& community,
                           oltclient::Fiberhome& olt, files::FileSystem& fs,
                           const clk::Clock& clock);

}  // namespace util
