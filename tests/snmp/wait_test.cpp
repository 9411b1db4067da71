// How long a request waits, and when its copies go out, over real sockets
// where only the system shows the peer's state: a port that is refused (ICMP
// port unreachable) before an agent comes up on it, and a port refused for
// the whole wait. The agent records when each datagram reached it, on the
// clock of std::chrono::steady_clock, so the copies' times are checked on
// the wire. The same rules in detail (copies, attempts, the deadline, stray
// and stale datagrams) are tested on the fake clock (timing_test.cpp).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fault_env.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;

// A loopback port nobody listens on (in the test's own network namespace).
uint16_t FreePort() {
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  uint16_t port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(probe);
  return port;
}

double SteadySeconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

enum class Peer {
  kLateAgent,    // a port refused until an agent binds it `late` after the start
  kNobody,       // a port refused for good
};

struct WaitCase {
  const char* name;
  Peer peer;
  const char* scenario;
  milliseconds timeout;
  milliseconds late{0};
  std::optional<int32_t> value;  // no value: the GET fails with `error`
  std::string error;
  std::vector<int> arrivals_ms;  // when each datagram of the request reached the agent
  int took_ms;                   // the GET ends this long after it started (and not much later)
};

// How late a datagram may reach the agent or the GET may end on a busy
// machine; never earlier than due.
constexpr int kSlackMs = 400;

const WaitCase kWaitCases[] = {
    // The agent comes up between the second copy and the third: the refusals
    // of the first two are no answer, and the third is answered.
    {"late_agent", Peer::kLateAgent, "echo", milliseconds(6000), milliseconds(3000), 0, "",
     {4000}, 4000},
    // Every datagram refused: the wait still runs its course, and says why.
    {"refused_port", Peer::kNobody, "echo", milliseconds(3000), milliseconds(0), std::nullopt,
     "no answer in 3 s to 3 sends: port refused by the agent", {}, 3000},
};

class WaitTest : public AgentTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, CopiesAndTheEndKeepTheirTimes) {
  const WaitCase& c = GetParam();
  FaultAgent late_agent;
  snmp::Client client = ScenarioClient(c.scenario, c.timeout);
  FaultAgent* agent = &SharedFaultAgent();
  client.Port = FreePort();
  ASSERT_NE(client.Port, 0);
  if (c.peer == Peer::kLateAgent) {
    ASSERT_EQ(late_agent.Start(client.Port, c.late), "");
    agent = &late_agent;
  }
  ASSERT_TRUE(snmp::ConnectIPv4(client).ok());

  const auto started = std::chrono::steady_clock::now();
  auto got = snmp::Get(client, {"1.3.6.1.2.1.1.3.0"});
  const auto took = std::chrono::steady_clock::now() - started;
  snmp::Close(client.Conn);

  if (c.value) {
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got.value().size(), 1u);
    EXPECT_EQ(got.value()[0].value.integer, *c.value);
  } else {
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_GE(took, milliseconds(c.took_ms));
  EXPECT_LT(took, milliseconds(c.took_ms + kSlackMs));

  const std::vector<SeenRequest> seen =
      agent->TakeRequests(c.arrivals_ms.size(), milliseconds(1000));
  ASSERT_EQ(seen.size(), c.arrivals_ms.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("datagram " + std::to_string(i));
    EXPECT_EQ(seen[i].at("request_id"), seen[0].at("request_id")) << "a copy, not a new request";
    const double at_ms = (std::stod(seen[i].at("at")) - SteadySeconds(started)) * 1000;
    EXPECT_GE(at_ms, c.arrivals_ms[i]);
    EXPECT_LT(at_ms, c.arrivals_ms[i] + kSlackMs);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, WaitTest, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace snmptest
