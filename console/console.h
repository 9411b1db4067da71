// Standard output, standard error and the process exit. Everything the
// program prints goes through here so that line ends stay a single LF on
// every platform and nothing buffered is lost at exit.
#pragma once

#include <string_view>

namespace console {

// Puts standard output and standard error in binary mode where the platform
// would otherwise turn LF into CR LF. Call once at start-up.
void UseBinaryStreams();

// Write bytes unchanged. Thread safe (one call's bytes are not interleaved
// with another's on the same stream).
void WriteOut(std::string_view bytes);
void WriteErr(std::string_view bytes);

// Flushes both streams and ends the process with `status` at once, without
// running static destructors (other threads may still be running).
[[noreturn]] void Exit(int status);

}  // namespace console
