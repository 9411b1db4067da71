#include "util/state_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "built_documents.h"
#include "fakes.h"
#include "fitted_text.h"
#include "online_documents.h"
#include "tree_records.h"

namespace util {

namespace {

using testing_records::Onu;
using testing_records::SortedTree;

using built_documents::Built;

Built Build(const OltOnlineStatus& olt, const OnuHistoryFacts& facts = {}) {
  return built_documents::Collect(
      [&](const OltOnlineStatus& tree, const std::function<void(const ReportDocument&)>& sink) {
        BuildStateReports(tree, facts, sink);
      },
      olt);
}

using online_documents::Channel;
using online_documents::kHead;
const std::string kTail = "</prtg>";

// The preset limits of the recent fibre cuts and of the dropped ONUs, after
// their unit elements.
const std::string kLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning><LimitMaxError>15</LimitMaxError>";
const std::string kDroppedLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>7</LimitMaxWarning><LimitMaxError>15</LimitMaxError>";

std::string Limited(const std::string& name, int value, const std::string& limits) {
  std::string channel = Channel(name, value);
  channel.insert(channel.size() - std::string_view("</result>").size(), limits);
  return channel;
}

// Total, Online, Fiber cut, Power cut, Offline, Unknown, then the history's
// two channels with their limits.
std::string States(int total, int online, int fiber, int power, int offline, int unknown,
                   int recent = 0, int dropped = 0) {
  return Channel("Total", total) + Channel("Online", online) + Channel("Fiber cut", fiber) +
         Channel("Power cut", power) + Channel("Offline", offline) + Channel("Unknown", unknown) +
         Limited("Recent fiber cut", recent, kLimits) +
         Limited("Dropped", dropped, kDroppedLimits);
}

// The raw counts of a PON or slot: no limits.
std::string Group(const std::string& name, int down, int fiberCut) {
  return Channel(name + " down", down) + Channel(name + " fiber cut", fiberCut);
}

// Slot 1: PON 1 with codes 1, 0, 0, 2 and PON 12 with codes 3, 4, 1. The
// recent fibre cuts and the dropped ONUs carry the preset limits; no other
// channel does.
TEST(BuildStateReports, SlotDocumentIsByteExact) {
  const Built built =
      Build(SortedTree({Onu(1, 12, 1, 3), Onu(1, 1, 1, 1), Onu(1, 1, 2, 0), Onu(1, 12, 2, 4),
                        Onu(1, 1, 3, 0), Onu(1, 1, 4, 2), Onu(1, 12, 3, 1)}));
  const std::string unit = "</value><unit>Custom</unit><customUnit>ONUs</customUnit></result>";
  const std::string slot1 =
      "<?xml version=\"1.0\"?><prtg>"
      "<result><channel>Total</channel><value>7" +
      unit + "<result><channel>Online</channel><value>2" + unit +
      "<result><channel>Fiber cut</channel><value>2" + unit +
      "<result><channel>Power cut</channel><value>1" + unit +
      "<result><channel>Offline</channel><value>1" + unit +
      "<result><channel>Unknown</channel><value>1" + unit +
      "<result><channel>Recent fiber cut</channel><value>0</value><unit>Custom</unit>"
      "<customUnit>ONUs</customUnit><LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning>"
      "<LimitMaxError>15</LimitMaxError></result>"
      "<result><channel>Dropped</channel><value>0</value><unit>Custom</unit>"
      "<customUnit>ONUs</customUnit><LimitMode>1</LimitMode><LimitMaxWarning>7</LimitMaxWarning>"
      "<LimitMaxError>15</LimitMaxError></result>"
      "<result><channel>Pon 01 down</channel><value>3" + unit +
      "<result><channel>Pon 01 fiber cut</channel><value>2" + unit +
      "<result><channel>Pon 12 down</channel><value>2" + unit +
      "<result><channel>Pon 12 fiber cut</channel><value>0" + unit + "</prtg>";
  ASSERT_EQ(built.slots.size(), 1u);
  EXPECT_EQ(built.slots[0].first, 1);
  EXPECT_EQ(built.slots[0].second, slot1);
  EXPECT_EQ(built.olt, kHead + States(7, 2, 2, 1, 1, 1) + Group("Slot 01", 5, 2) + kTail);
}

TEST(BuildStateReports, EmptyTreeGivesOnlyTheOltDocumentWithZeros) {
  const Built built = Build(OltOnlineStatus{});
  EXPECT_TRUE(built.slots.empty());
  EXPECT_EQ(built.olt, kHead + States(0, 0, 0, 0, 0, 0) + kTail);
}

// Each code lands in one state channel; 4 and every code that names no state
// are Unknown, and every code but 1 is down.
TEST(BuildStateReports, EachCodeCountsInItsState) {
  struct Case {
    uint32_t code;
    int online, fiber, power, offline, unknown;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, 0},   {1, 1, 0, 0, 0, 0},           {2, 0, 0, 1, 0, 0},
      {3, 0, 0, 0, 1, 0},   {4, 0, 0, 0, 0, 1},           {5, 0, 0, 0, 0, 1},
      {255, 0, 0, 0, 0, 1}, {0x80000000u, 0, 0, 0, 0, 1}, {0xFFFFFFFFu, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Built built = Build(SortedTree({Onu(4, 2, 1, c.code)}));
    const std::string states = States(1, c.online, c.fiber, c.power, c.offline, c.unknown);
    ASSERT_EQ(built.slots.size(), 1u) << c.code;
    EXPECT_EQ(built.slots[0].second,
              kHead + states + Group("Pon 02", 1 - c.online, c.fiber) + kTail)
        << "code " << c.code;
    EXPECT_EQ(built.olt, kHead + states + Group("Slot 04", 1 - c.online, c.fiber) + kTail)
        << "code " << c.code;
  }
}

// Several slots: each slot's document counts only its ONUs, the OLT's all of
// them; numbers are padded as in the online documents, three digits kept;
// two records at one position both count.
TEST(BuildStateReports, SlotsAndPonsAddUp) {
  const Built built = Build(SortedTree({
      Onu(9, 100, 1, 0),
      Onu(9, 100, 1, 0),
      Onu(9, 0, 1, 1),
      Onu(2, 3, 1, 2),
      Onu(2, 3, 2, 3),
      Onu(2, 5, 1, 1),
      Onu(2, 5, 2, 7),
      Onu(0, 1, 1, 1),
  }));
  ASSERT_EQ(built.slots.size(), 3u);
  EXPECT_EQ(built.slots[0].first, 0);
  EXPECT_EQ(built.slots[0].second,
            kHead + States(1, 1, 0, 0, 0, 0) + Group("Pon 01", 0, 0) + kTail);
  EXPECT_EQ(built.slots[1].first, 2);
  EXPECT_EQ(built.slots[1].second, kHead + States(4, 1, 0, 1, 1, 1) + Group("Pon 03", 2, 0) +
                                       Group("Pon 05", 1, 0) + kTail);
  EXPECT_EQ(built.slots[2].first, 9);
  EXPECT_EQ(built.slots[2].second, kHead + States(3, 1, 2, 0, 0, 0) + Group("Pon 00", 0, 0) +
                                       Group("Pon 100", 2, 2) + kTail);
  EXPECT_EQ(built.olt, kHead + States(8, 3, 2, 1, 1, 1) + Group("Slot 00", 0, 0) +
                           Group("Slot 02", 3, 0) + Group("Slot 09", 2, 2) + kTail);
}

// Up to 21 PONs or slots every one is listed and there is no <text>; beyond,
// the first 21 are listed and a <text> says how many there were, while the
// state channels still count every ONU.
TEST(BuildStateReports, ListsAtMostTwentyOnePonsOrSlots) {
  for (int groups : {20, 21, 22, 40}) {
    std::vector<oltclient::OnuOnlineStatus> records;
    for (int n = groups; n >= 1; --n) {
      records.push_back(Onu(7, static_cast<uint8_t>(n), 1, 0));        // a PON of slot 7
      records.push_back(Onu(static_cast<uint8_t>(100 + n), 1, 1, 1));  // a slot of its own
    }
    const Built built = Build(SortedTree(records));
    const int ponsListed = std::min(groups, 21);
    const int slotsListed = std::min(groups + 1, 21);
    std::string pons;
    for (int n = 1; n <= ponsListed; ++n)
      pons += Group("Pon " + PadLeft(std::to_string(n), "0", 2), 1, 1);
    std::string slots = Group("Slot 07", groups, groups);
    for (int n = 1; n < slotsListed; ++n) slots += Group("Slot " + std::to_string(100 + n), 0, 0);
    const auto text = [](int present, const char* what) {
      return "<text>Só os primeiros 21 de " + std::to_string(present) + " " + what +
             " estão listados</text>";
    };
    const std::string ponText = groups > 21 ? text(groups, "PONs") : "";
    const std::string slotText = groups + 1 > 21 ? text(groups + 1, "slots") : "";

    ASSERT_EQ(built.slots.size(), static_cast<size_t>(groups) + 1) << groups;
    EXPECT_EQ(built.slots[0].first, 7);
    EXPECT_EQ(built.slots[0].second,
              kHead + States(groups, 0, groups, 0, 0, 0) + pons + ponText + kTail)
        << groups;
    EXPECT_EQ(built.olt,
              kHead + States(2 * groups, groups, groups, 0, 0, 0) + slots + slotText + kTail)
        << groups;
  }
}

// Facts for the ONUs at `onus`: each recently cut, dropped, or both, with a
// MAC made from its position.
OnuFact Fact(const oltclient::OnuOnlineStatus& onu, bool recent, bool dropped) {
  OnuFact fact;
  fact.Oid = onu.OIDNumber;
  fact.RecentFiberCut = recent;
  fact.Dropped = dropped;
  fact.Mac.Length = 6;
  const char octets[6] = {0, 0x0a, static_cast<char>(onu.Slot), static_cast<char>(onu.Pon),
                          static_cast<char>(onu.OnuId >> 8), static_cast<char>(onu.OnuId)};
  std::copy(octets, octets + 6, fact.Mac.Octets);
  return fact;
}

OnuHistoryFacts FactsOf(std::vector<OnuFact> onus) {
  OnuHistoryFacts facts;
  std::sort(onus.begin(), onus.end(), [](auto& a, auto& b) { return a.Oid < b.Oid; });
  facts.Onus = std::move(onus);
  return facts;
}

std::string TextOf(const std::string& document) {
  const size_t begin = document.find("<text>");
  if (begin == std::string::npos) return "";
  return document.substr(begin + 6, document.find("</text>") - begin - 6);
}

// The history's facts per ONU land in the two channels of its slot's and
// the OLT's documents, and the <text> says where, biggest first; only a
// record in FIBER-CUT counts as recently cut.
TEST(BuildStateReports, HistoryChannelsAndTextSayWhere) {
  // Slot 1: PON 3 with three cut ONUs (two dropped), PON 5 one power cut
  // (dropped), PON 7 one cut; slot 2: PON 1 one cut ONU, and one ONLINE
  // that a stale fact calls recently cut.
  const std::vector<oltclient::OnuOnlineStatus> records = {
      Onu(1, 3, 1, 0), Onu(1, 3, 2, 0), Onu(1, 3, 3, 0), Onu(1, 5, 1, 2),
      Onu(1, 7, 1, 0), Onu(2, 1, 1, 0), Onu(2, 1, 2, 1)};
  struct Case {
    const char* name;
    OnuHistoryFacts facts;
    std::string slot1States, slot1Text, slot2States, slot2Text, oltStates, oltText;
  };
  const Case cases[] = {
      {"first capture", [] { OnuHistoryFacts f; f.Starts = true; return f; }(),
       States(5, 0, 4, 1, 0, 0), "O histórico de ONUs começa com esta captura",
       States(2, 1, 1, 0, 0, 0), "O histórico de ONUs começa com esta captura",
       States(7, 1, 5, 1, 0, 0), "O histórico de ONUs começa com esta captura"},
      {"nothing to say", FactsOf({}), States(5, 0, 4, 1, 0, 0), "", States(2, 1, 1, 0, 0, 0), "",
       States(7, 1, 5, 1, 0, 0), ""},
      {"cuts and drops",
       FactsOf({Fact(records[0], true, true), Fact(records[1], true, true),
                Fact(records[2], true, false), Fact(records[3], false, true),
                Fact(records[4], true, false), Fact(records[5], true, false),
                Fact(records[6], true, false)}),
       States(5, 0, 4, 1, 0, 0, 4, 3),
       "Cortes de fibra recentes: Pon 03 3, Pon 07 1; fora do ar na última hora: Pon 03 2, Pon 05 1; "
       "ONUs afetadas: 1/3:1 00:0a:01:03:00:01, 1/3:2 00:0a:01:03:00:02, "
       "1/3:3 00:0a:01:03:00:03, 1/5:1 00:0a:01:05:00:01 (sem energia), 1/7:1 00:0a:01:07:00:01",
       States(2, 1, 1, 0, 0, 0, 1, 0),
       "Cortes de fibra recentes: Pon 01 1; ONUs afetadas: 2/1:1 00:0a:02:01:00:01",
       States(7, 1, 5, 1, 0, 0, 5, 3),
       "Cortes de fibra recentes: 1/3 3, 1/7 1, 2/1 1; fora do ar na última hora: 1/3 2, 1/5 1; "
       "ONUs afetadas: 1/3:1 00:0a:01:03:00:01, 1/3:2 00:0a:01:03:00:02, "
       "1/3:3 00:0a:01:03:00:03, 1/5:1 00:0a:01:05:00:01 (sem energia), "
       "1/7:1 00:0a:01:07:00:01, 2/1:1 00:0a:02:01:00:01"},
      {"drops alone", FactsOf({Fact(records[3], false, true), Fact(records[4], false, true)}),
       States(5, 0, 4, 1, 0, 0, 0, 2),
       "Fora do ar na última hora: Pon 05 1, Pon 07 1; ONUs afetadas: "
       "1/5:1 00:0a:01:05:00:01 (sem energia), 1/7:1 00:0a:01:07:00:01",
       States(2, 1, 1, 0, 0, 0), "", States(7, 1, 5, 1, 0, 0, 0, 2),
       "Fora do ar na última hora: 1/5 1, 1/7 1; ONUs afetadas: "
       "1/5:1 00:0a:01:05:00:01 (sem energia), 1/7:1 00:0a:01:07:00:01"},
  };
  for (const Case& c : cases) {
    const Built built = Build(SortedTree(records), c.facts);
    ASSERT_EQ(built.slots.size(), 2u) << c.name;
    EXPECT_EQ(built.slots[0].second.substr(0, kHead.size() + c.slot1States.size()),
              kHead + c.slot1States) << c.name;
    EXPECT_EQ(TextOf(built.slots[0].second), c.slot1Text) << c.name;
    EXPECT_EQ(built.slots[1].second.substr(0, kHead.size() + c.slot2States.size()),
              kHead + c.slot2States) << c.name;
    EXPECT_EQ(TextOf(built.slots[1].second), c.slot2Text) << c.name;
    EXPECT_EQ(built.olt, kHead + c.oltStates + Group("Slot 01", 5, 4) + Group("Slot 02", 1, 1) +
                             (c.oltText.empty() ? "" : "<text>" + c.oltText + "</text>") + kTail)
        << c.name;
  }
}

// The ONUs listed: worst PON first (the most records that count in either
// channel), then by ONU number whatever order the OLT gave them in; each
// once, whether recently cut, dropped or both; a state for every one that is
// not FIBER-CUT; nothing for a fact that counts in neither channel. The
// per-OLT document ranks the PONs of every slot together.
TEST(BuildStateReports, ListsTheOnusWorstPonFirst) {
  using oltclient::kStatusFiberCut;
  using oltclient::kStatusOffline;
  using oltclient::kStatusOnline;
  using oltclient::kStatusPowerCut;
  // Slot 1 PON 2: two cut; PON 4: three, filed 9, 2, 5; PON 6: one ONLINE
  // whose fact says recently cut (counts nowhere). Slot 2 PON 1: four, in
  // every state a drop can have.
  const std::vector<oltclient::OnuOnlineStatus> records = {
      Onu(1, 2, 7, kStatusFiberCut), Onu(1, 2, 3, kStatusFiberCut),
      Onu(1, 4, 9, kStatusFiberCut), Onu(1, 4, 2, kStatusPowerCut),
      Onu(1, 4, 5, kStatusFiberCut), Onu(1, 6, 1, kStatusOnline),
      Onu(2, 1, 4, 4),               Onu(2, 1, 3, 77),
      Onu(2, 1, 2, kStatusOffline),  Onu(2, 1, 1, kStatusFiberCut)};
  std::vector<OnuFact> facts = {
      Fact(records[0], true, false), Fact(records[1], true, true),
      Fact(records[2], true, true),  Fact(records[3], false, true),
      Fact(records[4], true, false), Fact(records[5], true, false),
      Fact(records[6], false, true), Fact(records[7], false, true),
      Fact(records[8], false, true), Fact(records[9], false, true)};
  facts[4].Mac = OnuMac{};  // the OLT gave no MAC: the place alone
  const Built built = Build(SortedTree(records), FactsOf(facts));
  ASSERT_EQ(built.slots.size(), 2u);
  const std::string slot1 =
      "1/4:2 00:0a:01:04:00:02 (sem energia), 1/4:5, 1/4:9 00:0a:01:04:00:09, "
      "1/2:3 00:0a:01:02:00:03, 1/2:7 00:0a:01:02:00:07";
  const std::string slot2 =
      "2/1:1 00:0a:02:01:00:01, 2/1:2 00:0a:02:01:00:02 (offline), "
      "2/1:3 00:0a:02:01:00:03 (estado desconhecido), "
      "2/1:4 00:0a:02:01:00:04 (estado desconhecido)";
  EXPECT_EQ(TextOf(built.slots[0].second),
            "Cortes de fibra recentes: Pon 02 2, Pon 04 2; fora do ar na última hora: Pon 04 2, Pon 02 1; "
            "ONUs afetadas: " + slot1);
  EXPECT_EQ(TextOf(built.slots[1].second),
            "Fora do ar na última hora: Pon 01 4; ONUs afetadas: " + slot2);
  EXPECT_EQ(TextOf(built.olt),
            "Cortes de fibra recentes: 1/2 2, 1/4 2; fora do ar na última hora: 2/1 4, 1/4 2, 1/2 1; "
            "ONUs afetadas: " + slot2 + ", " + slot1);
}

// A per-slot document of 255 PONs, each with a cut ONU, one with 12: the
// lists of PONs stop at 21, the ONUs as many as fit with the exact number
// left out, and the note of the first 21 PONs ends the message, all within
// PRTG's 2,000 characters. The same for the per-OLT document's places.
TEST(BuildStateReports, HistoryTextIsBounded) {
  std::vector<oltclient::OnuOnlineStatus> records;
  std::vector<OnuFact> facts;
  for (int pon = 1; pon <= 255; ++pon) {
    for (int onu = 1; onu <= (pon == 200 ? 12 : 1); ++onu) {
      records.push_back(Onu(1, static_cast<uint8_t>(pon), static_cast<uint16_t>(onu), 0));
      facts.push_back(Fact(records.back(), true, true));
      facts.back().Mac = MacOf("FHTT" + std::to_string(100000 + pon * 100 + onu) + "&LONGER-SERIAL");
    }
  }
  const Built built = Build(SortedTree(records), FactsOf(facts));
  std::vector<std::string> expected;
  for (int onu = 1; onu <= 12; ++onu) {
    expected.push_back("1/200:" + std::to_string(onu) + " FHTT" +
                       std::to_string(100000 + 200 * 100 + onu) + "&amp;LONGER-SERIAL");
  }
  for (int pon = 1; pon <= 255; ++pon) {
    if (pon == 200) continue;
    expected.push_back("1/" + std::to_string(pon) + ":1 FHTT" +
                       std::to_string(100000 + pon * 100 + 1) + "&amp;LONGER-SERIAL");
  }
  const auto groups = [](const std::string& head) {
    std::string list = head + "200 12";
    for (int pon = 1; pon <= 20; ++pon) list += ", " + head + PadLeft(std::to_string(pon), "0", 2) + " 1";
    return list;
  };
  const std::string slotGroups = groups("Pon ");
  const size_t slotListed = fitted_text::ExpectFitted(
      TextOf(built.slots[0].second),
      "Cortes de fibra recentes: " + slotGroups + "; fora do ar na última hora: " + slotGroups + "; ",
      "ONUs afetadas: ", expected, "; Só os primeiros 21 de 255 PONs estão listados");
  EXPECT_GT(slotListed, 12u);

  std::string oltGroups = "1/200 12";
  for (int pon = 1; pon <= 20; ++pon) oltGroups += ", 1/" + std::to_string(pon) + " 1";
  const size_t oltListed = fitted_text::ExpectFitted(
      TextOf(built.olt),
      "Cortes de fibra recentes: " + oltGroups + "; fora do ar na última hora: " + oltGroups + "; ",
      "ONUs afetadas: ", expected, "");
  EXPECT_GT(oltListed, slotListed);  // no note of groups in the per-OLT document
}

// Slot files in ascending slot order, each replaced whole, then the per-OLT
// file; a failed write is passed back with the text of the online reports
// and stops nothing.
TEST(StateReportStep, ReplacesEachFileInOrderAndCarriesOnAfterFailures) {
  fakes::MemoryFileSystem files;
  files.refused = {{"olt_a_status_slot_2.xml", "refused"}, {"olt_a_status.xml", "refused"}};
  const std::vector<core::Status> failed = writeStateReports(
      OltFiles::For("a").value(),
      SortedTree({Onu(3, 1, 1, 1), Onu(1, 1, 1, 0), Onu(2, 1, 1, 1)}), OnuHistoryFacts{}, files);

  EXPECT_EQ(files.calls, (std::vector<std::string>{
                             "replace olt_a_status_slot_1.xml", "replace olt_a_status_slot_2.xml",
                             "replace olt_a_status_slot_3.xml", "replace olt_a_status.xml"}));
  EXPECT_EQ(files.lastData, kHead + States(3, 2, 1, 0, 0, 0) + Group("Slot 01", 1, 1) +
                                Group("Slot 02", 0, 0) + Group("Slot 03", 0, 0) + kTail);
  std::vector<std::string> texts;
  for (const core::Status& f : failed) {
    EXPECT_EQ(f.code(), core::Code::kFileWrite);
    EXPECT_EQ(f.cause(), "refused");
    texts.push_back(f.text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Erro gerando arquivo statusslot olt_a_status_slot_2.xml: refused",
                       "Erro gerando arquivo statusolt olt_a_status.xml: refused"}));
}

}  // namespace

}  // namespace util
