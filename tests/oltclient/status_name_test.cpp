#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "oltclient/onu.h"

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

}  // namespace
}  // namespace oltclient
