#include <gtest/gtest.h>

#include "options/quote.h"

namespace {

TEST(Quote, EscapesWhatCouldBreakOrHideALine) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "\"\""},
      {"127.0.0.1", "\"127.0.0.1\""},
      {"\x01\xc3\xa9\"\\", "\"\\x01\xc3\xa9\\\"\\\\\""},  // control, é, quote, backslash
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {"\a\b\f\v\x7f", "\"\\a\\b\\f\\v\\x7f\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},                 // not UTF-8
      {"\xc3", "\"\\xc3\""},                          // cut sequence
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                 // overlong "/"
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},        // surrogate
      {"\xc2\x85", "\"\\u0085\""},                    // C1 next-line
      {"\xe2\x80\xae", "\"\\u202e\""},                // right-to-left override
      {"\xe2\x80\xa8", "\"\\u2028\""},                // line separator
      {"\xe6\x97\xa5\xf0\x9f\x98\x80", "\"\xe6\x97\xa5\xf0\x9f\x98\x80\""},  // 日 and an emoji
  };
  for (const auto& c : cases) EXPECT_EQ(options::Quote(c.in), c.out) << c.in;
}

// Inside a log line: the escapes of the quoted form without its quotes. A
// plain address comes out byte for byte.
TEST(Escape, EscapesLikeQuoteButAddsNoQuotes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"127.0.0.1", "127.0.0.1"},
      {"olt-a.example", "olt-a.example"},
      {"x\n2026/01/01 00:00:00 forged", "x\\n2026/01/01 00:00:00 forged"},
      {"a\rb\x1b[2J", "a\\rb\\x1b[2J"},
      {"a\\nb", "a\\\\nb"},  // a typed backslash cannot pass for an escape
      {"say \"hi\"", "say \"hi\""},
      {"\xff\xc3", "\\xff\\xc3"},
      {"\xe2\x80\xae" "moc.", "\\u202emoc."},
      {"ol\xc3\xa9", "ol\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(options::Escape(c.in), c.out) << c.in;
}

}  // namespace
