// The authorisation list and the status query against snmpsim serving
// simulated OLTs (tools/simolt/simolt.py), seen through a recording proxy:
// the requests that reach the OLT, the records that come back, and the
// connections left open afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "oltclient/auth.h"
#include "oltclient/fiberhome_olt.h"
#include "oltclient/onu.h"
#include "query_agents.h"

namespace querytest {
namespace {

using namespace std::chrono_literals;
using oltclient::Auth;
using oltclient::OnuOnlineStatus;

constexpr const char* kIndexColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.1";
const std::vector<size_t> kSizes = {0, 1, 15, 16, 90, 91};

std::string GridOlt(size_t onus) {
  return R"({"grid": {"slots": [1], "pons": [1], "onus_per_pon": )" + std::to_string(onus) +
         R"(, "status_cycle": [0, 1, 2, 3, 4]}})";
}

// Rows listed out of walk order and out of slot order; the walk goes by row
// index: 2, 5, 7, 9, 2147483648, 4294967295.
constexpr const char* kRecordsOlt = R"({"onus": [
  {"slot": 1, "pon": 2, "onu": 3, "row": 9, "type": 268, "status": 1,
   "mac": "00 0a fe 00 00 80", "password": "66 68 31"},
  {"slot": 3, "pon": 1, "onu": 1, "row": 5, "type": 862, "status": 0,
   "mac": "00 00 00 00 00 00", "password": "00 00 61 00 62 00 00"},
  {"slot": 2, "pon": 16, "onu": 128, "row": 2, "type": 99999, "status": 2,
   "mac": "00 0a 00 10 00 01", "password": "00 00 00"},
  {"slot": 127, "pon": 63, "onu": 2047, "row": -1, "type": 268, "status": 3,
   "mac": "ff ff ff ff ff ff", "password": "70 77"},
  {"slot": 64, "pon": 0, "onu": 1, "row": -2147483648, "type": 268, "status": -1,
   "mac": "80 00 00 00 00 7f", "password": ""},
  {"slot": 1, "pon": 1, "onu": 1, "row": 7, "type": 268, "status": 7,
   "mac": "1a 2b 00 00 3c 00", "password": "00 78 00 00 79 00"}
]})";

class SimulatedOltEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::vector<SimulatedOlts::Olt> olts = {{"records", kRecordsOlt}};
    for (size_t n : kSizes) {
      olts.push_back({"onus" + std::to_string(n), n == 0 ? R"({"onus": []})" : GridOlt(n)});
    }
    error_ = olts_.Start(olts);
  }
  void TearDown() override { olts_.Stop(); }
  static SimulatedOlts& olts() { return olts_; }
  static const std::string& error() { return error_; }

 private:
  static inline SimulatedOlts olts_;
  static inline std::string error_ = "not started";
};

class SimulatedOltTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SimulatedOltEnvironment::error(), "");
    proxy().Take();  // nothing left over from an earlier test
  }
  static RecordingProxy& proxy() { return SimulatedOltEnvironment::olts().proxy(); }
  static oltclient::Fiberhome Client(const std::string& community) {
    return MakeClient(proxy().port(), community, 5s);
  }
};

// A request of the index column's walk: GETBULK pages from the root or from
// the last row seen, or the GET of the root itself.
bool IsWalkRequest(const SeenRequest& r) {
  if (r.oids.size() != 1) return false;
  const std::string& oid = r.oids[0];
  const std::string root = kIndexColumn;
  if (r.pdu == "GetRequest") return oid == root;
  return r.pdu == "GetBulkRequest" && (oid == root || oid.rfind(root + ".", 0) == 0);
}

// The GETs of one query's batches: checks their sizes and that each came
// from the query's one socket, whose source port is `*port` (0: the first
// GET's).
void ExpectBatches(const std::vector<SeenRequest>& gets, const std::vector<size_t>& sizes,
                   int* port) {
  ASSERT_EQ(gets.size(), sizes.size());
  for (size_t b = 0; b < gets.size(); ++b) {
    EXPECT_EQ(gets[b].pdu, "GetRequest") << "batch " << b;
    EXPECT_EQ(gets[b].count, sizes[b]) << "batch " << b;
    if (*port == 0) *port = gets[b].port;
    EXPECT_EQ(gets[b].port, *port) << "batch " << b << " left the query's socket";
  }
}

