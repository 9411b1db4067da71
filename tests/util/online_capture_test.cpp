// The five-minute capture's reader (ReadOnlineCapture) on an OLT that gives
// what each case sets: what it asks of the OLT, the reports and the ONU
// history it writes from a good read and from partial answers, and, for a
// failure at each step, the failure's log line, text and notes, with
// nothing written.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "online_documents.h"
#include "oltclient/utils.h"
#include "tree_records.h"
#include "util/capture.h"
#include "util/onu_history.h"

namespace util {
namespace {

using namespace std::chrono_literals;
using fakes::FakeClock;
using fakes::FakeOlt;
using fakes::MemoryFileSystem;
using oltclient::QueryStep;
using online_documents::Channel;
using online_documents::kHead;
using testing_records::Authorised;
using testing_records::Onu;

const clk::TimePoint kNow = clk::TimePoint(1765800000s);

FakeClock Clock() {
  FakeClock clock;
  clock.now = kNow;
  return clock;
}

// The ONUs of the worked example (online_documents.h), listed as an OLT
// lists them: not in position order.
std::vector<oltclient::Auth> WorkedExampleList() {
  return {Authorised(1, 12, 1), Authorised(1, 1, 1), Authorised(1, 1, 2), Authorised(1, 1, 3)};
}

std::vector<uint32_t> OidsOf(const std::vector<oltclient::Auth>& list) {
  std::vector<uint32_t> oids;
  for (const oltclient::Auth& onu : list) oids.push_back(onu.Oid);
  return oids;
}

struct Read {
  CaptureRead read;
  MemoryFileSystem fs;
};

Read ReadWith(FakeOlt& olt, MemoryFileSystem fs = MemoryFileSystem()) {
  fs.now = kNow;
  Read r;
  r.read = ReadOnlineCapture(FilesOf("10.0.0.1"), olt, fs, Clock());
  r.fs = std::move(fs);
  return r;
}

std::vector<std::string> Texts(const std::vector<core::Status>& notes) {
  std::vector<std::string> texts;
  for (const core::Status& note : notes) texts.push_back(note.text());
  return texts;
}

// The statuses are asked for the listed ONUs, in the list's order; the
// online reports, then the state reports, then the history are written.
TEST(ReadOnlineCapture, AGoodReadWritesTheReportsThenTheHistory) {
  FakeOlt olt;
  olt.authList = WorkedExampleList();
  olt.status = std::vector<oltclient::OnuOnlineStatus>{Onu(1, 12, 1, 1), Onu(1, 1, 1, 1),
                                                       Onu(1, 1, 2, 3), Onu(1, 1, 3, 1)};
  const Read r = ReadWith(olt);
  EXPECT_FALSE(r.read.failure);
  EXPECT_TRUE(r.read.notes.empty()) << testing::PrintToString(Texts(r.read.notes));
  EXPECT_EQ(olt.calls, (std::vector<std::string>{"auth list", "status"}));
  EXPECT_EQ(olt.statusAsked, std::vector<std::vector<uint32_t>>{OidsOf(WorkedExampleList())});
  EXPECT_EQ(r.fs.Replaced(), (std::vector<std::string>{
                                 "olt_10.0.0.1_slot_1.xml", "olt_10.0.0.1_online.xml",
                                 "olt_10.0.0.1_status_slot_1.xml", "olt_10.0.0.1_status.xml",
                                 "olt_10.0.0.1_history.txt"}));
  EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_slot_1.xml").bytes,
            online_documents::kWorkedExampleSlot1);
  EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, online_documents::kWorkedExampleOlt);
  const std::string& history = r.fs.files.at("olt_10.0.0.1_history.txt").bytes;
  EXPECT_TRUE(history.starts_with(std::string(kOnuHistoryHeader) + "\n")) << history;
  EXPECT_TRUE(history.ends_with("end 4\n")) << history;
}

