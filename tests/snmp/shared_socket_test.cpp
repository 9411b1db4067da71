// Connections that share one socket (Client::ShareSocket): each starts its
// request IDs at a new random value as a connection of its own does, all
// datagrams leave from one source port, an answer that comes late to an
// earlier connection is dropped, and CloseSharedSocket really closes it.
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

class SharedSocketTest : public AgentTest {};

// The first connection's request goes unanswered in its wait; its answer
// arrives while the second connection waits for its own, and is dropped.
TEST_F(SharedSocketTest, LateAnswerToAnEarlierConnectionIsDropped) {
  snmp::Client c = ScenarioClient("late-400", milliseconds(300));
  c.ShareSocket = true;
  ASSERT_TRUE(snmp::Connect(c).ok());
  EXPECT_EQ(snmp::Get(c, kOid).error(), "request timeout after 300 ms (0 retries)");
  snmp::Close(c.Conn);

  ASSERT_TRUE(snmp::Connect(c).ok());
  c.Timeout = milliseconds(1500);  // its answer comes 400 ms in, before any copy
  auto second = snmp::Get(c, kOid);
  snmp::CloseSharedSocket(c);

  const std::vector<SeenRequest> seen = Seen(4);
  ASSERT_EQ(seen.size(), 4u) << "three copies of the first request, one of the second";
  const long long first_id = std::stoll(seen[0].at("request_id"));
  const long long second_id = std::stoll(seen[3].at("request_id"));
  for (const SeenRequest& r : seen) EXPECT_EQ(r.at("port"), seen[0].at("port")) << "one socket";
  EXPECT_EQ(seen[2].at("request_id"), seen[0].at("request_id"));
  EXPECT_NE(second_id, first_id + 1) << "the second connection draws a new first ID";
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()[0].value.integer, second_id) << "the answer to the first was taken";
}

// Connections on one socket and connections of their own differ only in the
// source port: IDs count up within a connection and start anew, at random,
// with the next.
TEST_F(SharedSocketTest, RequestIdsRestartAtRandomOnTheSameSocket) {
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share ? "shared socket" : "a socket per connection");
    const size_t descriptors = OpenDescriptors();
    snmp::Client c = ScenarioClient("echo");
    c.ShareSocket = share;
    for (int conn = 0; conn < 3; ++conn) {
      ASSERT_TRUE(snmp::Connect(c).ok());
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(snmp::Get(c, kOid).ok());
      snmp::Close(c.Conn);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors + (share ? 1 : 0));
    snmp::CloseSharedSocket(c);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    const std::vector<SeenRequest> seen = Seen(6);
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 0; i < seen.size(); i += 2) {
      const long long id = std::stoll(seen[i].at("request_id"));
      EXPECT_EQ(std::stoll(seen[i + 1].at("request_id")), id + 1);
      EXPECT_EQ(seen[i + 1].at("port"), seen[i].at("port"));
      if (i > 0) {
        EXPECT_NE(id, std::stoll(seen[i - 1].at("request_id")) + 1) << "a new first ID";
        if (share) {
          EXPECT_EQ(seen[i].at("port"), seen[i - 1].at("port")) << "one socket";
        }
      }
    }
  }
}

// Once closed, the shared socket serves no connection, and the next Connect
// opens another.
TEST_F(SharedSocketTest, ClosingTheSharedSocketEndsItsConnections) {
  snmp::Client c = ScenarioClient("echo");
  c.ShareSocket = true;
  ASSERT_TRUE(snmp::Connect(c).ok());
  snmp::ConnectionHandle on_closed = c.Conn;
  snmp::CloseSharedSocket(c);
  snmp::CloseSharedSocket(c);  // harmless
  EXPECT_EQ(snmp::Get(c, kOid).error(), "connection is closed");
  ASSERT_TRUE(snmp::Connect(c).ok());
  EXPECT_TRUE(snmp::Get(c, kOid).ok());
  snmp::Client old = c;
  old.Conn = on_closed;
  EXPECT_EQ(snmp::Get(old, kOid).error(), "connection is closed");
  snmp::CloseSharedSocket(c);
  EXPECT_EQ(Seen(1).size(), 1u);
}

}  // namespace
}  // namespace snmptest
