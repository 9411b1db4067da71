// Whole files of the real file system, read and written byte for byte by
// the tests that look at what the code under test left on disk (or lay out
// what it finds there). A file that cannot be read reads as "".
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

inline std::string Slurp(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

inline void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace testfiles
