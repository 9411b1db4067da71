// The failure of a file the sensor could not write: a stamp, an outcome
// file or a report. Every such failure is told in one form, the log
// message "<head> <file>: <reason>" (util/messages.h), so the operator
// finds the file and the system's reason in the same place whatever the
// file was.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace util {

// A kFileWrite status for `file`, which `written` (the file system's
// failure) did not write: its text msg::FileNotWritten(head, file, reason),
// escaped as in every log line, and as its cause the file system's text as
// it was. `head` is one of the msg::k...NotWritten heads.
core::Status FileNotWritten(std::string_view head, const std::string& file,
                            const core::Status& written);

// The same for a report file that the report kind `kind` prints
// (msg::ReportNotWritten).
core::Status ReportNotWritten(std::string_view kind, const std::string& file,
                              const core::Status& written);

}  // namespace util
