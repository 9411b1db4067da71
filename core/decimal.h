// Unsigned numbers written as decimal text into a caller's buffer: the
// digits std::to_chars gives, two at a time from a table, for the hot
// paths that write a number per ONU (request names, history lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

// The characters "00" to "99", two each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `v` (no sign, no leading zero) at `p`, which
// has room for 10 of them; returns the char after the last.
inline char* PutDecimalDigits(char* p, uint32_t v) {
  const size_t digits = v < 10           ? 1
                        : v < 100        ? 2
                        : v < 1000       ? 3
                        : v < 10000      ? 4
                        : v < 100000     ? 5
                        : v < 1000000    ? 6
                        : v < 10000000   ? 7
                        : v < 100000000  ? 8
                        : v < 1000000000 ? 9
                                         : 10;
  char* const end = p + digits;
  char* q = end;
  while (v >= 100) {
    q -= 2;
    std::memcpy(q, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(q - 2, kDigitPairs + 2 * v, 2);
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace core
