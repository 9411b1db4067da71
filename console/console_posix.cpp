#include <signal.h>

#include "console/console.h"

namespace console {

// POSIX streams never translate line ends.
void UseBinaryStreams() {}

void ReportBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace console
