#include <gtest/gtest.h>

#include "util/filenames.h"

namespace {

TEST(FileNames, AreBuiltFromTheAddressAsGiven) {
  EXPECT_EQ(filenameLock("10.0.0.1"), "olt_10.0.0.1.xml");
  EXPECT_EQ(filenameOnlineSlot("10.0.0.1", 5), "olt_10.0.0.1_slot_5.xml");
  EXPECT_EQ(filenameOnlineSlot("olt-a", 16), "olt_olt-a_slot_16.xml");
  EXPECT_EQ(filenameOnlineSlot("h", 0), "olt_h_slot_0.xml");
  EXPECT_EQ(filenameOnlineSlot("h", 127), "olt_h_slot_127.xml");
  EXPECT_EQ(filenameOnlineOlt("10.0.0.1"), "olt_10.0.0.1_online.xml");
}

TEST(FileNames, AddressesThatCouldLeaveTheDirectoryAreRefused) {
  for (const char* bad : {"../x", "a/b", "/etc/passwd", "a\\b", "C:x", "::1", "fe80::1%eth0"}) {
    EXPECT_FALSE(AddressIsSafeForFileNames(bad)) << bad;
  }
  for (const char* good : {"127.0.0.1", "olt.example", "", "..", "a b", "x\ny"}) {
    EXPECT_TRUE(AddressIsSafeForFileNames(good)) << good;
  }
}

}  // namespace
