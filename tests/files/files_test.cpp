// The file layer against the real file system, each case in a scratch
// working directory of its own: links, FIFOs, devices and directories where
// files are expected, names at the length limit, a full disk (a tiny tmpfs
// in a private mount namespace) and a directory that takes no new file.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk_files.h"
#include "files/files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Put;
using testfiles::Slurp;
using namespace std::chrono_literals;

constexpr time_t kOld = 1700000000;  // a modification time set by the cases
constexpr uid_t kNobody = 65534;

void SetModified(const std::string& path, time_t at) {
  const struct timespec times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

time_t Modified(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

bool IsRegularNotLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A scratch working directory, a second directory "outside" it, and the
// conditions a case asks for.
class Scratch : public testing::Test {
 public:
  // A path in a directory outside the working directory.
  std::string Outside(const std::string& name) const { return outside_ / name; }

 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = MakeDirectory("/tmp/files_test.XXXXXX");
    outside_ = MakeDirectory("/tmp/files_test_outside.XXXXXX");
    chmod(outside_.c_str(), 0755);  // reachable for the unprivileged cases
    fs::current_path(dir_);
  }

  void TearDown() override {
    if (geteuid() != 0 && getuid() == 0) { ASSERT_EQ(seteuid(0), 0); }
    fs::current_path(previous_);
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
    fs::remove_all(outside_);
  }

  static fs::path MakeDirectory(const char* pattern) {
    std::string name = pattern;
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    return name;
  }

  // Replaces the working directory by an empty tmpfs of 64 KiB, in a mount
  // namespace of this process alone.
  void UseTinyDisk() {
    static const bool unshared = unshare(CLONE_NEWNS) == 0 &&
                                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!unshared || mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "needs root for a private mount namespace";
    }
    mounted_ = true;
    fs::current_path(dir_);
  }

  // Fills the disk until a write fails.
  static void FillDisk() {
    const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }

  // From here on the directory refuses new files while `writable`, if it
  // exists,
  // can still be written: as root that takes another user, since root
  // ignores permission bits.
  void RefuseNewFiles(const std::string& writable) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    if (getuid() != 0) return;
    if (fs::exists(fs::symlink_status(writable))) {
      ASSERT_EQ(lchown(writable.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(seteuid(kNobody), 0);
  }

  void BecomeRootAgain() {
    if (getuid() == 0) { ASSERT_EQ(seteuid(0), 0); }
  }

  std::vector<std::string> TemporariesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (files::IsTemporaryName(name)) names.push_back(name);
    }
    return names;
  }

  fs::path dir_, outside_, previous_;
  bool mounted_ = false;
};

// --- replacing a file --------------------------------------------------------

enum Condition { kPlain, kTinyDisk, kNoNewFiles, kTinyDiskNoNewFiles };

struct WriteCase {
  const char* name;
  Condition condition;
  std::string path;
  std::function<void(Scratch&)> arrange;  // builds what stands at `path`
  std::string data;
  bool ok;
  std::function<void(Scratch&)> check;  // what must hold afterwards
};

const std::string kLock = "olt_a.xml";
// The longest name a file system takes, and one byte more.
const std::string kLongest = "olt_" + std::string(240, 'a') + "_online.xml";
const std::string kTooLong = "olt_" + std::string(241, 'a') + "_online.xml";

class Writes : public Scratch, public testing::WithParamInterface<WriteCase> {};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

