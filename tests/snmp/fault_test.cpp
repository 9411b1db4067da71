// The client against a scripted agent that misbehaves: which datagram is
// taken as the response, time-outs, and every way a bulk walk can end. The
// agent (pysnmp) also reports what it received, so the requests' version,
// community, PDU type, NULL values, non-repeaters and max-repetitions are
// checked by a decoder that is not ours.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fault_env.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;

class AgentEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::string error = SharedFaultAgent().Start();
    ASSERT_EQ(error, "");
  }
  void TearDown() override { SharedFaultAgent().Stop(); }
};
const testing::Environment* const kAgentEnvironment =
    testing::AddGlobalTestEnvironment(new AgentEnvironment);

const std::string kSysDescr = "1.3.6.1.2.1.1.1.0";

class GetFaultTest : public AgentTest {};

TEST_F(GetFaultTest, TakesTheRightDatagramOrTimesOut) {
  struct Case {
    const char* scenario;
    std::optional<int32_t> value;  // no value: the GET must time out
  };
  const Case cases[] = {
      {"wrong-id", 1},          // the reply with another ID is passed over
      {"garbage", 1},           // undecodable datagrams and a v1 trap are passed over
      {"id-zero", 7},           // ID 0 answers any request
      {"silence", std::nullopt},
      {"no-bindings", std::nullopt},  // a reply without bindings is no response
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    snmp::Client client = ScenarioClient(c.scenario, milliseconds(300));
    ASSERT_TRUE(snmp::ConnectIPv4(client).ok());
    auto got = snmp::Get(client, {kSysDescr});
    if (c.value) {
      ASSERT_TRUE(got.ok()) << got.error();
      ASSERT_EQ(got.value().size(), 1u);
      EXPECT_EQ(got.value()[0].name, "." + kSysDescr);
      EXPECT_EQ(got.value()[0].value.kind, snmp::ValueKind::Integer);
      EXPECT_EQ(got.value()[0].value.integer, *c.value);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), "request timeout after 300 ms (0 retries)");
    }
    auto seen = Seen(1);
    ASSERT_EQ(seen.size(), 1u) << "sent once, never repeated";
    EXPECT_EQ(seen[0]["version"], "1");
    EXPECT_EQ(seen[0]["community"], c.scenario);
    EXPECT_EQ(seen[0]["pdu"], "GetRequest");
    EXPECT_EQ(seen[0]["nulls"], "yes");
    EXPECT_EQ(seen[0]["oids"], kSysDescr);
    snmp::Close(client.Conn);
  }
}

TEST_F(GetFaultTest, RetriesResendTheSameRequest) {
  snmp::Client client = ScenarioClient("silence", milliseconds(100));
  client.Retries = 2;
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto got = snmp::Get(client, {kSysDescr});
  EXPECT_EQ(got.error(), "request timeout after 100 ms (2 retries)");
  auto seen = Seen(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1]["request_id"], seen[0]["request_id"]);
  EXPECT_EQ(seen[2]["request_id"], seen[0]["request_id"]);
}

TEST_F(GetFaultTest, ResponseOfAlmostAFullDatagram) {
  snmp::Client client = ScenarioClient("big");
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto got = snmp::Get(client, {kSysDescr});
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().size(), 1u);
  EXPECT_EQ(got.value()[0].value.bytes, std::string(65000, 'z'));
}

struct WalkCase {
  const char* scenario;
  uint8_t max_repetitions;  // the setting; 0 sends 50
  int32_t non_repeaters;
  std::vector<std::pair<std::string, int32_t>> found;  // name suffix under the root, INTEGER
  const char* error;                                   // nullptr: the walk succeeds
  std::vector<std::pair<std::string, std::string>> requests;  // PDU and OID, in order
};

class WalkFaultTest : public AgentTest, public testing::WithParamInterface<WalkCase> {};

const std::string kRoot = "1.3.6.1.4.1.99999.1";

