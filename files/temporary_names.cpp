#include "files/temporary_names.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "files/files.h"

namespace files {
namespace {

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Several sensor processes may pick names in one directory at the same
// moment: the seed mixes the system's entropy with the time, and the caller
// creates the file exclusively and picks again on a clash.
uint64_t NextRandom() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    const uint64_t entropy = (static_cast<uint64_t>(device()) << 32) ^ device();
    const auto now = static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{entropy, entropy >> 32, now, now >> 32,
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&device))};
    return std::mt19937_64(seed);
  }();
  return generator();
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryRandomDigits + kTemporarySuffix.size()) {
    return false;
  }
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  if (name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  for (char c : name.substr(kTemporaryPrefix.size(), kTemporaryRandomDigits)) {
    if (!IsLowerHexDigit(c)) return false;
  }
  return true;
}

std::string TemporaryNameBeside(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name += kTemporaryPrefix;
  static const char kDigits[] = "0123456789abcdef";
  uint64_t random = NextRandom();
  for (size_t i = 0; i < kTemporaryRandomDigits; ++i, random >>= 4) name += kDigits[random & 15];
  name += kTemporarySuffix;
  return name;
}

void TryTemporaryNamesBeside(const std::string& path, std::string& name,
                             const std::function<bool(const std::string&)>& tryCreate) {
  // Sixteen clashes in a row mean something other than chance is at work.
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = TemporaryNameBeside(path);
    if (tryCreate(name)) return;
  }
}

}  // namespace files
