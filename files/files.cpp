// The file system of files.h over the platform's calls (files_platform.h):
// the bounded read, the replacement by a temporary file and a rename, the
// in-place fallback and the removal of old temporaries are kept here once.

#include <algorithm>
#include <chrono>

#include "files/files.h"
#include "files/files_platform.h"
#include "files/temporary_names.h"

namespace files {
namespace {

using core::Result;
using core::Status;
namespace os = platform;

// Closes a file opened for reading once the read is over, whatever its
// outcome; closing a file that was only read has nothing to report.
struct ClosedAtEnd {
  os::Handle handle;
  ~ClosedAtEnd() { os::Close(handle); }
};

Status Failure(const std::string& what, const std::string& path, os::Error error) {
  return Status::Error(what + " " + path + ": " + os::ErrorText(error));
}

// A failed read or look-up: missing, or unreadable for another reason.
Status ReadFailure(const std::string& what, const std::string& path, os::Error error) {
  return Status::Error(os::IsMissing(error) ? core::Code::kNotFound : core::Code::kFileRead,
                       what + " " + path + ": " + os::ErrorText(error));
}

Status WriteFailure(const std::string& what, const std::string& path, os::Error error) {
  return Status::Error(core::Code::kFileWrite, what + " " + path + ": " + os::ErrorText(error));
}

// Creates a temporary file beside `path` that did not exist before. Sets
// `name` to the last name tried and `handle` when it returns kOk.
os::Error CreateTemporary(const std::string& path, std::string& name, os::Handle& handle) {
  os::Error error = os::kOk;
  TryTemporaryNamesBeside(path, name, [&](const std::string& candidate) {
    error = os::CreateExclusive(candidate, handle);
    return !os::AlreadyExists(error);
  });
  return error;
}

// Empties the open file and gives it back the modification (and access)
// time it had before: what a failed in-place write wrote is a part of a
// document, which must not pass for a whole one, and the old time keeps the
// file from passing for a fresh one.
void UndoInPlaceWrite(os::Handle handle, const os::SavedTimes& times) {
  os::Truncate(handle);
  os::SetTimes(handle, times);
}

// Writes `path` in place without following a link and only when it is a
// regular file. A failure past the truncation leaves the file empty with its
// old times (UndoInPlaceWrite).
Status WriteRegularInPlace(const std::string& path, std::string_view data) {
  os::Handle handle = 0;
  os::Error error = os::OpenForWrite(path, true, handle);
  if (error != os::kOk) return Failure("open", path, error);
  os::FileInfo before;
  error = os::Stat(handle, before);
  if (error != os::kOk) {
    os::Close(handle);
    return Failure("stat", path, error);
  }
  if (!before.regular) {
    os::Close(handle);
    return Status::Error("open " + path + ": not a regular file");
  }
  // The flush reports a write error that a file system only finds when the
  // data go out (NFS, a network share, a full thin volume) while the handle
  // can still undo the write.
  error = os::Truncate(handle);
  if (error == os::kOk) error = os::WriteAll(handle, data);
  if (error == os::kOk) error = os::Flush(handle);
  if (error != os::kOk) {
    UndoInPlaceWrite(handle, before.times);
    os::Close(handle);
    return Failure("write", path, error);
  }
  error = os::Close(handle);
  if (error != os::kOk) {
    os::Handle again = 0;
    if (os::OpenForWrite(path, false, again) == os::kOk) {
      os::FileInfo info;
      if (os::Stat(again, info) == os::kOk && info.regular) UndoInPlaceWrite(again, before.times);
      os::Close(again);
    }
    return Failure("close", path, error);
  }
  return Status::Ok();
}

class RealFiles final : public FileSystem {
 public:
  Result<clk::TimePoint> RegularFileTime(const std::string& path) const override {
    os::Handle handle = 0;
    const os::Error error = os::OpenForRead(path, handle);
    if (error != os::kOk) return ReadFailure("open", path, error);
    const ClosedAtEnd closer{handle};
    os::FileInfo info;
    const os::Error statError = os::Stat(handle, info);
    if (statError != os::kOk) return ReadFailure("stat", path, statError);
    if (!info.regular) {
      return Status::Error(core::Code::kFileRead, "stat " + path + ": not a regular file");
    }
    return info.modified;
  }

