// The outcome of an OLT's last capture, kept in a small file beside its
// reports: a capture records that it began, then replaces that with its
// failure or with its completion. A call that finds no capture due reads it,
// so that every sensor of the OLT shows a failed or unfinished capture, not
// the reports of an earlier one as if they were current.
//
// The file is text for the operator who opens it, of one or two lines:
//   started <unix seconds>
//   failed <unix seconds>
//   <the failure's error-document text>
//   completed <unix seconds>
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "util/escaped_text.h"

namespace util {

enum class CaptureState {
  kStarted,    // begun, not (yet) completed: running, or stopped part-way
  kFailed,     // ended without new reports; `text` says why
  kCompleted,  // every report written (or its failure passed up for the log)
};

struct CaptureOutcome {
  CaptureState state = CaptureState::kCompleted;
  clk::TimePoint at;  // when the capture began (kStarted) or ended; whole seconds
  EscapedText text;   // kFailed: the error-document text
};

// The file content for `outcome`; `at` is kept in whole seconds and `text`
// on one line (a line end in it is escaped, though none is expected), cut
// between two characters to the kMaxErrorTextBytes an error document
// carries, so that what is written is always read back whole.
std::string FormatCaptureOutcome(const CaptureOutcome& outcome);

// The outcome a file content holds, or nothing when it is not of the form
// FormatCaptureOutcome gives (an older program's file, or garbage; a failure
// text with a control character or invalid UTF-8, which no log message of
// this program holds, among them).
std::optional<CaptureOutcome> ParseCaptureOutcome(std::string_view content);

// Replaces `file` with `outcome` (files::FileSystem::Replace: whole or not
// at all). On failure the error is the system's, as Replace gives it.
core::Status RecordCaptureOutcome(const std::string& file, const CaptureOutcome& outcome,
                                  files::FileSystem& fs);

// Records `state` at clock.Now() (with `text` for kFailed) in `file`. On
// failure a kFileWrite status whose text is the log message "Erro gerando
// arquivo <file>: <reason>" (msg::FileNotWritten): the caller logs it and
// goes on, a capture's reports are worth having all the same.
core::Status KeepCaptureOutcome(const std::string& file, CaptureState state,
                                const clk::Clock& clock, files::FileSystem& fs,
                                EscapedText text = EscapedText());

// The outcome stored in `file`; nothing when there is no such file or it
// cannot be read or parsed: no capture of this program has recorded one, so
// there is nothing to say beyond the reports.
std::optional<CaptureOutcome> ReadCaptureOutcome(const std::string& file,
                                                 const files::FileSystem& fs);

// A moment in the form of the log lines (logging::FormatLogTime), local
// time: "2026/12/15 14:03:07".
std::string FormatOutcomeTime(const clk::LocalTime& at);

}  // namespace util
