// Names of this program's temporary files (the form is in files.h). Shared
// by the platform implementations of the file system.
#pragma once

#include <string>

namespace files {

// A fresh temporary name in the directory of `path` (the part up to its last
// "/" or "\", none for a bare name). Its length does not depend on `path`'s
// file name, so it fits wherever a short name does. Thread safe.
std::string TemporaryNameBeside(const std::string& path);

}  // namespace files
