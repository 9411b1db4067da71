// The authorisation list, the status query and the signal query against an OLT that
// misbehaves: the scripted pysnmp fault agent (behind a recording proxy)
// answers each community with the bindings of its scenario, or not at all.
// Also the paths that must send nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "oltclient/auth.h"
#include "oltclient/onu.h"
#include "oltclient/signal.h"
#include "oltclient/utils.h"
#include "query_agents.h"

namespace querytest {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using oltclient::AuthDelivery;

constexpr const char* kStatusColumn = "1.3.6.1.4.1.5875.800.3.10.1.1.11";

// One binding of a scenario: name, value kind and value (JSON).
std::string Bind(const std::string& name, const std::string& kind, const std::string& value) {
  return "[\"" + name + "\", \"" + kind + "\", " + value + "]";
}
std::string Int(const std::string& name, int64_t v) { return Bind(name, "int", std::to_string(v)); }

std::string List(const std::vector<std::string>& binds) {
  std::string out = "[";
  for (size_t i = 0; i < binds.size(); ++i) out += (i ? ", " : "") + binds[i];
  return out + "]";
}

// The walk of the index column, finding `rows`.
std::string Walk(const std::vector<uint32_t>& rows) {
  std::vector<std::string> binds;
  for (uint32_t row : rows) binds.push_back(Int(AuthOid(1, row), row));
  return List(binds);
}

// The six values of a well-formed row: slot 1, PON 1, ONU `onu`, type 268.
std::vector<std::string> Row(uint32_t row, uint32_t onu) {
  return {Int(AuthOid(2, row), 1),   Int(AuthOid(3, row), 1),
          Int(AuthOid(4, row), onu), Int(AuthOid(5, row), 268),
          Bind(AuthOid(6, row), "hex", "\"000a01010001\""),
          Bind(AuthOid(7, row), "hex", "\"706f6e\"")};
}

std::string Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return List(all);
}

class FaultOltEnvironment : public testing::Environment {
 public:
  void SetUp() override { error_ = olt_.Start(); }
  void TearDown() override { olt_.Stop(); }
  static FaultOlt& olt() { return olt_; }
  static const std::string& error() { return error_; }

 private:
  static inline FaultOlt olt_;
  static inline std::string error_ = "not started";
};

class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FaultOltEnvironment::error(), "");
    proxy().Take();
    fds_before_ = OpenDescriptors();
  }
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), fds_before_) << "a connection was left open";
  }
  static RecordingProxy& proxy() { return FaultOltEnvironment::olt().proxy(); }
  // A client of the scenario `community`, which `walk` and `get` (JSON lists
  // of bindings, or "" for no answer) make up.
  static oltclient::Fiberhome Scenario(const std::string& community, const std::string& walk,
                                       const std::string& get) {
    std::string json = "{";
    if (!walk.empty()) json += "\"walk\": " + walk;
    if (!get.empty()) json += std::string(walk.empty() ? "" : ", ") + "\"get\": " + get;
    return RawScenario(community, json + "}");
  }
  // A client of the scenario `community` written out whole (see the reply
  // function "olt" of tests/agents/replies.py for the keys).
  static oltclient::Fiberhome RawScenario(const std::string& community, const std::string& json) {
    FaultOltEnvironment::olt().SetScenario(community, json);
    return MakeClient(proxy().port(), community, 300ms);
  }

 private:
  size_t fds_before_ = 0;
};

// --- Batches that fail ------------------------------------------------------

// A failed batch ends the listing: no list, the producer's failure as the
// error and the GET's error as its cause, and nothing printed or logged (the
// sensor reports it).
struct BatchFailureCase {
  std::string community;
  std::string scenario;  // JSON
  std::string error;     // of AuthGetList
  std::string cause;
  core::Code code = core::Code::kAgentError;  // what failed
};

void PrintTo(const BatchFailureCase& c, std::ostream* out) { *out << c.community; }

