// The freshness check against real files in a scratch directory and a
// clock that stands still where the test puts it: what a real stamp file
// adds to the window (its time below the second, links, a time beyond the
// clock's range, one file per address).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "util/capture.h"
#include "util/filenames.h"

namespace util {

namespace {

using namespace std::chrono_literals;

// A scratch working directory for the duration of one test.
class FreshnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("freshness-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Creates `path` with modification time `at`.
  static void Touch(const std::string& path, clk::TimePoint at) {
    std::ofstream(path) << "stamp";
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns.count() % 1000000000);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  bool Due(const std::string& ip) {
    return needRunOlt(FilesOf(ip), files::RealFileSystem(), clock_);
  }

  fakes::FakeClock clock_;
  std::filesystem::path dir_, previous_;
};

const clk::TimePoint kStamp = clk::TimePoint(1700000000s);

TEST_F(FreshnessTest, AMissingLockFileMeansACaptureIsDue) {
  clock_.now = kStamp;
  EXPECT_TRUE(Due("10.0.0.1"));
}

// The window's edges by kind and age are in capture_times_test.cpp; here
// the stamp is a real file, whose time counts below the second.
TEST_F(FreshnessTest, ARealStampsTimeCountsBelowTheSecond) {
  Touch(FilesOf("10.0.0.1").filenameLock(), kStamp + 250ms);
  const struct {
    clk::TimePoint now;
    bool due;
  } cases[] = {
      {kStamp + 250ms + 300s - 1us, false},
      {kStamp + 250ms + 300s, true},
      {kStamp + 250ms - 60s, false},
      {kStamp + 250ms - 60s - 1us, true},
  };
  for (const auto& c : cases) {
    clock_.now = c.now;
    EXPECT_EQ(Due("10.0.0.1"), c.due)
        << std::chrono::duration_cast<std::chrono::microseconds>(c.now - kStamp).count() << "us";
  }
}

TEST_F(FreshnessTest, EachAddressHasItsOwnLockFile) {
  Touch(FilesOf("10.0.0.1").filenameLock(), kStamp);
  clock_.now = kStamp + 1s;
  EXPECT_FALSE(Due("10.0.0.1"));
  EXPECT_TRUE(Due("10.0.0.2"));
  EXPECT_TRUE(Due("10.0.0.01"));  // another spelling is another OLT's files
}

// Beyond 2262 a nanosecond count of the time since 1970 overflows: such a
// stamp reads as the latest time there is, which lies far in the future.
TEST_F(FreshnessTest, AStampBeyondTheClocksRangeIsDue) {
  const std::string lock = FilesOf("10.0.0.1").filenameLock();
  std::ofstream(lock) << "stamp";
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(10000000000LL);  // year 2286
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
  auto modified = files::RealFileSystem().ModificationTime(lock);
  ASSERT_TRUE(modified.ok()) << modified.error();
  EXPECT_EQ(modified.value(), clk::TimePoint::max());
  clock_.now = kStamp;
  EXPECT_TRUE(Due("10.0.0.1"));
}

TEST_F(FreshnessTest, FollowsSymbolicLinks) {
  Touch("real-stamp", kStamp);
  ASSERT_EQ(symlink("real-stamp", FilesOf("a").filenameLock().c_str()), 0);
  ASSERT_EQ(symlink("missing", FilesOf("b").filenameLock().c_str()), 0);
  clock_.now = kStamp + 10s;
  EXPECT_FALSE(Due("a"));
  EXPECT_TRUE(Due("b"));  // a dangling link cannot be looked up
}

}  // namespace

}  // namespace util
