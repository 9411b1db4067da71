// Decoding of received datagrams. Valid datagrams come from pysnmp (the .hex
// fixtures, written by fixtures/make_fixtures.py); broken ones are written
// out by hand. Every failure must be a clean error with its exact text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "snmp/message.h"

namespace snmp {
namespace {

using Bytes = std::vector<uint8_t>;

// Pairs up hex digits and skips all other characters, so spacing is free and a pair may even be
// split by it. A digit left without a partner at the end is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  int high = -1;
  for (char ch : hex) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;  // spaces and line ends
    // A negative `high` means that no digit is waiting. For "2b" the 2 is kept first, then 2 * 16
    // + 11 gives 43, which is 0x2B.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// A file that can't be opened reads as empty text, and the check reports it by name. The check is
// not fatal, so the caller goes on with an empty vector.
Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(SNMP_FIXTURE_DIR) + "/" + name);
  std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes bytes = FromHex(hex);
  EXPECT_FALSE(bytes.empty()) << "fixture " << name << " missing";
  return bytes;
}

// The message's `community` points into `datagram`, so a caller that reads it must keep the bytes
// in a variable. Passing a temporary is fine only where `community` is left alone afterwards.
core::Status Decode(const Bytes& datagram, Message* m) {
  return DecodeMessage(datagram.data(), datagram.size(), m);
}

TEST(DecodeTest, EveryValueKindFromPysnmp) {
  const Bytes datagram = Fixture("all_kinds.hex");  // `community` points into it
  Message m;
  core::Status s = Decode(datagram, &m);
  ASSERT_TRUE(s.ok()) << s.text();
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.community, "public");
  EXPECT_EQ(m.pdu_type, kResponse);
  EXPECT_EQ(m.request_id, 0x12345678);
  EXPECT_EQ(m.error_status, 0);
  EXPECT_EQ(m.error_index, 0);

  struct Expected {
    const char* name;
    ValueKind kind;
    uint8_t tag;
    int32_t integer;
    std::string bytes;
  };
  const std::string p = ".1.3.6.1.4.1.99999.";
  // `integer` stays 0 for kinds whose number is not kept. The string in row 4 is built with an
  // explicit length of 5 because it contains zero bytes, and the 300 bytes of row 16 need a
  // long-form length, as the short form ends at 127.
  const Expected expected[] = {
      {"1", ValueKind::Integer, 0x02, -5, ""},
      {"2", ValueKind::Integer, 0x02, INT32_MIN, ""},
      {"3", ValueKind::Integer, 0x02, INT32_MAX, ""},
      {"4", ValueKind::OctetString, 0x04, 0, std::string("\0a\0\xff\x80", 5)},
      {"5", ValueKind::Null, 0x05, 0, ""},
      {"6", ValueKind::Other, 0x41, 0, ""},  // Counter32 2^32-1
      {"7", ValueKind::Other, 0x42, 7, ""},  // Gauge32: its number kept
      {"8", ValueKind::Other, 0x43, 0, ""},  // TimeTicks
      {"9", ValueKind::Other, 0x46, 0, ""},  // Counter64 2^64-1
      {"10", ValueKind::Other, 0x40, 0, ""}, // IpAddress
      {"11", ValueKind::Other, 0x06, 0, ""}, // OBJECT IDENTIFIER
      {"12", ValueKind::NoSuchObject, 0x80, 0, ""},
      {"13", ValueKind::NoSuchInstance, 0x81, 0, ""},
      {"14", ValueKind::EndOfMibView, 0x82, 0, ""},
      {"15", ValueKind::Other, 0x44, 0, ""}, // Opaque
      {"16", ValueKind::OctetString, 0x04, 0, std::string(300, 'x')},
  };
  // The fixture holds two more bindings after the table, which are checked by index below. The
  // count must be asserted first, or those indexes could run past the end.
  ASSERT_EQ(m.bindings.size(), std::size(expected) + 2);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const VarBind& vb = m.bindings[i];
    SCOPED_TRACE(vb.name);
    EXPECT_EQ(vb.name, p + e.name);
    EXPECT_EQ(vb.value.kind, e.kind);
    EXPECT_EQ(vb.value.tag, e.tag);
    EXPECT_EQ(vb.value.integer, e.integer);
    EXPECT_EQ(vb.value.bytes, e.bytes);
  }
  // The last arc is 2^32 - 256, beyond INT32_MAX, so arcs must be read as unsigned 32-bit numbers.
  EXPECT_EQ(m.bindings[16].name, ".1.3.6.1.4.1.5875.800.3.10.1.1.11.4294967040");
  EXPECT_EQ(m.bindings[16].value.integer, 1);
  // The first sub-identifier packs two arcs as 40 * first + second. Under 2 the second arc may
  // exceed 39, so 1079 - 80 gives 999.
  EXPECT_EQ(m.bindings[17].name, ".2.999.3");  // first sub-identifier 1079
}

