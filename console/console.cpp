/*
 * Writes bytes to the standard streams, flushing after each write, and ends the process.
 */
#include <cstdio>
#include <cstdlib>

#include "console/console.h"

namespace console {

bool WriteOut(std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  // Buffered bytes may fail only at the flush, so fwrite's count is not enough.
  return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

void WriteErr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void Exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace console
