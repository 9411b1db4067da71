// The ONU history a capture keeps beside its reports: for every authorised
// ONU (by its position index), how long before the capture that wrote the
// history it was last seen ONLINE, and whether that capture saw it ONLINE.
// The file's modification time is the time of that capture, so the file's
// age alone says how old the history is: a file restored with its time kept
// stays true.
//
// From the history and one capture's statuses come the two facts the state
// reports count per ONU: a recent fibre cut (FIBER-CUT now, last ONLINE at
// most kRecentCut ago) and a drop (not ONLINE now, whatever its state, and
// last seen ONLINE by a capture at most kDropWindow ago): a drop lasts as
// long as the outage does, up to kDropWindow, and needs no capture just
// before this one.
//
// File form, text, one line each:
//   "oltsensor ONU history 1"
//   "<position> <seconds since last ONLINE, or -> <1 if ONLINE, else 0>"
//   ... ascending position, each once ...
//   "end <number of ONU lines>"
// Nothing here logs; the caller says what an ignored history means.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock.h"
#include "core/result.h"
#include "files/files.h"
#include "oltclient/fiberhome.h"
#include "util/escaped_text.h"
#include "util/onu_identity.h"

namespace util {

// A cut whose ONU was ONLINE at most this long ago is recent: an ONU dead
// for longer is a cancelled customer or a removed drop, not an outage.
inline constexpr std::chrono::hours kRecentCut{24};
// An ONU down for longer than this is no longer a drop: an outage shows for
// the hour an operator needs to see it, and old dead ONUs never count.
inline constexpr std::chrono::minutes kDropWindow{60};

inline constexpr std::string_view kOnuHistoryHeader = "oltsensor ONU history 1";
// Larger than the history of any OLT (32,768 ONUs take under 1 MiB).
inline constexpr size_t kOnuHistoryMaxBytes = 4u << 20;

// Seconds since the last ONLINE sighting of an ONU never seen ONLINE.
inline constexpr uint32_t kNeverOnline = UINT32_MAX;

// One ONU of the history.
struct HistoryEntry {
  uint32_t Oid = 0;                         // the position index
  uint32_t SinceOnline = kNeverOnline;      // seconds before the history's time
  bool Online = false;                      // ONLINE at the history's time
};

// A history as read: its entries, ascending Oid, each once, and its time.
struct OnuHistory {
  clk::TimePoint written{};
  std::vector<HistoryEntry> entries;
};

enum class HistoryFound : uint8_t {
  kMissing,  // no file: the first capture of the OLT
  kUsable,   // `history` holds it
  kIgnored,  // torn or foreign: `why` says which
};

struct HistoryRead {
  HistoryFound found = HistoryFound::kMissing;
  OnuHistory history;
  std::string why;  // with kIgnored, e.g. "incompleto: sem linha final"
  // With kUsable, for a file dated more than kFutureTolerance ahead of the
  // clock: the line the capture logs (msg::HistoryAhead); empty otherwise.
  EscapedText ahead;
};

// The text of `entries` (ascending Oid, each once) in the file form.
std::string FormatOnuHistory(std::span<const HistoryEntry> entries);

// The entries of `bytes` in the file form; fails with "foreign: ..." when
// the first line is not kOnuHistoryHeader, "torn: ..." when anything after
// it is not of the form (a cut-short file has no end line).
core::Result<std::vector<HistoryEntry>> ParseOnuHistory(std::string_view bytes);

// Reads `file` through `fs`: missing when there is no such file; ignored
// when it is no readable regular file, larger than kOnuHistoryMaxBytes, or
// fails ParseOnuHistory. A history modified more than a minute after
// clock.Now() was written before the clock was set back (an NTP step, a
// resumed machine): it is usable, read as written at clock.Now(), so its
// ONUs keep their ages relative to its own time, and `ahead` says so.
HistoryRead ReadOnuHistory(const std::string& file, const files::FileSystem& fs,
                           const clk::Clock& clock);

// What the state reports need of one ONU that is recently cut or dropped.
struct OnuFact {
  uint32_t Oid = 0;
  bool RecentFiberCut = false;
  bool Dropped = false;
  OnuMac Mac;  // Length 0 when the authorisation list gave none (OnuIdentity shows it)
};

// The facts of one capture for the state reports. Default: a history with
// nothing to report.
struct OnuHistoryFacts {
  bool Starts = false;          // no usable history before this capture
  std::vector<OnuFact> Onus;    // ascending Oid: only ONUs recently cut or dropped

  // The fact of the ONU at `oid`, or null when it is neither.
  const OnuFact* Find(uint32_t oid) const;
};

// One capture applied to the history.
struct HistoryUpdate {
  std::vector<HistoryEntry> entries;  // the history to write: this capture's ONUs
  OnuHistoryFacts facts;
};

// Applies the capture of `statuses` (any order; a position given twice
// counts once, its first record) at clock.Now() to `before`. ONUs not in
// `statuses` drop out. `macs` (sorted) gives the MACs of the facts; when
// `statuses` are one for one the positions added to `macs`, in their order
// of Add (a capture's are), their order by position is taken from `macs`
// rather than sorted again.
// Without a usable history, Starts is set and there are no facts. A history
// written after now counts as written now.
HistoryUpdate UpdateOnuHistory(const HistoryRead& before,
                               std::span<const oltclient::OnuOnlineStatus> statuses,
                               const OnuMacs& macs, const clk::Clock& clock);

// Replaces `file` whole with `entries` (files::FileSystem::Replace).
core::Status WriteOnuHistory(const std::string& file, std::span<const HistoryEntry> entries,
                             files::FileSystem& fs);

}  // namespace util