class AuthBatchFailure : public FaultTest, public testing::WithParamInterface<BatchFailureCase> {};

TEST_P(AuthBatchFailure, EndsTheListWithTheFailureAndItsCause) {
  const BatchFailureCase& c = GetParam();
  oltclient::Fiberhome client = RawScenario(c.community, c.scenario);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto list = oltclient::AuthGetList(client);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), c.error);
  EXPECT_EQ(list.step(), oltclient::QueryStep::kAuthRows);
  EXPECT_EQ(list.status().cause(), c.cause);
  EXPECT_EQ(list.status().code(), c.code);
}

// A row whose slot and PON values come in each other's place.
std::vector<std::string> SlotAndPonSwapped(uint32_t row, uint32_t onu) {
  std::vector<std::string> values = Row(row, onu);
  std::swap(values[0], values[1]);
  return values;
}

// A slot, PON or ONU number value that is no INTEGER, while the row is not
// gone as a whole, names the value.
BatchFailureCase NotInteger(int column, const std::string& kind, const std::string& value) {
  std::vector<std::string> row = Row(7, 1);
  row[column - 2] = Bind(AuthOid(column, 7), kind, value);
  return BatchFailureCase{"not-integer-" + std::to_string(column) + "-" + kind,
                          "{\"walk\": " + Walk({7}) + ", \"get\": " + List(row) + "}",
                          "Valor inesperado em ." + AuthOid(column, 7) +
                              ": a OLT não enviou um INTEGER",
                          "", core::Code::kDecode};
}

