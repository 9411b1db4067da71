// The window of GETs in flight (snmp::CellWindow) against the scripted agent
// over real sockets, in two wide cases: batches handed out in order whatever
// order the answers come in, and the same datagrams as GetCells batch after
// batch. The agent's log (request IDs, OIDs, arrival times) shows what went
// out and when; the agent holds its answers back by known delays, so the log
// also tells which requests were in flight together. The window's rules in
// detail (growth, its fall at a copy, stale answers, an error in the middle)
// are tested on the fake clock (timing_test.cpp).
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fault_env.h"
#include "snmp/cell_window.h"

namespace snmptest {
namespace {

using std::chrono::milliseconds;

const std::vector<std::string> kColumns = {"1.3.6.1.4.1.99999.5", "1.3.6.1.4.1.99999.6"};
constexpr uint32_t kColumnArcs[] = {5, 6};
constexpr size_t kRowsPerBatch = 3;

// 61 rows, not consecutive: 21 batches, the last of one row.
std::vector<uint32_t> TableRows() {
  std::vector<uint32_t> rows;
  for (uint32_t i = 0; i < 61; ++i) rows.push_back(7 * i + 3);
  return rows;
}

// The agent's value of a cell (replies.cell_value).
int32_t CellValue(uint32_t column_arc, uint32_t row) {
  return static_cast<int32_t>(1000000 * column_arc + row);
}

std::span<const uint32_t> BatchRows(const std::vector<uint32_t>& rows, size_t batch) {
  const size_t first = batch * kRowsPerBatch;
  return std::span<const uint32_t>(rows).subspan(first,
                                                 std::min(kRowsPerBatch, rows.size() - first));
}

// The OIDs of a batch as the agent logs them.
std::string LoggedOids(const std::vector<uint32_t>& rows, size_t batch) {
  std::string oids;
  for (uint32_t row : BatchRows(rows, batch)) {
    for (const std::string& column : kColumns) {
      oids += (oids.empty() ? "" : ",") + column + "." + std::to_string(row);
    }
  }
  return oids;
}

void ExpectBatch(const std::vector<snmp::VarBind>& bindings, const std::vector<uint32_t>& rows,
                 size_t batch) {
  const std::span<const uint32_t> want = BatchRows(rows, batch);
  ASSERT_EQ(bindings.size(), want.size() * kColumns.size()) << "batch " << batch;
  size_t i = 0;
  for (uint32_t row : want) {
    for (size_t col = 0; col < kColumns.size(); ++col, ++i) {
      EXPECT_EQ(bindings[i].name.Text(), "." + kColumns[col] + "." + std::to_string(row))
          << "batch " << batch << ", binding " << i;
      EXPECT_EQ(bindings[i].value.kind, snmp::ValueKind::Integer);
      EXPECT_EQ(bindings[i].value.integer, CellValue(kColumnArcs[col], row))
          << "batch " << batch << ", binding " << i;
    }
  }
}

// A community of its own for every run, so the agent keeps no memory of an
// earlier one.
std::string NewRun() {
  static int runs = 0;
  return std::to_string(getpid()) + std::to_string(100 + runs++);
}

// One request ID as the agent saw it.
struct Sent {
  std::string id;
  std::string oids;
  std::vector<double> at;  // arrival of each copy, CLOCK_MONOTONIC seconds
  double answered = 0;     // when the agent's answer went out (at the earliest)
};

struct Case {
  const char* name;
  std::string scenario;       // the community before the run number
  int timeout_ms;
  std::vector<int> delays_ms;  // the scenario's answer delays, request n gets [n % size]
  size_t in_flight;           // requests the log must show in flight together
  bool overtaking = false;    // answers must come out of order
  bool compare_get_cells = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CellWindowTest : public AgentTest, public testing::WithParamInterface<Case> {};

TEST_P(CellWindowTest, HandsOutBatchesInOrder) {
  const Case& c = GetParam();
  const std::string community = c.scenario + NewRun();
  snmp::Client client = ScenarioClient(community, milliseconds(c.timeout_ms));
  ASSERT_TRUE(snmp::Connect(client).ok());
  std::vector<snmp::OidPrefix> columns;
  for (const std::string& column : kColumns) {
    columns.push_back(snmp::EncodeOidPrefix(column).value());
  }
  const std::vector<uint32_t> rows = TableRows();
  const size_t batches = (rows.size() + kRowsPerBatch - 1) / kRowsPerBatch;

  size_t handed = 0;
  size_t widest = 0;
  {
    snmp::CellWindow window(client, columns, rows, kRowsPerBatch);
    EXPECT_EQ(window.window(), 1u);
    std::vector<snmp::VarBind> bindings;
    while (!window.done()) {
      ASSERT_LT(handed, batches) << "more batches than the rows make";
      const core::Status got = window.Next(&bindings);
      widest = std::max(widest, window.window());
      ASSERT_GE(window.window(), 1u);
      ASSERT_LE(window.window(), snmp::kMaxGetsInFlight);
      ASSERT_TRUE(got.ok()) << "batch " << handed << ": " << got.text();
      ExpectBatch(bindings, rows, handed);
      ++handed;
    }
  }
  EXPECT_EQ(handed, batches);
  EXPECT_EQ(widest, snmp::kMaxGetsInFlight) << "the window grows to its largest";

  // Everything the agent received, including anything sent a time-out after
  // the last answer.
  std::vector<SeenRequest> log = Seen(batches);
  std::this_thread::sleep_for(milliseconds(c.timeout_ms));
  for (SeenRequest& late : SharedFaultAgent().TakeRequests(0, milliseconds(0))) {
    log.push_back(std::move(late));
  }
  std::vector<Sent> sent;  // in order of first arrival
  std::map<std::string, size_t> by_id;
  for (const SeenRequest& r : log) {
    EXPECT_EQ(r.at("community"), community);
    EXPECT_EQ(r.at("version"), "1");
    EXPECT_EQ(r.at("pdu"), "GetRequest");
    EXPECT_EQ(r.at("nulls"), "yes");
    auto [it, added] = by_id.emplace(r.at("request_id"), sent.size());
    if (added) sent.push_back({r.at("request_id"), r.at("oids"), {}, 0});
    EXPECT_EQ(sent[it->second].oids, r.at("oids")) << "a copy asks for the same cells";
    sent[it->second].at.push_back(std::stod(r.at("at")));
  }

  // The requests of reads one after the other, in their order; each its own
  // random ID, each sent once.
  ASSERT_EQ(sent.size(), batches);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].oids, LoggedOids(rows, i)) << "request " << i;
    EXPECT_EQ(sent[i].at.size(), 1u) << "copies of request " << i;
    if (i > 0) {
      EXPECT_NE(std::stoll(sent[i].id), std::stoll(sent[i - 1].id) + 1)
          << "request " << i << " draws a fresh ID";
    }
    sent[i].answered = sent[i].at.back() + c.delays_ms[i % c.delays_ms.size()] / 1000.0;
  }