// The reports count the statuses the OLT gave, however many of the listed
// ONUs they cover: none at all is a count of 0, not a failure.
TEST(ReadOnlineCapture, FewerStatusesThanListedOnusAreCountedAsGiven) {
  const struct {
    const char* name;
    std::vector<oltclient::OnuOnlineStatus> given;
    std::vector<std::string> replaced;
    std::string olt;  // the per-OLT online document
  } cases[] = {
      {"two of four", {Onu(1, 1, 1, 1), Onu(1, 12, 1, 3)},
       {"olt_10.0.0.1_slot_1.xml", "olt_10.0.0.1_online.xml", "olt_10.0.0.1_status_slot_1.xml",
        "olt_10.0.0.1_status.xml", "olt_10.0.0.1_history.txt"},
       kHead + Channel("Total", 1) + Channel("Slot 01", 1) + "</prtg>"},
      {"none", {},
       {"olt_10.0.0.1_online.xml", "olt_10.0.0.1_status.xml", "olt_10.0.0.1_history.txt"},
       std::string(online_documents::kEmptyOlt)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOlt olt;
    olt.authList = WorkedExampleList();
    olt.status = c.given;
    const Read r = ReadWith(olt);
    EXPECT_FALSE(r.read.failure);
    EXPECT_EQ(olt.statusAsked.size(), 1u);
    EXPECT_EQ(r.fs.Replaced(), c.replaced);
    EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, c.olt);
  }
}

// An OLT with no authorised ONU is read as one: its statuses are asked for
// no ONU, and its reports say 0.
TEST(ReadOnlineCapture, AnEmptyListIsAReadingOfNoOnu) {
  FakeOlt olt;
  const Read r = ReadWith(olt);
  EXPECT_FALSE(r.read.failure);
  EXPECT_EQ(olt.statusAsked, std::vector<std::vector<uint32_t>>{{}});
  EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, online_documents::kEmptyOlt);
}

// The state reports name a recently cut ONU by the MAC the list gave it,
// whatever the order of the list.
TEST(ReadOnlineCapture, ARecentCutIsNamedByItsListedMac) {
  FakeOlt olt;
  olt.authList = std::vector<oltclient::Auth>{
      Authorised(1, 2, 1, std::string("\x00\x0a\x01\x02\x00\x01", 6)),
      Authorised(1, 1, 1, std::string("\x00\x0a\x01\x01\x00\x01", 6))};
  olt.status = std::vector<oltclient::OnuOnlineStatus>{Onu(1, 2, 1, oltclient::kStatusFiberCut),
                                                       Onu(1, 1, 1, oltclient::kStatusOnline)};
  // An hour ago both were ONLINE.
  MemoryFileSystem fs;
  const std::vector<HistoryEntry> before = {
      {oltclient::PositionToOid(1, 1, 1, 0), 0, true},
      {oltclient::PositionToOid(1, 2, 1, 0), 0, true}};
  fs.files["olt_10.0.0.1_history.txt"] = {FormatOnuHistory(before), kNow - 1h};
  const Read r = ReadWith(olt, std::move(fs));
  EXPECT_FALSE(r.read.failure);
  EXPECT_TRUE(r.read.notes.empty()) << testing::PrintToString(Texts(r.read.notes));
  const std::string& slot = r.fs.files.at("olt_10.0.0.1_status_slot_1.xml").bytes;
  EXPECT_NE(slot.find("ONUs afetadas: 1/2:1 00:0a:01:02:00:01"), std::string::npos) << slot;
  EXPECT_EQ(slot.find("00:0a:01:01:00:01"), std::string::npos) << slot;
}

