// The readers of the signal and health captures (QueryReader) on an OLT that
// gives what each case sets: the one reading each asks for, the reports a
// good read writes, a report that cannot be written, and the failure of a
// read, which writes nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "util/health_capture.h"
#include "util/query_reader.h"
#include "util/signal_capture.h"

namespace util {
namespace {

using fakes::FakeClock;
using fakes::FakeOlt;
using fakes::MemoryFileSystem;

// The power is in hundredths: -1925 comes out in the report as -19.25.
oltclient::OnuSignal Reading(uint8_t slot, uint8_t pon, int32_t power) {
  oltclient::OnuSignal onu;
  onu.Slot = slot;
  onu.Pon = pon;
  onu.Status = 1;
  onu.HasReading = true;
  onu.RxPower = power;
  return onu;
}

oltclient::OltHealth WarmOlt() {
  oltclient::OltHealth health;
  health.Temperature = 41;
  return health;
}

// Chooses both the answer set on the FakeOlt and the CaptureKind that is run.
enum class Of { kSignal, kHealth };

struct Case {
  const char* name;
  Of kind;
  bool fails;  // the reading fails with `error`
  core::Status error = core::Status::Ok();
  std::string refused;  // a report file that cannot be written
  std::string text;     // the failure's log line and text, when it fails
  // The files the capture tried to replace, in order. A refused file is listed too, because the
  // attempt counts, and the list is empty when the reading fails.
  std::vector<std::string> replaced;
  std::string hint = "";  // what the document's text adds to the log line
};

// The likely causes of an agent that sent nothing at all.
const std::string kSilentAgent =
    "; nenhuma resposta veio do agente SNMP: a comunidade pode estar errada (um agente SNMP "
    "descarta em silêncio um pedido com outra comunidade), a lista de acesso SNMP da OLT pode "
    "não incluir este servidor, ou não há rota até a OLT";

TEST(QueryReader, EachReadsItsOneQueryAndWritesItsReports) {
  // The timeout and no-answer cases share this cause word for word, so only the status code can
  // decide whether the hint about a silent agent is added.
  const std::string timeout = "no answer in 30 s to 3 sends";
  // In the escaping case the literal is split after \x1b because a hex escape takes every hex
  // digit that follows, and the letter b would become part of it.
  const Case cases[] = {
      {"signal read", Of::kSignal, false, core::Status::Ok(), "", "",
       {"olt_10.0.0.1_signal_slot_2.xml", "olt_10.0.0.1_signal.xml"}},
      {"signal walk times out", Of::kSignal, true,
       core::Status::Error(core::Code::kTimeout, "walk of the ONU status column", timeout), "",
       "Erro capturando o sinal óptico da OLT 10.0.0.1: walk of the ONU status column: " + timeout,
       {}},
      {"signal walk without any answer", Of::kSignal, true,
       core::Status::Error(core::Code::kNoAnswer, "walk of the ONU status column", timeout), "",
       "Erro capturando o sinal óptico da OLT 10.0.0.1: walk of the ONU status column: " + timeout,
       {}, kSilentAgent},
      {"signal without SNMP support", Of::kSignal, true,
       core::Status::Error(core::Code::kUnsupported, "Invalid Query"), "",
       "Erro capturando o sinal óptico da OLT 10.0.0.1: Invalid Query", {}},
      {"signal report not written", Of::kSignal, false, core::Status::Ok(),
       "olt_10.0.0.1_signal_slot_2.xml", "",
       {"olt_10.0.0.1_signal_slot_2.xml", "olt_10.0.0.1_signal.xml"}},
      {"health read", Of::kHealth, false, core::Status::Ok(), "", "", {"olt_10.0.0.1_health.xml"}},
      {"health walk times out", Of::kHealth, true,
       core::Status::Error(core::Code::kTimeout, "walk of 1.3.6.1.4.1.5875.800.3.9.2.1.1.2", timeout),
       "",
       "Erro capturando a saúde da OLT 10.0.0.1: walk of 1.3.6.1.4.1.5875.800.3.9.2.1.1.2: " +
           timeout,
       {}},
      {"health walk without any answer", Of::kHealth, true,
       core::Status::Error(core::Code::kNoAnswer, "walk of 1.3.6.1.4.1.5875.800.3.9.2.1.1.2", timeout),
       "",
       "Erro capturando a saúde da OLT 10.0.0.1: walk of 1.3.6.1.4.1.5875.800.3.9.2.1.1.2: " +
           timeout,
       {}, kSilentAgent},
      {"health cause escaped", Of::kHealth, true,
       core::Status::Error(core::Code::kAgentError, "GET of the temperature", "a\x1b" "b"), "",
       "Erro capturando a saúde da OLT 10.0.0.1: GET of the temperature: a\\x1bb", {}},
      {"health report not written", Of::kHealth, false, core::Status::Ok(),
       "olt_10.0.0.1_health.xml", "", {"olt_10.0.0.1_health.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOlt olt;
    if (c.kind == Of::kSignal) {
      olt.signal = std::vector<oltclient::OnuSignal>{Reading(2, 1, -1925)};
      // The same field holds either readings or a Status, so the error replaces the reading set
      // just above.
      if (c.fails) olt.signal = c.error;
    } else {
      olt.health = WarmOlt();
      if (c.fails) olt.health = c.error;
    }
    MemoryFileSystem fs;
    if (!c.refused.empty()) fs.refused[c.refused] = "open x: No space left on device";
    const CaptureKind& kind = c.kind == Of::kSignal ? kSignalCapture : kHealthCapture;
    const CaptureRead read = kind.read(FilesOf("10.0.0.1"), olt, fs, FakeClock());

    // A new FakeOlt per case starts with no calls, so a second query, or one of the other kind,
    // would show up here.
    EXPECT_EQ(olt.calls,
              std::vector<std::string>{c.kind == Of::kSignal ? "signal" : "health"});
    // The signal capture writes the slot's report before the one for the whole OLT, and goes on to
    // the second even when the first is refused.
    EXPECT_EQ(fs.Replaced(), c.replaced);
    if (c.fails) {
      ASSERT_TRUE(read.failure);
      // The OLT's own code must survive the wrapping, while the text gains the sentence naming the
      // capture and the address.
      EXPECT_EQ(read.failure->status.code(), c.error.code());
      EXPECT_EQ(read.failure->status.text(), c.text);
      // The hint goes only into the failure's text and stays out of the status. Without a hint the
      // two are equal.
      EXPECT_EQ(read.failure->text, c.text + c.hint);
      EXPECT_TRUE(read.notes.empty());
      continue;
    }
    // A report that cannot be written does not make the read a failure; it is told in the notes.
    EXPECT_FALSE(read.failure);
    if (c.refused.empty()) {
      EXPECT_TRUE(read.notes.empty());
      // The closing tag shows that the document was written to its end, and at() throws if the
      // file is absent.
      for (const std::string& file : c.replaced) {
        EXPECT_TRUE(fs.files.at(file).bytes.ends_with("</prtg>")) << file;
      }
    } else {
      // One note per refused file: in the signal case two files are tried and the one that is
      // written adds none.
      ASSERT_EQ(read.notes.size(), 1u);
      EXPECT_EQ(read.notes[0].code(), core::Code::kFileWrite);
      EXPECT_NE(read.notes[0].text().find(c.refused + ": open x: No space left on device"),
                std::string::npos)
          << read.notes[0].text();
    }
  }
}

// The documents of a good read are made of what the OLT gave: the reading
// reaches the signal report, the temperature the health report.
TEST(QueryReader, TheReportIsMadeOfWhatTheOltGave) {
  FakeOlt olt;
  olt.signal = std::vector<oltclient::OnuSignal>{Reading(2, 1, -1925)};
  olt.health = WarmOlt();
  MemoryFileSystem fs;
  EXPECT_FALSE(kSignalCapture.read(FilesOf("10.0.0.1"), olt, fs, FakeClock()).failure);
  // With a single ONU in the slot the weakest power is its own, so -1925 must appear here as
  // -19.25.
  EXPECT_NE(fs.files.at("olt_10.0.0.1_signal_slot_2.xml")
                .bytes.find("<channel>Weakest</channel><value>-19.25</value>"),
            std::string::npos)
      << fs.files.at("olt_10.0.0.1_signal_slot_2.xml").bytes;
  // The health read runs on the same OLT and file system as the signal read, and its report has a
  // file name of its own.
  const CaptureRead read = kHealthCapture.read(FilesOf("10.0.0.1"), olt, fs, FakeClock());
  EXPECT_FALSE(read.failure);
  EXPECT_NE(fs.files.at("olt_10.0.0.1_health.xml")
                .bytes.find("<channel>Temperature</channel><value>41</value>"),
            std::string::npos)
      << fs.files.at("olt_10.0.0.1_health.xml").bytes;
}

}  // namespace
}  // namespace util
