#include "console/console.h"

namespace console {

// POSIX streams never translate line ends.
void UseBinaryStreams() {}

}  // namespace console
