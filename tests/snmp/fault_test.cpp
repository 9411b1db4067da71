// The client against a scripted agent that misbehaves: which datagram is
// taken as the response, time-outs, and every way a bulk walk can end. The
// agent (pysnmp) also reports what it received, so the requests' version,
// community, PDU type, NULL values, non-repeaters and max-repetitions are
// checked by a decoder that is not ours.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

// Which datagram answers a GET, how often the request goes out within its
// wait, and when the wait ends.
TEST_F(GetFaultTest, TakesTheRightDatagramOrTimesOut) {
  const std::string timed_out = "no answer in 300 ms to 3 sends";
  struct Case {
    const char* scenario;
    std::optional<int32_t> value;  // no value: the GET fails with `error`
    std::string error;
    size_t sends;                  // copies of the one request, same ID
    int min_ms = 0;                // bounds of the GET's duration (0: unchecked)
    int max_ms = 0;
  };
  const Case cases[] = {
      {"wrong-id", 1, "", 1},      // the reply with another ID is passed over
      {"garbage", 1, "", 1},       // undecodable datagrams and a v1 trap are passed over
      {"id-zero", 7, "", 1},       // ID 0 answers any request
      // Nothing answers: copies at a third and two thirds of the wait, and the
      // wait still ends one time-out after the first send.
      {"silence", std::nullopt, timed_out, 3, 300, 800},
      // An answer without bindings is the response, and fails the GET at once.
      {"no-bindings", std::nullopt, "agent answered with no bindings", 1, 0, 250},
      {"bare-1-0", std::nullopt, "agent answered tooBig (1) at index 0", 1, 0, 250},
      {"bare-2-1", std::nullopt, "agent answered noSuchName (2) at index 1", 1, 0, 250},
      {"bare-5-0", std::nullopt, "agent answered genErr (5) at index 0", 1, 0, 250},
      // A lost datagram costs a third of the wait, not the request.
      {"deaf-1", 1, "", 2, 100, 300},
      {"deaf-2", 1, "", 3, 200, 300},
      // An error-status fails the GET: the bindings only echo the request.
      {"error-5-3", std::nullopt, "agent answered genErr (5) at index 3", 1},
      {"error-1-0", std::nullopt, "agent answered tooBig (1) at index 0", 1},
      {"error-2-1", std::nullopt, "agent answered noSuchName (2) at index 1", 1},
      {"error-16-2", std::nullopt, "agent answered authorizationError (16) at index 2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    snmp::Client client = ScenarioClient(c.scenario, milliseconds(300));
    ASSERT_TRUE(snmp::ConnectIPv4(client).ok());
    const auto started = std::chrono::steady_clock::now();
    auto got = snmp::Get(client, {kSysDescr});
    const auto took = std::chrono::steady_clock::now() - started;
    if (c.value) {
      ASSERT_TRUE(got.ok()) << got.error();
      ASSERT_EQ(got.value().size(), 1u);
      EXPECT_EQ(got.value()[0].name, "." + kSysDescr);
      EXPECT_EQ(got.value()[0].value.kind, snmp::ValueKind::Integer);
      EXPECT_EQ(got.value()[0].value.integer, *c.value);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), c.error);
    }
    if (c.min_ms) {
      EXPECT_GE(took, milliseconds(c.min_ms));
    }
    if (c.max_ms) {
      EXPECT_LT(took, milliseconds(c.max_ms));
    }
    auto seen = Seen(c.sends);
    ASSERT_EQ(seen.size(), c.sends);
    for (const SeenRequest& request : seen) {
      EXPECT_EQ(request.at("version"), "1");
      EXPECT_EQ(request.at("community"), c.scenario);
      EXPECT_EQ(request.at("pdu"), "GetRequest");
      EXPECT_EQ(request.at("nulls"), "yes");
      EXPECT_EQ(request.at("oids"), kSysDescr);
      EXPECT_EQ(request.at("request_id"), seen[0].at("request_id")) << "a copy, not a new request";
    }
    snmp::Close(client.Conn);
  }
}

