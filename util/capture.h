// The capture run: reads the whole OLT once and rewrites the report files of
// its address. Failures are logged; the fatal ones end the process.
#pragma once

#include <string>

#include "oltclient/fiberhome.h"
#include "util/filenames.h"

namespace util {

// Sets `olt` to read `target` with `community` as every capture does: SNMP
// v2c on port 161, 30 seconds a request, at most 90 OIDs a GET.
void ConfigureSnmp(oltclient::Fiberhome& olt, const std::string& target,
                   const std::string& community);

// Reads the OLT at target.address() with `community` and writes the files
// of `target`.
void captureData(const OltFiles& target, const std::string& community);

}  // namespace util
