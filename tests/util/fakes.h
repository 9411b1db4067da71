// The file system, the clock and the OLT of the util tests: files in memory,
// each with its modification time, a clock that stands where a test puts it,
// and an OLT that answers each reading with what the test sets.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/olt.h"

namespace util::fakes {

class FakeClock final : public clk::Clock {
 public:
  clk::TimePoint now;
  clk::LocalTime local;  // what ToLocal gives, for any time
  mutable std::vector<clk::TimePoint> localised;  // every time ToLocal was given

  clk::TimePoint Now() const override { return now; }
  clk::LocalTime ToLocal(clk::TimePoint t) const override {
    localised.push_back(t);
    return local;
  }
};

class MemoryFileSystem final : public files::FileSystem {
 public:
  struct File {
    std::string bytes;
    clk::TimePoint modified;
    bool readable = true;  // false: it can be looked up, not read (a directory, no access)
  };
  std::map<std::string, File> files;
  std::map<std::string, std::string> refused;  // path -> the error of a failed Replace
  clk::TimePoint now;                          // the time a Replace gives its file
  // What was asked of it, in order: "replace <path>", "remove temporaries".
  std::vector<std::string> calls;
  std::string lastData;  // what the last Replace was given, written or refused
  // Every read: the path and the limit it was given.
  mutable std::vector<std::pair<std::string, size_t>> reads;
  // When set, called before every look at a file (its time or its bytes):
  // what another process does between one look and the next.
  std::function<void()> beforeLook;

  core::Result<clk::TimePoint> ModificationTime(const std::string& path) const override {
    if (beforeLook) beforeLook();
    const auto it = files.find(path);
    if (it == files.end()) return core::Status::Error(core::Code::kNotFound, "stat " + path + ": missing");
    return it->second.modified;
  }
  core::Result<files::FileContent> ReadAll(const std::string& path,
                                          size_t maxBytes) const override {
    if (beforeLook) beforeLook();
    reads.emplace_back(path, maxBytes);
    const auto it = files.find(path);
    if (it == files.end()) {
      return core::Status::Error(core::Code::kNotFound, "open " + path + ": missing");
    }
    if (!it->second.readable) {
      return core::Status::Error(core::Code::kFileRead, "open " + path + ": not a regular file");
    }
    if (it->second.bytes.size() > maxBytes) {
      return core::Status::Error(core::Code::kTooLarge, "read " + path + ": too large");
    }
    return files::FileContent{it->second.bytes, it->second.modified};
  }
  core::Status Replace(const std::string& path, std::string_view data) override {
    calls.push_back("replace " + path);
    lastData = data;
    const auto it = refused.find(path);
    if (it != refused.end()) return core::Status::Error(core::Code::kFileWrite, it->second);
    files[path] = File{std::string(data), now};
    return core::Status::Ok();
  }
  void RemoveTemporariesOlderThan(clk::TimePoint) override { calls.push_back("remove temporaries"); }
  // Only a readable file is a regular one here.
  core::Result<clk::TimePoint> RegularFileTime(const std::string& path) const override {
    if (beforeLook) beforeLook();
    const auto it = files.find(path);
    if (it == files.end()) return core::Status::Error(core::Code::kNotFound, "stat " + path + ": missing");
    if (!it->second.readable) {
      return core::Status::Error(core::Code::kFileRead, "stat " + path + ": not a regular file");
    }
    return it->second.modified;
  }
  // A lock is held while its FileLock lives; `locked` holds the paths of
  // those held, and a test may put a path there to stand for another process.
  std::set<std::string> locked;
  core::Result<files::FileLock> TryLock(const std::string& path) override {
    if (!locked.insert(path).second) {
      return core::Status::Error(core::Code::kBusy, "lock " + path + ": held by another process");
    }
    return files::FileLock([this, path] { locked.erase(path); });
  }

  // A caller that waits for a lock: `waits` keeps the patience of every
  // LockWithin, and `whileWaiting`, when set, is what the other holder does
  // meanwhile (ends its capture: writes its files, leaves `locked`); unset,
  // the holder keeps the lock through the whole wait.
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> whileWaiting;
  core::Result<files::FileLock> LockWithin(const std::string& path,
                                           std::chrono::milliseconds patience) override {
    waits.push_back(patience);
    if (locked.count(path) != 0 && whileWaiting) whileWaiting();
    return TryLock(path);
  }

  // The paths of the Replace calls, in order.
  std::vector<std::string> Replaced() const {
    std::vector<std::string> paths;
    for (const std::string& call : calls) {
      if (call.starts_with("replace ")) paths.push_back(call.substr(8));
    }
    return paths;
  }
};

// An OLT whose readings give what the test put in them: a good read (the
// default: empty lists, no table offered), a failure of any step (with its
// QueryStep for the authorisation list and the statuses), or fewer statuses
// than the ONUs asked. It records every reading it was asked for.
class FakeOlt final : public oltclient::Olt {
 public:
  oltclient::QueryResult<std::vector<oltclient::Auth>> authList = std::vector<oltclient::Auth>();
  oltclient::QueryResult<std::vector<oltclient::OnuOnlineStatus>> status =
      std::vector<oltclient::OnuOnlineStatus>();
  core::Result<std::vector<oltclient::OnuSignal>> signal = std::vector<oltclient::OnuSignal>();
  core::Result<oltclient::OltHealth> health = oltclient::OltHealth();

  // What was asked of it, in order: "auth list", "status", "signal", "health".
  std::vector<std::string> calls;
  // The positions each status reading was given.
  std::vector<std::vector<uint32_t>> statusAsked;

  oltclient::QueryResult<std::vector<oltclient::Auth>> ReadAuthList() override {
    calls.push_back("auth list");
    return authList;
  }
  oltclient::QueryResult<std::vector<oltclient::OnuOnlineStatus>> ReadStatus(
      const std::vector<uint32_t>& ids) override {
    calls.push_back("status");
    statusAsked.push_back(ids);
    return status;
  }
  core::Result<std::vector<oltclient::OnuSignal>> ReadSignal() override {
    calls.push_back("signal");
    return signal;
  }
  core::Result<oltclient::OltHealth> ReadHealth() override {
    calls.push_back("health");
    return health;
  }
};

}  // namespace util::fakes
