// Feeds every file of the saved corpus to the decoder's fuzz entry point,
// without libFuzzer, so the normal test run keeps those inputs covered.
// Usage: snmp_decode_replay CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "decode_entry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so any over-read leaves it.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    FuzzSnmpDecode(input.data(), input.size());
    ++count;
  }
  if (count == 0) {
    std::fprintf(stderr, "no corpus files in %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu passed, 0 failed\n", count);
  return 0;
}