const std::vector<WriteCase>& WriteCases() {
  static const std::vector<WriteCase> cases = {
      {"LinkToAFileOutside", kPlain, kLock,
       [](Scratch& s) {
         Put(s.Outside("victim"), "keep");
         ASSERT_EQ(symlink(s.Outside("victim").c_str(), kLock.c_str()), 0);
       },
       "stamp", true,
       [](Scratch& s) {
         EXPECT_EQ(Slurp(s.Outside("victim")), "keep");
         EXPECT_TRUE(IsRegularNotLink(kLock));
         EXPECT_EQ(Slurp(kLock), "stamp");
       }},
      {"DanglingLink", kPlain, kLock,
       [](Scratch& s) {
         ASSERT_EQ(symlink(s.Outside("created").c_str(), kLock.c_str()),
                   0);
       },
       "stamp", true,
       [](Scratch& s) {
         EXPECT_FALSE(fs::exists(s.Outside("created")));
         EXPECT_TRUE(IsRegularNotLink(kLock));
         EXPECT_EQ(Slurp(kLock), "stamp");
       }},
      {"FifoAtTheName", kPlain, kLock, [](Scratch&) { ASSERT_EQ(mkfifo(kLock.c_str(), 0644), 0); },
       "stamp", true, [](Scratch&) { EXPECT_EQ(Slurp(kLock), "stamp"); }},
      {"LongestName", kPlain, kLongest, [](Scratch&) {}, "doc", true,
       [](Scratch&) { EXPECT_EQ(Slurp(kLongest), "doc"); }},
      {"NameTooLong", kPlain, kTooLong, [](Scratch&) {}, "doc", false, [](Scratch&) {}},
      {"DirectoryAtTheName", kPlain, kLock, [](Scratch&) { fs::create_directory(kLock); }, "doc",
       false, [](Scratch&) { EXPECT_TRUE(fs::is_directory(kLock)); }},
      {"FullDiskKeepsTheOldFileAndItsTime", kTinyDisk, kLock,
       [](Scratch&) {
         Put(kLock, "old stamp");
         SetModified(kLock, kOld);
       },
       std::string(16384, 's'), false,
       [](Scratch&) {
         EXPECT_EQ(Slurp(kLock), "old stamp");
         EXPECT_EQ(Modified(kLock), kOld);
       }},
      {"FullDiskCreatesNothing", kTinyDisk, kLock, [](Scratch&) {}, std::string(16384, 's'), false,
       [](Scratch&) { EXPECT_FALSE(fs::exists(fs::symlink_status(kLock))); }},
      {"NoNewFilesWritesInPlace", kNoNewFiles, kLongest,
       [](Scratch&) {
         Put(kLongest, "an old document, longer than the new one");
         SetModified(kLongest, kOld);
       },
       "doc", true,
       [](Scratch&) {
         EXPECT_EQ(Slurp(kLongest), "doc");
         EXPECT_GT(Modified(kLongest), kOld);
       }},
      {"NoNewFilesAndNoFile", kNoNewFiles, kLock, [](Scratch&) {}, "doc", false,
       [](Scratch&) { EXPECT_FALSE(fs::exists(kLock)); }},
      {"NoNewFilesRefusesALink", kNoNewFiles, kLock,
       [](Scratch& s) {
         const std::string victim = s.Outside("victim");
         Put(victim, "keep");
         chmod(victim.c_str(), 0666);
         ASSERT_EQ(symlink(victim.c_str(), kLock.c_str()), 0);
       },
       "stamp", false,
       [](Scratch& s) { EXPECT_EQ(Slurp(s.Outside("victim")), "keep"); }},
      {"NoNewFilesRefusesAFifo", kNoNewFiles, kLock,
       [](Scratch&) { ASSERT_EQ(mkfifo(kLock.c_str(), 0666), 0); }, "stamp", false,
       [](Scratch&) {}},
      // The write stops part-way (a page fits after the truncation): what
      // it wrote must not be left to pass for a whole file, nor the time
      // for a fresh one.
      {"FullDiskInPlaceEmptiesTheFileAndPutsTheOldTimeBack", kTinyDiskNoNewFiles, kLock,
       [](Scratch&) {
         Put(kLock, "<old>document</old>");
         SetModified(kLock, kOld);
       },
       std::string(32768, 's') + "</end>", false,
       [](Scratch&) {
         EXPECT_EQ(Slurp(kLock), "");
         EXPECT_EQ(Modified(kLock), kOld);
       }},
  };
  return cases;
}

TEST_P(Writes, Replace) {
  const WriteCase& c = GetParam();
  if (c.condition == kTinyDisk || c.condition == kTinyDiskNoNewFiles) {
    UseTinyDisk();
    if (IsSkipped()) return;
  }
  c.arrange(*this);
  if (c.condition == kTinyDisk || c.condition == kTinyDiskNoNewFiles) FillDisk();
  if (c.condition == kNoNewFiles || c.condition == kTinyDiskNoNewFiles) RefuseNewFiles(c.path);
  const core::Status status = files::RealFileSystem().Replace(c.path, c.data);
  BecomeRootAgain();
  EXPECT_EQ(status.ok(), c.ok) << status.text();
  c.check(*this);
  EXPECT_EQ(TemporariesLeft(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Files, Writes, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.name);
                         });

// --- reading a file ----------------------------------------------------------

enum class Expect { kContent, kMissing, kUnreadable, kTooLarge };

struct ReadCase {
  const char* name;
  std::function<void()> arrange;  // builds "report.xml"
  size_t maxBytes;
  Expect expect;
  size_t size;  // of the content, when read
};

class Reads : public Scratch, public testing::WithParamInterface<ReadCase> {};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

void PutSized(size_t size) {
  Put("report.xml", std::string(size, 'r'));
  SetModified("report.xml", kOld);
}

