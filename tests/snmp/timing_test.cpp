// The timing rules of a connection and of the window of GETs in flight, on a
// fake transport and a fake clock (fake_network.h): when copies and further
// attempts go out, when a wait ends, which datagram is taken as the answer
// (request IDs, ID 0, stale and stray answers, refusals), and how the window
// grows and falls. Every time here is exact fake milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_network.h"
#include "snmp/cell_window.h"

namespace snmptest {
namespace {

using Agent = std::function<void(FakeNetwork&, const FakeRequest&)>;

const std::vector<std::string> kOid = {"1.3.6.1.2.1.1.3.0"};

// Answers every datagram `delay` after it arrives.
Agent AnswerAfter(int delay_ms) {
  return [delay_ms](FakeNetwork& net, const FakeRequest& r) {
    net.Deliver(milliseconds(delay_ms), FakeNetwork::Response(r, CellValue));
  };
}

// Answers only the `copy`-th datagram of a request (0 the first), `delay` later.
Agent AnswerCopy(int copy, int delay_ms) {
  return [=](FakeNetwork& net, const FakeRequest& r) {
    if (r.copy == copy) net.Deliver(milliseconds(delay_ms), FakeNetwork::Response(r, CellValue));
  };
}

struct GetCase {
  const char* name;
  int timeout_ms;
  int retries;
  Agent agent;
  std::optional<int32_t> value;  // of the one binding; none: the GET fails with `error`
  std::string error;
  std::vector<int> sends_ms;  // when each datagram of the request went out
  int ends_ms;                // when the GET returns
};

snmp::Oid OtherName() { return snmp::ParseOid("1.3.6.1.2.1.1.5.0").value(); }

const GetCase kGetCases[] = {
    {"AnsweredAtOnce", 30000, 0, AnswerAfter(40), 1000, "", {0}, 40},
    // Copies a third and two thirds into the wait, then the end of it.
    {"Silent", 30000, 0, nullptr, std::nullopt, "no answer in 30 s to 3 sends",
     {0, 10000, 20000}, 30000},
    // Each further attempt is a wait of its own, with copies of its own.
    {"SilentWithARetry", 3000, 1, nullptr, std::nullopt,
     "no answer in 6 s to 6 sends", {0, 1000, 2000, 3000, 4000, 5000}, 6000},
    // The first datagram lost: the copy at 10 s is answered.
    {"FirstLost", 30000, 0, AnswerCopy(1, 25), 1000, "", {0, 10000}, 10025},
    {"OnlyTheLastCopyAnswered", 30000, 0, AnswerCopy(2, 25), 1000, "", {0, 10000, 20000},
     20025},
    // A slow answer to the first datagram still settles the request after
    // its copy has gone out; no further copy follows.
    {"SlowAnswer", 30000, 0, AnswerCopy(0, 12000), 1000, "", {0, 10000}, 12000},
    // An answer past the last wait is too late.
    {"AnswerPastTheDeadline", 3000, 0, AnswerCopy(0, 3001), std::nullopt,
     "no answer in 3 s to 3 sends", {0, 1000, 2000}, 3000},
    // Another request's ID: dropped, and the wait runs its course.
    {"OtherId", 3000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       net.Deliver(milliseconds(5), FakeNetwork::Response(r.id + 1, r.names, CellValue));
     },
     std::nullopt, "no answer in 3 s to 3 sends", {0, 1000, 2000}, 3000},
    // ID 0 naming the request's OIDs answers it.
    {"IdZero", 3000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       if (r.copy == 0) net.Deliver(milliseconds(5), FakeNetwork::Response(0, r.names, CellValue));
     },
     1000, "", {0}, 5},
    // ID 0 naming other OIDs may answer an earlier request: dropped.
    {"IdZeroOtherNames", 3000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       if (r.copy == 0) {
         net.Deliver(milliseconds(5), FakeNetwork::Response(0, {OtherName()}, CellValue));
       }
     },
     std::nullopt, "no answer in 3 s to 3 sends", {0, 1000, 2000}, 3000},
    // A stale answer (an earlier request's ID, another value) and a garbled
    // datagram come first; the answer after them is taken.
    {"StaleAndGarbledFirst", 3000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       net.Deliver(milliseconds(5), FakeNetwork::Response(r.id - 1, r.names, [](size_t) { return 7; }));
       net.Deliver(milliseconds(6), {0x30, 0x03, 0x02, 0x01});
       net.Deliver(milliseconds(9), FakeNetwork::Response(r, CellValue));
     },
     1000, "", {0}, 9},
    // Stray datagrams every 7 ms for the whole wait: the copies and the end
    // keep their times.
    {"Flood", 3000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       if (r.copy != 0) return;
       for (int t = 1; t < 3200; t += 7) {
         net.Deliver(milliseconds(t), FakeNetwork::Response(r.id + 100, r.names, CellValue));
       }
     },
     std::nullopt, "no answer in 3 s to 3 sends", {0, 1000, 2000}, 3000},
    // Every datagram refused: the wait still runs its course, and says why.
    {"PortRefused", 3000, 0,
     [](FakeNetwork& net, const FakeRequest&) { net.Refuse(milliseconds(1)); }, std::nullopt,
     "no answer in 3 s to 3 sends: port refused by the agent", {0, 1000, 2000},
     3000},
    // Refused until an agent comes up: the third datagram is answered.
    {"AgentComesUp", 6000, 0,
     [](FakeNetwork& net, const FakeRequest& r) {
       if (r.copy < 2) {
         net.Refuse(milliseconds(1));
       } else {
         net.Deliver(milliseconds(3), FakeNetwork::Response(r, CellValue));
       }
     },
     1000, "", {0, 2000, 4000}, 4003},
    // A zero time-out takes only an answer that is already there.
    {"ZeroTimeoutAnswered", 0, 0, AnswerAfter(0), 1000, "", {0}, 0},
    {"ZeroTimeoutLate", 0, 0, AnswerAfter(1), std::nullopt,
     "no answer in 0 ms to 1 send", {0}, 0},
};