TEST(DecodeTest, ErrorStatusAndNegativeRequestId) {
  Message m;
  ASSERT_TRUE(Decode(Fixture("no_such_name.hex"), &m).ok());
  EXPECT_EQ(m.request_id, 7);
  EXPECT_EQ(m.error_status, kNoSuchName);
  EXPECT_EQ(m.error_index, 1);
  ASSERT_EQ(m.bindings.size(), 1u);
  EXPECT_EQ(m.bindings[0].value.kind, ValueKind::Null);

  // Held in a variable, unlike the fixture above, because `community` is read from it below.
  const Bytes negative_id = Fixture("negative_id.hex");
  ASSERT_TRUE(Decode(negative_id, &m).ok());
  EXPECT_EQ(m.request_id, -1);
  EXPECT_EQ(m.community, "");
  ASSERT_EQ(m.bindings.size(), 1u);  // the earlier bindings are gone
}

TEST(DecodeTest, EveryTruncationIsAnError) {
  for (const char* name : {"all_kinds.hex", "no_such_name.hex", "negative_id.hex"}) {
    const Bytes whole = Fixture(name);
    // Runs over all proper prefixes, from nothing up to one byte short. The full length is left
    // out because it decodes.
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n));
      // A copy of exactly n bytes, so a read past it is an over-read.
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      Message m;
      // An empty datagram is passed as a null pointer with size 0, which must give an error like
      // the other cuts and not be read.
      core::Status s = DecodeMessage(cut.empty() ? nullptr : cut.data(), cut.size(), &m);
      ASSERT_FALSE(s.ok());
      // rfind with position 0 tests only whether the text starts with the prefix. The rest depends
      // on where the cut fell.
      EXPECT_EQ(s.text().rfind("SNMP decode error: ", 0), 0u) << s.text();
    }
  }
}