INSTANTIATE_TEST_SUITE_P(
    Batches, AuthBatchFailure,
    testing::Values(
        BatchFailureCase{"get-silent", "{\"walk\": " + Walk({1, 2}) + "}", "OID Não encontrado",
                         "no answer in 300 ms to 3 sends", core::Code::kNoAnswer},
        // An answer that does not name the cells asked, one for one and in
        // order (snmp's fault test has every shape of it), ends the run at
        // once, the mismatch as its cause.
        BatchFailureCase{"swapped-columns",
                         "{\"walk\": " + Walk({1, 2}) + ", \"get\": " +
                             Concat({SlotAndPonSwapped(1, 1), SlotAndPonSwapped(2, 2)}) + "}",
                         "OID Não encontrado",
                         "agent answered ." + AuthOid(3, 1) + " at index 1 for ." + AuthOid(2, 1)},
        // An error-status: its bindings are the request's NULLs, not a row
        // removed.
        BatchFailureCase{"get-generr", "{\"walk\": " + Walk({1, 2}) + ", \"get_error\": [5, 3]}",
                         "OID Não encontrado", "agent answered genErr (5) at index 3"},
        NotInteger(2, "hex", "\"01\""), NotInteger(3, "gauge", "1"),
        NotInteger(4, "null", "null"), NotInteger(2, "noSuchInstance", "null")),
    [](const testing::TestParamInfo<BatchFailureCase>& info) {
      std::string name = info.param.community;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

std::string StatusName(const std::string& index) { return std::string(kStatusColumn) + "." + index; }
std::string StatusOf(const std::string& index) { return Int(StatusName(index), 1); }
BatchFailureCase StatusAnswer(const std::string& community, const std::vector<std::string>& get,
                              const std::string& cause) {
  return BatchFailureCase{community, "{\"get\": " + List(get) + "}", "OID Não encontrado", cause};
}

// A failed GET of the status query: not every ONU offline, but no reading.
class StatusBatchFailure : public FaultTest, public testing::WithParamInterface<BatchFailureCase> {};

TEST_P(StatusBatchFailure, GivesNoRecordsAndTheCause) {
  const BatchFailureCase& c = GetParam();
  oltclient::Fiberhome client = RawScenario(c.community, c.scenario);
  testing::internal::CaptureStderr();
  auto status = oltclient::OnuGetStatus(client, {34078976, 34079232});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), c.error);
  EXPECT_EQ(status.step(), oltclient::QueryStep::kStatusRows);
  EXPECT_EQ(status.status().cause(), c.cause);
  EXPECT_EQ(status.status().code(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, StatusBatchFailure,
    testing::Values(
        BatchFailureCase{"status-silent", "{}", "OID Não encontrado",
                         "no answer in 300 ms to 3 sends", core::Code::kNoAnswer},
        BatchFailureCase{"status-generr", "{\"get_error\": [5, 1]}", "OID Não encontrado",
                         "agent answered genErr (5) at index 1"},
        // An answer that does not name the two ONUs asked, one for one and
        // in order (snmp's fault test has every shape of it).
        StatusAnswer("status-reversed", {StatusOf("34079232"), StatusOf("34078976")},
                     "agent answered ." + StatusName("34079232") + " at index 1 for ." +
                         StatusName("34078976"))),
    [](const testing::TestParamInfo<BatchFailureCase>& info) {
      std::string name = info.param.community;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// --- Faults the run goes on from --------------------------------------------

// Walks that fail: the index list gives the walk's error, the authorisation
// list "SNMP Read Error" with that error as its cause; nothing is printed.
struct WalkFailureCase {
  std::string community;
  std::string scenario;   // JSON
  uint32_t max_bindings;  // the client's setting
  std::string error;      // of AuthID
  size_t requests;        // GETBULKs of one walk
};

void PrintTo(const WalkFailureCase& c, std::ostream* out) { *out << c.community; }

class FailedWalk : public FaultTest, public testing::WithParamInterface<WalkFailureCase> {};

TEST_P(FailedWalk, GivesNoListAndTheWalksError) {
  const WalkFailureCase& c = GetParam();
  oltclient::Fiberhome client = RawScenario(c.community, c.scenario);
  client.Snmp.MaxWalkBindings = c.max_bindings;

  testing::internal::CaptureStdout();
  auto ids = oltclient::AuthID(client);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(ids.ok());
  EXPECT_EQ(ids.error(), c.error);

  testing::internal::CaptureStdout();
  auto list = oltclient::AuthGetList(client);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "SNMP Read Error");
  EXPECT_EQ(list.step(), oltclient::QueryStep::kAuthIndex);
  EXPECT_EQ(list.status().cause(), c.error);

  const std::vector<SeenRequest> seen = proxy().Take();
  ASSERT_EQ(seen.size(), 2 * c.requests);
  for (const SeenRequest& request : seen) EXPECT_EQ(request.pdu, "GetBulkRequest");
}

INSTANTIATE_TEST_SUITE_P(
    Walks, FailedWalk,
    testing::Values(
        // Unanswered: sent again a third and two thirds into the wait.
        WalkFailureCase{"walk-silent", "{}", 0, "no answer in 300 ms to 3 sends", 3},
        WalkFailureCase{"walk-generr", "{\"walk_error\": [5, 1]}", 0,
                        "agent answered genErr (5) at index 1", 1},
        // A column that never ends: 20 pages of 50 fill the bound, the 21st passes it.
        WalkFailureCase{"walk-endless", "{\"walk_endless\": \"1.3.6.1.4.1.5875.800.3.1.4.1.1\"}",
                        1000, "walk longer than 1000 bindings", 21}),
    [](const testing::TestParamInfo<WalkFailureCase>& info) {
      std::string name = info.param.community;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// The type column only names the model: a type that is no INTEGER leaves the
// model name empty, as a code missing from the table does.
class AuthTypeNotInteger : public FaultTest, public testing::WithParamInterface<std::string> {};

TEST_P(AuthTypeNotInteger, GivesAnEmptyModelName) {
  const std::string kind = GetParam();
  std::vector<std::string> odd = Row(5, 2);
  odd[3] = Bind(AuthOid(5, 5), kind, kind == "hex" ? "\"01\"" : kind == "gauge" ? "268" : "null");
  oltclient::Fiberhome client =
      Scenario("type-" + kind, Walk({3, 5}), Concat({Row(3, 1), odd}));
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 2u);
  EXPECT_NE(list.value()[0].OnuTipo, "") << "type 268 names a model";
  const oltclient::Auth& a = list.value()[1];
  EXPECT_EQ(a.OnuTipo, "");
  EXPECT_EQ(a.ID, 6u);
  EXPECT_EQ(a.Slot, 1u);
  EXPECT_EQ(a.Pon, 1u);
  EXPECT_EQ(a.OnuID, 2u);
  EXPECT_EQ(a.Mac, "\x00\x0a\x01\x01\x00\x01"s);
  EXPECT_EQ(a.Password, "pon");
}

INSTANTIATE_TEST_SUITE_P(Values, AuthTypeNotInteger,
                         testing::Values("noSuchInstance", "noSuchObject", "null", "gauge", "hex"));

// An index of 2^31 or more, sent as the unsigned INTEGER it is (five bytes),
// is an index like any other.
TEST_F(FaultTest, UnsignedIndexIsReadAndAskedFor) {
  const uint32_t row = 4294967289u;
  oltclient::Fiberhome client =
      Scenario("unsigned-index", List({Bind(AuthOid(1, row), "uint", std::to_string(row))}),
               List(Row(row, 9)));
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 1u);
  EXPECT_EQ(list.value()[0].OnuID, 9u);
  const std::vector<SeenRequest> seen = proxy().Take();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[1].oids.size(), 6u);
  EXPECT_EQ(seen[1].oids[0], AuthOid(2, row));
}

// A row removed between the walk and its GET answers all six values without
// a value; it is left out and the others keep their place numbers.
class AuthRemovedRow : public FaultTest, public testing::WithParamInterface<std::string> {};

TEST_P(AuthRemovedRow, IsLeftOutOfTheList) {
  const std::string kind = GetParam();
  std::vector<std::string> gone;
  for (int column = 2; column <= 7; ++column) gone.push_back(Bind(AuthOid(column, 5), kind, "null"));
  oltclient::Fiberhome client = Scenario("removed-" + kind, Walk({3, 5, 8}),
                                         Concat({Row(3, 1), gone, Row(8, 3)}));
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list.missing(), 1u);
  EXPECT_EQ(list.asked(), 3u);
  ASSERT_EQ(list.value().size(), 2u);
  EXPECT_EQ(list.value()[0].ID, 0u);
  EXPECT_EQ(list.value()[0].OnuID, 1u);
  EXPECT_EQ(list.value()[1].ID, 12u);
  EXPECT_EQ(list.value()[1].OnuID, 3u);
  EXPECT_EQ(list.value()[1].Mac, "\x00\x0a\x01\x01\x00\x01"s);
  EXPECT_EQ(list.value()[1].Password, "pon");
}

INSTANTIATE_TEST_SUITE_P(Values, AuthRemovedRow,
                         testing::Values("noSuchInstance", "noSuchObject", "null"));

// An OLT of 50 ONUs whose agent answers noSuchInstance for the rows and
// statuses of some of them (an agent re-initialising, a view that lacks
// columns): the queries still succeed, leave those rows out or read those
// statuses as unknown, and count them against the 50 walked or asked.
struct MissingValuesCase {
  const char* name;
  uint32_t answered;  // the first rows and statuses the agent has values for
};

class MissingValues : public FaultTest, public testing::WithParamInterface<MissingValuesCase> {};

TEST_P(MissingValues, AreCountedOfTheOnusAsked) {
  constexpr uint32_t kOnus = 50;
  const uint32_t answered = GetParam().answered;
  std::vector<uint32_t> rows;
  std::string table;
  auto cell = [&table](const std::string& oid, const std::string& kind, const std::string& v) {
    table += (table.empty() ? "\"" : ", \"") + oid + "\": [\"" + kind + "\", " + v + "]";
  };
  for (uint32_t row = 1; row <= kOnus; ++row) {
    rows.push_back(row);
    if (row > answered) continue;
    cell(AuthOid(2, row), "int", "1");
    cell(AuthOid(3, row), "int", "1");
    cell(AuthOid(4, row), "int", std::to_string(row));
    cell(AuthOid(5, row), "int", "268");
    cell(AuthOid(6, row), "hex", "\"000a01010001\"");
    cell(AuthOid(7, row), "hex", "\"706f6e\"");
  }
  std::vector<uint32_t> positions;
  for (uint32_t onu = 1; onu <= kOnus; ++onu) {
    positions.push_back(oltclient::PositionToOid(1, 1, onu, 0));
    if (onu <= answered) cell(StatusOid(positions.back()), "int", "1");
  }
  oltclient::Fiberhome client =
      RawScenario("missing-"s + GetParam().name,
                  "{\"walk_table\": " + Walk(rows) + ", \"table\": {" + table + "}}");
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list.value().size(), answered);
  EXPECT_EQ(list.missing(), kOnus - answered);
  EXPECT_EQ(list.asked(), kOnus);

  auto status = oltclient::OnuGetStatus(client, positions);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(status.value().size(), kOnus);
  EXPECT_EQ(status.missing(), kOnus - answered);
  EXPECT_EQ(status.asked(), kOnus);
  for (uint32_t k = 0; k < kOnus; ++k) {
    EXPECT_EQ(status.value()[k].Online, k < answered ? 1u : oltclient::kStatusUnknown) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MissingValues,
                         testing::Values(MissingValuesCase{"all", 0}, MissingValuesCase{"half", 25},
                                         MissingValuesCase{"one", 49},
                                         MissingValuesCase{"none", 50}),
                         [](const testing::TestParamInfo<MissingValuesCase>& info) {
                           return std::string(info.param.name);
                         });

// A status that is no INTEGER is UNKNOWN; one of five bytes is the unsigned
// 32-bit code it stands for.
TEST_F(FaultTest, StatusWithoutIntegerIsUnknownNeverOnline) {
  const uint32_t a = 34078976, b = a + 256, c = a + 512, d = a + 768, e = a + 1024, f = a + 1280;
  const std::string col = std::string(kStatusColumn) + ".";
  oltclient::Fiberhome client = Scenario(
      "status-kinds", "",
      List({Bind(col + std::to_string(a), "hex", "\"01\""),
            Bind(col + std::to_string(b), "noSuchInstance", "null"),
            Bind(col + std::to_string(c), "null", "null"),
            Bind(col + std::to_string(d), "gauge", "1"), Int(col + std::to_string(e), 1),
            Bind(col + std::to_string(f), "uint", "4294967295")}));
  auto status = oltclient::OnuGetStatus(client, {a, b, c, d, e, f});
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(status.value().size(), 6u);
  EXPECT_EQ(status.missing(), 4u);  // the five-byte INTEGER is a value
  EXPECT_EQ(status.asked(), 6u);
  const std::vector<uint32_t> codes = {4, 4, 4, 4, 1, 4294967295u};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(status.value()[i].Online, codes[i]) << "binding " << i;
    EXPECT_EQ(status.value()[i].OIDNumber, a + 256 * i) << "binding " << i;
    EXPECT_EQ(status.value()[i].OnuId, 1 + i) << "binding " << i;
  }
}