class GetTimingTest : public testing::TestWithParam<GetCase> {};

TEST_P(GetTimingTest, CopiesDeadlinesAndTheAnswerTaken) {
  const GetCase& c = GetParam();
  FakeNetwork net;
  net.agent = c.agent;
  snmp::Client client = net.Client(milliseconds(c.timeout_ms), c.retries);
  ASSERT_NE(client.Conn, nullptr);
  auto got = snmp::Get(client, kOid);
  if (c.value) {
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got.value().size(), 1u);
    EXPECT_EQ(got.value()[0].value.integer, *c.value);
  } else {
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(net.clock.Elapsed(), milliseconds(c.ends_ms));
  std::vector<int> sends;
  for (const FakeRequest& r : net.sent) {
    sends.push_back(static_cast<int>(r.at.count()));
    EXPECT_EQ(r.id, net.sent[0].id) << "a copy, not a new request";
  }
  EXPECT_EQ(sends, c.sends_ms);
}

INSTANTIATE_TEST_SUITE_P(Waits, GetTimingTest, testing::ValuesIn(kGetCases),
                         [](const testing::TestParamInfo<GetCase>& info) {
                           return std::string(info.param.name);
                         });

// A time-out's code tells whether anything at all came from the agent on
// the connection: an agent that drops a wrong community says nothing, while
// one that answered something (a stray, an earlier request) is there.
TEST(ConnectionTiming, ATimeOutSaysWhetherTheAgentWasEverHeard) {
  struct Case {
    const char* name;
    Agent agent;
    bool answer_first;  // the connection's first GET is answered
    core::Code code;
  };
  const Agent stray = [](FakeNetwork& net, const FakeRequest& r) {
    net.Deliver(milliseconds(5), FakeNetwork::Response(r.id + 1, r.names, CellValue));
  };
  const Case cases[] = {
      {"silent", nullptr, false, core::Code::kNoAnswer},
      // A host that refuses the port has answered: not a silent agent.
      {"refused", [](FakeNetwork& net, const FakeRequest&) { net.Refuse(milliseconds(1)); }, false,
       core::Code::kTimeout},
      {"stray answers", stray, false, core::Code::kTimeout},
      {"answered before", nullptr, true, core::Code::kTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNetwork net;
    net.agent = c.agent;
    if (c.answer_first) {
      net.agent = [](FakeNetwork& n, const FakeRequest& r) {
        if (n.FirstSends().size() == 1) n.Deliver(milliseconds(5), FakeNetwork::Response(r, CellValue));
      };
    }
    snmp::Client client = net.Client(milliseconds(3000));
    if (c.answer_first) {
      ASSERT_TRUE(snmp::Get(client, kOid).ok());
    }
    auto got = snmp::Get(client, kOid);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.status().code(), c.code) << got.error();
  }
}

