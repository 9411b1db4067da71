// Request encoding, checked against byte tables written out by hand from the
// encoding rules (not produced by the encoder under test).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "snmp/ber.h"
#include "snmp/message.h"

namespace snmp {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(EncodeTest, GetRequestWithOneNullBindingPerOid) {
  const Bytes expected = {
      0x30, 0x41,                                      // Message, 65 bytes
      0x02, 0x01, 0x01,                                // version 1 (v2c)
      0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',        // community
      0xA0, 0x34,                                      // GetRequest-PDU, 52 bytes
      0x02, 0x04, 0x01, 0x02, 0x03, 0x04,              // request-id 0x01020304
      0x02, 0x01, 0x00,                                // error-status 0
      0x02, 0x01, 0x00,                                // error-index 0
      0x30, 0x26,                                      // bindings, 38 bytes
      0x30, 0x0C,                                      // binding 1
      0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00,  // 1.3.6.1.2.1.1.1.0
      0x05, 0x00,                                      // NULL
      0x30, 0x16,                                      // binding 2
      0x06, 0x12, 0x2B, 0x06, 0x01, 0x04, 0x01,        // 1.3.6.1.4.1
      0xAD, 0x73,                                      // 5875
      0x86, 0x20,                                      // 800
      0x03, 0x0A, 0x01, 0x01, 0x0B,                    // 3.10.1.1.11
      0x90, 0xA0, 0x82, 0x00,                          // 34078976 (slot 1, PON 1, ONU 1)
      0x05, 0x00,                                      // NULL
  };
  Bytes out;
  core::Status s = AppendGetRequest(out, 1, "public", 0x01020304,
                                    {"1.3.6.1.2.1.1.1.0", ".1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976"});
  ASSERT_TRUE(s.ok()) << s.text();
  EXPECT_EQ(out, expected);
}

TEST(EncodeTest, GetOfCellsNamesEachColumnOfEachRow) {
  const Bytes expected = {
      0x30, 0x64,                                      // Message, 100 bytes
      0x02, 0x01, 0x01,                                // version 1 (v2c)
      0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',        // community
      0xA0, 0x57,                                      // GetRequest-PDU, 87 bytes
      0x02, 0x01, 0x07,                                // request-id 7
      0x02, 0x01, 0x00,                                // error-status 0
      0x02, 0x01, 0x00,                                // error-index 0
      0x30, 0x4C,                                      // bindings, 76 bytes
      0x30, 0x0C,                                      // row 0, column 1
      0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00,  // 1.3.6.1.2.1.1.1.0
      0x05, 0x00,
      0x30, 0x13,                                      // row 0, column 2
      0x06, 0x0F, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x73, 0x86, 0x20,
      0x03, 0x0A, 0x01, 0x01, 0x0B, 0x00,              // 1.3.6.1.4.1.5875.800.3.10.1.1.11.0
      0x05, 0x00,
      0x30, 0x0F,                                      // row 34078976, column 1
      0x06, 0x0B, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01,
      0x90, 0xA0, 0x82, 0x00,                          // 1.3.6.1.2.1.1.1.34078976
      0x05, 0x00,
      0x30, 0x16,                                      // row 34078976, column 2
      0x06, 0x12, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x73, 0x86, 0x20,
      0x03, 0x0A, 0x01, 0x01, 0x0B, 0x90, 0xA0, 0x82, 0x00,
      0x05, 0x00,
  };
  std::vector<OidPrefix> columns;
  for (const char* text : {"1.3.6.1.2.1.1.1", ".1.3.6.1.4.1.5875.800.3.10.1.1.11"}) {
    core::Result<OidPrefix> prefix = EncodeOidPrefix(text);
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    columns.push_back(prefix.value());
  }
  const std::vector<uint32_t> rows = {0, 34078976};
  Bytes out;
  AppendGetCellsRequest(out, 1, "public", 7, columns, rows);
  EXPECT_EQ(out, expected);

  EXPECT_EQ(EncodeOidPrefix("1.3.x").error(), "invalid OID \"1.3.x\"");
}

// The last arc takes one to five bytes: each size, at both of its ends, gives
// the same request as the OIDs written out in text.
TEST(EncodeTest, GetOfCellsAgreesWithTheOidTextsForEverySizeOfRow) {
  const std::vector<uint32_t> rows = {0,       127,       128,        16383,     16384,
                                      2097151, 2097152,   268435455,  268435456, 4294967295};
  const std::string column = "1.3.6.1.4.1.5875.800.3.1.4.1.2";
  std::vector<std::string> texts;
  for (uint32_t row : rows) texts.push_back(column + "." + std::to_string(row));
  Bytes from_texts, from_cells;
  ASSERT_TRUE(AppendGetRequest(from_texts, 1, "public", 9, texts).ok());
  AppendGetCellsRequest(from_cells, 1, "public", 9, {EncodeOidPrefix(column).value()}, rows);
  EXPECT_EQ(from_cells, from_texts);
}

// Whole requests of several shapes give the same bytes as the OIDs written
// out: lengths of the list, the PDU and the message in one, two and three
// bytes, more columns than the fast path pads, prefixes longer than its
// fixed copy.
TEST(EncodeTest, GetOfCellsAgreesWithTheOidTextsForEveryShapeOfRequest) {
  struct Shape {
    const char* what;
    size_t columns;
    size_t rows;
    std::string column;
  };
  const std::string fiberhome = "1.3.6.1.4.1.5875.800.3.1.4.1";
  const std::string long_prefix = "1.3.6.1.4.1.5875.800.3.1.4.1.200.300.400.500.600";
  const std::vector<Shape> shapes = {
      {"one short binding", 1, 1, fiberhome},
      {"a list over 127 bytes", 1, 8, fiberhome},
      {"six columns of fifteen rows (over 255 bytes)", 6, 15, fiberhome},
      {"nine columns", 9, 3, fiberhome},
      {"prefixes over sixteen bytes", 6, 15, long_prefix},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::vector<OidPrefix> columns;
    std::vector<std::string> column_texts;
    for (size_t c = 0; c < shape.columns; ++c) {
      column_texts.push_back(shape.column + "." + std::to_string(c + 2));
      columns.push_back(EncodeOidPrefix(column_texts.back()).value());
    }
    std::vector<uint32_t> rows;
    std::vector<std::string> texts;
    for (size_t r = 0; r < shape.rows; ++r) {
      rows.push_back(static_cast<uint32_t>(r * 40000 + 1));  // arcs of one to three bytes
      for (const std::string& column : column_texts) {
        texts.push_back(column + "." + std::to_string(rows.back()));
      }
    }
    Bytes from_texts, from_cells = {0xEE};  // appended after what the buffer holds
    from_texts.push_back(0xEE);
    ASSERT_TRUE(AppendGetRequest(from_texts, 1, "public", 1234567, texts).ok());
    AppendGetCellsRequest(from_cells, 1, "public", 1234567, columns, rows);
    EXPECT_EQ(from_cells, from_texts);
  }
}

// A column long enough for the binding's length to take the long form: the
// OID 1.3 followed by 125 arcs of 1, with row 5 after them.
TEST(EncodeTest, GetOfCellsOfALongColumnUsesLongFormLengths) {
  std::string column = "1.3";
  for (int i = 0; i < 125; ++i) column += ".1";
  core::Result<OidPrefix> prefix = EncodeOidPrefix(column);
  ASSERT_TRUE(prefix.ok()) << prefix.error();

  Bytes binding = {0x30, 0x81, 0x83, 0x06, 0x7F, 0x2B};  // 131-byte binding, 127-byte OID
  binding.insert(binding.end(), 125, 0x01);
  binding.insert(binding.end(), {0x05, 0x05, 0x00});  // row 5, NULL
  Bytes out;
  const std::vector<uint32_t> rows = {5};
  AppendGetCellsRequest(out, 1, "public", 7, {prefix.value()}, rows);
  ASSERT_GE(out.size(), binding.size());
  EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(binding.size()), out.end()), binding);
}

