#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oltclient/fiberhome.h"
#include "oltclient/fiberhome_olt.h"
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

// Each reading of the production Olt first puts its settings on the client
// (the sensor's: v2c, 90 OIDs a GET), whatever the client held, and leaves
// the rest of it alone; its failures keep the queries' steps and texts.
// A client without SNMP support shows it without a datagram sent.
TEST(FiberhomeOlt, EachReadingPutsTheSettingsOnTheClient) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::function<std::string(FiberhomeOlt&)> read;  // the failure's step and text
  } cases[] = {
      {"auth list",
       [](FiberhomeOlt& olt) {
         auto got = olt.ReadAuthList();
         return std::to_string(static_cast<int>(got.step())) + " " + got.error() + ": " +
                got.status().cause();
       }},
      {"status",
       [](FiberhomeOlt& olt) {
         auto got = olt.ReadStatus({1, 2});
         return std::to_string(static_cast<int>(got.step())) + " " + got.error();
       }},
      {"signal", [](FiberhomeOlt& olt) { return olt.ReadSignal().error(); }},
      {"health", [](FiberhomeOlt& olt) { return olt.ReadHealth().error(); }},
  };
  const std::string said[] = {
      std::to_string(static_cast<int>(QueryStep::kAuthIndex)) + " SNMP Read Error: Invalid Option",
      std::to_string(static_cast<int>(QueryStep::kStatusStart)) + " Invalid Query",
      "Invalid Query", "Invalid Query"};
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    Fiberhome client;  // no SNMP support
    client.Snmp.Target = "192.0.2.1";
    client.Snmp.Port = 1161;
    client.Snmp.Community = "old";
    client.Snmp.Version = 0;
    client.Snmp.Timeout = 1ms;
    client.Snmp.MaxOids = 10;
    client.Snmp.Transport = "udp4";
    client.Snmp.MaxRepetitions = 7;
    FiberhomeOlt olt(OltSettings{"127.0.0.9", "public", 2161, 4s}, client);
    EXPECT_EQ(cases[k].read(olt), said[k]);
    EXPECT_EQ(client.Snmp.Target, "127.0.0.9");
    EXPECT_EQ(client.Snmp.Port, 2161);
    EXPECT_EQ(client.Snmp.Community, "public");
    EXPECT_EQ(client.Snmp.Version, snmp::kVersion2c);
    EXPECT_EQ(client.Snmp.Timeout, 4s);
    EXPECT_EQ(client.Snmp.MaxOids, 90);
    EXPECT_EQ(client.Snmp.Transport, "udp4");
    EXPECT_EQ(client.Snmp.MaxRepetitions, 7);
    EXPECT_TRUE(client.Support.empty());
  }
}

// The settings the sensor reads every OLT with unless told otherwise.
TEST(OltSettings, PortAndTimeOutOfTheSensor) {
  const OltSettings settings{"10.0.0.1", "public"};
  EXPECT_EQ(settings.port, 161);
  EXPECT_EQ(settings.timeout, std::chrono::seconds(30));
}

}  // namespace
}  // namespace oltclient