// Consecutive requests on one connection take consecutive IDs; an answer
// to the first that comes while the second waits is dropped.
TEST(ConnectionTiming, ALateAnswerToAnEarlierRequestIsDropped) {
  FakeNetwork net;
  net.agent = [](FakeNetwork& net, const FakeRequest& r) {
    if (net.FirstSends().size() == 1) {
      // The first request's answer comes only after its wait has ended.
      if (r.copy == 0) net.Deliver(milliseconds(3500), FakeNetwork::Response(r, [](size_t) { return 7; }));
    } else {
      net.Deliver(milliseconds(700), FakeNetwork::Response(r, CellValue));
    }
  };
  snmp::Client client = net.Client(milliseconds(3000));
  EXPECT_EQ(snmp::Get(client, kOid).error(), "no answer in 3 s to 3 sends");
  auto second = snmp::Get(client, kOid);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()[0].value.integer, 1000) << "the stale answer was taken";
  const std::vector<FakeRequest> first = net.FirstSends();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].id, snmp::NextRequestId(first[0].id));
  EXPECT_EQ(net.clock.Elapsed(), milliseconds(3700));
}

// --- The window of GETs in flight ---------------------------------------

const std::vector<std::string> kColumns = {"1.3.6.1.4.1.99999.5", "1.3.6.1.4.1.99999.6"};
constexpr size_t kRowsPerBatch = 3;

// 61 rows, not consecutive: 21 batches, the last of one row.
std::vector<uint32_t> TableRows() {
  std::vector<uint32_t> rows;
  for (uint32_t i = 0; i < 61; ++i) rows.push_back(7 * i + 3);
  return rows;
}

// The value the fake agent gives a cell: from its name, so a batch handed
// out for the wrong rows shows.
int32_t ValueOfName(const snmp::Oid& name) {
  const std::string text = name.Text();
  const size_t last = text.rfind('.');
  const size_t column = text.rfind('.', last - 1);
  return std::stoi(text.substr(column + 1, last - column - 1)) * 1000000 +
         std::stoi(text.substr(last + 1));
}

struct WindowCase {
  const char* name;
  int timeout_ms;
  std::vector<int> delays_ms;      // request n (in order of first send) answered delays[n % size] later
  std::optional<size_t> lose;      // the request whose first datagram goes unanswered
  std::optional<size_t> error_at;  // the request answered genErr at index 1
  bool stale = false;              // the previous request's answer comes again first
  size_t in_flight;                // requests that must be in flight together
  bool overtaking = false;         // answers must come out of order
};

class WindowTimingTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowTimingTest, HandsOutBatchesInOrder) {
  const WindowCase& c = GetParam();
  FakeNetwork net;
  std::map<int32_t, milliseconds> answered;  // request ID -> when its answer reached the client
  std::vector<int32_t> ids;                  // request IDs in order of first send
  std::vector<FakeRequest> unsent;           // answered requests whose answer is not sent again yet
  size_t stale_sent = 0;
  net.agent = [&](FakeNetwork& net, const FakeRequest& r) {
    if (r.copy == 0) ids.push_back(r.id);
    const size_t n = std::find(ids.begin(), ids.end(), r.id) - ids.begin();
    if (c.lose == n && r.copy == 0) return;
    const milliseconds delay(c.delays_ms[n % c.delays_ms.size()]);
    if (c.stale) {
      // The answers that have reached the client, again, with their own IDs
      // and every value negated: answers of requests already settled.
      for (auto it = unsent.begin(); it != unsent.end();) {
        if (answered[it->id] > r.at) {
          ++it;
          continue;
        }
        const FakeRequest old = *it;
        ++stale_sent;
        net.Deliver(delay / 2, FakeNetwork::Response(
                                   old, [&old](size_t i) { return -ValueOfName(old.names[i]); }));
        it = unsent.erase(it);
      }
      unsent.push_back(r);
    }
    auto value = [&r](size_t i) { return ValueOfName(r.names[i]); };
    net.Deliver(delay, c.error_at == n ? FakeNetwork::Response(r, value, 5, 1)
                                       : FakeNetwork::Response(r, value));
    if (!answered.count(r.id)) answered[r.id] = r.at + delay;
  };
  snmp::Client client = net.Client(milliseconds(c.timeout_ms));
  std::vector<snmp::OidPrefix> columns;
  for (const std::string& column : kColumns) columns.push_back(snmp::EncodeOidPrefix(column).value());
  const std::vector<uint32_t> rows = TableRows();
  const size_t batches = (rows.size() + kRowsPerBatch - 1) / kRowsPerBatch;

