#include "options/parse_int.h"

namespace options {
namespace {

char Lower(char c) { return static_cast<char>(c | 0x20); }

// True when the underscores of `s` (sign already removed) each stand between
// two digits, or between a base prefix and a digit.
bool UnderscoresWellPlaced(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// The magnitude of `s` (no sign) as an unsigned number of at most 32 bits.
core::Result<uint32_t> ParseMagnitude(std::string_view s) {
  if (s.empty()) return core::Status::Error(kParseError);
  const std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = UINT32_MAX;
  uint64_t n = 0;
  bool underscores = false;
  for (const char c : s) {
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      digit = static_cast<unsigned>(Lower(c) - 'a') + 10;
    } else {
      return core::Status::Error(kParseError);
    }
    if (digit >= base) return core::Status::Error(kParseError);
    n = n * base + digit;
    // Stop at the first digit that overflows, as a reader of a long number would.
    if (n > kMax) return core::Status::Error(kOutOfRange);
  }
  if (underscores && !UnderscoresWellPlaced(whole)) return core::Status::Error(kParseError);
  return static_cast<uint32_t>(n);
}

}  // namespace

core::Result<int32_t> ParseInt32(std::string_view text) {
  if (text.empty()) return core::Status::Error(kParseError);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  auto magnitude = ParseMagnitude(text);
  if (!magnitude.ok()) return magnitude.status();
  const uint64_t m = magnitude.value();
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  if (!negative && m >= kLimit) return core::Status::Error(kOutOfRange);
  if (negative && m > kLimit) return core::Status::Error(kOutOfRange);
  const int64_t value = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
  return static_cast<int32_t>(value);
}

}  // namespace options
