#include <cstdio>

#include "options/quote.h"

namespace options {
namespace {

// Decodes one UTF-8 sequence at the front of `s`. Returns its length and sets
// `rune`, or returns 0 when the bytes are not a valid, shortest-form sequence
// of a Unicode scalar value.
size_t DecodeRune(std::string_view s, char32_t& rune) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t length;
  char32_t value;
  char32_t least;
  if (b0 < 0x80) {
    rune = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  rune = value;
  return length;
}

// Characters outside ASCII that must not appear raw in a one-line message:
// C1 controls, spaces other than the ASCII space, line and paragraph
// separators, invisible format characters (bidirectional overrides among
// them), private-use characters and noncharacters.
bool IsPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r <= 0x9F || r == 0xA0 || r == 0xAD) return false;
  if (r == 0x61C || r == 0x180E || r == 0x1680) return false;
  if (r >= 0x2000 && r <= 0x200F) return false;
  if (r >= 0x2028 && r <= 0x202F) return false;
  if (r >= 0x205F && r <= 0x206F) return false;
  if (r == 0x3000 || r == 0xFEFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  if (r >= 0xFDD0 && r <= 0xFDEF) return false;
  if ((r & 0xFFFE) == 0xFFFE) return false;
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;
  if (r >= 0xE0000) return false;  // tags, variation selectors supplement, private use
  return true;
}

void AppendHexByte(std::string& out, unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", b);
  out += buf;
}

// Appends `text` to `out` with the escapes of Quote(); the double quote is
// escaped only when `escapeQuote` is set.
void AppendEscaped(std::string& out, std::string_view text, bool escapeQuote) {
  while (!text.empty()) {
    char32_t rune = 0;
    const size_t length = DecodeRune(text, rune);
    if (length == 0) {
      AppendHexByte(out, static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    switch (rune) {
      case '"': out += escapeQuote ? "\\\"" : "\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (IsPrintable(rune)) {
          out.append(text.substr(0, length));
        } else if (rune < 0x80) {
          AppendHexByte(out, static_cast<unsigned char>(rune));
        } else {
          char buf[16];
          if (rune < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(rune));
          } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(rune));
          }
          out += buf;
        }
    }
    text.remove_prefix(length);
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  AppendEscaped(out, text, true);
  out += '"';
  return out;
}

std::string Escape(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, false);
  return out;
}

}  // namespace options
