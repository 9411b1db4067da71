#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "files/files.h"
#include "files/temporary_names.h"

namespace files {
namespace {

using core::Result;
using core::Status;

std::string Reason(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + strerror(error);
}

clk::TimePoint ModifiedAt(const struct stat& st) {
  return clk::FromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Writes all of `data` to `fd`, resuming after short writes and signals.
bool WriteAllTo(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates a temporary file beside `path` that did not exist before. Returns
// the descriptor and sets `name`, or -1 with errno set.
int CreateTemporary(const std::string& path, std::string& name) {
  int fd = -1;
  TryTemporaryNamesBeside(path, name, [&fd](const std::string& candidate) {
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd >= 0 || errno != EEXIST;
  });
  return fd;
}

// Empties the file open at `fd` and gives it back the modification (and
// access) time it had before: what a failed in-place write wrote is a
// part of a document, which must not pass for a whole one, and the old time
// keeps the file from passing for a fresh one.
void UndoInPlaceWrite(int fd, const struct timespec (&times)[2]) {
  ::ftruncate(fd, 0);
  ::futimens(fd, times);
}

// Writes `path` in place without following a link and only when it is a
// regular file. A failure past the truncation leaves the file empty with its
// old times (UndoInPlaceWrite).
Status WriteRegularInPlace(const std::string& path, std::string_view data) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error(Reason("open", path, errno));
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    return Status::Error(Reason("stat", path, error));
  }
  if (!S_ISREG(before.st_mode)) {
    ::close(fd);
    return Status::Error("open " + path + ": not a regular file");
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // fsync reports a write error that a file system only finds when the data
  // go out (NFS, a full thin volume) while the descriptor can still undo it.
  if (::ftruncate(fd, 0) != 0 || !WriteAllTo(fd, data) || ::fsync(fd) != 0) {
    const int error = errno;
    UndoInPlaceWrite(fd, times);
    ::close(fd);
    return Status::Error(Reason("write", path, error));
  }
  if (::close(fd) != 0) {
    const int error = errno;
    const int again = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (again >= 0 && ::fstat(again, &st) == 0 && S_ISREG(st.st_mode)) {
      UndoInPlaceWrite(again, times);
    }
    if (again >= 0) ::close(again);
    return Status::Error(Reason("close", path, error));
  }
  return Status::Ok();
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<clk::TimePoint> ModificationTime(const std::string& path) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Status::Error(Reason("stat", path, errno));
    return ModifiedAt(st);
  }

  ReadOutcome ReadAll(const std::string& path, size_t maxBytes) const override {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {Status::Error(Reason("open", path, errno))};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      return {Status::Error(Reason("stat", path, error))};
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return {Status::Error("read " + path + ": not a regular file")};
    }
    FileContent content{std::string(), ModifiedAt(st)};
    if (st.st_size > 0) {
      content.bytes.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
    }
    char buffer[65536];
    for (;;) {
      const size_t room = std::min(sizeof buffer, maxBytes + 1 - content.bytes.size());
      const ssize_t n = ::read(fd, buffer, room);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return {Status::Error(Reason("read", path, error))};
      }
      if (n == 0) break;
      content.bytes.append(buffer, static_cast<size_t>(n));
      if (content.bytes.size() > maxBytes) {
        ::close(fd);
        return {Status::Error("read " + path + ": larger than " + std::to_string(maxBytes) +
                              " bytes"),
                ReadFailure::kTooLarge};
      }
    }
    ::close(fd);
    return {std::move(content)};
  }

  Status Replace(const std::string& path, std::string_view data) override {
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
      const int error = errno;
      // The directory takes no new file; the file itself may still be
      // writable, as the sensor wrote its files before.
      if (error == EACCES || error == EPERM) return WriteRegularInPlace(path, data);
      return Status::Error(Reason("open", temporary, error));
    }
    if (!WriteAllTo(fd, data)) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Status::Error(Reason("write", temporary, error));
    }
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlink(temporary.c_str());
      return Status::Error(Reason("close", temporary, error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      const int error = errno;
      ::unlink(temporary.c_str());
      return Status::Error(Reason("rename", path, error));
    }
    return Status::Ok();
  }

  void RemoveTemporariesOlderThan(clk::TimePoint before) override {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
      if (!IsTemporaryName(entry->d_name)) continue;
      struct stat st {};
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(st.st_mode) && ModifiedAt(st) < before) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace files
