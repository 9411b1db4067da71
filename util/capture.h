// The five-minute capture: reads the whole OLT once (its authorisation list,
// then the status of every ONU) and rewrites the online and state reports of
// its address. Its row (kOnlineCapture) runs through the capture pipeline
// (capture_pipeline.h); nothing here logs, prints or ends the process.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The five-minute capture: stamp filenameLock ("Erro gerando arquivo de
// lock"), outcome filenameCaptureOutcome, window kCaptureWindow, reports
// current for kReportMaxAge, reader ReadOnlineCapture.
extern const CaptureKind kOnlineCapture;

// Reads the OLT at target.address() with `community` through `olt` and
// writes the online reports, then the state reports, of `target`, then
// replaces its ONU history (onu_history.h, filenameOnuHistory) as of
// clock.Now(). The failure, when the OLT could not be read, left every
// report and the history as they were; its status text is the log message
// ("Erro capturando AuthList", "OID Não encontrado", "Erro capturando status
// das ONUs", ...) and its text that message with the cause and the OLT's
// address. The notes, in order: a status query that could not connect says
// why first; a history that was torn, foreign or future-dated, ignored and
// rebuilt (msg::HistoryIgnored: "Histórico de ONUs <file> ignorado (<why>):
// recomeça com esta captura"); every report file that could not be written; a history that
// could not be written ("Erro gerando arquivo <file>: <reason>").
CaptureRead ReadOnlineCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& clock);

// A capture is due when the lock file of `ip` cannot be looked up, its
// modification time is not later than `now` minus five minutes, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock);

// The five-minute capture of `target` with `community` through `olt`, when
// one is due: RunCapture with kOnlineCapture.
CaptureRun captureData(const OltFiles& target, const std::string& community,
                       oltclient::Fiberhome& olt, files::FileSystem& fs, const clk::Clock& clock);

// Sets `olt` to read `target` with `community` as every capture does: SNMP
// v2c on port 161, 30 seconds a request, at most 90 OIDs a GET.
void ConfigureSnmp(oltclient::Fiberhome& olt, const std::string& target,
                   const std::string& community);

// The failure of a reader whose query of the OLT failed with `error`:
// msg::QueryNotRead, "<what> <address>: <the query's text>: <its cause>"
// (the cause left out when empty; `what` msg::kSignalNotRead or
// kHealthNotRead), as log message and document text alike, with the query's
// code.
CaptureFailure QueryFailure(std::string_view what, const OltFiles& target,
                            const core::Status& error);

}  // namespace util
