// The signal reports and the signal capture's files: the dBm values, the
// documents of a slot and of the OLT, the no-reading document, and the
// stamp, outcome and reports of a signal capture, with a file system that
// keeps its files in memory, a clock that stands still and an OLT that gives
// what the test sets. (The window and the report ages of every capture kind:
// capture_times_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "fitted_text.h"
#include "oltclient/utils.h"
#include "oltclient/signal.h"
#include "util/error_document.h"
#include "util/signal_capture.h"
#include "util/signal_report.h"

namespace util {

namespace {

using namespace std::chrono_literals;
using oltclient::OnuSignal;

TEST(FormatDbm, TwoDecimalsAndASignForNegatives) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {-1925, "-19.25"}, {-5, "-0.05"},   {0, "0.00"},    {1000, "10.00"}, {-5000, "-50.00"},
      {-2700, "-27.00"}, {-2743, "-27.43"}, {5, "0.05"},  {-100, "-1.00"}, {-1, "-0.01"},
      {99, "0.99"},      {-10, "-0.10"},   {2147483647, "21474836.47"},
      {-2147483647 - 1, "-21474836.48"}};
  for (const auto& [hundredths, text] : cases) EXPECT_EQ(FormatDbm(hundredths), text) << hundredths;
}

OnuSignal Onu(uint8_t slot, uint8_t pon, uint32_t status, std::optional<int32_t> power,
              uint16_t number = 1) {
  OnuSignal onu;
  onu.Index = oltclient::PositionToOid(slot, pon, number, 0);
  onu.Slot = slot;
  onu.Pon = pon;
  onu.Status = status;
  onu.HasReading = power.has_value();
  onu.RxPower = power.value_or(0);
  return onu;
}

std::string Dbm(const std::string& name, const std::string& value) {
  return "<result><channel>" + name + "</channel><value>" + value +
         "</value><float>1</float><unit>Custom</unit><customUnit>dBm</customUnit></result>";
}
std::string Count(const std::string& name, int value) {
  return "<result><channel>" + name + "</channel><value>" + std::to_string(value) +
         "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result>";
}
const std::string kHead = "<?xml version=\"1.0\"?><prtg>";
const std::string kTail = "</prtg>";

struct Documents {
  std::vector<std::pair<int, std::string>> slots;
  std::string olt;
};

Documents Build(const std::vector<OnuSignal>& onus) {
  Documents built;
  int oltDocuments = 0;
  BuildSignalReports(onus, "10.0.0.1", [&](const ReportDocument& d) {
    if (d.PerOlt) {
      built.olt = std::string(d.Content);
      ++oltDocuments;
    } else {
      EXPECT_EQ(oltDocuments, 0) << "per-slot document after the per-OLT one";
      built.slots.emplace_back(d.SlotNumber, std::string(d.Content));
    }
  });
  EXPECT_EQ(oltDocuments, 1);
  return built;
}

// Slots out of order; slot 3 with readings on PONs 12 and 2 (-27.00 is not
// below -27 dBm, -27.01 is), a PON without reading, ONUs not ONLINE; slot 1
// with one reading.
TEST(BuildSignalReports, DocumentsAreByteExact) {
  const Documents built =
      Build({Onu(3, 12, 1, -1925, 1), Onu(1, 4, 1, -500), Onu(3, 2, 1, -2700, 1),
             Onu(3, 2, 1, -2701, 2), Onu(3, 7, 1, std::nullopt), Onu(3, 2, 3, std::nullopt, 3),
             Onu(3, 12, 1, -3000, 5)});
  const std::string weak = "<text>Abaixo de -27 dBm: 3/12:5 -30.00 dBm, 3/2:2 -27.01 dBm</text>";
  ASSERT_EQ(built.slots.size(), 2u);
  EXPECT_EQ(built.slots[0].first, 1);
  EXPECT_EQ(built.slots[0].second, kHead + Dbm("Weakest", "-5.00") + Count("Below -27 dBm", 0) +
                                       Count("Readings", 1) + Dbm("Pon 04 weakest", "-5.00") +
                                       Count("Pon 04 below -27 dBm", 0) + kTail);
  EXPECT_EQ(built.slots[1].first, 3);
  EXPECT_EQ(built.slots[1].second,
            kHead + Dbm("Weakest", "-30.00") + Count("Below -27 dBm", 2) + Count("Readings", 4) +
                Dbm("Pon 02 weakest", "-27.01") + Count("Pon 02 below -27 dBm", 1) +
                Dbm("Pon 12 weakest", "-30.00") + Count("Pon 12 below -27 dBm", 1) + weak +
                kTail);
  EXPECT_EQ(built.olt, kHead + Dbm("Weakest", "-30.00") + Count("Below -27 dBm", 2) +
                           Count("Readings", 5) + Dbm("Slot 01 weakest", "-5.00") +
                           Count("Slot 01 below -27 dBm", 0) + Dbm("Slot 03 weakest", "-30.00") +
                           Count("Slot 03 below -27 dBm", 2) + weak + kTail);
}

