/*
 * Fixes which texts ParseInt32 accepts, the values they give, and which of its two errors a
 * refused text gets. Well-formed numbers that do not fit are kept apart from text that is no
 * number at all.
 */
#include <gtest/gtest.h>

#include "options/parse_int.h"

namespace {

struct Case {
  const char* text;
  int32_t value;
};

// A leading 0 means octal, so "00016" is 1*8 + 6 = 14. An underscore may stand between digits or
// right after a base prefix, as in "0x_10".
TEST(ParseInt32, AcceptsEveryDocumentedForm) {
  const Case cases[] = {
      {"16", 16},       {"+16", 16},         {"0x10", 16},     {"0X10", 16},
      {"0x1_0", 16},    {"0x_10", 16},       {"020", 16},      {"0o20", 16},
      {"0O20", 16},     {"0b10000", 16},     {"0B1_0000", 16}, {"1_6", 16},
      {"010", 8},       {"00016", 14},       {"0_7", 7},       {"-0", 0},
      {"-0x10", -16},   {"0", 0},            {"0xFf", 255},    {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},            {"-0x80000000", INT32_MIN},
  };
  for (const Case& c : cases) {
    auto parsed = options::ParseInt32(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.value) << c.text;
  }
}

// The sign counts towards the range: 0x80000000 is 2147483648, one too many, yet "-0x80000000" is
// accepted above as INT32_MIN.
TEST(ParseInt32, RefusesValuesBeyondThirtyTwoBits) {
  for (const char* text : {"2147483648", "-2147483649", "0x80000000", "99999999999999999999",
                           "4294967296", "0xFFFFFFFFF"}) {
    auto parsed = options::ParseInt32(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "value out of range") << text;
  }
}

// "08" fails because 8 is no octal digit, and the Arabic-Indic five because only ASCII digits
// count.
TEST(ParseInt32, RefusesMalformedText) {
  const std::string arabic_indic_five = "\xd9\xa5";
  for (const std::string& text :
       {std::string(), std::string(" 5"), std::string("5 "), std::string("abc"),
        std::string("_16"), std::string("16_"), std::string("1__6"), std::string("0_x10"),
        std::string("0x"), std::string("0b"), std::string("08"), std::string("1e3"),
        std::string("0xg"), std::string("+-5"), std::string("--5"), std::string("1=2"),
        std::string("+"), std::string("-"), std::string("0b2"), std::string("0o8"),
        arabic_indic_five}) {
    auto parsed = options::ParseInt32(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "parse error") << text;
  }
}

}  // namespace