TEST_F(GetFaultTest, RetriesResendTheSameRequest) {
  snmp::Client client = ScenarioClient("silence", milliseconds(100));
  client.Retries = 2;
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto got = snmp::Get(client, {kSysDescr});
  EXPECT_EQ(got.error(), "no answer in 300 ms to 9 sends");
  auto seen = Seen(9);
  ASSERT_EQ(seen.size(), 9u) << "three waits of three copies each";
  for (const SeenRequest& request : seen) {
    EXPECT_EQ(request.at("request_id"), seen[0].at("request_id"));
  }
}

// Forty stray replies of 60,000 bytes land while nobody reads, then the
// answer to the next request, as large: the socket holds them all.
TEST_F(GetFaultTest, AnswerBehindABurstOfStrayRepliesIsKept) {
  snmp::Client client = ScenarioClient("burst", milliseconds(600));
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto first = snmp::Get(client, {kSysDescr});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value()[0].value.integer, 1);
  std::this_thread::sleep_for(milliseconds(300));  // the burst arrives unread
  auto second = snmp::Get(client, {kSysDescr});
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ(second.value().size(), 1u);
  EXPECT_EQ(second.value()[0].value.bytes, std::string(60000, 'a'));
}

// Values the agent may send that are neither INTEGER32 nor bytes nor known
// application types do not cost the datagram.
TEST_F(GetFaultTest, UnsignedIntegersAndUnknownTypesAreValues) {
  snmp::Client client = ScenarioClient("odd-values", milliseconds(300));
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto got = snmp::Get(client, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0"});
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got.value().size(), 3u);
  EXPECT_EQ(got.value()[0].value.kind, snmp::ValueKind::Integer);
  EXPECT_EQ(static_cast<uint32_t>(got.value()[0].value.integer), 4294967289u);
  EXPECT_TRUE(got.value()[0].value.above_int32);
  EXPECT_FALSE(got.value()[2].value.above_int32);
  EXPECT_EQ(got.value()[1].value.kind, snmp::ValueKind::Other);
  EXPECT_EQ(got.value()[1].value.tag, 0x47);
  EXPECT_EQ(got.value()[2].value.kind, snmp::ValueKind::Integer);
  EXPECT_EQ(got.value()[2].value.integer, 1);
}

// GetCells as a result: the bindings, or the error.
core::Result<std::vector<snmp::VarBind>> GetCellsOf(snmp::Client& client,
                                                    const std::vector<snmp::OidPrefix>& columns,
                                                    const std::vector<uint32_t>& rows) {
  std::vector<snmp::VarBind> cells;
  if (core::Status read = snmp::GetCells(client, columns, rows, &cells); !read.ok()) return read;
  return cells;
}

