#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "console/console.h"

// The command line reaches main() through the MinGW-w64 C runtime, which
// keeps argv[0] as the caller wrote it and leaves wildcards alone (its
// _dowildcard is 0 unless a program sets it), so "-slot *" stays a word.

namespace console {

// In text mode the C runtime writes CR LF for every LF; the sensor's output
// is compared byte for byte, so both streams carry the bytes unchanged.
void UseBinaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Windows raises no signal for a closed pipe: the write fails.
void ReportBrokenPipes() {}

}  // namespace console
