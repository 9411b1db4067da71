// Opening, using and closing connections: settings that connecting fills in,
// what is refused before anything is sent, request IDs, and handles that stay
// closable while newer connections are in use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fault_env.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;

// The failure tests append the cause and compare the whole text, so this prefix has to match what
// the connect calls return character for character.
const std::string kConnectError = "error establishing connection to host: ";

// Builds n distinct OIDs whose last arcs lie 256 apart: i = 0 gives 34078976 and i = 1 gives
// 34079232. The GET tests use it to fill a request to a chosen size.
std::vector<std::string> StatusOids(size_t n) {
  std::vector<std::string> oids;
  for (size_t i = 0; i < n; ++i) {
    oids.push_back("1.3.6.1.4.1.5875.800.3.10.1.1.11." + std::to_string(34078976 + 256 * i));
  }
  return oids;
}

class ConnectTest : public AgentTest {};

TEST_F(ConnectTest, FillsInDefaultsAndSendsNothing) {
  snmp::Client c = ScenarioClient("echo");
  ASSERT_TRUE(snmp::Connect(c).ok());
  EXPECT_NE(c.Conn, nullptr);
  EXPECT_EQ(c.Transport, "udp");
  EXPECT_EQ(c.MaxOids, 60);
  // An empty list here shows that opening alone put no request on the wire.
  EXPECT_TRUE(SharedFaultAgent().TakeRequests(1, milliseconds(300)).empty());

  // Connect fills in only what is unset, so a limit of 90 must not fall back to the default of 60.
  snmp::Client set = ScenarioClient("echo");
  set.MaxOids = 90;
  set.Transport = "udp";
  ASSERT_TRUE(snmp::Connect(set).ok());
  EXPECT_EQ(set.MaxOids, 90);
  EXPECT_EQ(set.Transport, "udp");
}

// ConnectIPv4 restricts its own connection and leaves the record as it was:
// an IPv4-only step does not make the next Connect IPv4-only, and a plain
// Connect does not lift the restriction of a later ConnectIPv4.
TEST_F(ConnectTest, IPv4OnlyHoldsForThatConnectionAlone) {
  snmp::Client c = ScenarioClient("echo");
  ASSERT_TRUE(snmp::ConnectIPv4(c).ok());
  EXPECT_EQ(c.Transport, "udp");
  EXPECT_TRUE(snmp::Get(c, {"1.3.6.1.2.1.1.5.0"}).ok());

  // An IPv6 literal has no IPv4 address.
  c.Target = "::1";
  // The record still holds the connection opened above, so the null check below shows that a
  // failed open clears the old handle instead of leaving it in use.
  auto failed = snmp::ConnectIPv4(c);
  EXPECT_EQ(failed.text(), kConnectError + "lookup ::1: not an IPv4 address");
  EXPECT_EQ(c.Conn, nullptr) << "a failed open leaves no connection";
  // A failure that mentions "lookup" means the IPv4 restriction has stuck to the record and must
  // fail the test. Another failure is put down to a host without IPv6, and the rest is skipped.
  const core::Status dual = snmp::Connect(c);
  if (!dual.ok() && dual.text().find("lookup") == std::string::npos) {
    GTEST_SKIP() << "no IPv6 loopback here: " << dual.text();
  }
  EXPECT_TRUE(dual.ok()) << "the earlier IPv4-only open leaked into Connect: " << dual.text();
  EXPECT_EQ(c.Transport, "udp");
  // The plain Connect has just succeeded with the same target, so this refusal comes from the call
  // itself and not from the record.
  EXPECT_EQ(snmp::ConnectIPv4(c).text(), kConnectError + "lookup ::1: not an IPv4 address");

  // "udp4" on the record makes every Connect IPv4-only.
  c.Transport = "udp4";
  EXPECT_EQ(snmp::Connect(c).text(), kConnectError + "lookup ::1: not an IPv4 address");
  EXPECT_EQ(c.Transport, "udp4");
}

TEST_F(ConnectTest, FailuresLeaveNoConnection) {
  struct Case {
    const char* target;
    const char* transport;
    std::string error;
  };
  const Case cases[] = {
      {"127.0.0.1", "tcp", kConnectError + "unknown network tcp"},
      {"", "", kConnectError + "no target host"},
  };
  // A working connection is opened first, so that the failing Connect has a handle to clear. Get
  // must then report the null handle as an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    snmp::Client client = ScenarioClient("echo");
    ASSERT_TRUE(snmp::Connect(client).ok());
    client.Target = c.target;
    client.Transport = c.transport;
    EXPECT_EQ(snmp::Connect(client).text(), c.error);
    EXPECT_EQ(client.Conn, nullptr);
    EXPECT_EQ(snmp::Get(client, {"1.3.6.1"}).error(), "no connection to the agent");
  }
}

TEST_F(ConnectTest, LocalhostByName) {
  snmp::Client c = ScenarioClient("echo");
  c.Target = "localhost";  // answered from /etc/hosts
  ASSERT_TRUE(snmp::ConnectIPv4(c).ok());
  auto got = snmp::Get(c, {"1.3.6.1.2.1.1.5.0"});
  ASSERT_TRUE(got.ok()) << got.error();
}

class GetTest : public AgentTest {};