  size_t handed = 0;
  size_t widest = 0;
  std::vector<size_t> windows;  // the window after each batch handed out
  {
    snmp::CellWindow window(client, columns, rows, kRowsPerBatch);
    EXPECT_EQ(window.window(), 1u);
    std::vector<snmp::VarBind> bindings;
    while (!window.done()) {
      ASSERT_LT(handed, batches);
      const core::Status got = window.Next(&bindings);
      widest = std::max(widest, window.window());
      if (c.error_at && handed == *c.error_at) {
        EXPECT_EQ(got.text(), "agent answered genErr (5) at index 1");
        EXPECT_EQ(window.Next(&bindings).text(), got.text()) << "a failure is final";
        EXPECT_FALSE(window.done());
        break;
      }
      ASSERT_TRUE(got.ok()) << "batch " << handed << ": " << got.text();
      windows.push_back(window.window());
      const size_t first = handed * kRowsPerBatch;
      const size_t count = std::min(kRowsPerBatch, rows.size() - first);
      ASSERT_EQ(bindings.size(), count * kColumns.size()) << "batch " << handed;
      for (size_t i = 0; i < bindings.size(); ++i) {
        const uint32_t row = rows[first + i / kColumns.size()];
        EXPECT_EQ(bindings[i].name.Text(), "." + kColumns[i % kColumns.size()] + "." + std::to_string(row));
        EXPECT_EQ(bindings[i].value.integer, ValueOfName(bindings[i].name)) << "batch " << handed;
      }
      ++handed;
    }
  }
  EXPECT_EQ(handed, c.error_at.value_or(batches));
  EXPECT_EQ(widest, snmp::kMaxGetsInFlight) << "the window grows to its largest";

  // The requests of reads one after the other, in their order, each with a
  // fresh ID; one copy of the lost one only.
  const std::vector<FakeRequest> first = net.FirstSends();
  if (!c.error_at) {
    ASSERT_EQ(first.size(), batches);
    EXPECT_EQ(net.sent.size(), batches + (c.lose ? 1 : 0));
  }
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].names.size(),
              std::min(kRowsPerBatch, rows.size() - i * kRowsPerBatch) * kColumns.size());
    EXPECT_EQ(first[i].names[0].Text(),
              "." + kColumns[0] + "." + std::to_string(rows[i * kRowsPerBatch]));
    if (i > 0) {
      EXPECT_NE(first[i].id, snmp::NextRequestId(first[i - 1].id)) << "a fresh ID";
    }
  }

  // In flight together: requests sent before an earlier one was answered.
  size_t most = 0;
  bool overtaken = false;
  for (size_t j = 0; j < first.size(); ++j) {
    size_t in_flight = 1;
    for (size_t i = 0; i < j; ++i) {
      if (answered[first[i].id] > first[j].at) {
        ++in_flight;
        overtaken |= answered[first[j].id] < answered[first[i].id];
      }
    }
    EXPECT_LE(in_flight, snmp::kMaxGetsInFlight) << "request " << j;
    most = std::max(most, in_flight);
  }
  EXPECT_GE(most, c.in_flight);
  if (c.overtaking) {
    EXPECT_TRUE(overtaken) << "no answer overtook an earlier one";
  }

  if (c.stale) {
    EXPECT_GT(stale_sent, batches / 2) << "few stale answers: the case shows little";
  }
  if (!c.lose && !c.error_at) {
    // One clean round of as many answers as the window allows adds one.
    std::vector<size_t> grown = {2, 2, 3, 3, 3};
    grown.resize(batches, snmp::kMaxGetsInFlight);
    EXPECT_EQ(windows, grown);
  }

  if (c.lose) {
    const size_t lost = *c.lose;
    ASSERT_LT(lost + 5, first.size());
    const auto copy = std::find_if(net.sent.begin(), net.sent.end(),
                                   [&](const FakeRequest& r) { return r.copy == 1; });
    ASSERT_NE(copy, net.sent.end());
    EXPECT_EQ(copy->id, first[lost].id);
    EXPECT_EQ(copy->at - first[lost].at, milliseconds(c.timeout_ms / 3));
    size_t before_copy = 0;
    for (size_t j = lost + 1; j < first.size(); ++j) {
      if (first[j].at < copy->at) {
        ++before_copy;
        EXPECT_LT(answered[first[j].id], copy->at) << "request " << j << " was held up";
      } else {
        EXPECT_GE(first[j].at, answered[first[lost].id])
            << "request " << j << " sent between the copy and its answer";
      }
    }
    EXPECT_EQ(before_copy, snmp::kMaxGetsInFlight - 1) << "the lost request's window was full";
    EXPECT_EQ(windows[lost], 1u) << "the window falls to one at the copy";
    for (size_t j = lost; j < windows.size(); ++j) {
      EXPECT_EQ(windows[j], 1u) << "the window grew again after the copy, at batch " << j;
    }
    EXPECT_GE(first[lost + 5].at, answered[first[lost + 4].id])
        << "after the copy the window starts again at one request";
  }

  if (c.error_at) {
    // Nothing goes out once the error has come in, though requests sent
    // before it are answered later.
    const milliseconds failed = answered[first[*c.error_at].id];
    bool answered_after = false;
    for (const FakeRequest& r : first) answered_after |= answered[r.id] > failed;
    EXPECT_TRUE(answered_after) << "no answer came after the error: the case shows nothing";
    for (const FakeRequest& r : net.sent) EXPECT_LE(r.at, failed) << "sent after the error";
  }
}

