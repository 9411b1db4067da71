// The integer syntax of numeric options: an optional sign, then decimal
// digits, or digits after the prefix 0x (hexadecimal), 0b (binary), 0o or a
// lone leading 0 (octal); prefix letters and digits in either case; single
// underscores between digits and after a prefix.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace options {

inline constexpr const char* kParseError = "parse error";
inline constexpr const char* kOutOfRange = "value out of range";

// The value of `text` as a signed 32-bit integer, or the error kParseError
// (malformed) or kOutOfRange (well formed but beyond 32 bits).
core::Result<int32_t> ParseInt32(std::string_view text);

}  // namespace options
