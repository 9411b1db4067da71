#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tree_records.h"
#include "util/status_tree.h"

namespace util {

namespace {

using oltclient::OnuOnlineStatus;
using testing_records::Fields;
using testing_records::Onu;

std::vector<int> SlotNumbers(const OltOnlineStatus& olt) {
  std::vector<int> numbers;
  for (const auto& s : olt.Slot) numbers.push_back(s.SlotNumber);
  return numbers;
}

std::vector<int> PonNumbers(const SlotOnlineStatus& slot) {
  std::vector<int> numbers;
  for (const auto& p : slot.Pon) numbers.push_back(p.PonNumber);
  return numbers;
}

TEST(StatusTree, EmptyTreeStaysEmpty) {
  OltOnlineStatus olt;
  olt.sort();
  EXPECT_TRUE(olt.Slot.empty());
}

TEST(StatusTree, SlotsStandInArrivalOrderUntilSorted) {
  OltOnlineStatus olt;
  olt.put(Onu(3, 1, 10, 1));
  olt.put(Onu(1, 1, 11, 1));
  olt.put(Onu(3, 1, 12, 3));
  olt.put(Onu(2, 1, 13, 1));
  EXPECT_EQ(SlotNumbers(olt), (std::vector<int>{3, 1, 2}));
}

TEST(StatusTree, PonsStandInArrivalOrderUntilSortedAndRecordsNever) {
  OltOnlineStatus olt;
  for (uint16_t onu : {5, 1, 9}) olt.put(Onu(1, 7, onu, 1));
  olt.put(Onu(1, 2, 1, 1));
  olt.put(Onu(1, 7, 0, 1));
  ASSERT_EQ(olt.Slot.size(), 1u);
  EXPECT_EQ(PonNumbers(olt.Slot[0]), (std::vector<int>{7, 2}));
  std::vector<int> onus;
  for (const auto& r : olt.Slot[0].Pon[0].Onu) onus.push_back(r.OnuId);
  EXPECT_EQ(onus, (std::vector<int>{5, 1, 9, 0}));
}

TEST(StatusTree, SamePositionTwiceIsStoredTwice) {
  OltOnlineStatus olt;
  olt.put(Onu(4, 2, 8, 1));
  olt.put(Onu(4, 2, 8, 3));
  ASSERT_EQ(olt.Slot.size(), 1u);
  ASSERT_EQ(olt.Slot[0].Pon.size(), 1u);
  ASSERT_EQ(olt.Slot[0].Pon[0].Onu.size(), 2u);
  EXPECT_EQ(olt.Slot[0].Pon[0].Onu[0].Online, 1u);
  EXPECT_EQ(olt.Slot[0].Pon[0].Onu[1].Online, 3u);
}

// Numbers compare as unsigned bytes: 0 first, 200 after 16.
TEST(StatusTree, SortsNumbersAsUnsignedBytes) {
  OltOnlineStatus olt;
  for (uint8_t n : {200, 16, 0, 255, 1}) olt.put(Onu(n, 200, 1, 1));
  for (uint8_t n : {200, 16, 0, 255, 1}) olt.put(Onu(16, n, 1, 1));
  olt.sort();
  EXPECT_EQ(SlotNumbers(olt), (std::vector<int>{0, 1, 16, 200, 255}));
  EXPECT_EQ(PonNumbers(olt.Slot[2]), (std::vector<int>{0, 1, 16, 200, 255}));
}

// Unknown status codes are filed like any other, with every field intact.
TEST(StatusTree, StoresRecordsUnchangedWhateverTheirCode) {
  OnuOnlineStatus odd = Onu(9, 3, 2047, 0xFFFFFFFFu);
  odd.OIDNumber = 0xDEADBEEF;  // the tree trusts Slot and Pon, not the index
  OltOnlineStatus olt;
  olt.put(odd);
  ASSERT_EQ(olt.Slot.size(), 1u);
  EXPECT_EQ(olt.Slot[0].SlotNumber, 9);
  ASSERT_EQ(olt.Slot[0].Pon.size(), 1u);
  EXPECT_EQ(olt.Slot[0].Pon[0].PonNumber, 3);
  ASSERT_EQ(olt.Slot[0].Pon[0].Onu.size(), 1u);
  EXPECT_EQ(Fields(olt.Slot[0].Pon[0].Onu[0]), Fields(odd));
}

// Many records in random order: each lands once, under its own numbers, in
// arrival order; numbers are unique per level and ascending after sort.
TEST(StatusTree, FilesEveryRecordExactlyOnce) {
  std::mt19937 random(20240613);
  std::vector<OnuOnlineStatus> records;
  for (uint16_t i = 0; i < 5000; ++i) {
    OnuOnlineStatus r = Onu(static_cast<uint8_t>(random() % 20), static_cast<uint8_t>(random() % 16),
                            static_cast<uint16_t>(random() % 128), random() % 6);
    r.OIDNumber = i;  // arrival number, to check the order under each PON
    records.push_back(r);
  }
  OltOnlineStatus olt;
  for (const auto& r : records) olt.put(r);
  olt.sort();

  size_t stored = 0;
  for (size_t s = 0; s < olt.Slot.size(); ++s) {
    const SlotOnlineStatus& slot = olt.Slot[s];
    if (s > 0) {
      EXPECT_LT(olt.Slot[s - 1].SlotNumber, slot.SlotNumber);
    }
    ASSERT_FALSE(slot.Pon.empty());
    for (size_t p = 0; p < slot.Pon.size(); ++p) {
      const PonOnlineStatus& pon = slot.Pon[p];
      if (p > 0) {
        EXPECT_LT(slot.Pon[p - 1].PonNumber, pon.PonNumber);
      }
      ASSERT_FALSE(pon.Onu.empty());
      for (size_t o = 0; o < pon.Onu.size(); ++o) {
        const OnuOnlineStatus& r = pon.Onu[o];
        EXPECT_EQ(r.Slot, slot.SlotNumber);
        EXPECT_EQ(r.Pon, pon.PonNumber);
        if (o > 0) {
          EXPECT_LT(pon.Onu[o - 1].OIDNumber, r.OIDNumber);
        }
        ASSERT_LT(r.OIDNumber, records.size());
        EXPECT_EQ(Fields(r), Fields(records[r.OIDNumber]));
        ++stored;
      }
    }
  }
  // Every arrival number is below the record count, each PON's are strictly
  // increasing and no record is lost: so each record is stored once.
  EXPECT_EQ(stored, records.size());
}

}  // namespace

}  // namespace util
