// The ONU history a capture keeps beside its reports: for every authorised
// ONU (by its position index), how long before the capture that wrote the
// history it was last seen ONLINE, and whether that capture saw it ONLINE.
// The file's modification time is the time of that capture, so the file's
// age alone says how old the history is: a file restored with its time kept
// stays true.
//
// From the history and one capture's statuses come the two facts the state
// reports count per ONU: a recent fibre cut (FIBER-CUT now, last ONLINE at
// most kRecentCut ago) and a drop (ONLINE in the previous capture, when that
// capture is at most kDropWindow older, and not ONLINE now).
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

namespace util {

// A cut whose ONU was ONLINE at most this long ago is recent: an ONU dead
// for longer is a cancelled customer or a removed drop, not an outage.
inline constexpr std::chrono::hours kRecentCut{24};
// A previous capture older than this no longer tells what dropped "since the
// last read": with five-minute captures it allows two missed ones.
inline constexpr std::chrono::minutes kDropWindow{15};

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
  kIgnored,  // torn, foreign or future-dated: `why` says which
};

struct HistoryRead {
  HistoryFound found = HistoryFound::kMissing;
  OnuHistory history;
  std::string why;  // with kIgnored, e.g. "incompleto: sem linha final"
};

// The text of `entries` (ascending Oid, each once) in the file form.
std::string FormatOnuHistory(std::span<const HistoryEntry> entries);

// The entries of `bytes` in the file form; fails with "foreign: ..." when
// the first line is not kOnuHistoryHeader, "torn: ..." when anything after
// it is not of the form (a cut-short file has no end line).
core::Result<std::vector<HistoryEntry>> ParseOnuHistory(std::string_view bytes);

// Reads `file` through `fs`: missing when there is no such file; ignored
// when it is no readable regular file, larger than kOnuHistoryMaxBytes,
// fails ParseOnuHistory, or was modified more than a minute after
// clock.Now() ("dated <N> minutes ahead of the clock").
HistoryRead ReadOnuHistory(const std::string& file, const files::FileSystem& fs,
                           const clk::Clock& clock);

// The MAC of one ONU as the authorisation list gave it: its first 7 octets
// and its length. Kept for every ONU while the statuses are read, so small.
struct OnuMac {
  uint32_t Oid = 0;
  uint8_t Length = 0;
  char Octets[7] = {};
};

// The octets in lower-case hexadecimal, colon-separated ("00:0a:01:03:00:01");
// octets beyond the seventh are not kept and not shown.
std::string FormatMac(const OnuMac& mac);

// What the state reports need of one ONU that is recently cut or dropped.
struct OnuFact {
  uint32_t Oid = 0;
  bool RecentFiberCut = false;
  bool Dropped = false;
  OnuMac Mac;  // Length 0 when the authorisation list gave none
};

// The facts of one capture for the state reports. Default: a history with
// nothing to report.
struct OnuHistoryFacts {
  bool Starts = false;          // no usable history before this capture
  bool HasPrevious = false;     // the previous capture is within kDropWindow
  clk::LocalTime Previous;      // its local time, when HasPrevious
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
// `statuses` drop out. `macs` (ascending Oid) gives the MACs of the facts.
// Without a usable history, Starts is set and there are no facts. A history
// written after now (within the tolerated minute) counts as written now.
HistoryUpdate UpdateOnuHistory(const HistoryRead& before,
                               std::span<const oltclient::OnuOnlineStatus> statuses,
                               std::span<const OnuMac> macs, const clk::Clock& clock);

// Replaces `file` whole with `entries` (files::FileSystem::Replace).
core::Status WriteOnuHistory(const std::string& file, std::span<const HistoryEntry> entries,
                             files::FileSystem& fs);

}  // namespace util