const ReadCase kReadCases[] = {
    {"RegularFile", [] { PutSized(351); }, 1 << 20, Expect::kContent, 351},
    {"EmptyFile", [] { PutSized(0); }, 1 << 20, Expect::kContent, 0},
    {"ExactlyTheLimit", [] { PutSized(1 << 20); }, 1 << 20, Expect::kContent, 1 << 20},
    {"OneByteOverTheLimit", [] { PutSized((1 << 20) + 1); }, 1 << 20, Expect::kTooLarge, 0},
    {"FarOverTheLimit", [] { PutSized(5 << 20); }, 1 << 20, Expect::kTooLarge, 0},
    {"LinkToARegularFile",
     [] {
       PutSized(10);
       fs::rename("report.xml", "real.xml");
       ASSERT_EQ(symlink("real.xml", "report.xml"), 0);
     },
     1 << 20, Expect::kContent, 10},
    {"Missing", [] {}, 1 << 20, Expect::kMissing, 0},
    {"DanglingLink", [] { ASSERT_EQ(symlink("gone.xml", "report.xml"), 0); }, 1 << 20,
     Expect::kMissing, 0},
    {"Fifo", [] { ASSERT_EQ(mkfifo("report.xml", 0644), 0); }, 1 << 20, Expect::kUnreadable, 0},
    {"Directory", [] { fs::create_directory("report.xml"); }, 1 << 20, Expect::kUnreadable, 0},
    {"LinkToDevZero", [] { ASSERT_EQ(symlink("/dev/zero", "report.xml"), 0); }, 1 << 20,
     Expect::kUnreadable, 0},
};

TEST_P(Reads, ReadAll) {
  const ReadCase& c = GetParam();
  c.arrange();
  const core::Result<files::FileContent> read =
      files::RealFileSystem().ReadAll("report.xml", c.maxBytes);
  switch (c.expect) {
    case Expect::kContent:
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read.value().bytes, std::string(c.size, 'r'));
      EXPECT_EQ(read.value().modified, clk::TimePoint(std::chrono::seconds(kOld)));
      break;
    case Expect::kMissing:
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.status().code(), core::Code::kNotFound) << read.error();
      break;
    case Expect::kUnreadable:
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.status().code(), core::Code::kFileRead) << read.error();
      break;
    case Expect::kTooLarge:
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.status().code(), core::Code::kTooLarge);
      EXPECT_EQ(read.error(), "read report.xml: larger than 1048576 bytes");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Reads, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.name);
                         });

// --- modification times and left-over temporary files -----------------------

TEST_F(Scratch, ModificationTimeBeyond2262Saturates) {
  Put("late", "x");
  SetModified("late", 10000000000);  // in 2286
  auto modified = files::RealFileSystem().ModificationTime("late");
  ASSERT_TRUE(modified.ok()) << modified.error();
  EXPECT_EQ(modified.value(), clk::TimePoint::max());
}

TEST_F(Scratch, RemovesOnlyItsOwnOldTemporaryFiles) {
  const std::string ours = ".oltsensor-0123456789abcdef.tmp";
  const struct {
    std::string name;
    char kind;  // 'f' file, 'd' directory, 'l' symbolic link
    time_t modified;
    bool removed;
  } cases[] = {
      {ours, 'f', kOld, true},
      {".oltsensor-fedcba9876543210.tmp", 'f', time(nullptr) - 60, false},  // being written
      {".oltsensor-0123456789ABCDEF.tmp", 'f', kOld, false},                // not our form
      {".oltsensor-0123456789abcde.tmp", 'f', kOld, false},
      {".olt_a.xml.tmp-12-0-0000abcd", 'f', kOld, false},
      {"olt_a.xml", 'f', kOld, false},
      {".oltsensor-00000000000000dd.tmp", 'd', kOld, false},
      {".oltsensor-00000000000000ee.tmp", 'l', kOld, false},
  };
  Put(Outside("target"), "keep");
  for (const auto& c : cases) {
    if (c.kind == 'f') Put(c.name, "x");
    if (c.kind == 'd') fs::create_directory(c.name);
    if (c.kind == 'l') { ASSERT_EQ(symlink(Outside("target").c_str(), c.name.c_str()), 0); }
    SetModified(c.name, c.modified);
  }
  files::RealFileSystem().RemoveTemporariesOlderThan(clk::SystemClock().Now() - 10min);
  for (const auto& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.name)), c.removed) << c.name;
  }
  EXPECT_EQ(Slurp(Outside("target")), "keep");
}

