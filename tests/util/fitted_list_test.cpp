#include "util/fitted_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util {

namespace {

// Each case: the entries, the room, the list. "H: " heads every list.
TEST(FittedList, AsManyAsFitThenTheNumberLeftOut) {
  const std::vector<std::string> three = {"aaaa", "bbbb", "cccc"};  // 19 bytes whole
  const std::vector<std::string> thirty(30, "x");
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    size_t room;
    std::string list;
  };
  const Case cases[] = {
      {"no entry", {}, 100, ""},
      {"all with room to spare", three, 100, "H: aaaa, bbbb, cccc"},
      {"all in exactly their room", three, 19, "H: aaaa, bbbb, cccc"},
      {"a byte short: the ending takes the room of two", three, 18, "H: aaaa e mais 2"},
      {"room for the head and the number only", three, 15, "H: e mais 3"},
      {"room for nothing", three, 10, ""},
      // Two with the ending take 22 bytes, all three 16: the shorter list
      // is not the longest that fits.
      {"a last entry shorter than the ending", {"aaaa", "bbbb", "c"}, 16, "H: aaaa, bbbb, c"},
      // "&" takes five bytes in the document: "H: a&amp;b" is 10.
      {"an entry counted escaped", {"a&b"}, 10, "H: a&b"},
      {"an escaped entry a byte short", {"a&b"}, 9, ""},
      {"angle brackets counted escaped", {"<>", "y"}, 11, "H: e mais 2"},
      // A backslash is doubled in the escaped entry: two bytes.
      {"a backslash counted twice", {"a\\b"}, 7, "H: a\\\\b"},
      {"a backslash a byte short", {"a\\b"}, 6, ""},
      // Two digits in the number: three entries and " e mais 27" take 20.
      {"a two-digit number", thirty, 19, "H: x, x e mais 28"},
      {"a two-digit number with a byte more", thirty, 20, "H: x, x, x e mais 27"},
  };
  for (const Case& c : cases) {
    const EscapedText list = FittedList(
        EscapedText::Fixed("H: "), c.entries.size(),
        [&](size_t i) { return EscapedText::Escape(c.entries.at(i)); }, c.room);
    EXPECT_EQ(list.str(), c.list) << c.name;
    EXPECT_LE(EscapedSize(list), c.room) << c.name;
  }
}

// A list of many entries makes only the entries that could fit.
TEST(FittedList, MakesNoEntryBeyondTheRoom) {
  std::vector<size_t> made;
  const EscapedText list = FittedList(
      EscapedText::Fixed("H: "), 100000,
      [&](size_t i) {
        made.push_back(i);
        return EscapedText::Fixed("entry");
      },
      40);
  EXPECT_EQ(list.str(), "H: entry, entry, entry e mais 99997");
  EXPECT_EQ(made, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(EscapedSize, CountsWhatTheDocumentWrites) {
  EXPECT_EQ(EscapedSize(EscapedText()), 0u);
  EXPECT_EQ(EscapedSize(EscapedText::Fixed("abc")), 3u);
  // The backslash doubled by the escape, then the entities.
  EXPECT_EQ(EscapedSize(EscapedText::Escape("a&b<c>d\\")), 1u + 5 + 1 + 4 + 1 + 4 + 1 + 2);
  // A control byte takes its escape's four bytes.
  EXPECT_EQ(EscapedSize(EscapedText::Escape("a\x01")), 5u);
  EXPECT_EQ(EscapedSize(EscapedText::Fixed("sem energia: é")), 15u);  // UTF-8: bytes
}

}  // namespace

}  // namespace util
