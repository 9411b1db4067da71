// The signal capture: every 30 minutes at most, the receive power of the
// OLT's ONLINE ONUs, written as the signal reports. It has a stamp of its
// own and touches neither the lock stamp nor the online and state reports,
// so the five-minute capture reads what it always read.
#pragma once

#include <chrono>
#include <string>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/filenames.h"

namespace util {

// How often the OLT is asked for its optical readings.
inline constexpr auto kSignalWindow = std::chrono::minutes(30);
// Three signal windows: a signal report this old was not refreshed by the
// signal captures that should have run since.
inline constexpr auto kSignalReportMaxAge = std::chrono::minutes(90);

// A signal capture is due when the signal stamp of `target` cannot be looked
// up, its modification time is 30 minutes before `now` or earlier, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needSignalCapture(const OltFiles& target, const files::FileSystem& fs,
                       const clk::Clock& clock);

// Writes the signal stamp (the local time now, in the lock stamp's form,
// replaced whole), removes temporary files older than ten minutes, reads
// the OLT at target.address() with `community` through `olt`
// (oltclient::OnuGetSignal) and writes the signal reports (writeSignalReports).
// The stamp comes first, so that the OLT's other sensors wait a window even
// when the read fails. Errors, with nothing read from the OLT on the first:
//   "Erro gerando arquivo de stamp do sinal <file>: <reason>"
//   "Erro capturando o sinal óptico da OLT <address>: <cause>"
// (file and address escaped as in log lines); on either, the signal reports
// stay as they were. After the stamp, the signal outcome file
// (filenameSignalCaptureOutcome, capture_outcome.h) says "started", then
// "failed" with the second error's text, or "completed" once the last
// signal report is written. The command prints a signal report as the others
// (readFile), current for kSignalReportMaxAge.
core::Status captureSignal(const OltFiles& target, const std::string& community,
                           oltclient::Fiberhome& olt, files::FileSystem& fs,
                           const clk::Clock& clock);

}  // namespace util
