// The failure of a file the sensor could not write: a stamp, an outcome
// file or a report. Every such failure is told in one form, the log
// message "<what> <file>: <reason>", so the operator finds the file and the
// system's reason in the same place whatever the file was.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace util {

// A kFileWrite status for `file`, which `written` (the file system's
// failure) did not write: its text "<what> <file>: <reason>", the file name
// and the reason escaped as in every log line (options::Escape), and as its
// cause the file system's text as it was.
core::Status FileNotWritten(std::string_view what, const std::string& file,
                            const core::Status& written);

}  // namespace util
