// The capture run: reads the whole OLT once and rewrites the report files of
// its address. Failures are logged; the fatal ones end the process.
#pragma once

#include <string>

void captureData(const std::string& target, const std::string& community);