const WindowCase kWindowCases[] = {
    // Answers held back 480, 330, 180 and 30 ms in turn: later requests are
    // answered first.
    {"AnswersOutOfOrder", 2400, {480, 330, 180, 30}, std::nullopt, std::nullopt, false,
     snmp::kMaxGetsInFlight, true},
    {"SteadyAnswers", 1800, {90}, std::nullopt, std::nullopt, false, snmp::kMaxGetsInFlight},
    // The first datagram of the eleventh request goes unanswered, with the
    // window at its largest.
    {"LostAnswer", 1800, {90}, 10, std::nullopt, false, 2},
    // The previous request's answer, with other values, comes again first.
    {"StaleAnswers", 1800, {90}, std::nullopt, std::nullopt, true, snmp::kMaxGetsInFlight},
    // genErr for the fourteenth request, answered before the one before it.
    {"ErrorInTheMiddle", 2400, {480, 330, 180, 30}, std::nullopt, 13, false, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowTimingTest, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           return std::string(info.param.name);
                         });

// Reads `row_count` rows of `column_count` columns through a window,
// `rows_per_batch` a GET; the values must be the agent's (ValueOfName).
core::Status ReadTable(snmp::Client& client, size_t column_count,
                       uint32_t row_count, size_t rows_per_batch) {
  std::vector<std::string> texts;
  std::vector<snmp::OidPrefix> columns;
  for (size_t c = 0; c < column_count; ++c) {
    texts.push_back("1.3.6.1.4.1.5875.800.3.1.4.1." + std::to_string(c + 2));
    columns.push_back(snmp::EncodeOidPrefix(texts.back()).value());
  }
  std::vector<uint32_t> rows;
  for (uint32_t r = 0; r < row_count; ++r) rows.push_back(34078976 + 256 * r);
  snmp::CellWindow window(client, columns, rows, rows_per_batch);
  std::vector<snmp::VarBind> bindings;
  size_t handed = 0;
  while (!window.done()) {
    if (core::Status got = window.Next(&bindings); !got.ok()) return got;
    const size_t first = handed * rows_per_batch;
    const size_t count = std::min(rows_per_batch, rows.size() - first) * column_count;
    if (bindings.size() != count) return core::Status::Error("batch " + std::to_string(handed) + ": wrong count");
    for (size_t i = 0; i < count; ++i) {
      const std::string want = "." + texts[i % column_count] + "." +
                               std::to_string(rows[first + i / column_count]);
      if (bindings[i].name.Text() != want || bindings[i].value.integer != ValueOfName(bindings[i].name)) {
        return core::Status::Error("batch " + std::to_string(handed) + ": wrong binding " + std::to_string(i));
      }
    }
    ++handed;
  }
  return core::Status::Ok();
}

// An agent that serves one request at a time, 20 to 200 ms each, and drops
// whatever arrives while it works (a management CPU with no queue): the
// window costs it no more than one request at a time would, plus one wait
// for a copy (a capture's step may need at most 1.5 times the agent's own
// service time plus 25 s), and copies of requests in flight never go out
// together.
struct SerialCase {
  const char* name;
  size_t columns;
  uint32_t rows;
  size_t rows_per_batch;
};