// A slot without readings gets the error document; the OLT's report leaves
// it out of its slot channels.
TEST(BuildSignalReports, SlotsWithoutAReadingGetTheErrorDocument) {
  const Documents built = Build({Onu(2, 1, 1, std::nullopt), Onu(2, 1, 1, std::nullopt),
                                 Onu(2, 3, 0, std::nullopt), Onu(5, 1, 2, std::nullopt),
                                 Onu(7, 1, 1, 0)});
  ASSERT_EQ(built.slots.size(), 3u);
  EXPECT_EQ(built.slots[0].second,
            ErrorDocument(EscapedText::Fixed("Nenhuma ONU do slot 2 da OLT 10.0.0.1 deu a potência óptica recebida "
                          "(ONUs ONLINE: 2); talvez seja preciso ativar as estatísticas ópticas "
                          "na OLT")));
  EXPECT_EQ(built.slots[1].second,
            ErrorDocument(EscapedText::Fixed("Nenhuma ONU do slot 5 da OLT 10.0.0.1 deu a potência "
                                             "óptica recebida: nenhuma está ONLINE")));
  EXPECT_EQ(built.olt, kHead + Dbm("Weakest", "0.00") + Count("Below -27 dBm", 0) +
                           Count("Readings", 1) + Dbm("Slot 07 weakest", "0.00") +
                           Count("Slot 07 below -27 dBm", 0) + kTail);
}

TEST(BuildSignalReports, AnOltWithoutReadingsGetsTheErrorDocument) {
  const std::vector<std::pair<std::vector<OnuSignal>, std::string>> cases = {
      {{}, ": nenhuma está ONLINE"},
      {{Onu(1, 1, 3, std::nullopt)}, ": nenhuma está ONLINE"},
      {{Onu(1, 1, 1, std::nullopt), Onu(4, 1, 1, std::nullopt)},
       " (ONUs ONLINE: 2); talvez seja preciso ativar as estatísticas ópticas na OLT"},
  };
  for (const auto& [onus, ending] : cases) {
    EXPECT_EQ(Build(onus).olt,
              ErrorDocument(EscapedText::Fixed("Nenhuma ONU da OLT 10.0.0.1 deu a potência óptica "
                                               "recebida" + ending)));
  }
}

// 30 PONs with readings in one slot and 24 slots: the first 22 of each are
// listed, so a document has at most 47 channels.
TEST(BuildSignalReports, AtMost22PonsOrSlotsAreListed) {
  std::vector<OnuSignal> onus;
  for (uint8_t pon = 0; pon < 30; ++pon) onus.push_back(Onu(1, pon, 1, -1000 - pon));
  for (uint8_t slot = 2; slot < 25; ++slot) onus.push_back(Onu(slot, 1, 1, -3000));
  const Documents built = Build(onus);
  const std::string& slot1 = built.slots[0].second;
  EXPECT_NE(slot1.find(Count("Pon 21 below -27 dBm", 0) +
                       "<text>Só os primeiros 22 de 30 PONs estão listados</text></prtg>"),
            std::string::npos)
      << slot1;
  EXPECT_EQ(slot1.find("Pon 22"), std::string::npos);
  EXPECT_NE(slot1.find(Dbm("Weakest", "-10.29")), std::string::npos);
  // The weak readings of slots 2 to 24, one each, by place, then the note.
  std::string weak = "Abaixo de -27 dBm: ";
  for (int slot = 2; slot < 25; ++slot) {
    weak += (slot > 2 ? ", " : "") + std::to_string(slot) + "/1:1 -30.00 dBm";
  }
  EXPECT_NE(built.olt.find(Count("Slot 22 below -27 dBm", 1) + "<text>" + weak +
                           "; Só os primeiros 22 de 24 slots estão listados</text></prtg>"),
            std::string::npos)
      << built.olt;
  EXPECT_NE(built.olt.find(Count("Readings", 53)), std::string::npos);
  EXPECT_EQ(built.slots[1].second.substr(built.slots[1].second.find("<text>")),
            "<text>Abaixo de -27 dBm: 2/1:1 -30.00 dBm</text></prtg>");
}

// The readings below -27 dBm, weakest first and equals by place, as many as
// fit in 2,000 characters with the exact number left out; -27.00 dBm itself
// is not listed, nor an ONU without a reading.
TEST(BuildSignalReports, NamesTheWeakReadingsWeakestFirst) {
  std::vector<OnuSignal> onus;
  std::vector<std::pair<int32_t, std::string>> weak;  // reading, entry
  for (uint16_t n = 1; n <= 300; ++n) {
    const auto pon = static_cast<uint8_t>(1 + n % 16);
    const int32_t power = -2701 - (n * 37) % 900;  // equal readings among them
    onus.push_back(Onu(1, pon, 1, power, n));
    weak.emplace_back(power, "1/" + std::to_string(pon) + ":" + std::to_string(n) + " " +
                                 FormatDbm(power) + " dBm");
  }
  onus.push_back(Onu(1, 2, 1, -2700, 400));
  onus.push_back(Onu(1, 2, 1, std::nullopt, 401));
  onus.push_back(Onu(1, 2, 3, -4000, 402));  // not ONLINE: no reading is asked
  onus.back().HasReading = false;
  // Equal readings by place: PON, then ONU number.
  std::vector<size_t> order(weak.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (weak[a].first != weak[b].first) return weak[a].first < weak[b].first;
    const auto pa = onus[a].Pon, pb = onus[b].Pon;
    return pa != pb ? pa < pb : a < b;
  });
  std::vector<std::string> expected;
  for (size_t i : order) expected.push_back(weak[i].second);

  const Documents built = Build(onus);
  for (const std::string* document : {&built.slots[0].second, &built.olt}) {
    const size_t begin = document->find("<text>") + 6;
    const std::string text = document->substr(begin, document->find("</text>") - begin);
    const size_t listed =
        fitted_text::ExpectFitted(text, "", "Abaixo de -27 dBm: ", expected, "");
    EXPECT_GT(listed, 50u);
    EXPECT_NE(document->find(Count("Below -27 dBm", 300)), std::string::npos);
  }
}

