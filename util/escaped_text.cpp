/*
 * Escapes raw bytes once, or admits text that is escaped already: Checked tests it in every build,
 * Fixed only where assert is active, Carried not at all.
 */
#include "util/escaped_text.h"

#include <cassert>
#include <ostream>

#include "options/quote.h"

namespace util {

bool IsEscapedForm(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
  // The characters a, \, n become a, \, \, n, just as Escape makes them; a raw line break stays as
  // it is here but Escape rewrites it, so the comparison fails.
  for (char c : text) {
    doubled += c;
    if (c == '\\') doubled += c;
  }
  return options::Escape(text) == doubled;
}

EscapedText EscapedText::Fixed(std::string_view text) {
  assert(options::Escape(text) == text);
  return EscapedText(std::string(text));
}

EscapedText EscapedText::Escape(std::string_view raw) {
  return EscapedText(options::Escape(raw));
}

EscapedText EscapedText::Number(int64_t value) { return EscapedText(std::to_string(value)); }

std::optional<EscapedText> EscapedText::Checked(std::string_view text) {
  if (!IsEscapedForm(text)) return std::nullopt;
  return EscapedText(std::string(text));
}

EscapedText EscapedText::Carried(std::string text) { return EscapedText(std::move(text)); }

std::ostream& operator<<(std::ostream& out, const EscapedText& text) { return out << text.str(); }

}  // namespace util