// Failures that stop nothing come back in the order they happened: the
// history ignored first, the report files, the history not written last.
TEST(ReadOnlineCapture, NotesInTheOrderTheyHappened) {
  FakeOlt olt;
  olt.authList = WorkedExampleList();
  olt.status = std::vector<oltclient::OnuOnlineStatus>{Onu(1, 1, 1, 1)};
  MemoryFileSystem fs;
  fs.files["olt_10.0.0.1_history.txt"] = {"not a history\n", kNow - 5min};
  fs.refused["olt_10.0.0.1_status.xml"] = "open x: No space left on device";
  fs.refused["olt_10.0.0.1_history.txt"] = "open y: No space left on device";
  const Read r = ReadWith(olt, std::move(fs));
  EXPECT_FALSE(r.read.failure);
  ASSERT_EQ(r.read.notes.size(), 3u) << testing::PrintToString(Texts(r.read.notes));
  EXPECT_EQ(r.read.notes[0].code(), core::Code::kDecode);
  EXPECT_TRUE(r.read.notes[0].text().starts_with("Histórico de ONUs olt_10.0.0.1_history.txt ignorado ("))
      << r.read.notes[0].text();
  EXPECT_EQ(r.read.notes[1].code(), core::Code::kFileWrite);
  EXPECT_NE(r.read.notes[1].text().find("olt_10.0.0.1_status.xml: open x: No space left on device"),
            std::string::npos)
      << r.read.notes[1].text();
  EXPECT_EQ(r.read.notes[2].code(), core::Code::kFileWrite);
  EXPECT_EQ(r.read.notes[2].text(),
            "Erro gerando arquivo olt_10.0.0.1_history.txt: open y: No space left on device");
  // The other files were written all the same.
  EXPECT_EQ(r.fs.files.count("olt_10.0.0.1_online.xml"), 1u);
  EXPECT_EQ(r.fs.files.count("olt_10.0.0.1_status_slot_1.xml"), 1u);
}