// An ONU position of 2^31 or more: its record unpacks the index from the name.
TEST_F(FaultTest, StatusOfAHighPosition) {
  const uint32_t high = 2147483904u;
  oltclient::Fiberhome client =
      Scenario("status-high", "", List({Int(std::string(kStatusColumn) + ".2147483904", 1)}));
  auto status = oltclient::OnuGetStatus(client, {high});
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(status.value().size(), 1u);
  EXPECT_EQ(status.value()[0].OIDNumber, high);
  EXPECT_EQ(status.value()[0].Slot, 64);
  EXPECT_EQ(status.value()[0].OnuId, 1);
  EXPECT_EQ(status.value()[0].Online, 1u);
}

// With the capture's one socket, an authorisation answer that the OLT sends
// again with ID 0 while the status is asked is no status answer.
TEST_F(FaultTest, EarlierAnswerWithIdZeroIsNoStatusAnswer) {
  std::string table;
  std::vector<uint32_t> positions;
  for (uint32_t onu = 1; onu <= 3; ++onu) {
    for (const std::string& bind : Row(onu, onu)) {
      // ["name", "kind", value] -> "name": ["kind", value]
      const size_t comma = bind.find("\", ");
      table += (table.empty() ? "" : ", ") + bind.substr(1, comma) + ": [" +
               bind.substr(comma + 3);
    }
    positions.push_back((1u << 25) + (1u << 19) + (onu << 8));
    table += ", \"" + StatusName(std::to_string(positions.back())) + "\": [\"int\", 1]";
  }
  oltclient::Fiberhome client = RawScenario(
      "id-zero-repeat",
      "{\"walk\": " + Walk({1, 2, 3}) + ", \"table\": {" + table + "}, \"get_repeat_id_zero\": true}");
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 3u);
  std::vector<uint32_t> asked;
  for (const oltclient::Auth& a : list.value()) asked.push_back(a.Oid);
  EXPECT_EQ(asked, positions);
  auto status = oltclient::OnuGetStatus(client, asked);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(status.value().size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(status.value()[k].OIDNumber, positions[k]);
}