class ListSizes : public SimulatedOltTest, public testing::WithParamInterface<size_t> {};

// The sensor's sequence on a grid OLT of n ONUs (slot 1, PON 1, ONU 1..n on
// rows 1..n, status codes 0, 1, 2, 3, 4 in turn): the list, then at once the
// status query.
TEST_P(ListSizes, AuthGetListThenOnuGetStatus) {
  const size_t n = GetParam();
  oltclient::Fiberhome client = Client("onus" + std::to_string(n));

  const size_t fds_before = OpenDescriptors();
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<uint32_t> ids;
  for (const Auth& a : list.value()) ids.push_back(a.Oid);
  auto status = oltclient::OnuGetStatus(client, ids);
  EXPECT_EQ(OpenDescriptors(), fds_before) << "a query left a socket open";
  ASSERT_TRUE(status.ok()) << status.error();

  ASSERT_EQ(list.value().size(), n);
  for (size_t i = 0; i < n; ++i) {
    const Auth& a = list.value()[i];
    const uint32_t onu = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(a.ID, 6 * i);
    EXPECT_EQ(a.Slot, 1u);
    EXPECT_EQ(a.Pon, 1u);
    EXPECT_EQ(a.OnuID, onu);
    EXPECT_EQ(a.OnuTipo, "AN5006-02");  // simolt's default type 268
    EXPECT_EQ(a.Password, "fh" + std::to_string(onu));
    EXPECT_EQ(a.Oid, 33554432u + 524288u + onu * 256u);
  }
  ASSERT_EQ(status.value().size(), n);
  for (size_t i = 0; i < n; ++i) {
    const OnuOnlineStatus& s = status.value()[i];
    EXPECT_EQ(s.Slot, 1);
    EXPECT_EQ(s.Pon, 1);
    EXPECT_EQ(s.OnuId, i + 1);
    EXPECT_EQ(s.OIDNumber, ids[i]);
    EXPECT_EQ(s.Online, i % 5);
  }

  // The walk, then GETs of 90 OIDs (the six columns of 15 rows), then status
  // GETs of 90 OIDs, each step on one socket of its own.
  const std::vector<SeenRequest> seen = proxy().Take();
  size_t walk = 0;
  while (walk < seen.size() && IsWalkRequest(seen[walk])) ++walk;
  ASSERT_GE(walk, 1u) << "no walk of the index column";
  EXPECT_EQ(seen[0].pdu, "GetBulkRequest");
  int port = seen[0].port;
  for (size_t k = 1; k < walk; ++k) EXPECT_EQ(seen[k].port, port);

  std::vector<size_t> auth_sizes, status_sizes;
  for (size_t left = n; left > 0; left -= std::min<size_t>(left, 15)) {
    auth_sizes.push_back(6 * std::min<size_t>(left, 15));
  }
  for (size_t left = n; left > 0; left -= std::min<size_t>(left, 90)) {
    status_sizes.push_back(std::min<size_t>(left, 90));
  }
  ASSERT_EQ(seen.size(), walk + auth_sizes.size() + status_sizes.size());
  const auto auth_begin = seen.begin() + static_cast<ptrdiff_t>(walk);
  const auto status_begin = auth_begin + static_cast<ptrdiff_t>(auth_sizes.size());
  const std::vector<SeenRequest> auth_gets(auth_begin, status_begin);
  const std::vector<SeenRequest> status_gets(status_begin, seen.end());
  int auth_port = 0;
  int status_port = 0;
  ExpectBatches(auth_gets, auth_sizes, &auth_port);
  ExpectBatches(status_gets, status_sizes, &status_port);

  std::vector<std::string> asked, wanted;
  for (const SeenRequest& g : auth_gets) asked.insert(asked.end(), g.oids.begin(), g.oids.end());
  for (uint32_t row = 1; row <= n; ++row) {
    for (int column = 2; column <= 7; ++column) wanted.push_back(AuthOid(column, row));
  }
  EXPECT_EQ(asked, wanted);
  asked.clear();
  wanted.clear();
  for (const SeenRequest& g : status_gets) asked.insert(asked.end(), g.oids.begin(), g.oids.end());
  for (uint32_t id : ids) wanted.push_back(StatusOid(id));
  EXPECT_EQ(asked, wanted);
}