// A failure at any step leaves every report and the history as they were.
// The step, not the text, picks the log line: the index list's and a status
// query that could not begin are logged as the capture's step, with the
// query's error beneath; a failed batch is logged with its own text.
TEST(ReadOnlineCapture, EachFailingStepHasItsLogLineAndLeavesTheFiles) {
  using oltclient::Auth;
  using oltclient::OnuOnlineStatus;
  using oltclient::QueryResult;
  const std::string timeout = "no answer in 30 s to 3 sends";
  const std::string noHost = "error establishing connection to host: lookup x: no such host";
  // The likely causes of a silent agent, as the document gives them.
  const std::string kSilentAgent =
      "; nenhuma resposta veio do agente SNMP: a comunidade pode estar errada (um agente SNMP "
      "descarta em silêncio um pedido com outra comunidade), a lista de acesso SNMP da OLT pode "
      "não incluir este servidor, ou não há rota até a OLT";
  const struct {
    const char* name;
    std::optional<QueryResult<std::vector<Auth>>> list;              // none: a good list
    std::optional<QueryResult<std::vector<OnuOnlineStatus>>> status;  // none: good statuses
    core::Code code;
    std::string logged;  // the failure's status text: its log line
    std::string text;    // the outcome's and the document's
    std::vector<std::string> notes;
    std::vector<std::string> calls;
  } cases[] = {
      {"index walk",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthIndex,
           core::Status::Error(core::Code::kTimeout, "SNMP Read Error", timeout)),
       std::nullopt, core::Code::kTimeout, "Erro capturando AuthList",
       "Erro capturando AuthList: " + timeout + "; OLT 10.0.0.1", {}, {"auth list"}},
      // Nothing at all came to the first request: the document adds the
      // likely causes, the log line stays the failure.
      {"index walk without any answer",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthIndex,
           core::Status::Error(core::Code::kNoAnswer, "SNMP Read Error", timeout)),
       std::nullopt, core::Code::kNoAnswer, "Erro capturando AuthList",
       "Erro capturando AuthList: " + timeout + "; OLT 10.0.0.1" + kSilentAgent, {},
       {"auth list"}},
      // Rows that got no answer at all come after an index that did: no hint.
      {"a batch of rows without any answer",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthRows,
           core::Status::Error(core::Code::kNoAnswer, "OID Não encontrado", timeout)),
       std::nullopt, core::Code::kNoAnswer, "OID Não encontrado",
       "OID Não encontrado: " + timeout + "; OLT 10.0.0.1", {}, {"auth list"}},
      {"status without any answer", std::nullopt,
       QueryResult<std::vector<OnuOnlineStatus>>(
           QueryStep::kStatusStart, core::Status::Error(core::Code::kNoAnswer, timeout)),
       core::Code::kNoAnswer, "Erro capturando status das ONUs",
       "Erro capturando status das ONUs: " + timeout + "; OLT 10.0.0.1", {},
       {"auth list", "status"}},
      {"no SNMP support",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthIndex,
           core::Status::Error(core::Code::kUnsupported, "SNMP Read Error", "Invalid Option")),
       std::nullopt, core::Code::kUnsupported, "Erro capturando AuthList",
       "Erro capturando AuthList: Invalid Option; OLT 10.0.0.1", {}, {"auth list"}},
      {"a batch of rows",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthRows,
           core::Status::Error(core::Code::kTimeout, "OID Não encontrado", timeout)),
       std::nullopt, core::Code::kTimeout, "OID Não encontrado",
       "OID Não encontrado: " + timeout + "; OLT 10.0.0.1", {}, {"auth list"}},
      {"a row's slot no INTEGER",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthRows,
           core::Status::Error(core::Code::kDecode,
                               "Valor inesperado em .1.3.6.1.4.1.5875.800.3.1.4.1.2.7: a OLT "
                               "não enviou um INTEGER")),
       std::nullopt, core::Code::kDecode,
       "Valor inesperado em .1.3.6.1.4.1.5875.800.3.1.4.1.2.7: a OLT não enviou um INTEGER",
       "Valor inesperado em .1.3.6.1.4.1.5875.800.3.1.4.1.2.7: a OLT não enviou um INTEGER; OLT "
       "10.0.0.1",
       {}, {"auth list"}},
      {"a cause with a line break, escaped in the text",
       QueryResult<std::vector<Auth>>(
           QueryStep::kAuthRows,
           core::Status::Error(core::Code::kAgentError, "OID Não encontrado", "two\nlines")),
       std::nullopt, core::Code::kAgentError, "OID Não encontrado",
       "OID Não encontrado: two\\nlines; OLT 10.0.0.1", {}, {"auth list"}},
      {"status without SNMP support", std::nullopt,
       QueryResult<std::vector<OnuOnlineStatus>>(
           QueryStep::kStatusStart,
           core::Status::Error(core::Code::kUnsupported, "Invalid Query")),
       core::Code::kUnsupported, "Erro capturando status das ONUs",
       "Erro capturando status das ONUs: Invalid Query; OLT 10.0.0.1", {}, {"auth list", "status"}},
      // One that cannot connect says why in a line of its own first.
      {"status connection", std::nullopt,
       QueryResult<std::vector<OnuOnlineStatus>>(
           QueryStep::kStatusStart, core::Status::Error(core::Code::kConnect, noHost)),
       core::Code::kConnect, "Erro capturando status das ONUs",
       "Erro capturando status das ONUs: " + noHost + "; OLT 10.0.0.1", {noHost},
       {"auth list", "status"}},
      {"a batch of statuses", std::nullopt,
       QueryResult<std::vector<OnuOnlineStatus>>(
           QueryStep::kStatusRows,
           core::Status::Error(core::Code::kAgentError, "OID Não encontrado",
                               "agent answered genErr (5) at index 3")),
       core::Code::kAgentError, "OID Não encontrado",
       "OID Não encontrado: agent answered genErr (5) at index 3; OLT 10.0.0.1", {},
       {"auth list", "status"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOlt olt;
    olt.authList = c.list.value_or(WorkedExampleList());
    olt.status = c.status.value_or(std::vector<OnuOnlineStatus>{Onu(1, 1, 1, 1)});
    MemoryFileSystem fs;
    fs.files["olt_10.0.0.1_online.xml"] = {"earlier", kNow - 5min};
    const Read r = ReadWith(olt, std::move(fs));
    ASSERT_TRUE(r.read.failure);
    EXPECT_EQ(r.read.failure->status.code(), c.code);
    EXPECT_EQ(r.read.failure->status.text(), c.logged);
    EXPECT_EQ(r.read.failure->text, c.text);
    EXPECT_EQ(Texts(r.read.notes), c.notes);
    EXPECT_EQ(olt.calls, c.calls);
    EXPECT_TRUE(r.fs.calls.empty()) << testing::PrintToString(r.fs.calls);
    EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, "earlier");
  }
}

