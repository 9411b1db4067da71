// Access to the files that the sensor keeps in its working directory. Paths
// are used as given (relative to the working directory); callers make sure a
// path names no other directory.
#pragma once

#include <string>
#include <string_view>

#include "clock/clock.h"
#include "core/result.h"

namespace files {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The modification time of `path`, following symbolic links. Fails when
  // the file is missing or cannot be looked up.
  virtual core::Result<clk::TimePoint> ModificationTime(const std::string& path) const = 0;

  // The whole content of `path`. Fails when it cannot be opened or read.
  virtual core::Result<std::string> ReadAll(const std::string& path) const = 0;

  // Writes `data` to `path` in place: opened for writing, created if missing
  // (permission bits 0644, less the umask), truncated if present, written in
  // one piece and closed. A failed open, write, short write or close fails.
  virtual core::Status WriteInPlace(const std::string& path, std::string_view data) = 0;

  // Replaces `path` with `data` so that a concurrent reader sees either the
  // old content or the new one, never a part: the data goes to a fresh
  // temporary file in the same directory, which is then renamed over `path`.
  // The final file gets the permission bits a direct creation would give.
  // On failure `path` is unchanged and no temporary file is left behind.
  virtual core::Status Replace(const std::string& path, std::string_view data) = 0;
};

// The operating system's file system.
FileSystem& RealFileSystem();

}  // namespace files