INSTANTIATE_TEST_SUITE_P(Onus, ListSizes, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::to_string(info.param);
                         });

TEST_F(SimulatedOltTest, RecordsFollowTheWalkAndKeepTheOctets) {
  oltclient::Fiberhome client = Client("records");
  auto list = oltclient::AuthGetList(client);
  ASSERT_TRUE(list.ok()) << list.error();
  using namespace std::string_literals;
  const std::vector<Auth> expected = {
      {0, 2, 16, 128, "", "\x00\x0a\x00\x10\x00\x01"s, "", 75530240},
      {6, 3, 1, 1, "EPON\xC3\x8D\xC2\xA8\xC3\x93\xC3\x83\xC3\x90\xC3\x8DSFU", std::string(6, '\0'),
       "a\0b"s, 101187840},
      {12, 1, 1, 1, "AN5006-02", "\x1a\x2b\x00\x00\x3c\x00"s, "x\0\0y"s, 34078976},
      {18, 1, 2, 3, "AN5006-02", "\x00\x0a\xfe\x00\x00\x80"s, "fh1", 34603776},
      {24, 64, 0, 1, "AN5006-02", "\x80\x00\x00\x00\x00\x7f"s, "", 2147483904},
      {30, 127, 63, 2047, "AN5006-02", "\xff\xff\xff\xff\xff\xff", "pw", 4294967040},
  };
  ASSERT_EQ(list.value().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Auth& got = list.value()[i];
    const Auth& want = expected[i];
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(got.ID, want.ID);
    EXPECT_EQ(got.Slot, want.Slot);
    EXPECT_EQ(got.Pon, want.Pon);
    EXPECT_EQ(got.OnuID, want.OnuID);
    EXPECT_EQ(got.OnuTipo, want.OnuTipo);
    EXPECT_EQ(got.Mac, want.Mac);
    EXPECT_EQ(got.Password, want.Password);
    EXPECT_EQ(got.Oid, want.Oid);
  }
  EXPECT_EQ(list.value()[1].OnuTipo.size(), 19u);

  // Negative row indexes are asked for by their unsigned value.
  std::vector<std::string> asked;
  for (const SeenRequest& r : proxy().Take()) {
    if (r.pdu == "GetRequest") asked.insert(asked.end(), r.oids.begin(), r.oids.end());
  }
  ASSERT_EQ(asked.size(), 36u);
  EXPECT_EQ(asked[24], AuthOid(2, 2147483648u));
  EXPECT_EQ(asked[30], AuthOid(2, 4294967295u));
  EXPECT_EQ(asked[35], AuthOid(7, 4294967295u));
}

// The production Olt over a client that holds no settings of its own: its
// readings reach the OLT of the settings it was made with, as the sensor's
// (v2c, 90 OIDs a GET), and give what the queries give.
TEST_F(SimulatedOltTest, FiberhomeOltReadsTheOltOfItsSettings) {
  oltclient::Fiberhome client;
  client.Support = {oltclient::fhType::Snmp};
  oltclient::FiberhomeOlt olt(oltclient::OltSettings{"127.0.0.1", "onus91", proxy().port(), 5s},
                              client);
  auto list = olt.ReadAuthList();
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list.value().size(), 91u);
  std::vector<uint32_t> ids;
  for (const Auth& a : list.value()) ids.push_back(a.Oid);
  EXPECT_EQ(list.value()[90].OnuID, 91u);
  auto status = olt.ReadStatus(ids);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(status.value().size(), 91u);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(status.value()[i].OIDNumber, ids[i]);
    EXPECT_EQ(status.value()[i].Online, i % 5);
  }
  std::vector<size_t> gets;
  for (const SeenRequest& r : proxy().Take()) {
    if (r.pdu == "GetRequest" && !IsWalkRequest(r)) gets.push_back(r.count);
  }
  // Six columns of 15 rows a GET (the last of one row), then 90 statuses and 1.
  std::vector<size_t> wanted(6, 90);
  wanted.push_back(6);
  wanted.push_back(90);
  wanted.push_back(1);
  EXPECT_EQ(gets, wanted);
  EXPECT_EQ(client.Snmp.Timeout, 5s);
  EXPECT_EQ(client.Snmp.Version, snmp::kVersion2c);
}

