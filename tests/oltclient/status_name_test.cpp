#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "oltclient/onu.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

struct NameCase {
  std::string name;
  uint32_t index;
};

TEST(StatusIndexFromName, ReadsThePositionAfterTheColumn) {
  const std::string column(kOnuStatusPrefix);
  const NameCase cases[] = {
      {column + "34078976", 34078976},
      {column + "4294967295", 4294967295u},  // the largest index
      {column + "0000000001", 1},            // ten digits, leading zeros
      {"34078976", 34078976},                // no column at all
      {column + "12" + column + "34", 1234}, // every occurrence goes
      {column + "0", 0},
      // Not a number once the column is gone: 0.
      {"", 0},
      {column, 0},
      {column + "4294967296", 0},   // past 32 bits
      {column + "00000000001", 0},  // eleven digits
      {column + "99999999999999999999999", 0},
      {column + "12.3", 0},
      {column + "-1", 0},
      {column + "+1", 0},
      {column + "1 ", 0},
      {column.substr(1) + "7", 0},  // without the leading dot the column stays
      {".1.3.6.1.4.1.5875.800.3.10.1.1.12.7", 0},  // another column
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(StatusIndexFromName(c.name), c.index) << '"' << c.name << '"';
  }
}

// A response name as arcs gives the number its text gives, for the names
// of the status column and for any other.
TEST(StatusIndexFromName, ArcsReadAsTheText) {
  const std::string column(kOnuStatusPrefix);
  const std::string names[] = {
      column + "34078976", column + "4294967295", column + "0", column + "12" + column + "34",
      column + "12.3",
      column.substr(0, column.size() - 1),      // the column alone
      ".1.3.6.1.4.1.5875.800.3.10.1.1.12.7",   // another column
      ".1.3.6.1.4.1.5875.800.3.10.1.1.11.5.6",  // two arcs past the column
      ".1.3.6.1.4.1.5875.800.3.10.1.11.7",      // a shorter prefix
      ".1.3.34078976", ".0.7",
  };
  for (const std::string& name : names) {
    auto arcs = snmp::ParseOid(name);
    ASSERT_TRUE(arcs.ok()) << name;
    EXPECT_EQ(StatusIndexFromName(arcs.value()), StatusIndexFromName(std::string_view(name)))
        << name;
  }
  EXPECT_EQ(StatusIndexFromName(snmp::ParseOid(column + "34078976").value()), 34078976u);
}

}  // namespace
}  // namespace oltclient
