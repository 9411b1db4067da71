#include <gtest/gtest.h>

#include <map>
#include <string>

#include "checked_files.h"
#include "options/quote.h"
#include "util/filenames.h"

namespace util {

namespace {

TEST(FileNames, AreBuiltFromTheAddressAsGiven) {
  EXPECT_EQ(FilesOf("10.0.0.1").address(), "10.0.0.1");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameLock(), "olt_10.0.0.1.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameOnlineSlot(5), "olt_10.0.0.1_slot_5.xml");
  EXPECT_EQ(FilesOf("olt-a").filenameOnlineSlot(16), "olt_olt-a_slot_16.xml");
  EXPECT_EQ(FilesOf("h").filenameOnlineSlot(0), "olt_h_slot_0.xml");
  EXPECT_EQ(FilesOf("h").filenameOnlineSlot(127), "olt_h_slot_127.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameOnlineOlt(), "olt_10.0.0.1_online.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameStatusSlot(5), "olt_10.0.0.1_status_slot_5.xml");
  EXPECT_EQ(FilesOf("h").filenameStatusSlot(0), "olt_h_status_slot_0.xml");
  EXPECT_EQ(FilesOf("h").filenameStatusSlot(127), "olt_h_status_slot_127.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameStatusOlt(), "olt_10.0.0.1_status.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameSignalStamp(), "olt_10.0.0.1_signal_stamp.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameSignalSlot(5), "olt_10.0.0.1_signal_slot_5.xml");
  EXPECT_EQ(FilesOf("h").filenameSignalSlot(127), "olt_h_signal_slot_127.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameSignalOlt(), "olt_10.0.0.1_signal.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameHealthStamp(), "olt_10.0.0.1_health_stamp.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameHealthOlt(), "olt_10.0.0.1_health.xml");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameHealthCaptureOutcome(),
            "olt_10.0.0.1_health_capture.txt");
  EXPECT_EQ(FilesOf("10.0.0.1").filenameOnuHistory(), "olt_10.0.0.1_history.txt");
  EXPECT_EQ(FilesOf("h").filenameOnuHistory(), "olt_h_history.txt");
}

// The text files of accepted addresses that end like one another's names:
// no name of one address is a name of another, so the history needs no
// refused ending.
TEST(FileNames, TextFilesOfAcceptedAddressesNeverMeet) {
  std::map<std::string, std::string> owner;  // file name -> address
  for (const char* address : {"x", "x_history", "x_capture", "x_signal_capture", "x_history_capture",
                              "x_capture_history", "x_signal_history", "history", "capture"}) {
    const OltFiles files = FilesOf(address);
    for (const std::string& name : {files.filenameOnuHistory(), files.filenameCaptureOutcome(),
                                    files.filenameSignalCaptureOutcome()}) {
      const auto [it, added] = owner.emplace(name, address);
      EXPECT_TRUE(added) << name << " of " << address << " and of " << it->second;
    }
  }
}

// A refused address yields no files, only the text the command logs.
void ExpectRefused(const std::string& address) {
  const core::Result<OltFiles> files = OltFiles::For(address);
  EXPECT_FALSE(files.ok()) << address;
  EXPECT_EQ(files.error(), "-address value=" + options::Quote(address) + " é inválido");
}

TEST(FileNames, AddressesThatCouldLeaveTheDirectoryAreRefused) {
  for (const char* bad : {"../x", "a/b", "/etc/passwd", "a\\b", "C:x", "::1", "fe80::1%eth0"}) {
    ExpectRefused(bad);
  }
  // Endings that make a file of this address the file of another one.
  for (const char* bad : {"x_online", "_online", "10.0.0.1_slot_3", "x_slot_0", "x_slot_16",
                          "x_slot_0123", "_slot_9"}) {
    ExpectRefused(bad);
  }
  for (const char* good : {"127.0.0.1", "olt.example", "", "..", "a b", "x\ny", "x_online2",
                           "x_onlin", "x_slot_", "x_slot_3a", "x_slot3", "x_slot_-3",
                           "online", "slot_3", "x_online.example"}) {
    EXPECT_TRUE(OltFiles::For(good).ok()) << good;
  }
}

// "x_status" would have its lock file at the per-OLT state report of "x",
// and "x_status_slot_3" at that of slot 3 of "x".
TEST(FileNames, AddressesEndingLikeAnotherAddressFileAreRefused) {
  for (const char* bad : {"x_status", "_status", "10.0.0.1_status", "x_status_slot_3",
                          "x_status_slot_16", "x_status_slot_007", "_status_slot_0"}) {
    ExpectRefused(bad);
  }
  for (const char* good : {"status", "x_status_", "x_statuses", "x_Status", "x_status.1",
                           "x_status_slot_", "x_status_slot_3a", "x_status_slot", "status_x",
                           "x_status_slot_-1", "x_status_slot_ 3"}) {
    EXPECT_TRUE(OltFiles::For(good).ok()) << good;
  }
}

// "x_signal" would have its lock file at the per-OLT signal report of "x",
// "x_signal_stamp" at its signal stamp, "x_signal_slot_3" at its signal
// report of slot 3.
TEST(FileNames, AddressesEndingLikeASignalFileAreRefused) {
  for (const char* bad : {"x_signal", "_signal", "10.0.0.1_signal", "x_signal_stamp",
                          "_signal_stamp", "x_signal_slot_3", "x_signal_slot_16",
                          "x_signal_slot_007", "_signal_slot_0"}) {
    ExpectRefused(bad);
  }
  for (const char* good : {"signal", "x_signal_", "x_signals", "x_Signal", "x_signal.1",
                           "x_signal_stamp2", "x_signal_stam", "x_stamp", "x_signal_slot_",
                           "x_signal_slot_3a", "x_signal_slot", "signal_x", "x_signal_slot_-1"}) {
    EXPECT_TRUE(OltFiles::For(good).ok()) << good;
  }
}

// An address whose longest file name would exceed what a file system takes
// is refused before anything is written; the longest taken fills it exactly.
TEST(FileNames, AddressesTooLongForTheirFileNamesAreRefused) {
  const std::string longest(kMaxAddressBytes, 'a');
  const core::Result<OltFiles> taken = OltFiles::For(longest);
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(taken.value().LongestFileName(), kMaxFileNameBytes);
  EXPECT_EQ(taken.value().filenameSignalCaptureOutcome().size(), kMaxFileNameBytes);
  EXPECT_EQ(taken.value().filenameStatusSlot(16).size(), kMaxFileNameBytes);
  for (const size_t length : {kMaxAddressBytes + 1, size_t{247}, size_t{248}, size_t{4096}}) {
    ExpectRefused(std::string(length, 'a'));
  }
  // The cause says why, which the other refusals leave to the command.
  EXPECT_EQ(OltFiles::For(std::string(233, 'a')).status().cause(),
            "seus nomes de arquivo teriam até 256 bytes, acima dos 255 que um sistema de "
            "arquivos aceita (um endereço tem no máximo 232 bytes)");
  EXPECT_EQ(OltFiles::For("a/b").status().cause(), "");
  // Counted in bytes: 117 two-byte characters are 234 bytes.
  std::string accents;
  for (int i = 0; i < 117; ++i) accents += "\xc3\xa9";
  ExpectRefused(accents);
  EXPECT_TRUE(OltFiles::For(accents.substr(0, kMaxAddressBytes)).ok());
}

// "x_health" would have its lock file at the health report of "x" and its
// outcome file at that of "x"'s health capture; "x_health_stamp" its lock
// file at "x"'s health stamp.
TEST(FileNames, AddressesEndingLikeAHealthFileAreRefused) {
  for (const char* bad : {"x_health", "_health", "10.0.0.1_health", "x_health_stamp",
                          "_health_stamp"}) {
    ExpectRefused(bad);
  }
  for (const char* good : {"health", "x_health_", "x_healths", "x_Health", "x_health.1",
                           "x_health_stamp2", "x_health_stam", "health_x", "x_health_capture"}) {
    EXPECT_TRUE(OltFiles::For(good).ok()) << good;
  }
}

}  // namespace

}  // namespace util