// A GET's answer is a Response PDU naming exactly the requested OIDs, one
// for one, in order. With the request's ID, any other answer fails the GET at
// once as an agent error that says what did not fit; with ID 0 it may answer
// an earlier request and is passed over like any stray. The same for a GET
// of OIDs by text (Get) and of a table's cells (GetCells: the column
// 1.3.6.1.2.1.1.n of row 0 is the n-th OID asked), which compare names in
// ways of their own; the library's queries read by cells.
TEST_F(GetFaultTest, AnswerMustNameTheRequestedOidsInOrder) {
  const std::vector<std::string> asked = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0",
                                          "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.4.0"};
  const std::string timed_out = "no answer in 300 ms to 3 sends";
  struct Case {
    std::string scenario;
    std::vector<int32_t> values;  // empty: the GET fails with `error`
    std::string error;
    size_t sends = 1;
  };
  const std::vector<Case> cases = {
      {"mangled-short", {}, "agent answered 3 bindings for 4 OIDs"},
      {"mangled-twice", {}, "agent answered 8 bindings for 4 OIDs"},
      {"mangled-other-prefix", {},
       "agent answered .1.3.6.1.2.1.2.1.0 at index 1 for .1.3.6.1.2.1.1.1.0"},
      {"mangled-cut", {}, "agent answered .1.3.6.1.2.1.1.1 at index 1 for .1.3.6.1.2.1.1.1.0"},
      {"mangled-extra-arc", {},
       "agent answered .1.3.6.1.2.1.1.1.0.0 at index 1 for .1.3.6.1.2.1.1.1.0"},
      {"mangled-swapped", {},
       "agent answered .1.3.6.1.2.1.1.2.0 at index 1 for .1.3.6.1.2.1.1.1.0"},
      {"mangled-reversed", {},
       "agent answered .1.3.6.1.2.1.1.4.0 at index 1 for .1.3.6.1.2.1.1.1.0"},
      // With ID 0, such an answer is no answer.
      {"id-zero-mangled-short", {}, timed_out, 3},
      {"id-zero-mangled-swapped", {}, timed_out, 3},
      {"id-zero-mangled-extra-arc", {}, timed_out, 3},
      {"then-right-mangled-twice", {0, 1, 2, 3}, ""},
      {"then-right-mangled-reversed", {0, 1, 2, 3}, ""},
      // A GetRequest, a Report and a trap with the request's ID are no answer.
      {"not-response", {1, 1, 1, 1}, ""},
  };
  std::vector<snmp::OidPrefix> columns;
  for (const char* column : {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.3",
                             "1.3.6.1.2.1.1.4"}) {
    columns.push_back(snmp::EncodeOidPrefix(column).value());
  }
  const std::vector<uint32_t> row0 = {0};
  for (const bool by_cells : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.scenario + (by_cells ? " by cells" : " by OIDs"));
      snmp::Client client = ScenarioClient(c.scenario, milliseconds(300));
      ASSERT_TRUE(snmp::Connect(client).ok());
      auto got = by_cells ? GetCellsOf(client, columns, row0) : snmp::Get(client, asked);
      if (c.values.empty()) {
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.error);
        EXPECT_EQ(got.status().code(),
                  c.sends == 1 ? core::Code::kAgentError : core::Code::kTimeout);
      } else {
        ASSERT_TRUE(got.ok()) << got.error();
        ASSERT_EQ(got.value().size(), asked.size());
        for (size_t i = 0; i < asked.size(); ++i) {
          EXPECT_EQ(got.value()[i].name, "." + asked[i]);
          EXPECT_EQ(got.value()[i].value.integer, c.values[i]) << i;
        }
      }
      EXPECT_EQ(Seen(c.sends).size(), c.sends);
      snmp::Close(client.Conn);
    }
  }
}

