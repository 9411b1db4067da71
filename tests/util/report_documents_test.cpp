/*
 * Checks the XML text that BuildReports makes from a tree of ONU states, by comparing strings
 * rather than parsing. Each of its tests passes a tree through Build, which gives back the
 * per-slot documents as pairs of slot number and text, and the per-OLT document as one string.
 * Expected text is either a stored constant or is joined from kHead, Channel and the closing tag,
 * so channel order, padding and totals are checked together. PadLeft is tested apart, from a
 * table.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online_documents.h"
#include "built_documents.h"
#include "tree_records.h"
#include "util/report.h"

namespace util {

namespace {

using online_documents::Channel;
using online_documents::kHead;
using testing_records::Onu;
using testing_records::SortedTree;

using built_documents::Built;

Built Build(const OltOnlineStatus& olt) { return built_documents::Collect(BuildReports, olt); }

TEST(PadLeft, PadsToLengthAndNeverCuts) {
  struct Case {
    std::string str, pad;
    int length;
    std::string out;
  };
  const Case cases[] = {
      {"0", "0", 2, "00"},   {"7", "0", 2, "07"},       {"12", "0", 2, "12"},
      {"100", "0", 2, "100"}, {"", "0", 2, "00"},        {"7", "0", 0, "7"},
      {"7", "0", -3, "7"},   {"7", "ab", 4, "abab7"},   // whole pads until long enough
      {"7", "ab", 3, "ab7"}, {"7", "", 5, "7"},         // an empty pad cannot lengthen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadLeft(c.str, c.pad, c.length), c.out)
        << '"' << c.str << "\" \"" << c.pad << "\" " << c.length;
  }
}

TEST(BuildReports, WorkedExampleIsByteExact) {
  const Built built = Build(online_documents::WorkedExample());
  ASSERT_EQ(built.slots.size(), 1u);
  EXPECT_EQ(built.slots[0].first, 1);
  EXPECT_EQ(built.slots[0].second, online_documents::kWorkedExampleSlot1);
  EXPECT_EQ(built.olt, online_documents::kWorkedExampleOlt);
}

TEST(BuildReports, EmptyTreeGivesOnlyTheOltDocumentWithTotalZero) {
  const Built built = Build(OltOnlineStatus{});
  EXPECT_TRUE(built.slots.empty());
  EXPECT_EQ(built.olt, online_documents::kEmptyOlt);
}

// Only code 1 counts. Codes 0, 2, 3, 4 and codes with no name at all (5 and
// up, the largest included) add to no value, but their PONs and slots still
// get channels.
TEST(BuildReports, CountsOnlyOnlineAndKeepsChannelsWithZero) {
  // The last argument is the status code. Slot 2 has eight ONUs but only Onu(2, 3, 3, 1) counts,
  // so Pon 00 stays at 0 and Pon 03 and the total are 1.
  const Built built = Build(SortedTree({
      Onu(2, 0, 1, 0), Onu(2, 0, 2, 2), Onu(2, 0, 3, 3), Onu(2, 0, 4, 4),
      Onu(2, 3, 1, 5), Onu(2, 3, 2, 6), Onu(2, 3, 4, 0xFFFFFFFFu), Onu(2, 3, 3, 1),
      Onu(7, 1, 1, 3),
  }));
  // A fatal check, since the lines below index the slots and would read past the end of a shorter
  // list.
  ASSERT_EQ(built.slots.size(), 2u);
  EXPECT_EQ(built.slots[0].first, 2);
  EXPECT_EQ(built.slots[0].second,
            kHead + Channel("Total", 1) + Channel("Pon 00", 0) + Channel("Pon 03", 1) + "</prtg>");
  EXPECT_EQ(built.slots[1].first, 7);
  EXPECT_EQ(built.slots[1].second, kHead + Channel("Total", 0) + Channel("Pon 01", 0) + "</prtg>");
  EXPECT_EQ(built.olt,
            kHead + Channel("Total", 1) + Channel("Slot 02", 1) + Channel("Slot 07", 0) + "</prtg>");
}

// Slot 0, slots above 16 and three-digit numbers all report; duplicates count twice.
TEST(BuildReports, UnusualNumbersAndDuplicatePositions) {
  const Built built = Build(SortedTree({
      Onu(0, 9, 1, 1),
      Onu(9, 100, 1, 1), Onu(9, 100, 1, 1),
      Onu(200, 255, 4, 1),
  }));
  ASSERT_EQ(built.slots.size(), 3u);
  EXPECT_EQ(built.slots[0].first, 0);
  EXPECT_EQ(built.slots[0].second, kHead + Channel("Total", 1) + Channel("Pon 09", 1) + "</prtg>");
  EXPECT_EQ(built.slots[1].first, 9);
  EXPECT_EQ(built.slots[1].second, kHead + Channel("Total", 2) + Channel("Pon 100", 2) + "</prtg>");
  EXPECT_EQ(built.slots[2].first, 200);
  EXPECT_EQ(built.slots[2].second, kHead + Channel("Total", 1) + Channel("Pon 255", 1) + "</prtg>");
  // The total is 1 + 2 + 1, and padding to two digits leaves 200 whole.
  EXPECT_EQ(built.olt, kHead + Channel("Total", 4) + Channel("Slot 00", 1) + Channel("Slot 09", 2) +
                           Channel("Slot 200", 1) + "</prtg>");
}

// A full OLT: 16 slots of 16 PONs with 128 ONUs each (32,768 in all).
TEST(BuildReports, TotalsAddUpOnAFullOlt) {
  OltOnlineStatus olt;
  for (uint8_t slot = 1; slot <= 16; ++slot) {
    for (uint8_t pon = 1; pon <= 16; ++pon) {
      for (uint16_t onu = 0; onu < 128; ++onu) {
        // Numbers 0, 4, ... 124 get code 3, which is 32 of the 128.
        olt.put(Onu(slot, pon, onu, onu % 4 == 0 ? 3 : 1));  // 96 of 128 online
      }
    }
  }
  olt.sort();
  const Built built = Build(olt);
  ASSERT_EQ(built.slots.size(), 16u);
  for (const auto& [number, document] : built.slots) {
    // rfind from position 0 can match only at the start, so this is a prefix test: the slot's
    // total of 1536 must be the first channel.
    EXPECT_EQ(document.rfind(kHead + Channel("Total", 16 * 96), 0), 0u) << "slot " << number;
    // With the closing tag joined on, the match also proves that PON 16 is the last channel.
    EXPECT_NE(document.find(Channel("Pon 16", 96) + "</prtg>"), std::string::npos);
  }
  // 256 PONs of 96 give 24576.
  EXPECT_EQ(built.olt.rfind(kHead + Channel("Total", 16 * 16 * 96), 0), 0u);
  EXPECT_NE(built.olt.find(Channel("Slot 16", 16 * 96) + "</prtg>"), std::string::npos);
}

}  // namespace

}  // namespace util
