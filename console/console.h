// Standard output, standard error and the process exit. Everything the
// program prints goes through here so that line ends stay a single LF on
// every platform and nothing buffered is lost at exit.
#pragma once

#include <string_view>

namespace console {

// Puts standard output and standard error in binary mode where the platform
// would otherwise turn LF into CR LF. Call once at start-up.
void UseBinaryStreams();

// Makes a write to a closed pipe fail like any other failed write instead
// of ending the process by a signal, so that the program can report it.
// Call once at start-up.
void ReportBrokenPipes();

// Write bytes unchanged and flush them. WriteOut returns false when the
// bytes could not all be written (a closed pipe, a full device), or an
// earlier write to standard output failed.
bool WriteOut(std::string_view bytes);
void WriteErr(std::string_view bytes);

// Flushes both streams and ends the process with `status` at once, without
// running static destructors.
[[noreturn]] void Exit(int status);

}  // namespace console
