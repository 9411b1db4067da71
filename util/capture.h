// The capture run: reads the whole OLT once and rewrites the report files of
// its address. Failures are logged; the fatal ones end the process.
#pragma once

#include <string>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "util/filenames.h"

namespace util {

// Stamps the lock file of `target` with the local time of clock.Now()
// (FormatLockStamp), replacing it whole (files::FileSystem::Replace). It
// comes first, before the OLT is contacted, so that the other sensors of this
// OLT print the stored reports instead of reading it too. On failure the
// error text is the log message "Erro gerando arquivo de lock <file>:
// <reason>", the file name and the reason escaped as in every log line.
core::Status StampLockFile(const OltFiles& target, files::FileSystem& fs, const clk::Clock& clock);

// Reads the OLT at target.address() with `community` and writes the files
// of `target`. A lock stamp that cannot be written ends the process with its
// fatal log line before the OLT is contacted.
void captureData(const OltFiles& target, const std::string& community);

}  // namespace util