// Rows or statuses that came back without values: one ONU, or 1% of them,
// is an OLT that moved between the walk and its GET and the capture
// completes; more, and at least two, fail it with every file kept.
TEST(ReadOnlineCapture, TooManyOnusWithoutValuesFailTheCapture) {
  using oltclient::Auth;
  using oltclient::OnuOnlineStatus;
  using oltclient::QueryResult;
  const struct {
    const char* name;
    size_t rowsMissing, rowsAsked;      // of the authorisation list
    size_t statusMissing, statusAsked;  // of the statuses
    std::string text;                   // empty: the capture completes
    std::vector<std::string> calls;
  } cases[] = {
      {"every row of 50", 50, 50, 0, 0,
       "Resposta parcial da OLT: 50 de 50 ONUs sem valores nas linhas de autorização; relatórios "
       "e histórico mantidos; OLT 10.0.0.1",
       {"auth list"}},
      {"half the rows of 50", 25, 50, 0, 0,
       "Resposta parcial da OLT: 25 de 50 ONUs sem valores nas linhas de autorização; relatórios "
       "e histórico mantidos; OLT 10.0.0.1",
       {"auth list"}},
      {"one row of 50", 1, 50, 0, 0, "", {"auth list", "status"}},
      {"two rows of 50", 2, 50, 0, 0,
       "Resposta parcial da OLT: 2 de 50 ONUs sem valores nas linhas de autorização; relatórios "
       "e histórico mantidos; OLT 10.0.0.1",
       {"auth list"}},
      {"two rows of 200: 1%", 2, 200, 0, 0, "", {"auth list", "status"}},
      {"three rows of 200", 3, 200, 0, 0,
       "Resposta parcial da OLT: 3 de 200 ONUs sem valores nas linhas de autorização; relatórios "
       "e histórico mantidos; OLT 10.0.0.1",
       {"auth list"}},
      {"every status of 50", 0, 50, 50, 50,
       "Resposta parcial da OLT: 50 de 50 ONUs sem valores de status; relatórios e histórico "
       "mantidos; OLT 10.0.0.1",
       {"auth list", "status"}},
      {"one status of 50", 0, 50, 1, 50, "", {"auth list", "status"}},
      {"two statuses of 200: 1%", 0, 200, 2, 200, "", {"auth list", "status"}},
      {"three statuses of 200", 0, 200, 3, 200,
       "Resposta parcial da OLT: 3 de 200 ONUs sem valores de status; relatórios e histórico "
       "mantidos; OLT 10.0.0.1",
       {"auth list", "status"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOlt olt;
    QueryResult<std::vector<Auth>> list(WorkedExampleList());
    list.SetMissing(c.rowsMissing, c.rowsAsked);
    olt.authList = list;
    QueryResult<std::vector<OnuOnlineStatus>> status(
        std::vector<OnuOnlineStatus>{Onu(1, 12, 1, 1), Onu(1, 1, 1, 1)});
    status.SetMissing(c.statusMissing, c.statusAsked);
    olt.status = status;
    MemoryFileSystem fs;
    fs.files["olt_10.0.0.1_online.xml"] = {"earlier", kNow - 5min};
    fs.files["olt_10.0.0.1_history.txt"] = {"earlier history", kNow - 5min};
    const Read r = ReadWith(olt, std::move(fs));
    EXPECT_EQ(olt.calls, c.calls);
    if (c.text.empty()) {
      EXPECT_FALSE(r.read.failure) << r.read.failure->text;
      EXPECT_NE(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, "earlier");
      continue;
    }
    ASSERT_TRUE(r.read.failure);
    EXPECT_EQ(r.read.failure->status.code(), core::Code::kAgentError);
    EXPECT_EQ(r.read.failure->text, c.text);
    EXPECT_TRUE(r.fs.calls.empty()) << testing::PrintToString(r.fs.calls);
    EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_online.xml").bytes, "earlier");
    EXPECT_EQ(r.fs.files.at("olt_10.0.0.1_history.txt").bytes, "earlier history");
  }
}

}  // namespace
}  // namespace util
