#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/windows_error.h"
#include "files/files.h"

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

// 100-nanosecond ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr int64_t kTicksTo1970 = 116444736000000000LL;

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

// A temporary name beside `path` that no other process or call picks: the
// process ID, a per-process counter and a random part.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}() ^ static_cast<unsigned>(GetTickCount());
  const auto slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%lu-%u-%08x",
                static_cast<unsigned long>(GetCurrentProcessId()), counter.fetch_add(1), salt);
  return dir + "." + base + suffix;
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
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime) -
        kTicksTo1970;
    const auto sinceEpoch = std::chrono::duration<int64_t, std::ratio<1, 10000000>>(ticks);
    return clk::TimePoint(std::chrono::duration_cast<clk::TimePoint::duration>(sinceEpoch));
  }

  Result<std::string> ReadAll(const std::string& path) const override {
    DWORD error = ERROR_SUCCESS;
    const HANDLE handle = Open(path, GENERIC_READ, OPEN_EXISTING, error);
    if (handle == INVALID_HANDLE_VALUE) return Failure("open", path, error);
    std::string content;
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 30)) {
      content.reserve(static_cast<size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
        error = GetLastError();
        CloseHandle(handle);
        return Failure("read", path, error);
      }
      if (n == 0) break;
      content.append(buffer, n);
    }
    CloseHandle(handle);
    return content;
  }

  Status WriteInPlace(const std::string& path, std::string_view data) override {
    DWORD error = ERROR_SUCCESS;
    // CREATE_ALWAYS: created if missing, truncated if present.
    const HANDLE handle = Open(path, GENERIC_WRITE, CREATE_ALWAYS, error);
    if (handle == INVALID_HANDLE_VALUE) return Failure("open", path, error);
    if (!WriteAllTo(handle, data, error)) {
      CloseHandle(handle);
      return Failure("write", path, error);
    }
    if (!CloseHandle(handle)) return Failure("close", path, GetLastError());
    return Status::Ok();
  }

  Status Replace(const std::string& path, std::string_view data) override {
    const std::string temporary = TemporaryNameFor(path);
    DWORD error = ERROR_SUCCESS;
    const HANDLE handle = Open(temporary, GENERIC_WRITE, CREATE_NEW, error);
    if (handle == INVALID_HANDLE_VALUE) return Failure("open", temporary, error);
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
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace files
