#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "clock/file_time.h"
#include "core/windows_error.h"
#include "files/files.h"
#include "files/temporary_names.h"

// File names arrive as narrow strings from the command line, which the C
// runtime hands to main() in the active code page (the "ANSI" code page of
// the probe's Windows). They are read in that same code page here, so a
// name means the file the caller typed. Permission bits have no meaning on
// Windows: files are created with the directory's default access.
//
// Every handle shares reading, writing and deletion, so that concurrent
// sensor processes never fail on a sharing violation and a rename over a
// report file succeeds while another process is reading it.

namespace files {
namespace {

using core::Result;
using core::Status;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Status Failure(const std::string& what, const std::string& path, DWORD error) {
  return Status::Error(what + " " + path + ": " + core::WindowsErrorText(error));
}

// The name in UTF-16 for the wide API, read in the active code page. Empty
// when the bytes are no text in that code page.
std::wstring WideName(const std::string& path) {
  if (path.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      wide.data(), length);
  return wide;
}

// Opens `path` with the given access and creation rule; on failure returns
// INVALID_HANDLE_VALUE with `error` set.
HANDLE Open(const std::string& path, DWORD access, DWORD creation, DWORD& error,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  const std::wstring wide = WideName(path);
  if (wide.empty()) {
    error = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  // Without FILE_FLAG_OPEN_REPARSE_POINT a symbolic link is followed.
  const HANDLE handle =
      CreateFileW(wide.c_str(), access, kShareAll, nullptr, creation, flags, nullptr);
  error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return handle;
}

// Writes all of `data`, resuming after short writes. Sets `error` on failure.
bool WriteAllTo(HANDLE handle, std::string_view data, DWORD& error) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(handle, data.data(), chunk, &written, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

clk::TimePoint FromFileTime(const FILETIME& time) {
  return clk::FromFileTimeTicks((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

// True for a handle on a plain file on disk: not a directory, not a link or
// other reparse point, not a pipe, console or other device.
bool IsRegularFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Creates a temporary file beside `path` that did not exist before. Returns
// the handle and sets `name`, or INVALID_HANDLE_VALUE with `error` set.
HANDLE CreateTemporary(const std::string& path, std::string& name, DWORD& error) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  TryTemporaryNamesBeside(path, name, [&](const std::string& candidate) {
    handle = Open(candidate, GENERIC_WRITE, CREATE_NEW, error);
    return handle != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS;
  });
  return handle;
}

// Empties the file open at `handle` and gives it back the modification (and
// access) time it had before: what a failed in-place write wrote is a part
// of a document, which must not pass for a whole one, and the old time keeps
// the file from passing for a fresh one.
void UndoInPlaceWrite(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& before) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
  SetFileTime(handle, nullptr, &before.ftLastAccessTime, &before.ftLastWriteTime);
}

// Writes `path` in place without following a link and only when it is a
// regular file. A failure past the truncation leaves the file empty with its
// old times (UndoInPlaceWrite).
Status WriteRegularInPlace(const std::string& path, std::string_view data) {
  DWORD error = ERROR_SUCCESS;
  const HANDLE handle = Open(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             OPEN_ALWAYS, error,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return Failure("open", path, error);
  BY_HANDLE_FILE_INFORMATION before;
  if (!IsRegularFile(handle, before)) {
    CloseHandle(handle);
    return Status::Error("open " + path + ": not a regular file");
  }
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // FlushFileBuffers reports a write error that only shows when the data go
  // out (a network share) while the handle can still undo the write.
  if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    error = GetLastError();
  } else if (WriteAllTo(handle, data, error)) {
    if (FlushFileBuffers(handle)) {
      if (CloseHandle(handle)) return Status::Ok();
      return Failure("close", path, GetLastError());
    }
    error = GetLastError();
  }
  UndoInPlaceWrite(handle, before);
  CloseHandle(handle);
  return Failure("write", path, error);
}

void Remove(const std::string& path) {
  const std::wstring wide = WideName(path);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

// Renames `from` over `to`. Windows refuses to replace a file that some
// process has open at that moment: another sensor printing it (for a few
// milliseconds), or a virus scanner or indexer. Such a refusal is tried again
// for up to a quarter of a second before it counts.
bool RenameOver(const std::string& from, const std::string& to, DWORD& error) {
  const std::wstring wideFrom = WideName(from);
  const std::wstring wideTo = WideName(to);
  if (wideFrom.empty() || wideTo.empty()) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = GetLastError();
    const bool transient = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                           error == ERROR_LOCK_VIOLATION;
    if (!transient || attempt == 9) return false;
    Sleep(25);
  }
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<clk::TimePoint> ModificationTime(const std::string& path) const override {
    DWORD error = ERROR_SUCCESS;
    // Opening (rather than GetFileAttributesExW, which describes a link
    // itself) is what follows a symbolic link to its target. Backup
    // semantics let a directory be opened too: like stat(), any file counts.
    const HANDLE handle =
        Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, error, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return Failure("stat", path, error);
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    if (!ok) return Failure("stat", path, error);
    return FromFileTime(info.ftLastWriteTime);
  }

  ReadOutcome ReadAll(const std::string& path, size_t maxBytes) const override {
    DWORD error = ERROR_SUCCESS;
    const HANDLE handle = Open(path, GENERIC_READ, OPEN_EXISTING, error);
    if (handle == INVALID_HANDLE_VALUE) return {Failure("open", path, error)};
    BY_HANDLE_FILE_INFORMATION info;
    if (!IsRegularFile(handle, info)) {
      CloseHandle(handle);
      return {Status::Error("read " + path + ": not a regular file")};
    }
    FileContent content{std::string(), FromFileTime(info.ftLastWriteTime)};
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    content.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size, maxBytes)));
    char buffer[65536];
    for (;;) {
      const size_t room = std::min(sizeof buffer, maxBytes + 1 - content.bytes.size());
      DWORD n = 0;
      if (!ReadFile(handle, buffer, static_cast<DWORD>(room), &n, nullptr)) {
        error = GetLastError();
        CloseHandle(handle);
        return {Failure("read", path, error)};
      }
      if (n == 0) break;
      content.bytes.append(buffer, n);
      if (content.bytes.size() > maxBytes) {
        CloseHandle(handle);
        return {Status::Error("read " + path + ": larger than " + std::to_string(maxBytes) +
                              " bytes"),
                ReadFailure::kTooLarge};
      }
    }
    CloseHandle(handle);
    return {std::move(content)};
  }

  Status Replace(const std::string& path, std::string_view data) override {
    std::string temporary;
    DWORD error = ERROR_SUCCESS;
    const HANDLE handle = CreateTemporary(path, temporary, error);
    if (handle == INVALID_HANDLE_VALUE) {
      // The directory takes no new file; the file itself may still be
      // writable, as the sensor wrote its files before.
      if (error == ERROR_ACCESS_DENIED) return WriteRegularInPlace(path, data);
      return Failure("open", temporary, error);
    }
    if (!WriteAllTo(handle, data, error)) {
      CloseHandle(handle);
      Remove(temporary);
      return Failure("write", temporary, error);
    }
    if (!CloseHandle(handle)) {
      error = GetLastError();
      Remove(temporary);
      return Failure("close", temporary, error);
    }
    // A plain rename fails on Windows when the target exists.
    if (!RenameOver(temporary, path, error)) {
      Remove(temporary);
      return Failure("rename", path, error);
    }
    return Status::Ok();
  }

  void RemoveTemporariesOlderThan(clk::TimePoint before) override {
    const std::wstring pattern = WideName(std::string(kTemporaryPrefix) + "*");
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      // The names of the form are ASCII; anything else is no such name.
      std::string name;
      for (const wchar_t* c = found.cFileName; *c != L'\0'; ++c) {
        name += *c < 0x80 ? static_cast<char>(*c) : '?';
      }
      if (IsTemporaryName(name) && FromFileTime(found.ftLastWriteTime) < before) {
        DeleteFileW(found.cFileName);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace files
