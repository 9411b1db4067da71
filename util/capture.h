// The capture run: reads the whole OLT once and rewrites the report files of
// its address. A failure is passed back with what the command shows of it;
// nothing here ends the process or writes to standard output.
#pragma once

#include <optional>
#include <string>

#include "util/filenames.h"

namespace util {

// Why a capture run failed. `message` is the log line's text, as the sensor
// has always logged it ("Erro capturando AuthList", "OID Não encontrado",
// "Erro capturando status das ONUs", ...); `text` is the error document's
// text: that message followed by the cause and the OLT's address. Both are
// escaped as log lines are (options::Escape), ready for
// ErrorDocumentForMessage.
struct CaptureFailure {
  std::string message;
  std::string text;
};

// Reads the OLT at target.address() with `community` and writes the files
// of `target`. Returns nothing when the reports were written (a report that
// could not be written is logged, and the others are written all the same),
// or the failure that left the stored reports as they were. The outcome file
// (filenameCaptureOutcome, capture_outcome.h) says "started" from just after
// the lock stamp, then "failed" with the failure's text, or "completed" once
// the last report is written; one that cannot be written is logged
// ("Erro gerando arquivo <file>: <reason>") and the capture goes on.
std::optional<CaptureFailure> captureData(const OltFiles& target, const std::string& community);

}  // namespace util