// --- Paths that must send nothing -----------------------------------------

class WithoutSnmpSupport : public FaultTest,
                           public testing::WithParamInterface<std::vector<oltclient::fhType>> {};

TEST_P(WithoutSnmpSupport, NothingIsSent) {
  // The scenario would answer everything; no request may reach it.
  oltclient::Fiberhome client =
      Scenario("unsupported", Walk({1}), Concat({Row(1, 1)}));
  client.Support = GetParam();

  auto ids = oltclient::AuthID(client);
  EXPECT_FALSE(ids.ok());
  EXPECT_EQ(ids.error(), "Invalid Option");
  auto list = oltclient::AuthGetList(client);
  EXPECT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "SNMP Read Error");
  auto status = oltclient::OnuGetStatus(client, {34078976});
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Invalid Query");

  // Used on its own, the producer gives the failure instead of reading.
  oltclient::AuthProducer producer = oltclient::AuthGetOnuInfo(client, {1, 2});
  const AuthDelivery delivery = producer.Receive();
  EXPECT_EQ(delivery.kind, AuthDelivery::Kind::Failed);
  EXPECT_EQ(delivery.error.text(), "Invalid Option");
  EXPECT_EQ(delivery.error.code(), core::Code::kUnsupported);

  EXPECT_TRUE(proxy().Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Support, WithoutSnmpSupport,
                         testing::Values(std::vector<oltclient::fhType>{},
                                         std::vector<oltclient::fhType>{
                                             static_cast<oltclient::fhType>(3)}));

