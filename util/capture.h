// The five-minute capture: reads the whole OLT once (its authorisation list,
// then the status of every ONU) and rewrites the online and state reports of
// its address. Its row (kOnlineCapture) runs through the capture pipeline
// (capture_pipeline.h); nothing here logs, prints or ends the process.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"
#include "files/files.h"
#include "oltclient/olt.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The five-minute capture: stamp filenameLock ("Erro gerando arquivo de
// lock"), outcome filenameCaptureOutcome, window kCaptureWindow, reports
// current for kReportMaxAge, reader ReadOnlineCapture, tried again
// kCaptureRetry after a failed one.
extern const CaptureKind kOnlineCapture;

// Reads the authorisation list of the OLT through `olt`, then the status of
// each ONU of it (asked by position, in the list's order), and writes the
// online reports, then the state reports, of `target`, then replaces its ONU
// history (onu_history.h, filenameOnuHistory) as of clock.Now(). The reports
// count the statuses the OLT gave, however many. The failure, when the OLT
// could not be read, left every report and the history as they were; its
// status has the query's code, its text the log message chosen by the step
// that failed, its cause what failed underneath:
//   kAuthIndex    "Erro capturando AuthList", cause the query's cause
//   kAuthRows     the query's text ("OID Não encontrado", "Valor inesperado
//                 em ..."), cause the query's cause
//   kStatusStart  "Erro capturando status das ONUs", cause the query's text
//   kStatusRows   the query's text ("OID Não encontrado"), its cause
// and its text is that message with ": <cause>" (when there is one) and
// "; OLT <address>", then, when the index walk got no answer at all
// (kAuthIndex, core::Code::kNoAnswer), msg::SilentAgentHint. The notes, in order: each authorisation row left out
// of every count for a place the position index cannot hold
// (KeepCountedPlaces, onu_places.h; a place listed twice counts once,
// without a note); a status query that could not connect (kConnect) says
// why; a history that was torn or foreign,
// ignored and rebuilt (msg::HistoryIgnored: "Histórico de ONUs <file>
// ignorado (<why>): recomeça com esta captura"), or one dated ahead of the clock and read as written
// now (msg::HistoryAhead); every report file that could not be
// written; a history that could not be written ("Erro gerando arquivo
// <file>: <reason>").
CaptureRead ReadOnlineCapture(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                              const clk::Clock& clock);

// A capture is due when the lock file of `ip` cannot be looked up, its
// modification time is not later than `now` minus five minutes (one minute
// when the capture of that stamp failed), or it lies more than a minute
// after `now` (a clock set back since the stamp): CaptureDue.
bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock);

// The five-minute capture of `target` through `olt`, when one is due:
// RunCapture with kOnlineCapture.
CaptureRun captureData(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                       const clk::Clock& clock);

}  // namespace util
