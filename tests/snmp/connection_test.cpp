// Connections as sessions: each has a socket of its own that closing
// releases, starts its request IDs at a new random value, and sends every
// request with the settings it was opened with, whatever the record says
// later.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fault_env.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;

const std::vector<std::string> kOid = {"1.3.6.1.2.1.1.3.0"};

size_t OpenDescriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

class ConnectionTest : public AgentTest {};

// IDs count up within a connection and start anew, at random, with the
// next, which sends from a socket of its own.
TEST_F(ConnectionTest, EachConnectionHasItsOwnSocketAndFirstId) {
  const size_t descriptors = OpenDescriptors();
  snmp::Client c = ScenarioClient("echo");
  for (int conn = 0; conn < 3; ++conn) {
    ASSERT_TRUE(snmp::Connect(c).ok());
    EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(snmp::Get(c, kOid).ok());
    snmp::Close(c.Conn);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "closing releases the socket";
  }

  const std::vector<SeenRequest> seen = Seen(6);
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); i += 2) {
    const long long id = std::stoll(seen[i].at("request_id"));
    EXPECT_EQ(std::stoll(seen[i + 1].at("request_id")), id + 1);
    EXPECT_EQ(seen[i + 1].at("port"), seen[i].at("port"));
    if (i > 0) {
      EXPECT_NE(id, std::stoll(seen[i - 1].at("request_id")) + 1) << "a new first ID";
      EXPECT_NE(seen[i].at("port"), seen[i - 1].at("port")) << "a socket of its own";
    }
  }
}

// Settings changed after Connect reach only the next connection.
TEST_F(ConnectionTest, RequestsGoWithTheSettingsOfTheirConnection) {
  snmp::Client c = ScenarioClient("echo", milliseconds(300));
  ASSERT_TRUE(snmp::Connect(c).ok());
  const snmp::ConnectionHandle first = c.Conn;
  c.Community = "silence";
  c.Timeout = milliseconds(60);
  c.MaxOids = 1;
  const std::vector<std::string> two = {kOid[0], "1.3.6.1.2.1.1.5.0"};
  auto got = snmp::Get(c, two);
  ASSERT_TRUE(got.ok()) << got.error();

  ASSERT_TRUE(snmp::Connect(c).ok());
  EXPECT_EQ(snmp::Get(c, two).error(), "too many OIDs in one GET: 2, at most 1");
  EXPECT_EQ(snmp::Get(c, kOid).error(), "no answer in 60 ms to 3 sends");
  snmp::Close(c.Conn);
  snmp::Close(first);

  const std::vector<SeenRequest> seen = Seen(4);
  ASSERT_EQ(seen.size(), 4u) << "one GET on the first, three copies of one on the second";
  EXPECT_EQ(seen[0].at("community"), "echo");
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].at("community"), "silence");
}

// A closed connection sends nothing, and closing it again is harmless; the
// next Connect opens another.
TEST_F(ConnectionTest, AClosedConnectionSendsNothing) {
  snmp::Client c = ScenarioClient("echo");
  ASSERT_TRUE(snmp::Connect(c).ok());
  const snmp::ConnectionHandle closed = c.Conn;
  snmp::Close(closed);
  snmp::Close(closed);
  EXPECT_EQ(snmp::Get(c, kOid).error(), "connection is closed");
  EXPECT_EQ(snmp::BulkWalkAll(c, "1.3.6.1").error(), "connection is closed");
  ASSERT_TRUE(snmp::Connect(c).ok());
  EXPECT_TRUE(snmp::Get(c, kOid).ok());
  snmp::Client old = c;
  old.Conn = closed;
  EXPECT_EQ(snmp::Get(old, kOid).error(), "connection is closed");
  snmp::Close(c.Conn);
  EXPECT_EQ(Seen(1).size(), 1u);
}

}  // namespace
}  // namespace snmptest