// --- Connections that cannot be opened ---------------------------------------

// A client aimed at an IPv6 address cannot open a connection: every step
// reads the OLT over IPv4 on its own, whatever ran before on the client and
// with the record's transport left empty. It shows which steps open one.
// Nothing is sent anywhere.
oltclient::Fiberhome UnreachableClient() {
  oltclient::Fiberhome client = MakeClient(9, "unreachable", 300ms);
  client.Snmp.Target = "::1";
  return client;
}

TEST_F(FaultTest, StatusOfNoOnuStillOpensAConnectionFirst) {
  oltclient::Fiberhome client = UnreachableClient();
  testing::internal::CaptureStderr();
  auto status = oltclient::OnuGetStatus(client, {});
  // The caller logs the failure; the library writes nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("error establishing connection to host: ", 0), 0u)
      << status.error();
  EXPECT_EQ(status.status().code(), core::Code::kConnect);
  EXPECT_EQ(status.step(), oltclient::QueryStep::kStatusStart);
}

TEST_F(FaultTest, StatusOfNoOnuOnAReachableOltSendsNothing) {
  oltclient::Fiberhome client = Scenario("status-none", "", List({Int(kStatusColumn, 1)}));
  auto status = oltclient::OnuGetStatus(client, {});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status.value().empty());
  EXPECT_TRUE(proxy().Take().empty());
}

