// The capture run: reads the whole OLT once and rewrites the report files of
// its address. Failures are logged; the fatal ones end the process.
#pragma once

#include <string>

#include "util/filenames.h"

namespace util {

// Reads the OLT at target.address() with `community` and writes the files
// of `target`.
void captureData(const OltFiles& target, const std::string& community);

}  // namespace util