// Only a regular file has a time as a stamp: anything else at the name fails
// at once (a FIFO without a writer must not block the call).
TEST_F(Scratch, RegularFileTimeIsOnlyForRegularFiles) {
  const struct {
    std::string name;
    std::function<void()> arrange;
    bool regular;
  } cases[] = {
      {"file", [] { Put("file", "x"); }, true},
      {"link", [] { Put("target", "x"); ASSERT_EQ(symlink("target", "link"), 0); }, true},
      {"directory", [] { fs::create_directory("directory"); }, false},
      {"fifo", [] { ASSERT_EQ(mkfifo("fifo", 0644), 0); }, false},
      {"dangling", [] { ASSERT_EQ(symlink("nowhere", "dangling"), 0); }, false},
      {"missing", [] {}, false},
  };
  for (const auto& c : cases) {
    c.arrange();
    if (fs::exists(fs::symlink_status(c.name))) {
      const struct timespec times[2] = {{kOld, 0}, {kOld, 0}};
      utimensat(AT_FDCWD, c.name.c_str(), times, 0);
    }
    const auto time = files::RealFileSystem().RegularFileTime(c.name);
    EXPECT_EQ(time.ok(), c.regular) << c.name << ": " << time.error();
    if (time.ok()) {
      EXPECT_EQ(time.value(), clk::FromUnixTime(kOld, 0)) << c.name;
    }
  }
}

// One holder at a time, whoever asks: another open of the same file in this
// process, or another process; the lock goes with its holder, however that
// ends, and the file stays.
TEST_F(Scratch, ALockHasOneHolderAndGoesWithIt) {
  files::FileSystem& files = files::RealFileSystem();
  {
    auto first = files.TryLock("olt_a.lck");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(IsRegularNotLink("olt_a.lck"));
    auto second = files.TryLock("olt_a.lck");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.status().code(), core::Code::kBusy);
    // A lock moved to another owner is still held.
    files::FileLock moved = std::move(first.value());
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(first.value().held());
    EXPECT_EQ(files.TryLock("olt_a.lck").status().code(), core::Code::kBusy);
    EXPECT_TRUE(files.TryLock("olt_b.lck").ok()) << "another file is another lock";
  }
  EXPECT_TRUE(files.TryLock("olt_a.lck").ok()) << "dropped with its holder";

  // A child takes the lock and is killed holding it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = files::RealFileSystem().TryLock("olt_a.lck");
    const char state = held.ok() ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(files.TryLock("olt_a.lck").status().code(), core::Code::kBusy);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(files.TryLock("olt_a.lck").ok()) << "a killed holder leaves no lock";
  EXPECT_TRUE(IsRegularNotLink("olt_a.lck"));
}

// A caller that waits gets the lock once its holder drops it, and only then;
// one whose holder keeps it past the wait gets kBusy after the whole wait.
TEST_F(Scratch, ALockWaitedForComesWhenItsHolderDropsIt) {
  files::FileSystem& files = files::RealFileSystem();
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the lock until told, then says when it let go.
    auto held = files::RealFileSystem().TryLock("olt_a.lck");
    char state = held.ok() ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(2);
    if (read(done[0], &state, 1) != 1) _exit(2);
    usleep(300 * 1000);
    held.value() = files::FileLock();
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');

  const auto before = std::chrono::steady_clock::now();
  const auto busy = files.LockWithin("olt_a.lck", std::chrono::milliseconds(200));
  EXPECT_EQ(busy.status().code(), core::Code::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200))
      << "gave up before its patience was spent";

  ASSERT_EQ(write(done[1], "x", 1), 1);
  // Well beyond the holder's 300 ms: the lock comes when it is dropped.
  const auto taken = files.LockWithin("olt_a.lck", std::chrono::seconds(30));
  ASSERT_TRUE(taken.ok()) << taken.error();
  int status = 0;
  // The holder has let go: it ends, or has ended, by itself.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(files.TryLock("olt_a.lck").status().code(), core::Code::kBusy)
      << "the waiter holds it now";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  // A lock that cannot be made fails at once, as TryLock does.
  ASSERT_EQ(mkdir("dir.lck", 0755), 0);
  const auto refused = files.LockWithin("dir.lck", std::chrono::seconds(30));
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.status().code(), core::Code::kBusy);
}

// A lock file that cannot be opened is a failure of its own, never a lock
// taken, and a link at its name is not followed.
TEST_F(Scratch, ALockFileThatCannotBeOpenedFails) {
  const struct {
    std::string name;
    std::function<void(Scratch&)> arrange;
  } cases[] = {
      {"link", [](Scratch& s) { ASSERT_EQ(symlink(s.Outside("made").c_str(), "link"), 0); }},
      {"directory", [](Scratch&) { fs::create_directory("directory"); }},
      {std::string(300, 'n'), [](Scratch&) {}},
  };
  for (const auto& c : cases) {
    c.arrange(*this);
    const auto lock = files::RealFileSystem().TryLock(c.name);
    ASSERT_FALSE(lock.ok()) << c.name.substr(0, 20);
    EXPECT_EQ(lock.status().code(), core::Code::kFileWrite) << c.name.substr(0, 20);
    EXPECT_EQ(lock.error().rfind("open " + c.name + ": ", 0), 0u) << lock.error();
  }
  EXPECT_FALSE(fs::exists(Outside("made")));
}

}  // namespace
