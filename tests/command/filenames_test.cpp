/*
 * Checks the file names built from a device address, and which addresses are refused because their
 * names would leave the directory or collide with another address's file.
 */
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
  // Endings that make a file of this address the file of another one.
  for (const char* bad : {"x_online", "_online", "10.0.0.1_slot_3", "x_slot_0", "x_slot_16",
                          "x_slot_0123", "_slot_9"}) {
    // The lock name of "x_slot_3" would be olt_x_slot_3.xml, which is also the slot 3 file of "x".
    EXPECT_FALSE(AddressIsSafeForFileNames(bad)) << bad;
  }
  // ".." passes since prefix and suffix turn it into the plain name olt_...xml, and "x_slot_3a"
  // since its ending is not all digits.
  for (const char* good : {"127.0.0.1", "olt.example", "", "..", "a b", "x\ny", "x_online2",
                           "x_onlin", "x_slot_", "x_slot_3a", "x_slot3", "x_slot_-3",
                           "online", "slot_3", "x_online.example"}) {
    EXPECT_TRUE(AddressIsSafeForFileNames(good)) << good;
  }
}

}  // namespace