TEST_F(FaultTest, ListOfAnUnreachableOltIsAReadError) {
  oltclient::Fiberhome client = UnreachableClient();
  testing::internal::CaptureStdout();
  auto list = oltclient::AuthGetList(client);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "SNMP Read Error");
  EXPECT_EQ(list.step(), oltclient::QueryStep::kAuthIndex);
  EXPECT_EQ(list.status().cause(),
            "error establishing connection to host: lookup ::1: not an IPv4 address");
  EXPECT_EQ(list.status().code(), core::Code::kConnect);
}

// A batch whose connection cannot be opened fails with the open error as
// its cause, printing nothing; the failure stays, and nothing more is tried.
// With no rows nothing is opened.
TEST_F(FaultTest, ProducerGivesTheOpenErrorOfABatchAsTheCause) {
  oltclient::Fiberhome client = UnreachableClient();
  testing::internal::CaptureStdout();
  oltclient::AuthProducer none = oltclient::AuthGetOnuInfo(client, {});
  EXPECT_EQ(none.Receive().error.text(), "no record left");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a producer with no rows connected";

  testing::internal::CaptureStdout();
  oltclient::AuthProducer producer = oltclient::AuthGetOnuInfo(client, {1, 2});
  const AuthDelivery first = producer.Receive();
  const AuthDelivery second = producer.Receive();
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string open_error =
      "error establishing connection to host: lookup ::1: not an IPv4 address";
  EXPECT_EQ(first.kind, AuthDelivery::Kind::Failed);
  EXPECT_EQ(first.error.text(), "OID Não encontrado");
  EXPECT_EQ(first.error.cause(), open_error);
  EXPECT_EQ(first.error.code(), core::Code::kConnect);
  EXPECT_EQ(second.kind, AuthDelivery::Kind::Failed);
  EXPECT_EQ(second.error.text(), "OID Não encontrado");
  EXPECT_EQ(second.error.cause(), open_error);
  EXPECT_EQ(printed, "");
}

// --- The signal query ----------------------------------------------------

constexpr const char* kPowerColumn = "1.3.6.1.4.1.5875.800.3.9.3.3.1.6";

// The status walk of ONUs at positions a + 256 k with these status values.
std::string StatusWalk(uint32_t a, const std::vector<std::string>& kindsAndValues) {
  std::vector<std::string> binds;
  for (size_t k = 0; k < kindsAndValues.size(); k += 2) {
    binds.push_back(Bind(std::string(kStatusColumn) + "." + std::to_string(a + 256 * k / 2),
                         kindsAndValues[k], kindsAndValues[k + 1]));
  }
  return List(binds);
}