// An answer to an earlier request re-sent with ID 0 does not answer the next
// one: the next request's own answer does.
TEST_F(GetFaultTest, EarlierAnswerWithIdZeroIsPassedOver) {
  snmp::Client client = ScenarioClient("earlier-id-zero", milliseconds(300));
  ASSERT_TRUE(snmp::Connect(client).ok());
  auto first = snmp::Get(client, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0"});
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = snmp::Get(client, {"1.3.6.1.2.1.1.3.0"});
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_EQ(second.value().size(), 1u);
  EXPECT_EQ(second.value()[0].name, ".1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(second.value()[0].value.integer, 100);
  EXPECT_EQ(Seen(2).size(), 2u);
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
  uint32_t max_bindings = 0;                                  // the setting
};

class WalkFaultTest : public AgentTest, public testing::WithParamInterface<WalkCase> {};

const std::string kRoot = "1.3.6.1.4.1.99999.1";

TEST_P(WalkFaultTest, EndsAsTheAgentSays) {
  const WalkCase& c = GetParam();
  snmp::Client client = ScenarioClient(c.scenario, milliseconds(300));
  client.MaxRepetitions = c.max_repetitions;
  client.NonRepeaters = c.non_repeaters;
  client.MaxWalkBindings = c.max_bindings;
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
    if (i > 0 && seen[i]["pdu"] == seen[i - 1]["pdu"] && seen[i]["oids"] == seen[i - 1]["oids"]) {
      EXPECT_EQ(seen[i]["request_id"], seen[i - 1]["request_id"]) << "a copy of the same request";
    } else if (i > 0) {
      EXPECT_EQ(std::stoll(seen[i]["request_id"]), std::stoll(seen[i - 1]["request_id"]) + 1)
          << "one more request ID per request";
    }
  }
  snmp::Close(client.Conn);
}

const std::vector<std::pair<std::string, int32_t>> kAllRows = {
    {".1", 10}, {".2", 20}, {".3", 30}, {".4", 40}, {".5", 50}, {".6", 60}, {".7", 70}};
const char* const kBulk = "GetBulkRequest";

// The requests of a walk of pages of 100 names that never ends, up to the
// page that passes 1,000 bindings.
std::vector<std::pair<std::string, std::string>> EndlessPages() {
  std::vector<std::pair<std::string, std::string>> pages = {{kBulk, ""}};
  for (int last = 100; last <= 1000; last += 100) {
    pages.emplace_back(kBulk, "." + std::to_string(last));
  }
  return pages;
}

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
        // Only endOfMibView ends a walk among a GETBULK answer's values: a
        // row without a value there is an agent's fault, not the table's end.
        WalkCase{"walk-nosuchinstance", 0, 0, {},
                 "agent answered noSuchInstance for .1.3.6.1.4.1.99999.1.5 inside a walk",
                 {{kBulk, ""}, {kBulk, ".3"}}},
        WalkCase{"walk-nosuchobject", 0, 0, {},
                 "agent answered noSuchObject for .1.3.6.1.4.1.99999.1.5 inside a walk",
                 {{kBulk, ""}, {kBulk, ".3"}}},
        WalkCase{"walk-stuck", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.2",
                 {{kBulk, ""}, {kBulk, ".2"}}},
        WalkCase{"walk-backwards", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.1",
                 {{kBulk, ""}, {kBulk, ".2"}}},
        // Within a page too, each name comes after the one before it.
        WalkCase{"walk-repeat-first", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.2",
                 {{kBulk, ""}}},
        WalkCase{"walk-repeat-second", 0, 0, {}, "OID not increasing: .1.3.6.1.4.1.99999.1.4",
                 {{kBulk, ""}, {kBulk, ".2"}}},
        // The first binding lies outside: a GET of the root decides.
        WalkCase{"walk-outside", 0, 0, {{"", 42}}, nullptr, {{kBulk, ""}, {"GetRequest", ""}}},
        WalkCase{"walk-outside-empty", 0, 0, {}, nullptr, {{kBulk, ""}, {"GetRequest", ""}}},
        // Unanswered: the request goes out three times within its wait.
        WalkCase{"silence", 0, 0, {}, "no answer in 300 ms to 3 sends",
                 {{kBulk, ""}, {kBulk, ""}, {kBulk, ""}}},
        // An error-status other than noSuchName fails the walk.
        WalkCase{"walk-error-5", 0, 0, {}, "agent answered genErr (5) at index 1",
                 {{kBulk, ""}, {kBulk, ".3"}}},
        // Error answers without bindings are answers all the same.
        WalkCase{"walk-bare-2", 0, 0, {{".1", 10}, {".2", 20}, {".3", 30}}, nullptr,
                 {{kBulk, ""}, {kBulk, ".3"}}},
        WalkCase{"bare-2-0", 0, 0, {}, nullptr, {{kBulk, ""}}},
        WalkCase{"walk-bare-1", 0, 0, {}, "agent answered tooBig (1) at index 0",
                 {{kBulk, ""}, {kBulk, ".3"}}},
        WalkCase{"no-bindings", 0, 0, {}, "agent answered with no bindings", {{kBulk, ""}}},
        WalkCase{"error-18-1", 0, 0, {}, "agent answered inconsistentName (18) at index 1",
                 {{kBulk, ""}}},
        // The bound on the bindings a walk keeps: a table of exactly that
        // many is whole, one more fails, and so does a walk without end.
        WalkCase{"echo", 3, 0, kAllRows, nullptr, {{kBulk, ""}, {kBulk, ".3"}, {kBulk, ".6"}}, 7},
        WalkCase{"echo", 3, 0, {}, "walk longer than 6 bindings",
                 {{kBulk, ""}, {kBulk, ".3"}, {kBulk, ".6"}}, 6},
        WalkCase{"walk-endless", 100, 0, {}, "walk longer than 1000 bindings", EndlessPages(),
                 1000}),
    [](const testing::TestParamInfo<WalkCase>& info) {
      std::string name = info.param.scenario;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace snmptest
