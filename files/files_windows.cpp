// The file layer's system calls on Windows (files_platform.h).
//
// File names arrive as narrow strings from the command line, which the C
// runtime hands to main() in the active code page (the "ANSI" code page of
// the probe's Windows). They are read in that same code page here, so a
// name means the file the caller typed. Permission bits have no meaning on
// Windows: files are created with the directory's default access.
//
// Every handle shares reading, writing and deletion, so that concurrent
// sensor processes never fail on a sharing violation and a rename over a
// report file succeeds while another process is reading it.

#include <windows.h>

#include <cstdint>

#include "clock/file_time.h"
#include "core/windows_error.h"
#include "files/files.h"
#include "files/files_platform.h"

namespace files {

// NTFS and FAT compare names without regard to case.
const bool kNamesFoldCase = true;

}  // namespace files

namespace files::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// Opens `path` with the given access, creation rule and flags.
Error Open(const std::string& path, DWORD access, DWORD creation, DWORD flags, Handle& handle) {
  const std::wstring wide = WideName(path);
  if (wide.empty()) return ERROR_INVALID_NAME;
  const HANDLE opened =
      CreateFileW(wide.c_str(), access, kShareAll, nullptr, creation, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return GetLastError();
  handle = reinterpret_cast<Handle>(opened);
  return kOk;
}

HANDLE Native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

Error Done(BOOL ok) { return ok ? kOk : GetLastError(); }

clk::TimePoint FromFileTime(const FILETIME& time) {
  return clk::FromFileTimeTicks((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

std::int64_t Word(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

FILETIME FileTime(std::int64_t word) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(word) & 0xffffffffu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(word) >> 32);
  return time;
}

}  // namespace

std::string ErrorText(Error error) { return core::WindowsErrorText(error); }

bool AlreadyExists(Error error) { return error == ERROR_FILE_EXISTS; }

bool IsMissing(Error error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CreationRefused(Error error) { return error == ERROR_ACCESS_DENIED; }

Error ModificationTime(const std::string& path, clk::TimePoint& modified) {
  // Opening (rather than GetFileAttributesExW, which describes a link
  // itself) is what follows a symbolic link to its target. Backup semantics
  // let a directory be opened too: like stat(), any file counts.
  Handle handle = 0;
  Error error = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, handle);
  if (error != kOk) return error;
  BY_HANDLE_FILE_INFORMATION info;
  error = Done(GetFileInformationByHandle(Native(handle), &info));
  CloseHandle(Native(handle));
  if (error == kOk) modified = FromFileTime(info.ftLastWriteTime);
  return error;
}

Error OpenForRead(const std::string& path, Handle& handle) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT a symbolic link is followed; a
  // pipe opens without waiting.
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
}

Error OpenForWrite(const std::string& path, bool create, Handle& handle) {
  return Open(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
              create ? OPEN_ALWAYS : OPEN_EXISTING,
              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, handle);
}

Error CreateExclusive(const std::string& path, Handle& handle) {
  return Open(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, handle);
}

Error OpenLockFile(const std::string& path, Handle& handle) {
  return Open(path, GENERIC_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
              handle);
}

Error TryLockExclusive(Handle handle, bool& busy) {
  OVERLAPPED at = {};
  if (LockFileEx(Native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return kOk;
  }
  const Error error = GetLastError();
  busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
  return error;
}

Error Stat(Handle handle, FileInfo& info) {
  // Regular: a plain file on disk, not a directory, a link or other reparse
  // point, a pipe, a console or another device.
  info = FileInfo();
  if (GetFileType(Native(handle)) != FILE_TYPE_DISK) return kOk;
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(Native(handle), &found)) return kOk;
  info.regular =
      (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  info.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  info.modified = FromFileTime(found.ftLastWriteTime);
  info.times.words[0] = Word(found.ftLastAccessTime);
  info.times.words[1] = Word(found.ftLastWriteTime);
  return kOk;
}

Error ReadSome(Handle handle, char* buffer, size_t room, size_t& got) {
  DWORD n = 0;
  if (!ReadFile(Native(handle), buffer, static_cast<DWORD>(room), &n, nullptr)) {
    return GetLastError();
  }
  got = n;
  return kOk;
}

Error WriteAll(Handle handle, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(Native(handle), data.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data.remove_prefix(written);
  }
  return kOk;
}

Error Truncate(Handle handle) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(Native(handle), zero, nullptr, FILE_BEGIN)) return GetLastError();
  return Done(SetEndOfFile(Native(handle)));
}

Error Flush(Handle handle) { return Done(FlushFileBuffers(Native(handle))); }

Error SetTimes(Handle handle, const SavedTimes& times) {
  const FILETIME accessed = FileTime(times.words[0]);
  const FILETIME written = FileTime(times.words[1]);
  return Done(SetFileTime(Native(handle), nullptr, &accessed, &written));
}

void Pause(std::chrono::milliseconds time) {
  Sleep(time.count() > 0 ? static_cast<DWORD>(time.count()) : 0);
}

Error Close(Handle handle) { return Done(CloseHandle(Native(handle))); }

// A plain rename fails on Windows when the target exists, hence
// MOVEFILE_REPLACE_EXISTING. Windows also refuses to replace a file that
// some process has open at that moment: another sensor printing it (for a
// few milliseconds), or a virus scanner or indexer. Such a refusal is tried
// again for up to a quarter of a second before it counts.
Error Rename(const std::string& from, const std::string& to) {
  const std::wstring wideFrom = WideName(from);
  const std::wstring wideTo = WideName(to);
  if (wideFrom.empty() || wideTo.empty()) return ERROR_INVALID_NAME;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return kOk;
    const Error error = GetLastError();
    const bool transient = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                           error == ERROR_LOCK_VIOLATION;
    if (!transient || attempt == 9) return error;
    Sleep(25);
  }
}

void Unlink(const std::string& path) {
  const std::wstring wide = WideName(path);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

std::vector<Entry> ListWorkingDirectory(std::string_view prefix) {
  std::vector<Entry> entries;
  const std::wstring pattern = WideName(std::string(prefix) + "*");
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name;
    for (const wchar_t* c = found.cFileName; *c != L'\0'; ++c) {
      name += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    const bool regular =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    entries.push_back({std::move(name), regular, FromFileTime(found.ftLastWriteTime)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

}  // namespace files::platform