  // Requests in flight together: those sent before an earlier one was
  // answered. The agent answers no sooner than `answered`, so a request that
  // came in before that time was sent while the earlier one was in flight.
  size_t most = 0;
  bool overtaken = false;
  for (size_t j = 0; j < sent.size(); ++j) {
    size_t in_flight = 1;
    for (size_t i = 0; i < j; ++i) {
      if (sent[i].answered > sent[j].at.front()) {
        ++in_flight;
        overtaken |= sent[j].answered < sent[i].answered;
      }
    }
    EXPECT_LE(in_flight, snmp::kMaxGetsInFlight) << "request " << j;
    most = std::max(most, in_flight);
  }
  EXPECT_GE(most, c.in_flight);
  if (c.overtaking) {
    EXPECT_TRUE(overtaken) << "no answer overtook an earlier one: the case shows nothing";
  }

  if (c.compare_get_cells) {
    // GetCells batch by batch sends the same requests.
    snmp::Client one_by_one = ScenarioClient(c.scenario + NewRun(), milliseconds(c.timeout_ms));
    ASSERT_TRUE(snmp::Connect(one_by_one).ok());
    std::vector<snmp::VarBind> bindings;
    for (size_t b = 0; b < batches; ++b) {
      ASSERT_TRUE(snmp::GetCells(one_by_one, columns, BatchRows(rows, b), &bindings).ok());
    }
    snmp::Close(one_by_one.Conn);
    const std::vector<SeenRequest> plain = Seen(batches);
    ASSERT_EQ(plain.size(), batches);
    for (size_t b = 0; b < batches; ++b) {
      for (const char* field : {"version", "pdu", "nulls", "oids"}) {
        EXPECT_EQ(plain[b].at(field), log[b].at(field)) << field << " of request " << b;
      }
    }
  }
  snmp::Close(client.Conn);
}

const Case kCases[] = {
    // Answers held back 480, 330, 180 and 30 ms in turn: later requests are
    // answered first. Copies would come at 800 ms, after every answer.
    {"AnswersOutOfOrder", "window-order-", 2400, {480, 330, 180, 30}, snmp::kMaxGetsInFlight,
     true},
    // Answers at once: the same datagrams as GetCells batch after batch.
    {"SameRequestsAsOneByOne", "window-plain-", 600, {0}, 1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Window, CellWindowTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace snmptest
