#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

#include "files/files.h"

namespace files {
namespace {

using core::Result;
using core::Status;

std::string Reason(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + strerror(error);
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

// A temporary name beside `path` that no other process or call picks: the
// process ID, a per-process counter and a random part.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[64];
  snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%08x", static_cast<long>(getpid()),
           counter.fetch_add(1), salt);
  return dir + "." + base + suffix;
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<clk::TimePoint> ModificationTime(const std::string& path) const override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Status::Error(Reason("stat", path, errno));
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) +
                             std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return clk::TimePoint(std::chrono::duration_cast<clk::TimePoint::duration>(since_epoch));
  }

  Result<std::string> ReadAll(const std::string& path) const override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::Error(Reason("open", path, errno));
    std::string content;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return Status::Error(Reason("read", path, error));
      }
      if (n == 0) break;
      content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
  }

  Status WriteInPlace(const std::string& path, std::string_view data) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Error(Reason("open", path, errno));
    if (!WriteAllTo(fd, data)) {
      const int error = errno;
      ::close(fd);
      return Status::Error(Reason("write", path, error));
    }
    if (::close(fd) != 0) return Status::Error(Reason("close", path, errno));
    return Status::Ok();
  }

  Status Replace(const std::string& path, std::string_view data) override {
    const std::string temporary = TemporaryNameFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Error(Reason("open", temporary, errno));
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
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace files
