#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oltclient/fiberhome.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

using namespace std::string_literals;

TEST(HexDecode, TrimsNulsAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\0\0a\0b\0\0"s, "a\0b"s},
      {"\0\0\0"s, ""},
      {"", ""},
      {"secret", "secret"},
      {"\0secret"s, "secret"},
      {"secret\0"s, "secret"},
      {"\x80\xff\0\xc3"s, "\x80\xff\0\xc3"s},  // high bytes pass unchanged
      {"3132", "3132"},                        // no hexadecimal decoding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexDecode(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(CheckSupport, FindsKeyAnywhereInTheSequence) {
  const auto snmp = fhType::Snmp;
  const auto other = static_cast<fhType>(3);
  EXPECT_FALSE(CheckSupport(std::vector<fhType>{}, snmp));
  EXPECT_FALSE(CheckSupport(std::vector<fhType>{}, other));
  EXPECT_TRUE(CheckSupport(std::vector<fhType>{other, snmp}, snmp));
  EXPECT_TRUE(CheckSupport(std::vector<fhType>{other, snmp}, other));
  EXPECT_FALSE(CheckSupport(std::vector<fhType>{other}, snmp));
}

// The default client needs no set-up: it supports SNMP, and is one client.
TEST(Default, IsOneClientThatSupportsSnmp) {
  Fiberhome& client = Default();
  EXPECT_EQ(&client, &Default());
  ASSERT_EQ(client.Support.size(), 1u);
  EXPECT_EQ(client.Support[0], fhType::Snmp);
  EXPECT_EQ(static_cast<int>(client.Support[0]), 0);
  EXPECT_TRUE(CheckSupport(client.Support, fhType::Snmp));
}

}  // namespace
}  // namespace oltclient
