// The file layer's system calls on POSIX (files_platform.h).

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "files/files.h"
#include "files/files_platform.h"

namespace files {

// POSIX file systems tell names apart by every byte.
const bool kNamesFoldCase = false;

}  // namespace files

namespace files::platform {
namespace {

clk::TimePoint ModifiedAt(const struct stat& st) {
  return clk::FromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Must take the result of open directly: errno is read here, and another system call in between
// could overwrite it. On failure `handle` is left as it was.
Error Opened(int fd, Handle& handle) {
  if (fd < 0) return static_cast<Error>(errno);
  handle = fd;
  return kOk;
}

Error Done(int result) { return result == 0 ? kOk : static_cast<Error>(errno); }

int Fd(Handle handle) { return static_cast<int>(handle); }

}  // namespace

// strerror may reuse its buffer on a later call, so the text is copied into the returned string at
// once.
std::string ErrorText(Error error) { return strerror(static_cast<int>(error)); }

bool AlreadyExists(Error error) { return error == EEXIST; }

// ENOTDIR covers a path such as "a/b" where "a" is a plain file.
bool IsMissing(Error error) { return error == ENOENT || error == ENOTDIR; }

// A full disk (ENOSPC) is not among these codes, so it is reported as an ordinary failure.
bool CreationRefused(Error error) { return error == EACCES || error == EPERM; }

Error ModificationTime(const std::string& path, clk::TimePoint& modified) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return static_cast<Error>(errno);
  modified = ModifiedAt(st);
  return kOk;
}

Error OpenForRead(const std::string& path, Handle& handle) {
  // Without O_NONBLOCK opening a FIFO waits for a writer.
  return Opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), handle);
}

Error OpenForWrite(const std::string& path, bool create, Handle& handle) {
  // O_NOFOLLOW refuses a link only as the last part of the path; links among its directories are
  // still followed. O_NONBLOCK makes a FIFO without a reader fail instead of waiting for one.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  return Opened(::open(path.c_str(), flags, 0644), handle);
}

Error CreateExclusive(const std::string& path, Handle& handle) {
  // With O_CREAT and O_EXCL the test and the creation are one step, and even a dangling link at
  // `path` counts as existing.
  return Opened(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644), handle);
}

Error OpenLockFile(const std::string& path, Handle& handle) {
  // Read access is enough for flock, and works on a lock file that a
  // read-only directory keeps.
  return Opened(
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644), handle);
}

Error TryLockExclusive(Handle handle, bool& busy) {
  // flock belongs to the open file, not to the process's every descriptor
  // of the file as fcntl locks do: closing another descriptor of the same
  // file elsewhere in the program cannot drop it.
  for (;;) {
    if (::flock(Fd(handle), LOCK_EX | LOCK_NB) == 0) return kOk;
    if (errno != EINTR) break;
  }
  // Set only on failure; on success `busy` keeps the value the caller gave it.
  busy = errno == EWOULDBLOCK;
  return static_cast<Error>(errno);
}

void Pause(std::chrono::milliseconds time) {
  const auto ms = time.count() > 0 ? time.count() : 0;
  // 1500 ms becomes 1 s and 500000000 ns; the remainder keeps tv_nsec below the 1000000000 that
  // nanosleep rejects.
  struct timespec left {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts the sleep short; the rest is slept after it.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

Error Stat(Handle handle, FileInfo& info) {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) return static_cast<Error>(errno);
  info.regular = S_ISREG(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = ModifiedAt(st);
  // Access time first, then modification time, each as seconds and nanoseconds; SetTimes reads the
  // words back in this order.
  info.times.words[0] = st.st_atim.tv_sec;
  info.times.words[1] = st.st_atim.tv_nsec;
  info.times.words[2] = st.st_mtim.tv_sec;
  info.times.words[3] = st.st_mtim.tv_nsec;
  return kOk;
}

Error ReadSome(Handle handle, char* buffer, size_t room, size_t& got) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle), buffer, room);
    // Fewer bytes than `room` is no error and no sign of the end; only 0 marks the end.
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return kOk;
    }
    if (errno != EINTR) return static_cast<Error>(errno);
  }
}

Error WriteAll(Handle handle, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(Fd(handle), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return static_cast<Error>(errno);
    }
    // Zero sets no errno and would repeat forever, so it is turned into an error.
    if (n == 0) return EIO;
    // If 4 of 10 bytes were taken, the next turn writes the remaining 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return kOk;
}

// ftruncate does not move the file offset, so content written next starts at byte 0 only if the
// handle has not been written through before.
Error Truncate(Handle handle) { return Done(::ftruncate(Fd(handle), 0)); }

Error Flush(Handle handle) { return Done(::fsync(Fd(handle))); }

// Call it after the last write or truncation, since either sets a fresh modification time.
Error SetTimes(Handle handle, const SavedTimes& times) {
  struct timespec both[2] = {};
  both[0].tv_sec = static_cast<time_t>(times.words[0]);
  both[0].tv_nsec = static_cast<long>(times.words[1]);
  both[1].tv_sec = static_cast<time_t>(times.words[2]);
  both[1].tv_nsec = static_cast<long>(times.words[3]);
  return Done(::futimens(Fd(handle), both));
}

// Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
Error Close(Handle handle) { return Done(::close(Fd(handle))); }

Error Rename(const std::string& from, const std::string& to) {
  return Done(::rename(from.c_str(), to.c_str()));
}

void Unlink(const std::string& path) { ::unlink(path.c_str()); }

std::vector<Entry> ListWorkingDirectory(std::string_view prefix) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return entries;
  // This descriptor belongs to `dir`; closedir closes it too.
  const int dirFd = ::dirfd(dir);
  while (const struct dirent* found = ::readdir(dir)) {
    const std::string_view name = found->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    struct stat st {};
    // The link itself is examined, so a link to a regular file is listed as not regular. An entry
    // removed since readdir returned it is skipped.
    if (::fstatat(dirFd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({std::string(name), S_ISREG(st.st_mode), ModifiedAt(st)});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace files::platform
