// Names of this program's temporary files (the form is in files.h). Shared
// by the platform implementations of the file system.
#pragma once

#include <functional>
#include <string>

namespace files {

// A fresh temporary name in the directory of `path` (the part up to its last
// "/" or "\", none for a bare name). Its length does not depend on `path`'s
// file name, so it fits wherever a short name does. Thread safe.
std::string TemporaryNameBeside(const std::string& path);

// Calls `tryCreate` with fresh temporary names beside `path` until it returns
// true (it created the file exclusively, or failed for another reason than
// an existing file of that name), at most 16 times, and leaves the last name
// tried in `name`. The platform's creation call and its error stay with the
// caller; this only picks names and gives up on endless clashes.
void TryTemporaryNamesBeside(const std::string& path, std::string& name,
                             const std::function<bool(const std::string&)>& tryCreate);

}  // namespace files
