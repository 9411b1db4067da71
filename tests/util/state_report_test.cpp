#include "util/state_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "built_documents.h"
#include "fakes.h"
#include "online_documents.h"
#include "tree_records.h"

namespace util {

namespace {

using testing_records::Onu;
using testing_records::SortedTree;

using built_documents::Built;

Built Build(const OltOnlineStatus& olt) { return built_documents::Collect(BuildStateReports, olt); }

using online_documents::Channel;
using online_documents::kHead;
const std::string kTail = "</prtg>";

// Total, Online, Fiber cut, Power cut, Offline, Unknown.
std::string States(int total, int online, int fiber, int power, int offline, int unknown) {
  return Channel("Total", total) + Channel("Online", online) + Channel("Fiber cut", fiber) +
         Channel("Power cut", power) + Channel("Offline", offline) + Channel("Unknown", unknown);
}

// The preset limits of every fibre-cut channel, after its unit elements.
const std::string kLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning><LimitMaxError>15</LimitMaxError>";

std::string Group(const std::string& name, int down, int fiberCut) {
  std::string cut = Channel(name + " fiber cut", fiberCut);
  cut.insert(cut.size() - std::string_view("</result>").size(), kLimits);
  return Channel(name + " down", down) + cut;
}

// Slot 1: PON 1 with codes 1, 0, 0, 2 and PON 12 with codes 3, 4, 1. The
// fibre-cut channels carry the preset limits; no other channel does.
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
      "<result><channel>Pon 01 down</channel><value>3" + unit +
      "<result><channel>Pon 01 fiber cut</channel><value>2</value><unit>Custom</unit>"
      "<customUnit>ONUs</customUnit><LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning>"
      "<LimitMaxError>15</LimitMaxError></result>"
      "<result><channel>Pon 12 down</channel><value>2" + unit +
      "<result><channel>Pon 12 fiber cut</channel><value>0</value><unit>Custom</unit>"
      "<customUnit>ONUs</customUnit><LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning>"
      "<LimitMaxError>15</LimitMaxError></result></prtg>";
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

// Up to 22 PONs or slots every one is listed and there is no <text>; beyond,
// the first 22 are listed and a <text> says how many there were, while the
// six state channels still count every ONU.
TEST(BuildStateReports, ListsAtMostTwentyTwoPonsOrSlots) {
  for (int groups : {21, 22, 23, 40}) {
    std::vector<oltclient::OnuOnlineStatus> records;
    for (int n = groups; n >= 1; --n) {
      records.push_back(Onu(7, static_cast<uint8_t>(n), 1, 0));        // a PON of slot 7
      records.push_back(Onu(static_cast<uint8_t>(100 + n), 1, 1, 1));  // a slot of its own
    }
    const Built built = Build(SortedTree(records));
    const int ponsListed = std::min(groups, 22);
    const int slotsListed = std::min(groups + 1, 22);
    std::string pons;
    for (int n = 1; n <= ponsListed; ++n)
      pons += Group("Pon " + PadLeft(std::to_string(n), "0", 2), 1, 1);
    std::string slots = Group("Slot 07", groups, groups);
    for (int n = 1; n < slotsListed; ++n) slots += Group("Slot " + std::to_string(100 + n), 0, 0);
    const auto text = [](int present, const char* what) {
      return "<text>Only the first 22 of " + std::to_string(present) + " " + what +
             " are listed</text>";
    };
    const std::string ponText = groups > 22 ? text(groups, "PONs") : "";
    const std::string slotText = groups + 1 > 22 ? text(groups + 1, "slots") : "";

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

// Slot files in ascending slot order, each replaced whole, then the per-OLT
// file; a failed write is passed back with the text of the online reports
// and stops nothing.
TEST(StateReportStep, ReplacesEachFileInOrderAndCarriesOnAfterFailures) {
  fakes::MemoryFileSystem files;
  files.refused = {{"olt_a_status_slot_2.xml", "refused"}, {"olt_a_status.xml", "refused"}};
  const std::vector<core::Status> failed = writeStateReports(
      OltFiles::For("a").value(),
      SortedTree({Onu(3, 1, 1, 1), Onu(1, 1, 1, 0), Onu(2, 1, 1, 1)}), files);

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
                       "Erro gerando arquivo onlineslot olt_a_status_slot_2.xml: refused",
                       "Erro gerando arquivo onlineslot olt_a_status.xml: refused"}));
}

}  // namespace

}  // namespace util