TEST_F(GetTest, OneBindingPerOidInOrder) {
  snmp::Client c = ScenarioClient("echo");
  // The limit has to be raised before Connect, because a connection keeps the settings it was
  // opened with and the default of 60 would refuse 90 OIDs.
  c.MaxOids = 90;
  ASSERT_TRUE(snmp::Connect(c).ok());
  std::vector<std::string> oids = StatusOids(90);
  oids[1] = "." + oids[1];  // the leading dot is optional
  auto got = snmp::Get(c, oids);
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().size(), 90u);
  for (size_t i = 0; i < 90; ++i) {
    EXPECT_EQ(got.value()[i].name, "." + StatusOids(90)[i]);
    // The answer to binding i carries the integer i, so a swapped or lost binding shows up even
    // where the names look right.
    EXPECT_EQ(got.value()[i].value.integer, static_cast<int32_t>(i));
  }
  auto seen = Seen(1);
  ASSERT_EQ(seen.size(), 1u);
  std::string joined;
  for (const std::string& oid : StatusOids(90)) joined += (joined.empty() ? "" : ",") + oid;
  // The agent's record has no leading dots, so the OID given with a dot must have been sent in the
  // same form as the others. One request holding all 90 also rules out splitting.
  EXPECT_EQ(seen[0]["oids"], joined);
  EXPECT_EQ(seen[0]["nulls"], "yes");
}

TEST_F(GetTest, RefusedRequestsSendNothing) {
  struct Case {
    uint8_t version;
    std::vector<std::string> oids;
    std::string error;
  };
  // 61 is the smallest count beyond the default limit of 60 that Connect fills in.
  const Case cases[] = {
      {snmp::kVersion2c, StatusOids(61), "too many OIDs in one GET: 61, at most 60"},
      {snmp::kVersion2c, {}, "GET without OIDs"},
      {snmp::kVersion2c, {"1.3.6.1", "1.3.x"}, "invalid OID \"1.3.x\""},
      {snmp::kVersion3, {"1.3.6.1"}, "SNMP version code 3 is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    snmp::Client client = ScenarioClient("echo");
    client.Version = c.version;
    // Connect succeeds even with version 3. The version is judged only when a request is made, so
    // the error has to come from Get.
    ASSERT_TRUE(snmp::Connect(client).ok());
    EXPECT_EQ(snmp::Get(client, c.oids).error(), c.error);
  }
  snmp::Client v1 = ScenarioClient("echo");
  v1.Version = snmp::kVersion1;
  ASSERT_TRUE(snmp::Connect(v1).ok());
  EXPECT_EQ(snmp::BulkWalkAll(v1, "1.3.6.1").error(), "GETBULK needs SNMP version 2c");
  // The OID is checked before the version: with both wrong, the caller hears about the OID.
  EXPECT_EQ(snmp::BulkWalkAll(v1, "1.3.x").error(), "invalid OID \"1.3.x\"");
  // This one check covers the table and both version 1 walks, since nothing took the recorded
  // requests in between.
  EXPECT_TRUE(SharedFaultAgent().TakeRequests(1, milliseconds(300)).empty());
}

TEST_F(GetTest, VersionFieldFollowsTheSetting) {
  snmp::Client c = ScenarioClient("echo");
  c.Version = snmp::kVersion1;
  ASSERT_TRUE(snmp::Connect(c).ok());
  ASSERT_TRUE(snmp::Get(c, {"1.3.6.1.2.1.1.1.0"}).ok());
  auto seen = Seen(1);
  ASSERT_EQ(seen.size(), 1u);
  // On the wire SNMPv1 is version 0 and SNMPv2c is version 1.
  EXPECT_EQ(seen[0]["version"], "0");
}

TEST_F(GetTest, RequestIdsStartAtRandomAndCountUp) {
  snmp::Client c = ScenarioClient("echo");
  std::vector<long long> ids;
  // Connecting twice on one record gives two connections of three GETs, so ids[0] to ids[2] belong
  // to the first and ids[3] to ids[5] to the second.
  for (int conn = 0; conn < 2; ++conn) {
    ASSERT_TRUE(snmp::Connect(c).ok());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(snmp::Get(c, {"1.3.6.1.2.1.1.3.0"}).ok());
  }
  auto seen = Seen(6);
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& r : seen) ids.push_back(std::stoll(r.at("request_id")));
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], ids[1] + 1);
  EXPECT_EQ(ids[4], ids[3] + 1);
  EXPECT_NE(ids[3], ids[2] + 1) << "a new connection draws a new first ID";
  for (long long id : ids) {
    // IDs stay within 1 to 2^31 - 1, the positive range of a signed 32-bit INTEGER.
    EXPECT_GT(id, 0);
    EXPECT_LE(id, 0x7FFFFFFF);
  }
}

class CloseTest : public AgentTest {};

TEST_F(CloseTest, EarlierHandlesStayValidAndClosable) {
  snmp::Client c = ScenarioClient("echo");
  ASSERT_TRUE(snmp::Connect(c).ok());
  // Keeps the first handle, because the next Connect replaces c.Conn in the record.
  snmp::ConnectionHandle first = c.Conn;
  ASSERT_TRUE(snmp::Connect(c).ok());
  snmp::ConnectionHandle second = c.Conn;
  ASSERT_NE(first, second);

  snmp::Close(first);
  snmp::Close(first);  // harmless
  ASSERT_TRUE(snmp::Get(c, {"1.3.6.1.2.1.1.3.0"}).ok()) << "closing an earlier handle";

  // A copy of the record with the old handle put back shows that the closed state belongs to the
  // connection, while c goes on working with its own.
  snmp::Client old = c;
  old.Conn = first;
  EXPECT_EQ(snmp::Get(old, {"1.3.6.1.2.1.1.3.0"}).error(), "connection is closed");

  snmp::Close(second);
  EXPECT_EQ(snmp::Get(c, {"1.3.6.1.2.1.1.3.0"}).error(), "connection is closed");
  // Closing a null handle must be accepted, as a record has one after a failed open.
  snmp::Close(nullptr);
}

}  // namespace
}  // namespace snmptest
