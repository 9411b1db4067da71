// OID text in and out: what the client accepts from its users, how names of
// responses are written, and the walk's ordering of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snmp/oid.h"

namespace snmp {
namespace {

struct CanonicalCase {
  const char* text;
  const char* canonical;  // nullptr: the text is no OID
};

TEST(OidTextTest, AcceptsDottedDecimalWithOrWithoutLeadingDot) {
  const CanonicalCase cases[] = {
      {"1.3.6.1", ".1.3.6.1"},
      {".1.3.6.1", ".1.3.6.1"},
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.4294967040",
       ".1.3.6.1.4.1.5875.800.3.10.1.1.11.4294967040"},
      {"0.0", ".0.0"},
      {"1.39", ".1.39"},
      {"2.999.3", ".2.999.3"},
      {"2.4294967215", ".2.4294967215"},  // first sub-identifier 2^32-1
      {"1.3.06.1", ".1.3.6.1"},           // a leading zero is only a zero
      {"", nullptr},
      {".", nullptr},
      {"1", nullptr},            // one arc cannot be encoded
      {"1.", nullptr},
      {"1.3.", nullptr},         // trailing dot
      {"1..3", nullptr},
      {"..1.3", nullptr},
      {"3.1", nullptr},          // first arc above 2
      {"1.40", nullptr},         // second arc above 39 under arc 1
      {"2.4294967216", nullptr}, // first sub-identifier beyond 32 bits
      {"1.3.4294967296", nullptr},
      {"1.3.-1", nullptr},
      {"1.3.6.x", nullptr},
      {"1.3 .6", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    core::Result<std::string> got = CanonicalOid(c.text);
    if (c.canonical == nullptr) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), "invalid OID \"" + std::string(c.text) + "\"");
    } else {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(got.value(), c.canonical);
    }
  }
}

TEST(OidTextTest, InvalidTextLeavesTheBufferAsItWas) {
  std::vector<uint8_t> out = {0xAA};
  EXPECT_FALSE(AppendOid(out, "1.3.x").ok());
  EXPECT_EQ(out, std::vector<uint8_t>{0xAA});
}

TEST(OidOrderTest, ComparesArcByArcLikeAWalk) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {".1.3.6.1", ".1.3.6.1", 0},
      {".1.3.6.1.9", ".1.3.6.1.10", -1},  // not a text comparison
      {".1.3.6.1.10", ".1.3.6.1.9", 1},
      {".1.3.6", ".1.3.6.1", -1},         // a prefix comes first
      {".1.3.6.1", ".1.3.6", 1},
      {".1.3.6.2", ".1.3.6.10.5", -1},
      {".1.3.6.1.4.1.5875.800.3.1.4.1.1.4294967040", ".1.3.6.1.4.1.5875.800.3.1.4.1.1.999", 1},
      {"1.3.6.1", ".1.3.6.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int got = CompareOids(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.order);
  }
}

// The content bytes of the OID `text` (its element without tag and length).
std::vector<uint8_t> ContentOf(const std::string& text) {
  std::vector<uint8_t> element;
  EXPECT_TRUE(AppendOid(element, text).ok()) << text;
  return std::vector<uint8_t>(element.begin() + 2, element.end());
}

struct FollowingCase {
  const char* previous;
  std::vector<uint8_t> next;  // content bytes
};

// A name read into one that held another gives what it gives on its own,
// name and error, whatever the two share: whole arcs, part of a multi-byte
// sub-identifier, the first sub-identifier or nothing.
TEST(OidTest, NameReadOverAnotherReadsAsOnItsOwn) {
  const std::vector<FollowingCase> cases = {
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.7", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.3.7")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.7", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.2.8")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.7", ContentOf("1.3.6.1.4.1.5876.1")},
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976",
       ContentOf("1.3.6.1.4.1.5875.800.3.10.1.1.11.34079232")},
      {"1.3.6", ContentOf("1.3.6.1.2")},          // the one before is a prefix
      {"1.3.6.1.2", ContentOf("1.3.6.7")},        // shorter
      {"1.3.6.1.2", ContentOf("1.3.6.1.2")},      // equal
      {"1.3.6.1.2", ContentOf("1.3.6.1")},        // a prefix of the one before
      {"1.3.6", ContentOf("2.999.1")},            // nothing shared
      {"2.999.1", ContentOf("2.999.2.4294967295")},  // a first sub-identifier of two bytes
      {"1.3.200", ContentOf("1.3.201")},          // 0x81 0x48 and 0x81 0x49
      {"1.3.200.5", ContentOf("1.3.200.5.0.0")},
      {"1.3.6.1", {0x2B, 0x06, 0x81}},            // cut short after the shared arcs
      {"1.3.6.1", {0x2B, 0x06, 0x80, 0x01}},      // padded with 0x80
      {"1.3.6.1", {0x2B, 0x06, 0x90, 0x80, 0x80, 0x80, 0x00}},  // beyond 32 bits
      // Cell names of 15 to 19 bytes, read a word at a time: a last arc of
      // five bytes, beyond 32 bits, padded, cut short, or starting before
      // the last eight bytes.
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976",
       ContentOf("1.3.6.1.4.1.5875.800.3.10.1.1.11.4294967295")},
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.4294967295",
       {0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x63, 0x86, 0x20, 0x03, 0x0A, 0x01, 0x01, 0x0B, 0x90,
        0x80, 0x80, 0x80, 0x00}},
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976",
       {0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x63, 0x86, 0x20, 0x03, 0x0A, 0x01, 0x01, 0x0B, 0x80,
        0x90, 0x80, 0x80, 0x00}},
      {"1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976",
       {0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x63, 0x86, 0x20, 0x03, 0x0A, 0x01, 0x01, 0x0B, 0x90,
        0x80, 0x88, 0x80, 0x80}},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.128", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.2.129")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.128", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.2.255")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.16384", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.2.16385")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.128", ContentOf("1.3.6.1.4.1.5875.800.3.1.4.1.3.128")},
      {"1.3.6.1.4.1.5875.800.3.1.4.1.2.128", ContentOf("1.3.6.1.4.1.5875.801.3.1.4.1.2.128")},
  };
  for (const FollowingCase& c : cases) {
    const std::vector<uint8_t> previous = ContentOf(c.previous);
    SCOPED_TRACE(std::string(c.previous) + " then " +
                 testing::PrintToString(c.next));
    const ber::Reader next(c.next.data(), c.next.size());
    Oid alone;
    const ber::Error e_alone = ReadOid(next, &alone);
    Oid after;
    ASSERT_TRUE(ReadOid(ber::Reader(previous.data(), previous.size()), &after).ok());
    const ber::Error e_after = ReadOid(next, &after);
    EXPECT_EQ(e_after.code, e_alone.code);
    EXPECT_EQ(e_after.offset, e_alone.offset);
    if (e_alone.ok()) {
      EXPECT_EQ(after, alone);
      EXPECT_EQ(after.content(), c.next);
    } else {
      EXPECT_EQ(after.content(), previous);  // a failed read leaves the name as it was
    }
  }
}

}  // namespace
}  // namespace snmp