// Only the ONLINE ONUs are asked for, in walk order; only INTEGERs from
// -5000 to 1000 are readings (one encoded above 2^31 - 1 is none, never the
// number its low 32 bits make).
TEST_F(FaultTest, SignalReadsTheOnlineOnusAndTakesOnlyReadings) {
  const uint32_t a = 34078976;
  const std::string power = std::string(kPowerColumn) + ".";
  // ONUs 0..8: ONLINE, OFFLINE, Gauge32 1, ONLINE x6.
  const std::string walk = StatusWalk(a, {"int", "1", "int", "3", "gauge", "1", "int", "1", "int",
                                          "1", "int", "1", "int", "1", "int", "1", "int", "1"});
  const auto at = [&](uint32_t k) { return power + std::to_string(a + 256 * k); };
  const std::string get =
      List({Int(at(0), -1925), Bind(at(3), "noSuchInstance", "null"), Bind(at(4), "hex", "\"2d31\""),
            Int(at(5), -5001), Int(at(6), 1000), Bind(at(7), "uint", "4294967295"),
            Bind(at(8), "uint", "4294967196")});
  oltclient::Fiberhome client = Scenario("signal-values", walk, get);
  auto onus = oltclient::OnuGetSignal(client);
  ASSERT_TRUE(onus.ok()) << onus.error();
  ASSERT_EQ(onus.value().size(), 9u);
  const std::vector<std::pair<bool, int32_t>> readings = {
      {true, -1925}, {false, 0}, {false, 0}, {false, 0}, {false, 0},
      {false, 0},    {true, 1000}, {false, 0}, {false, 0}};
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(onus.value()[k].Index, a + 256 * k) << k;
    EXPECT_EQ(onus.value()[k].HasReading, readings[k].first) << k;
    if (readings[k].first) {
      EXPECT_EQ(onus.value()[k].RxPower, readings[k].second) << k;
    }
  }
  EXPECT_EQ(onus.value()[2].Status, oltclient::kStatusUnknown);
  const std::vector<SeenRequest> seen = proxy().Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].pdu, "GetBulkRequest");
  EXPECT_EQ(seen[1].pdu, "GetRequest");
  std::vector<std::string> asked;
  for (uint32_t k : {0, 3, 4, 5, 6, 7, 8}) asked.push_back(at(k));
  EXPECT_EQ(seen[1].oids, asked);
}

// Each failure names its step; a reading is never made up from a failed GET.
TEST_F(FaultTest, SignalFailuresNameTheirStep) {
  const uint32_t a = 34078976;
  const std::string walk = StatusWalk(a, {"int", "1", "int", "1"});
  const std::string power = std::string(kPowerColumn) + "." + std::to_string(a);
  const std::string second = std::string(kPowerColumn) + "." + std::to_string(a + 256);
  struct Case {
    std::string community, scenario, error;
  };
  const std::vector<Case> cases = {
      {"signal-walk-generr", "{\"walk_error\": [5, 1]}", "^walk of the ONU status column: agent "},
      {"signal-get-silent", "{\"walk\": " + walk + "}",
       "^GET of the receive power of 2 ONUs: no answer in 300 ms to 3 sends"},
      {"signal-get-generr", "{\"walk\": " + walk + ", \"get_error\": [5, 2]}",
       "^GET of the receive power of 2 ONUs: agent "},
      {"signal-get-short", "{\"walk\": " + walk + ", \"get\": " + List({Int(power, -100)}) + "}",
       "^GET of the receive power of 2 ONUs: agent answered 1 bindings for 2 OIDs$"},
      // Readings in reverse order would land on the wrong ONUs.
      {"signal-get-reversed",
       "{\"walk\": " + walk + ", \"get\": " + List({Int(second, -200), Int(power, -100)}) + "}",
       "^GET of the receive power of 2 ONUs: agent answered \\." + second + " at index 1 for"},
  };
  for (const Case& c : cases) {
    oltclient::Fiberhome client = RawScenario(c.community, c.scenario);
    auto onus = oltclient::OnuGetSignal(client);
    ASSERT_FALSE(onus.ok()) << c.community;
    // The step in the text, what failed underneath as its cause.
    const std::string said = onus.error() + ": " + onus.status().cause();
    EXPECT_TRUE(std::regex_search(said, std::regex(c.error))) << said;
    EXPECT_NE(onus.status().code(), core::Code::kUnspecified) << said;
  }
}

}  // namespace
}  // namespace querytest

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new querytest::FaultOltEnvironment);
  return RUN_ALL_TESTS();
}