using fakes::FakeClock;
using fakes::MemoryFileSystem;

const clk::TimePoint kNow = clk::TimePoint(1700000000s);

OltFiles Files() { return OltFiles::For("10.0.0.1").value(); }

// The stamp comes first: when it cannot be written the OLT is not read.
// When it is written, a failed read leaves the reports alone.
TEST(SignalCapture, StampFirstAndErrorsNameTheirCause) {
  FakeClock clock;
  clock.now = kNow;
  clock.local = {2020, 6, 9, 8, 3, 7, 2, 0, "UTC"};
  fakes::FakeOlt noSnmp;
  noSnmp.signal = core::Status::Error(core::Code::kUnsupported, "Invalid Query");

  MemoryFileSystem refused;
  refused.refused["olt_10.0.0.1_signal_stamp.xml"] = "rename x: Is a directory";
  const CaptureRun notStamped = captureSignal(Files(), noSnmp, refused, clock);
  EXPECT_TRUE(noSnmp.calls.empty()) << "the OLT was read without a stamp";
  ASSERT_TRUE(notStamped.failure);
  EXPECT_EQ(notStamped.failure->status.code(), core::Code::kFileWrite);
  EXPECT_EQ(notStamped.failure->status.text(),
            "Erro gerando arquivo de stamp do sinal olt_10.0.0.1_signal_stamp.xml: rename x: Is "
            "a directory");
  EXPECT_EQ(notStamped.failure->text, notStamped.failure->status.text());
  EXPECT_EQ(refused.calls, std::vector<std::string>{"replace olt_10.0.0.1_signal_stamp.xml"});

  MemoryFileSystem fs;
  fs.now = kNow;
  const CaptureRun unread = captureSignal(Files(), noSnmp, fs, clock);
  EXPECT_EQ(noSnmp.calls, std::vector<std::string>{"signal"});
  ASSERT_TRUE(unread.failure);
  EXPECT_EQ(unread.failure->status.code(), core::Code::kUnsupported);
  EXPECT_EQ(unread.failure->status.text(),
            "Erro capturando o sinal óptico da OLT 10.0.0.1: Invalid Query");
  EXPECT_EQ(unread.failure->text, "Erro capturando o sinal óptico da OLT 10.0.0.1: Invalid Query");
  // The stamp, then the outcome: begun, then failed with the error's text.
  EXPECT_EQ(fs.Replaced(), (std::vector<std::string>{"olt_10.0.0.1_signal_stamp.xml",
                                                     "olt_10.0.0.1_signal_capture.txt",
                                                     "olt_10.0.0.1_signal_capture.txt"}));
  EXPECT_EQ(fs.files["olt_10.0.0.1_signal_stamp.xml"].bytes, "Tue Jun 9 08:03:07 +0000 UTC 2020");
  EXPECT_EQ(fs.files["olt_10.0.0.1_signal_capture.txt"].bytes,
            "failed " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                   kNow.time_since_epoch()).count()) +
                "\nErro capturando o sinal óptico da OLT 10.0.0.1: Invalid Query\n");
}

TEST(SignalReportStep, WritesEverySlotThenTheOltAndCarriesOnAfterFailures) {
  MemoryFileSystem fs;
  fs.refused["olt_10.0.0.1_signal_slot_2.xml"] = "open x: No space left on device";
  const std::vector<core::Status> failed =
      writeSignalReports(Files(), {Onu(3, 1, 1, -100), Onu(2, 1, 1, -200), Onu(1, 1, 1, -300)}, fs);
  EXPECT_EQ(fs.Replaced(),
            (std::vector<std::string>{"olt_10.0.0.1_signal_slot_1.xml",
                                      "olt_10.0.0.1_signal_slot_2.xml",
                                      "olt_10.0.0.1_signal_slot_3.xml", "olt_10.0.0.1_signal.xml"}));
  EXPECT_NE(fs.files["olt_10.0.0.1_signal.xml"].bytes.find(Count("Readings", 3)),
            std::string::npos);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code(), core::Code::kFileWrite);
  EXPECT_EQ(failed[0].text(), "Erro gerando arquivo signalslot olt_10.0.0.1_signal_slot_2.xml: "
                              "open x: No space left on device");
}

}  // namespace

}  // namespace util
