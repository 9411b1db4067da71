/*
 * Checks how a local time becomes a one-line stamp and how that stamp reaches the lock file. The
 * formatter is tested alone on hand-built times; the writing tests go through StampLockFile, which
 * takes the file name and the failure text from the five-minute capture's descriptor. Lock file
 * names are relative, so the fixture moves the process into a fresh temporary directory for the
 * tests that use the real file system, while the failure table runs on an in-memory one that
 * refuses chosen names.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "disk_files.h"
#include "fakes.h"
#include "util/capture.h"
#include "util/lock_stamp.h"

namespace util {

namespace {

using testfiles::Slurp;

// The weekday counts from 0 for Sunday and is taken as given, not derived from the date. The
// offset is in seconds, positive east of UTC: 5 * 3600 + 1800 prints as +0530.
clk::LocalTime At(int year, int month, int day, int hour, int minute, int second, int weekday,
                  int offset, const char* zone) {
  clk::LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute;
  t.second = second, t.weekday = weekday, t.offsetSeconds = offset, t.zone = zone;
  return t;
}

TEST(LockStamp, HasTheFieldsInOrderWithSingleSpaces) {
  // Day numbers are not padded but times are. An empty zone name falls back to the offset, so
  // -34200 seconds gives -0930 twice.
  const struct {
    clk::LocalTime at;
    const char* text;
  } cases[] = {
      {At(2020, 6, 9, 8, 3, 7, 2, 0, "UTC"), "Tue Jun 9 08:03:07 +0000 UTC 2020"},
      {At(2026, 12, 15, 23, 59, 59, 2, -3 * 3600, "-03"), "Tue Dec 15 23:59:59 -0300 -03 2026"},
      {At(2024, 1, 31, 0, 0, 0, 3, 5 * 3600 + 1800, "IST"), "Wed Jan 31 00:00:00 +0530 IST 2024"},
      {At(2021, 3, 1, 12, 0, 0, 1, -(9 * 3600 + 30 * 60), ""), "Mon Mar 1 12:00:00 -0930 -0930 2021"},
      {At(2023, 10, 10, 10, 10, 10, 0, 0, "GMT"), "Sun Oct 10 10:10:10 +0000 GMT 2023"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLockStamp(c.at), c.text);
}

// --- stamping the lock file --------------------------------------------------

// The local time the stamps below are made at.
fakes::FakeClock StandingClock() {
  fakes::FakeClock clock;
  // The same instant as the local time below, 08:03:07 UTC on 9 June 2020.
  clock.now = clk::TimePoint(std::chrono::seconds(1591689787));
  clock.local = At(2020, 6, 9, 8, 3, 7, 2, 0, "UTC");
  return clock;
}

// The stamp of the five-minute capture.
core::Status StampLockFile(const OltFiles& target, files::FileSystem& fs, const clk::Clock& clock) {
  // The stamp member is a pointer to a member function; the parentheses are needed because a call
  // binds tighter than .* does.
  return StampFile((target.*kOnlineCapture.stamp)(), kOnlineCapture.stampFailure, fs, clock);
}

class StampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/stamp_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, or the next test would start in one that no longer
    // exists.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  fakes::FakeClock clock_ = StandingClock();
  std::filesystem::path dir_, previous_;
};

TEST_F(StampTest, WritesTheLocalTimeOfTheStart) {
  const core::Status status = StampLockFile(FilesOf("10.0.0.1"), files::RealFileSystem(), clock_);
  EXPECT_TRUE(status.ok()) << status.text();
  EXPECT_EQ(Slurp("olt_10.0.0.1.xml"), "Tue Jun 9 08:03:07 +0000 UTC 2020");
}

TEST_F(StampTest, AFailureNamesTheFileAndTheReason) {
  const struct {
    std::string address;
    std::string error;  // what the file system says
    std::string message;
  } cases[] = {
      {"10.0.0.1", "rename olt_10.0.0.1.xml: Is a directory",
       "Erro gerando arquivo de lock olt_10.0.0.1.xml: rename olt_10.0.0.1.xml: Is a directory"},
      {"a", "write .oltsensor-0123456789abcdef.tmp: No space left on device",
       "Erro gerando arquivo de lock olt_a.xml: write .oltsensor-0123456789abcdef.tmp: No space "
       "left on device"},
      // The address reaches the log line only escaped, in the name and in
      // the reason the file system gives.
      {"a\n\x1b", "open olt_a\n\x1b.xml: Permission denied",
       "Erro gerando arquivo de lock olt_a\\n\\x1b.xml: open olt_a\\n\\x1b.xml: Permission "
       "denied"},
  };
  for (const auto& c : cases) {
    fakes::MemoryFileSystem fs;
    fs.refused["olt_" + c.address + ".xml"] = c.error;
    const core::Status status = StampLockFile(FilesOf(c.address), fs, clock_);
    ASSERT_FALSE(status.ok()) << c.address;
    EXPECT_EQ(status.code(), core::Code::kFileWrite);
    EXPECT_EQ(status.text(), c.message);
    // The cause keeps the raw bytes; only the text is escaped.
    EXPECT_EQ(status.cause(), c.error);
    EXPECT_EQ(fs.calls, std::vector<std::string>{"replace olt_" + c.address + ".xml"});
  }
}

TEST_F(StampTest, ADirectoryAtTheLockFilesName) {
  std::filesystem::create_directory("olt_10.0.0.1.xml");
  const core::Status status = StampLockFile(FilesOf("10.0.0.1"), files::RealFileSystem(), clock_);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.text(),
            "Erro gerando arquivo de lock olt_10.0.0.1.xml: rename olt_10.0.0.1.xml: Is a "
            "directory");
  // The failed rename must leave the directory in place.
  EXPECT_TRUE(std::filesystem::is_directory("olt_10.0.0.1.xml"));
}

}  // namespace

}  // namespace util