// A test-side builder (short-form lengths only) for one-binding responses.
Bytes Tlv(uint8_t tag, const Bytes& content) {
  // The length is written as a single byte, so content must stay below 128 bytes; a larger value
  // would read as a long-form length. Tag 0x06 with content 2B becomes 06 01 2b.
  Bytes out = {tag, static_cast<uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// version 1, community "c", Response, request-id 42, one binding named 1.3
// whose value is `value`; the value starts at byte 26.
Bytes WithValue(const Bytes& value) {
  // Built from the inside out, since an outer length depends on what it wraps. The name's single
  // byte 0x2B is 43 = 1 * 40 + 3, hence 1.3. Before the value come 2 header bytes, 3 of version, 3
  // of community, 2 of PDU header, 9 for three integers, 2 + 2 for list and binding headers and 3
  // of name, 26 in all.
  Bytes binding = Tlv(0x30, Cat({Tlv(0x06, {0x2B}), value}));
  Bytes pdu = Tlv(0xA2, Cat({Tlv(0x02, {42}), Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, binding)}));
  return Tlv(0x30, Cat({Tlv(0x02, {1}), Tlv(0x04, {'c'}), pdu}));
}

TEST(DecodeTest, ValueEncodingsThatAreAccepted) {
  struct Case {
    const char* value_hex;
    ValueKind kind;
    int32_t integer;
  };
  // An INTEGER may run from -2^31 to 2^32 - 1, and values above INT32_MAX wrap by 2^32: ff ff ff
  // f9 after a zero byte is 4294967289, which becomes -7. Redundant leading bytes don't count
  // against the range.
  const Case cases[] = {
      {"02 01 05", ValueKind::Integer, 5},
      {"02 05 00 7f ff ff ff", ValueKind::Integer, INT32_MAX},  // a redundant sign byte
      {"02 02 ff 80", ValueKind::Integer, -128},
      // Unsigned 32-bit values as agents send them: a zero byte, then 32 bits.
      {"02 05 00 ff ff ff f9", ValueKind::Integer, -7},              // 2^32 - 7
      {"02 05 00 80 00 00 00", ValueKind::Integer, INT32_MIN},       // 2^31
      {"02 06 00 00 ff ff ff ff", ValueKind::Integer, -1},           // 2^32 - 1, padded
      {"02 04 80 00 00 00", ValueKind::Integer, INT32_MIN},          // -2^31
      {"41 05 00 ff ff ff ff", ValueKind::Other, 0},            // Counter32 2^32-1
      {"46 09 00 ff ff ff ff ff ff ff ff", ValueKind::Other, 0},  // Counter64 2^64-1
      {"04 00", ValueKind::OctetString, 0},
      {"44 00", ValueKind::Other, 0},
      // Types this codec does not know are values all the same.
      {"47 05 00 ff ff ff ff", ValueKind::Other, 0},  // UInteger32
      {"09 00", ValueKind::Other, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_hex);
    Message m;
    core::Status s = Decode(WithValue(FromHex(c.value_hex)), &m);
    ASSERT_TRUE(s.ok()) << s.text();
    ASSERT_EQ(m.bindings.size(), 1u);
    EXPECT_EQ(m.bindings[0].value.kind, c.kind);
    EXPECT_EQ(m.bindings[0].value.integer, c.integer);
    // The tag is the first byte of the element and is kept even for types reported as Other, so a
    // caller can still tell them apart.
    EXPECT_EQ(m.bindings[0].value.tag, FromHex(c.value_hex)[0]);
  }
}

TEST(DecodeTest, BrokenValuesAreErrors) {
  struct Case {
    const char* value_hex;
    const char* error;
  };
  // The value's tag is at byte 26, its length at 27 and its content at 28. Faults of the tag or
  // length are reported at 26, or at 29 for bytes left over after a three-byte value. Faults of
  // the content are reported at 28, or at 29 when the OID byte 2b was good and the sub-identifier
  // after it is not.
  const Case cases[] = {
      {"", "data ends inside a tag or length at byte 26"},
      {"02 00", "integer without content at byte 28"},
      {"02 05 01 00 00 00 00", "integer out of range at byte 28"},   // 2^32
      {"02 06 00 01 00 00 00 00", "integer out of range at byte 28"},  // 2^32, padded
      {"02 05 ff 7f ff ff ff", "integer out of range at byte 28"},   // -2^31 - 1
      {"02 05 80 00 00 00 00", "integer out of range at byte 28"},   // -2^39
      {"05 01 00", "wrong length for the type at byte 28"},
      {"80 01 00", "wrong length for the type at byte 28"},
      {"82 01 00", "wrong length for the type at byte 28"},
      {"40 03 c0 00 02", "wrong length for the type at byte 28"},
      {"41 01 ff", "integer out of range at byte 28"},               // negative Counter32
      {"42 05 01 00 00 00 00", "integer out of range at byte 28"},   // Gauge32 2^32
      {"46 09 01 ff ff ff ff ff ff ff ff", "integer out of range at byte 28"},
      {"06 00", "malformed OBJECT IDENTIFIER at byte 28"},
      {"06 02 2b 86", "malformed OBJECT IDENTIFIER at byte 29"},     // cut sub-identifier
      {"06 03 2b 80 01", "malformed OBJECT IDENTIFIER at byte 29"},  // padded sub-identifier
      {"06 06 2b 90 80 80 80 00", "integer out of range at byte 29"},  // 2^32
      {"30 00", "unknown value type 0x30 at byte 26"},
      {"a2 00", "unknown value type 0xa2 at byte 26"},
      {"47 03 05", "length runs past its container at byte 26"},
      {"5f 00", "multi-byte tag at byte 26"},
      {"02 01 05 05 00", "trailing bytes at byte 29"},
      {"02 03 05", "length runs past its container at byte 26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_hex);
    Message m;
    core::Status s = Decode(WithValue(FromHex(c.value_hex)), &m);
    // The whole text is compared, byte position included, so a change in where the decoder notices
    // a fault shows up here.
    EXPECT_EQ(s.text(), std::string("SNMP decode error: ") + c.error);
  }
}

// A response with one binding: the name of `name_hex` content bytes and
// the value element `value_hex`.
Bytes WithBinding(const std::string& name_hex, const std::string& value_hex) {
  // The same message as in WithValue but with a free name, whose content starts at byte 25. The
  // name goes in as raw bytes so that malformed OIDs can be built too. Lengths are short form, so
  // name and value together must keep the PDU below 128 bytes.
  Bytes binding = Tlv(0x30, Cat({Tlv(0x06, FromHex(name_hex)), FromHex(value_hex)}));
  Bytes pdu = Tlv(0xA2, Cat({Tlv(0x02, {42}), Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, binding)}));
  return Tlv(0x30, Cat({Tlv(0x02, {1}), Tlv(0x04, {'c'}), pdu}));
}

// A response decoded into the message of an earlier one (as the client
// decodes every response, the bindings' storage reused) gives what it
// gives on its own: the same names, values and errors, whatever the name
// held before and whatever the value was.
TEST(DecodeTest, ResponseReadOverAnEarlierOneReadsAsOnItsOwn) {
  // FiberHome cells: 1.3.6.1.4.1.5875.800.3.1.4.1.2.<row> and
  // 1.3.6.1.4.1.5875.800.3.10.1.1.11.<position>.
  const std::string auth = "2b 06 01 04 01 ad 63 86 20 03 01 04 01 02";
  // A byte with its top bit set continues the arc, seven bits at a time: 86 20 is 6 * 128 + 32 =
  // 800. The cases below append the last arc to these prefixes in the same form.
  const std::string status = "2b 06 01 04 01 ad 63 86 20 03 0a 01 01 0b";
  // The earlier names end in arcs of one, two, three and five bytes, and one shares only its first
  // few arcs with the rest. What is left in the reused storage is thus sometimes shorter,
  // sometimes longer and sometimes unrelated to the new name.
  const std::vector<std::string> earlier_names = {
      auth + " 07", auth + " 81 00", auth + " 81 80 00", status + " 88 80 88 80 00",
      status + " 81 80 84 80 00", "2b 06 01 02 01 01 03 00"};
  // Many names differ from an earlier one only in the last arc, where leftover text would be
  // easiest to mistake for the new name. Others add an arc, repeat an earlier name exactly, or
  // change the column by cutting the final two hex digits "02" off the prefix. 8f ff ff ff 7f is
  // 2^32 - 1, the largest arc, and 91 80 88 80 00 goes beyond it.
  const std::vector<std::string> names = {
      auth + " 08", auth + " 81 01", auth + " 82 00", auth + " 81 80 01", auth + " 01 02",
      status + " 88 80 88 82 00", status + " 8f ff ff ff 7f", status + " 81 80 84 80 00",
      status + " 03",
      auth.substr(0, auth.size() - 2) + "03 07",  // another column
      "2b 06 01 02 01 01 03 00",
      // Malformed in their last arc, or before it.
      status + " 88 80 88 80 80", status + " 88 80 88 80", status + " 80 80 88 80 00",
      status + " 91 80 88 80 00", status + " 81 80 80 80 80 00", auth + " 80 01",
      auth.substr(0, auth.size() - 2) + "80 02 07"};
  // Broken values such as "02 00" and "30 00" are mixed with good ones, so errors are compared as
  // well as results, also where both name and value are at fault.
  const std::vector<std::string> values = {
      "02 01 05", "02 02 ff 80", "02 04 80 00 00 00", "02 05 00 ff ff ff f9", "02 00",
      "04 06 00 0a 01 03 00 01", "04 00", "05 00", "80 00", "81 00", "82 00", "82 01 00",
      "41 01 07", "47 01 00", "30 00"};
  for (const std::string& name : names) {
    for (const std::string& value : values) {
      const Bytes datagram = WithBinding(name, value);
      SCOPED_TRACE(name + " = " + value);
      // Decoding into a fresh message gives the reference, so the test needs no table of expected
      // names and values.
      Message alone;
      const core::Status s_alone = Decode(datagram, &alone);
      for (const std::string& earlier_name : earlier_names) {
        for (const char* earlier_value : {"02 05 00 ff ff ff f9", "04 02 61 62", "81 00"}) {
          // A new message for each pairing makes the earlier response the only thing that could
          // have left anything behind.
          Message over;
          ASSERT_TRUE(Decode(WithBinding(earlier_name, earlier_value), &over).ok());
          const core::Status s_over = Decode(datagram, &over);
          // Compared before the skip below, so one decode failing while the other succeeds is
          // reported here. After a failure the bindings are not compared.
          EXPECT_EQ(s_over.text(), s_alone.text()) << "over " << earlier_name;
          if (!s_alone.ok() || !s_over.ok()) continue;
          ASSERT_EQ(over.bindings.size(), 1u);
          const VarBind& a = alone.bindings[0];
          const VarBind& o = over.bindings[0];
          EXPECT_EQ(o.name, a.name) << "over " << earlier_name;
          EXPECT_EQ(o.value.kind, a.value.kind);
          EXPECT_EQ(o.value.tag, a.value.tag);
          EXPECT_EQ(o.value.integer, a.value.integer);
          EXPECT_EQ(o.value.bytes, a.value.bytes);
          // The flag is compared for integers only; this test asks nothing of it for other kinds.
          // One of the earlier values is 2^32 - 7, and nothing it left in the flag may show after
          // a small integer such as 5.
          if (a.value.kind == ValueKind::Integer) {
            EXPECT_EQ(o.value.above_int32, a.value.above_int32);
          }
        }
      }
    }
  }
}

TEST(DecodeTest, BrokenStructureIsAnError) {
  // The base message, byte by byte:
  //  0: 30 1b                 Message, 27 bytes
  //  2: 02 01 01              version 1
  //  5: 04 01 63              community "c"
  //  8: a2 13                 Response-PDU, 19 bytes
  // 10: 02 01 2a              request-id 42
  // 13: 02 01 00              error-status
  // 16: 02 01 00              error-index
  // 19: 30 08                 bindings, 8 bytes
  // 21: 30 06 06 01 2b 02 01 05   binding 1.3 = INTEGER 5
  const std::string base = "301b020101040163a213 02012a 020100 020100 3008 3006 06012b 020105";
  // One message serves the whole table, so a case is decoded over whatever the case before it
  // left, failed ones included.
  Message m;
  ASSERT_TRUE(Decode(FromHex(base), &m).ok());

  struct Case {
    std::string hex;
    const char* error;  // nullptr: decodes
  };
  // Cases are cut from `base` by hex digits, two to a byte: substr(4) drops the two header bytes,
  // and substr(18) the nine bytes up to and including the PDU tag. This works up to offset 20,
  // where the first space in `base` stands; later changes are written out in full. The length
  // field may take four bytes (30 84) but not five (30 85). Lengths are checked against the
  // enclosing element, and the position reported for an overrun is that of the element's tag.
  const Case cases[] = {
      {"", "data ends inside a tag or length at byte 0"},
      {"30", "data ends inside a tag or length at byte 1"},
      {"30 82 01", "data ends inside a tag or length at byte 2"},
      {"30 80 " + base.substr(4) + " 0000", "indefinite length at byte 1"},
      {"30 85 000000001b" + base.substr(4), "length field too long at byte 1"},
      {"30 ff" + base.substr(4), "length field too long at byte 1"},
      {"1f" + base.substr(2), "multi-byte tag at byte 0"},
      {"31" + base.substr(2), "unexpected tag 0x31 at byte 0"},
      {"30 1c" + base.substr(4), "length runs past its container at byte 0"},
      {base + "00", "trailing bytes at byte 29"},
      {"30 1b 040101" + base.substr(10), "unexpected tag 0x04 at byte 2"},
      {"30 1b 020101 020163" + base.substr(16), "unexpected tag 0x02 at byte 5"},
      {"30 1b 020101 040163 a4" + base.substr(18), "unexpected tag 0xa4 at byte 8"},
      {"30 1b 020101 040163 a3" + base.substr(18), nullptr},  // the PDU type is not judged
      {"30 1b 020101 040163 a2 14" + base.substr(20), "length runs past its container at byte 8"},
      {"30 1b 020101 040163 a2 13 02012a 020100 020100 3009 3006 06012b 020105",
       "length runs past its container at byte 19"},
      {"30 1b 020101 040163 a2 13 02012a 020100 020100 3008 3007 06012b 020105",
       "length runs past its container at byte 21"},
      {"30 1b 020101 040163 a2 13 02012a 020100 020100 3008 3006 04012b 020105",
       "unexpected tag 0x04 at byte 23"},
      {"30 1d 020101 040163 a2 15 02012a 020100 020100 3008 3006 06012b 020105 0500",
       "trailing bytes at byte 29"},
      {"30 1b 020101 040163 a2 13 02012a 020100 020100 3108 3006 06012b 020105",
       "unexpected tag 0x31 at byte 19"},
      {"30 81 1b" + base.substr(4), nullptr},         // long form for a short length
      {"30 84 0000001b" + base.substr(4), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    core::Status s = Decode(FromHex(c.hex), &m);
    // These cases guard against being too strict: a long-form length where a short one would do,
    // and a PDU type other than Response, must still decode.
    if (c.error == nullptr) {
      EXPECT_TRUE(s.ok()) << s.text();
    } else {
      EXPECT_EQ(s.text(), std::string("SNMP decode error: ") + c.error);
    }
  }
}

}  // namespace
}  // namespace snmp
