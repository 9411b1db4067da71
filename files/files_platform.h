// What the file system needs from the operating system, one implementation
// per platform (files_posix.cpp, files_windows.cpp); files.cpp keeps the
// policy of files.h on top. Internal to the file layer.
//
// Contract: each function is one system call or a thin wrapper around one.
// A failure returns the system's code (errno, or GetLastError's value),
// never 0; success returns kOk. ErrorText gives the code's one-line reason,
// which the caller puts after the call's name and the path ("open x: ...").
// A handle is a file descriptor or a HANDLE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"

namespace files::platform {

using Handle = std::intptr_t;
using Error = unsigned long;
inline constexpr Error kOk = 0;

// The reason for `error` in one line: strerror's text, or the Windows text
// with the code in parentheses.
std::string ErrorText(Error error);

// True when a creation failed because a file of that name exists.
bool AlreadyExists(Error error);

// True when an open or a look-up failed because nothing is at the path (or
// a directory on the way to it is missing).
bool IsMissing(Error error);

// True when a creation failed because the directory takes no new file.
bool CreationRefused(Error error);

// The access and modification times of an open file, kept as the platform
// keeps them, to be put back with SetTimes.
struct SavedTimes {
  std::int64_t words[4] = {};
};

// What Stat found on an open file. `regular` is false for a directory, a
// link or other reparse point, a FIFO, a device, and on Windows for a handle
// whose information cannot be read.
struct FileInfo {
  bool regular = false;
  std::uint64_t size = 0;
  clk::TimePoint modified;
  SavedTimes times;
};

// One entry of the working directory that ListWorkingDirectory returns.
struct Entry {
  std::string name;  // on Windows, characters beyond ASCII read as '?'
  bool regular = false;  // a regular file, not a link or directory
  clk::TimePoint modified;
};

// The modification time of `path`, following a symbolic link.
Error ModificationTime(const std::string& path, clk::TimePoint& modified);

// Opens `path` for reading, following a symbolic link, without ever
// blocking (a FIFO opens at once).
Error OpenForRead(const std::string& path, Handle& handle);

// Opens `path` for writing without following a link: created when missing
// if `create` says so, never truncated.
Error OpenForWrite(const std::string& path, bool create, Handle& handle);

// Creates `path` for writing; fails (AlreadyExists) when any file of that
// name exists. The file gets the bits of a direct creation (0644 less the
// umask).
Error CreateExclusive(const std::string& path, Handle& handle);

Error Stat(Handle handle, FileInfo& info);

// Opens (creating it when missing, 0644 less the umask) `path` for taking
// a lock on it, without following a symbolic link and without blocking.
Error OpenLockFile(const std::string& path, Handle& handle);

// Takes the exclusive lock of the open file without waiting: flock on
// POSIX, LockFileEx of its first byte on Windows. `busy` tells a lock held
// elsewhere from another failure.
Error TryLockExclusive(Handle handle, bool& busy);
// Lets `time` pass (nanosleep, Sleep): between two tries of a lock.
void Pause(std::chrono::milliseconds time);

// Reads at most `room` bytes; `got` is 0 at the end of the file.
Error ReadSome(Handle handle, char* buffer, size_t room, size_t& got);

// Writes all of `data`, resuming after short writes.
Error WriteAll(Handle handle, std::string_view data);

// Empties the file.
Error Truncate(Handle handle);

// Sends the file's data to the disk.
Error Flush(Handle handle);

Error SetTimes(Handle handle, const SavedTimes& times);

Error Close(Handle handle);

// Renames `from` over `to`, replacing a file at `to`.
Error Rename(const std::string& from, const std::string& to);

// Removes `path`; a failure is ignored.
void Unlink(const std::string& path);

// The entries of the working directory whose names begin with `prefix`; an
// unreadable directory or entry is left out.
std::vector<Entry> ListWorkingDirectory(std::string_view prefix);

}  // namespace files::platform
