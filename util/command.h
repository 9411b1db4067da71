// The sensor command: option parsing, the slot check, the freshness check of
// the stored reports and the printing of the report that was asked for.
#pragma once

#include <string>
#include <vector>

#include "clock/clock.h"
#include "files/files.h"
#include "util/filenames.h"

namespace util {

// A capture is due when the lock file of `ip` cannot be looked up, its
// modification time is not later than `now` minus five minutes, or it lies
// more than a minute after `now` (a clock set back since the stamp).
bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock);
bool needRunOlt(const OltFiles& ip);

// Prints the content of `filename` and one LF on standard output; a file
// that cannot be read (missing, not a regular file, larger than 1 MiB) prints
// the LF alone, and one larger than 1 MiB also logs that. A report last
// written more than 15 minutes before `now` is no current reading: that is
// a fatal log line naming the file and its age in minutes, and nothing is
// printed. A failed write to standard output is fatal too.
void readFile(const std::string& filename, const files::FileSystem& fs, const clk::Clock& clock);
void readFile(const std::string& filename);

// Runs the whole command for the argument list `args` (program path first)
// and returns the exit status: 2 after a command-line error or a request for
// help (a message and the usage text on standard error); 1 when a call of a
// signal kind (signalslot, signalolt) fails: its signal stamp cannot be
// written, the OLT cannot be read, or its report is not current (a log line
// and the error document on standard output); 0 otherwise. A
// fatal condition ends the process with status 1 right after its log line
// (logging::Fatal) and does not return.
int RunSensorCommand(const std::vector<std::string>& args);

}  // namespace util