  Result<FileLock> LockWithin(const std::string& path,
                              std::chrono::milliseconds patience) override {
    // Polled: a blocking lock with a deadline is no call of either platform.
    // A capture holds its lock for seconds, so a step this short costs the
    // waiter nothing it would notice and the probe's machine no work.
    constexpr auto kStep = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      Result<FileLock> lock = TryLock(path);
      if (lock.ok() || lock.status().code() != core::Code::kBusy) return lock;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return lock;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      os::Pause(left < kStep ? left : kStep);
    }
  }

  Result<FileLock> TryLock(const std::string& path) override {
    os::Handle handle = 0;
    os::Error error = os::OpenLockFile(path, handle);
    if (error != os::kOk) return WriteFailure("open", path, error);
    bool busy = false;
    error = os::TryLockExclusive(handle, busy);
    // Closing the file drops its lock.
    if (error == os::kOk) return FileLock([handle] { os::Close(handle); });
    os::Close(handle);
    if (busy) return Status::Error(core::Code::kBusy, "lock " + path + ": held by another process");
    return WriteFailure("lock", path, error);
  }

 public:
  Result<clk::TimePoint> ModificationTime(const std::string& path) const override {
    clk::TimePoint modified;
    const os::Error error = os::ModificationTime(path, modified);
    if (error != os::kOk) return ReadFailure("stat", path, error);
    return modified;
  }

  Result<FileContent> ReadAll(const std::string& path, size_t maxBytes) const override {
    os::Handle handle = 0;
    os::Error error = os::OpenForRead(path, handle);
    if (error != os::kOk) return ReadFailure("open", path, error);
    const ClosedAtEnd closer{handle};
    os::FileInfo info;
    error = os::Stat(handle, info);
    if (error != os::kOk) return ReadFailure("stat", path, error);
    if (!info.regular) {
      return Status::Error(core::Code::kFileRead, "read " + path + ": not a regular file");
    }
    FileContent content{std::string(), info.modified};
    content.bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(info.size, maxBytes)));
    char buffer[65536];
    for (;;) {
      // One byte beyond the limit tells a file of exactly maxBytes from a
      // larger one, without reading the rest of it.
      const size_t room = std::min(sizeof buffer, maxBytes + 1 - content.bytes.size());
      size_t got = 0;
      error = os::ReadSome(handle, buffer, room, got);
      if (error != os::kOk) return ReadFailure("read", path, error);
      if (got == 0) break;
      content.bytes.append(buffer, got);
      if (content.bytes.size() > maxBytes) {
        return Status::Error(core::Code::kTooLarge, "read " + path + ": larger than " +
                                                        std::to_string(maxBytes) + " bytes");
      }
    }
    return content;
  }

  Status Replace(const std::string& path, std::string_view data) override {
    std::string temporary;
    os::Handle handle = 0;
    os::Error error = CreateTemporary(path, temporary, handle);
    if (error != os::kOk) {
      // The directory takes no new file; the file itself may still be
      // writable, as the sensor wrote its files before.
      if (os::CreationRefused(error)) return WriteRegularInPlace(path, data);
      return Failure("open", temporary, error);
    }
    error = os::WriteAll(handle, data);
    if (error != os::kOk) {
      os::Close(handle);
      os::Unlink(temporary);
      return Failure("write", temporary, error);
    }
    error = os::Close(handle);
    if (error != os::kOk) {
      os::Unlink(temporary);
      return Failure("close", temporary, error);
    }
    error = os::Rename(temporary, path);
    if (error != os::kOk) {
      os::Unlink(temporary);
      return Failure("rename", path, error);
    }
    return Status::Ok();
  }

  void RemoveTemporariesOlderThan(clk::TimePoint before) override {
    for (const os::Entry& entry : os::ListWorkingDirectory(kTemporaryPrefix)) {
      if (entry.regular && IsTemporaryName(entry.name) && entry.modified < before) {
        os::Unlink(entry.name);
      }
    }
  }
};

}  // namespace

Result<clk::TimePoint> FileSystem::RegularFileTime(const std::string& path) const {
  return ModificationTime(path);
}

Result<FileLock> FileSystem::TryLock(const std::string& path) {
  return Status::Error(core::Code::kUnsupported, "lock " + path + ": no locks on this file system");
}

Result<FileLock> FileSystem::LockWithin(const std::string& path, std::chrono::milliseconds) {
  return TryLock(path);
}

FileSystem& RealFileSystem() {
  static RealFiles fs;
  return fs;
}

}  // namespace files