TEST(EncodeTest, GetBulkRequestCarriesNonRepeatersAndMaxRepetitions) {
  const Bytes expected = {
      0x30, 0x2C,                                      // Message, 44 bytes
      0x02, 0x01, 0x01,                                // version 1 (v2c)
      0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',        // community
      0xA5, 0x1F,                                      // GetBulkRequest-PDU, 31 bytes
      0x02, 0x01, 0xFE,                                // request-id -2
      0x02, 0x01, 0x00,                                // non-repeaters 0
      0x02, 0x01, 0x32,                                // max-repetitions 50
      0x30, 0x14,                                      // bindings
      0x30, 0x12,                                      // binding
      0x06, 0x0E, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xAD, 0x73, 0x86, 0x20,  // 1.3.6.1.4.1.5875.800
      0x03, 0x01, 0x04, 0x01, 0x01,                    // 3.1.4.1.1
      0x05, 0x00,                                      // NULL
  };
  Bytes out;
  core::Status s =
      AppendGetBulkRequest(out, 1, "public", -2, 0, 50, ".1.3.6.1.4.1.5875.800.3.1.4.1.1");
  ASSERT_TRUE(s.ok()) << s.text();
  EXPECT_EQ(out, expected);
}

TEST(EncodeTest, LargeRequestUsesLongFormLengths) {
  std::vector<std::string> oids;
  for (int i = 0; i < 90; ++i) oids.push_back("1.3.6.1.4.1.5875.800.3.10.1.1.11." + std::to_string(34078976 + 256 * i));
  Bytes out = {0xEE};  // encoders append
  ASSERT_TRUE(AppendGetRequest(out, 1, "public", 1, oids).ok());
  ASSERT_GT(out.size(), 260u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[1], 0x30);
  EXPECT_EQ(out[2], 0x82);  // two length bytes follow
  EXPECT_EQ(size_t{out[3]} * 256 + out[4], out.size() - 5);
}

