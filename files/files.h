// Access to the files that the sensor keeps in its working directory. Paths
// are used as given (relative to the working directory); callers make sure a
// path names no other directory.
//
// Nothing written here follows a symbolic link: a file is replaced by a
// rename, which replaces a link itself, and the in-place fallback refuses a
// link. Only regular files are read or written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "clock/clock.h"
#include "core/result.h"

namespace files {

// What a read found: the bytes and the file's modification time.
struct FileContent {
  std::string bytes;
  clk::TimePoint modified;
};

// The prefix and suffix of this program's temporary files; between them
// stand exactly kTemporaryRandomDigits lower-case hexadecimal digits.
inline constexpr std::string_view kTemporaryPrefix = ".oltsensor-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr size_t kTemporaryRandomDigits = 16;

// Whether the platform's file system compares names without regard to case
// (Windows), so that two names that differ only in case are one file.
extern const bool kNamesFoldCase;

// True when `name` (a bare file name) has the form of this program's
// temporary files.
bool IsTemporaryName(std::string_view name);

// An exclusive lock on a file, held by this process until the object is
// destroyed (or the process ends, however it ends: the operating system
// drops the lock with the process, so a killed holder leaves none behind).
// Moves, never copies.
class FileLock {
 public:
  FileLock() = default;
  // A lock held until `release` runs: when this object is destroyed or
  // assigned over (the file system's own use).
  explicit FileLock(std::function<void()> release) : release_(std::move(release)) {}
  FileLock(FileLock&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // True while this object holds a lock.
  bool held() const { return static_cast<bool>(release_); }

 private:
  void Release() {
    if (release_) std::exchange(release_, nullptr)();
  }

  std::function<void()> release_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The modification time of `path`, following symbolic links. Fails when
  // the file is missing or cannot be looked up. A time beyond what
  // clk::TimePoint holds is given as its nearest end (see clk::FromUnixTime).
  virtual core::Result<clk::TimePoint> ModificationTime(const std::string& path) const = 0;

  // The modification time of `path` when it is a regular file (a symbolic
  // link is followed); fails for a directory, a FIFO, a device or a missing
  // file, and never blocks. The base gives ModificationTime's answer: right
  // for a file system that holds nothing but regular files.
  virtual core::Result<clk::TimePoint> RegularFileTime(const std::string& path) const;

  // Takes the exclusive lock of the lock file `path` without waiting,
  // creating an empty file when there is none (a symbolic link at `path` is
  // not followed). The lock is a byte-range or whole-file lock of the
  // operating system, never the file's existence: the file stays when the
  // lock is dropped, and its content means nothing. Fails with code
  // core::Code::kBusy when another holder has the lock (nothing is waited
  // for), or with kFileWrite and "open <path>: <reason>" or "lock <path>:
  // <reason>" when the file cannot be opened or locked. The base takes no
  // lock: it fails with kUnsupported, so a file system without locks never
  // lets a caller believe it holds one.
  virtual core::Result<FileLock> TryLock(const std::string& path);

  // TryLock, again and again while another holder has the lock, for up to
  // `patience`: the lock as soon as its holder drops it, or kBusy when it is
  // still held at the end (any other failure at once, as TryLock gives it).
  // The base tries once, without waiting: a file system that cannot wait
  // never holds a caller up.
  virtual core::Result<FileLock> LockWithin(const std::string& path,
                                            std::chrono::milliseconds patience);

  // The whole content of the regular file `path` (a symbolic link is
  // followed) and its modification time. Opening never blocks: a FIFO, a
  // device or a directory fails as unreadable without being read. A file of
  // more than `maxBytes` bytes fails as too large, having read no more than
  // maxBytes + 1 of them. The error's code says why: kNotFound when nothing
  // is at `path` (nor at the end of its link), kTooLarge, or kFileRead for
  // the rest (no access, not a regular file, a failed read).
  virtual core::Result<FileContent> ReadAll(const std::string& path, size_t maxBytes) const = 0;

  // Replaces `path` with `data` so that a concurrent reader sees either the
  // old content or the new one, never a part: the data goes to a fresh
  // temporary file in the same directory, with a short name of fixed length
  // (kTemporaryPrefix, random digits, kTemporarySuffix), which is then
  // renamed over `path`. The final file gets the permission bits a direct
  // creation would give (0644 less the umask). A symbolic link at `path` is
  // replaced, never followed.
  //
  // When the directory refuses a new file (no permission to create one)
  // while `path` itself may be written, `path` is written in place instead:
  // a symbolic link or a file that is not regular is refused. A reader at
  // the same moment may then see a part of `data`. The data are flushed to
  // the disk before success is reported; a write that fails after
  // truncating leaves the file empty and puts the old modification time
  // back, so a failed write leaves neither a part of `data` nor a fresh time
  // on the file.
  //
  // On any failure `path` keeps its old content and modification time (or
  // stays missing), except that a failed in-place write empties it, and no
  // temporary file is left behind.
  virtual core::Status Replace(const std::string& path, std::string_view data) = 0;

  // Removes from the working directory this program's temporary files (see
  // IsTemporaryName) that are regular files last modified before `before`:
  // those of a process killed between its write and its rename. Anything
  // else is left alone. Failures are ignored; nothing is reported.
  virtual void RemoveTemporariesOlderThan(clk::TimePoint before) = 0;
};

// The operating system's file system.
FileSystem& RealFileSystem();

}  // namespace files