TEST_F(SimulatedOltTest, StatusRecordsFollowTheBindingsAndKeepHighSlots) {
  oltclient::Fiberhome client = Client("records");
  // Not the walk's order and not sorted: the records keep this order.
  const std::vector<uint32_t> ids = {4294967040, 34078976, 2147483904,
                                     75530240,   34603776, 101187840};
  auto status = oltclient::OnuGetStatus(client, ids);
  ASSERT_TRUE(status.ok()) << status.error();
  struct Want {
    uint8_t slot, pon;
    uint16_t onu;
    uint32_t online;
  };
  const std::vector<Want> expected = {{127, 63, 2047, 3}, {1, 1, 1, 7},  {64, 0, 1, 4294967295},
                                      {2, 16, 128, 2},    {1, 2, 3, 1},  {3, 1, 1, 0}};
  ASSERT_EQ(status.value().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const OnuOnlineStatus& s = status.value()[i];
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(s.Slot, expected[i].slot);
    EXPECT_EQ(s.Pon, expected[i].pon);
    EXPECT_EQ(s.OnuId, expected[i].onu);
    EXPECT_EQ(s.OIDNumber, ids[i]);
    EXPECT_EQ(s.Online, expected[i].online);
  }
}

// The producer reads on the caller's thread, only when asked: nothing is
// sent before the first record is taken, and a batch's GET goes out when its
// first record is taken, all on one socket, open from the first GET to the
// last. With 16 rows: one GET of 90 OIDs, then one of 6.
TEST_F(SimulatedOltTest, ProducerReadsEachBatchWhenItsFirstRecordIsTaken) {
  oltclient::Fiberhome client = Client("onus16");
  auto ids = oltclient::AuthID(client);
  ASSERT_TRUE(ids.ok()) << ids.error();
  ASSERT_EQ(ids.value().size(), 16u);
  proxy().Take();

  const size_t fds_before = OpenDescriptors();
  oltclient::AuthProducer producer = oltclient::AuthGetOnuInfo(client, ids.value());
  EXPECT_TRUE(proxy().Take().empty()) << "the producer read before it was asked";

  // Records taken -> GETs sent by then, with their sizes.
  const std::vector<std::pair<size_t, std::vector<size_t>>> steps = {
      {1, {90}}, {15, {}}, {16, {6}}};
  size_t taken = 0;
  int port = 0;
  for (const auto& [until, gets] : steps) {
    for (; taken < until; ++taken) {
      const oltclient::AuthDelivery delivery = producer.Receive();
      ASSERT_EQ(delivery.kind, oltclient::AuthDelivery::Kind::Record) << "record " << taken;
      EXPECT_EQ(delivery.record.ID, 6 * taken);
      EXPECT_EQ(delivery.record.OnuID, taken + 1);
      EXPECT_EQ(OpenDescriptors(), fds_before + (taken + 1 < 16 ? 1 : 0))
          << "after record " << taken << ": the batches' one socket, closed after the last";
    }
    const std::vector<SeenRequest> seen = proxy().Take();
    ASSERT_EQ(seen.size(), gets.size()) << "after " << taken << " records";
    ExpectBatches(seen, gets, &port);
  }

  // Past the last row there is nothing to read.
  const oltclient::AuthDelivery past = producer.Receive();
  EXPECT_EQ(past.kind, oltclient::AuthDelivery::Kind::Failed);
  EXPECT_EQ(past.error.text(), "no record left");
  EXPECT_TRUE(proxy().Take().empty());
}

}  // namespace
}  // namespace querytest

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new querytest::SimulatedOltEnvironment);
  return RUN_ALL_TESTS();
}