TEST_P(WalkFaultTest, EndsAsTheAgentSays) {
  const WalkCase& c = GetParam();
  snmp::Client client = ScenarioClient(c.scenario, milliseconds(300));
  client.MaxRepetitions = c.max_repetitions;
  client.NonRepeaters = c.non_repeaters;
  ASSERT_TRUE(snmp::ConnectIPv4(client).ok());
  auto got = snmp::BulkWalkAll(client, kRoot);
  if (c.error != nullptr) {
    EXPECT_EQ(got.error(), c.error);
  } else {
    ASSERT_TRUE(got.ok()) << got.error();
    std::vector<std::pair<std::string, int32_t>> found;
    for (const snmp::VarBind& vb : got.value()) {
      EXPECT_EQ(vb.value.kind, snmp::ValueKind::Integer) << vb.name;
      found.emplace_back(vb.name, vb.value.integer);
    }
    std::vector<std::pair<std::string, int32_t>> expected;
    for (const auto& [suffix, value] : c.found) expected.emplace_back("." + kRoot + suffix, value);
    EXPECT_EQ(found, expected);
  }

  auto seen = Seen(c.requests.size());
  ASSERT_EQ(seen.size(), c.requests.size());
  const std::string max_repetitions = std::to_string(c.max_repetitions ? c.max_repetitions : 50);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(seen[i]["version"], "1");
    EXPECT_EQ(seen[i]["community"], c.scenario);
    EXPECT_EQ(seen[i]["pdu"], c.requests[i].first);
    EXPECT_EQ(seen[i]["oids"], kRoot + c.requests[i].second);
    EXPECT_EQ(seen[i]["nulls"], "yes");
    if (seen[i]["pdu"] == "GetBulkRequest") {
      EXPECT_EQ(seen[i]["non_repeaters"], std::to_string(c.non_repeaters));
      EXPECT_EQ(seen[i]["max_repetitions"], max_repetitions);
    }
    if (i > 0) {
      EXPECT_EQ(std::stoll(seen[i]["request_id"]), std::stoll(seen[i - 1]["request_id"]) + 1)
          << "one more request ID per request";
    }
  }
  snmp::Close(client.Conn);
}

const std::vector<std::pair<std::string, int32_t>> kAllRows = {
    {".1", 10}, {".2", 20}, {".3", 30}, {".4", 40}, {".5", 50}, {".6", 60}, {".7", 70}};
const char* const kBulk = "GetBulkRequest";

INSTANTIATE_TEST_SUITE_P(
    Scenarios, WalkFaultTest,
    testing::Values(
        // Pages of three, ended by a name outside the subtree.
        WalkCase{"echo", 3, 0, kAllRows, nullptr, {{kBulk, ""}, {kBulk, ".3"}, {kBulk, ".6"}}},
        // Max-repetitions 50 while the setting is 0; non-repeaters as set.
        WalkCase{"echo", 0, 1, kAllRows, nullptr, {{kBulk, ""}}},
        WalkCase{"walk-eom", 3, 0, kAllRows, nullptr, {{kBulk, ""}, {kBulk, ".3"}, {kBulk, ".6"}}},
        WalkCase{"walk-nosuchname", 0, 0, {{".1", 10}, {".2", 20}, {".3", 30}}, nullptr,
                 {{kBulk, ""}, {kBulk, ".3"}}},
        WalkCase{"walk-stuck", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.2",
                 {{kBulk, ""}, {kBulk, ".2"}}},
        WalkCase{"walk-backwards", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.1",
                 {{kBulk, ""}, {kBulk, ".2"}}},
        // The first binding lies outside: a GET of the root decides.
        WalkCase{"walk-outside", 0, 0, {{"", 42}}, nullptr, {{kBulk, ""}, {"GetRequest", ""}}},
        WalkCase{"walk-outside-empty", 0, 0, {}, nullptr, {{kBulk, ""}, {"GetRequest", ""}}},
        WalkCase{"silence", 0, 0, {}, "request timeout after 300 ms (0 retries)", {{kBulk, ""}}}),
    [](const testing::TestParamInfo<WalkCase>& info) {
      std::string name = info.param.scenario;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace snmptest