class SerialAgentTest : public testing::TestWithParam<SerialCase> {};

TEST_P(SerialAgentTest, IsReadInAboutItsOwnServiceTime) {
  const SerialCase& c = GetParam();
  FakeNetwork net;
  milliseconds busy_until{0};
  milliseconds service_total{0};
  size_t served = 0;
  std::map<int32_t, milliseconds> answered;
  net.agent = [&](FakeNetwork& net, const FakeRequest& r) {
    if (r.at < busy_until) return;  // dropped: the agent is busy
    const milliseconds service(20 + static_cast<int>((served++ * 37) % 181));
    busy_until = r.at + service;
    service_total += service;
    if (!answered.count(r.id)) answered[r.id] = r.at + service;
    net.Deliver(service, FakeNetwork::Response(r, [&r](size_t i) { return ValueOfName(r.names[i]); }));
  };
  snmp::Client client = net.Client(milliseconds(30000));
  const core::Status read = ReadTable(client, c.columns, c.rows, c.rows_per_batch);
  ASSERT_TRUE(read.ok()) << read.text();
  const size_t gets = (c.rows + c.rows_per_batch - 1) / c.rows_per_batch;
  EXPECT_EQ(net.FirstSends().size(), gets);
  EXPECT_LE(net.clock.Elapsed(), service_total * 3 / 2 + milliseconds(25000))
      << "the agent's own service time: " << service_total.count() << " ms";
  // Each copy goes out once every older request is answered, never beside
  // the copy of another.
  std::vector<int32_t> order;
  for (const FakeRequest& r : net.FirstSends()) order.push_back(r.id);
  for (const FakeRequest& r : net.sent) {
    if (r.copy == 0) continue;
    const size_t n = std::find(order.begin(), order.end(), r.id) - order.begin();
    for (size_t older = 0; older < n; ++older) {
      EXPECT_LE(answered[order[older]], r.at)
          << "a copy of request " << n << " went out while request " << older << " waited";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SerialAgentTest,
    testing::Values(SerialCase{"Auth608", 6, 608, 15}, SerialCase{"Status608", 1, 608, 90},
                    SerialCase{"Auth2048", 6, 2048, 15}, SerialCase{"Status2048", 1, 2048, 90}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

// tooBig while several GETs are outstanding: the window falls to one and
// the GET goes again alone, and the read completes; tooBig to a GET sent
// alone fails it at once.
TEST(CellWindowTooBig, WhileCrowdedTheGetGoesAgainAlone) {
  FakeNetwork net;
  std::vector<milliseconds> pending;  // when each request the agent holds is answered
  size_t too_big = 0;
  net.agent = [&](FakeNetwork& net, const FakeRequest& r) {
    std::erase_if(pending, [&](milliseconds at) { return at <= r.at; });
    if (pending.size() >= 2) {
      ++too_big;
      net.Deliver(milliseconds(1), FakeNetwork::Response(r.id, {}, CellValue, snmp::kTooBig, 0));
      return;
    }
    pending.push_back(r.at + milliseconds(50));
    net.Deliver(milliseconds(50), FakeNetwork::Response(r, [&r](size_t i) { return ValueOfName(r.names[i]); }));
  };
  snmp::Client client = net.Client(milliseconds(3000));
  const core::Status read = ReadTable(client, 6, 300, 15);
  ASSERT_TRUE(read.ok()) << read.text();
  EXPECT_GT(too_big, 0u) << "the window never held three GETs: the case shows nothing";
  EXPECT_EQ(net.FirstSends().size(), 20u + too_big) << "each GET answered tooBig went once more";
}

TEST(CellWindowTooBig, AloneItFails) {
  FakeNetwork net;
  net.agent = [](FakeNetwork& net, const FakeRequest& r) {
    net.Deliver(milliseconds(1), FakeNetwork::Response(r.id, {}, CellValue, snmp::kTooBig, 0));
  };
  snmp::Client client = net.Client(milliseconds(3000));
  EXPECT_EQ(ReadTable(client, 6, 300, 15).text(), "agent answered tooBig (1) at index 0");
  EXPECT_EQ(net.sent.size(), 1u);
}

}  // namespace
}  // namespace snmptest