TEST(EncodeTest, InvalidOidFailsAndLeavesTheBufferUnchanged) {
  Bytes out = {0x01, 0x02};
  core::Status s = AppendGetRequest(out, 1, "public", 1, {"1.3.6.1", "1.3.six"});
  EXPECT_EQ(s.text(), "invalid OID \"1.3.six\"");
  EXPECT_EQ(out, (Bytes{0x01, 0x02}));
  s = AppendGetBulkRequest(out, 1, "public", 1, 0, 50, "");
  EXPECT_EQ(s.text(), "invalid OID \"\"");
  EXPECT_EQ(out, (Bytes{0x01, 0x02}));
}

TEST(EncodeTest, IntegersTakeTheirShortestForm) {
  struct Case {
    int32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x02, 0x01, 0x00}},
      {127, {0x02, 0x01, 0x7F}},
      {128, {0x02, 0x02, 0x00, 0x80}},
      {-1, {0x02, 0x01, 0xFF}},
      {-128, {0x02, 0x01, 0x80}},
      {-129, {0x02, 0x02, 0xFF, 0x7F}},
      {65536, {0x02, 0x03, 0x01, 0x00, 0x00}},
      {INT32_MIN, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
      {INT32_MAX, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes out;
    ber::AppendInt32(out, ber::kInteger, c.value);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(EncodeTest, LengthsUseTheLongFormFrom128) {
  struct Case {
    size_t length;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},         {127, {0x7F}},           {128, {0x81, 0x80}},
      {255, {0x81, 0xFF}}, {256, {0x82, 0x01, 0x00}}, {65535, {0x82, 0xFF, 0xFF}},
      {65536, {0x83, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes out;
    ber::AppendLength(out, c.length);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace
}  // namespace snmp
