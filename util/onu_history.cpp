#include "util/onu_history.h"

#include "util/capture_times.h"
#include "util/messages.h"

#include <algorithm>
#include <charconv>

#include "oltclient/utils.h"

namespace util {

namespace {

// The next line of `rest` without its line feed; false when no line feed
// ends it (a cut-short file).
bool NextLine(std::string_view& rest, std::string_view& line) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

// A decimal number that fills `text` exactly.
bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A decimal number at the start of `text`, ended by a space: `text` is left
// after that space. Read in one pass: a history holds a line per ONU.
bool TakeNumber(std::string_view& text, uint32_t& value) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == begin || stop == end || *stop != ' ') return false;
  text.remove_prefix(static_cast<size_t>(stop - begin) + 1);
  return true;
}

// The line "<position> <seconds or -> <0|1>" at the start of `rest`, with
// its line feed: `rest` is left after it. Read where it stands, without
// finding its end first: a history holds a line per ONU.
bool TakeEntry(std::string_view& rest, HistoryEntry& entry) {
  std::string_view text = rest;
  if (!TakeNumber(text, entry.Oid)) return false;
  if (text.starts_with("- ")) {
    entry.SinceOnline = kNeverOnline;
    text.remove_prefix(2);
  } else if (!TakeNumber(text, entry.SinceOnline) || entry.SinceOnline == kNeverOnline) {
    return false;
  }
  if (!text.starts_with("0\n") && !text.starts_with("1\n")) return false;
  entry.Online = text.front() == '1';
  text.remove_prefix(2);
  rest = text;
  return true;
}

core::Status Torn(const std::string& why) { return core::Status::Error(msg::HistoryTorn(why)); }

uint32_t Seconds(clk::TimePoint::duration d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (seconds <= 0) return 0;
  if (seconds >= static_cast<int64_t>(kNeverOnline)) return kNeverOnline - 1;
  return static_cast<uint32_t>(seconds);
}

// Whether `statuses` are one for one the positions of `byPosition`
// (OnuMacs::ByPosition) in their order of Add, as a capture's statuses are
// of the MACs it kept: then that is their order by position too.
bool ListedAsAdded(std::span<const oltclient::OnuOnlineStatus> statuses,
                   std::span<const uint64_t> byPosition) {
  return statuses.size() == byPosition.size() &&
         std::ranges::all_of(byPosition, [&](uint64_t row) {
           return statuses[AddOfRow(row)].OIDNumber == PositionOfRow(row);
         });
}

}  // namespace

std::string FormatOnuHistory(std::span<const HistoryEntry> entries) {
  // Written in place into room for the longest line of each ONU (two
  // 10-digit numbers, "0" or "1", three separators): a history holds a line
  // per ONU, tens of thousands of them.
  constexpr size_t kLongestLine = 10 + 1 + 10 + 1 + 1 + 1;
  std::string out(kOnuHistoryHeader.size() + 1 + entries.size() * kLongestLine, '\0');
  char* at = std::copy(kOnuHistoryHeader.begin(), kOnuHistoryHeader.end(), out.data());
  *at++ = '\n';
  for (const HistoryEntry& entry : entries) {
    at = std::to_chars(at, at + 10, entry.Oid).ptr;
    *at++ = ' ';
    if (entry.SinceOnline == kNeverOnline) {
      *at++ = '-';
    } else {
      at = std::to_chars(at, at + 10, entry.SinceOnline).ptr;
    }
    *at++ = ' ';
    *at++ = entry.Online ? '1' : '0';
    *at++ = '\n';
  }
  out.resize(static_cast<size_t>(at - out.data()));
  out.append("end ").append(std::to_string(entries.size())).push_back('\n');
  return out;
}

core::Result<std::vector<HistoryEntry>> ParseOnuHistory(std::string_view bytes) {
  std::string_view rest = bytes;
  std::string_view line;
  if (!NextLine(rest, line) || line != kOnuHistoryHeader) {
    return core::Status::Error(msg::HistoryForeignHeader(kOnuHistoryHeader));
  }
  std::vector<HistoryEntry> entries;
  while (!rest.starts_with("end ")) {
    HistoryEntry entry;
    if (!TakeEntry(rest, entry)) {
      // A file cut short ends in a line without its line feed.
      if (rest.find('\n') == std::string_view::npos) return Torn(msg::HistoryNoEndLine());
      return Torn(msg::HistoryLineNoOnu(entries.size() + 2));
    }
    if (!entries.empty() && entries.back().Oid >= entry.Oid) {
      return Torn(msg::HistoryLineOutOfOrder(entries.size() + 2));
    }
    entries.push_back(entry);
  }
  if (!NextLine(rest, line)) return Torn(msg::HistoryNoEndLine());
  uint32_t count = 0;
  if (!ParseNumber(line.substr(4), count) || count != entries.size()) {
    return Torn(msg::HistoryEndMiscounts(entries.size()));
  }
  if (!rest.empty()) return Torn(msg::HistoryBytesAfterEnd());
  return entries;
}

HistoryRead ReadOnuHistory(const std::string& file, const files::FileSystem& fs,
                           const clk::Clock& clock) {
  HistoryRead read;
  core::Result<files::FileContent> outcome = fs.ReadAll(file, kOnuHistoryMaxBytes);
  if (!outcome.ok()) {
    if (outcome.status().code() == core::Code::kTooLarge) {
      read.found = HistoryFound::kIgnored;
      read.why = msg::HistoryTooLarge(kOnuHistoryMaxBytes);
    } else if (outcome.status().code() != core::Code::kNotFound) {
      read.found = HistoryFound::kIgnored;
      read.why = msg::HistoryNoRegularFile();
    }
    return read;
  }
  files::FileContent content = std::move(outcome).value();
  core::Result<std::vector<HistoryEntry>> entries = ParseOnuHistory(content.bytes);
  if (!entries.ok()) {
    read.found = HistoryFound::kIgnored;
    read.why = entries.error();
    return read;
  }
  read.found = HistoryFound::kUsable;
  read.history.written = content.modified;
  read.history.entries = std::move(entries).value();
  const clk::TimePoint now = clock.Now();
  if (content.modified > now + kFutureTolerance) {
    // Written before the clock was set back: the ages it holds are still
    // true of its ONUs, only its time is not; starting again would forget
    // every ONLINE sighting of an outage under way.
    read.history.written = now;
    const auto ahead = std::chrono::duration_cast<std::chrono::minutes>(content.modified - now);
    read.ahead = msg::HistoryAhead(file, ahead.count());
  }
  return read;
}

const OnuFact* OnuHistoryFacts::Find(uint32_t oid) const {
  const auto it = std::lower_bound(Onus.begin(), Onus.end(), oid,
                                   [](const OnuFact& f, uint32_t o) { return f.Oid < o; });
  return it != Onus.end() && it->Oid == oid ? &*it : nullptr;
}

HistoryUpdate UpdateOnuHistory(const HistoryRead& before,
                               std::span<const oltclient::OnuOnlineStatus> statuses,
                               const OnuMacs& macs, const clk::Clock& clock) {
  const clk::TimePoint now = clock.Now();
  HistoryUpdate update;
  // The records by position, then by their place in `statuses`: of two
  // records at one position the first comes first, and is the one kept.
  std::vector<uint64_t> sorted;
  std::span<const uint64_t> order = macs.ByPosition();
  if (!ListedAsAdded(statuses, order)) {
    sorted.reserve(statuses.size());
    for (size_t k = 0; k < statuses.size(); ++k) {
      sorted.push_back(uint64_t{statuses[k].OIDNumber} << 32 | k);
    }
    std::ranges::sort(sorted);
    order = sorted;
  }
  std::vector<HistoryEntry>& entries = update.entries;
  entries.reserve(statuses.size());
  for (const uint64_t row : order) {
    const oltclient::OnuOnlineStatus& s = statuses[AddOfRow(row)];
    if (!entries.empty() && entries.back().Oid == s.OIDNumber) continue;
    entries.push_back(HistoryEntry{s.OIDNumber, s.Online, false});  // the code, for now
  }

  const bool usable = before.found == HistoryFound::kUsable;
  update.facts.Starts = !usable;
  const uint32_t elapsed = usable ? Seconds(now - before.history.written) : 0;
  const uint32_t recentLimit = Seconds(kRecentCut);
  const uint32_t dropLimit = Seconds(kDropWindow);

  auto old = before.history.entries.begin();
  const auto oldEnd = before.history.entries.end();
  for (HistoryEntry& entry : entries) {
    const uint32_t code = entry.SinceOnline;
    while (old != oldEnd && old->Oid < entry.Oid) ++old;
    const HistoryEntry* known = usable && old != oldEnd && old->Oid == entry.Oid ? &*old : nullptr;
    uint32_t since = kNeverOnline;
    if (known != nullptr && known->SinceOnline != kNeverOnline) {
      since = known->SinceOnline >= kNeverOnline - 1 - elapsed ? kNeverOnline - 1
                                                               : known->SinceOnline + elapsed;
    }
    const bool online = code == oltclient::kStatusOnline;
    OnuFact fact;
    fact.Oid = entry.Oid;
    fact.RecentFiberCut = code == oltclient::kStatusFiberCut && since <= recentLimit;
    // `since` counts from the last capture that saw it ONLINE, whatever
    // happened between: an ONU that went from POWER-CUT to OFFLINE is down
    // all the same.
    fact.Dropped = !online && since <= dropLimit;
    entry.SinceOnline = online ? 0 : since;
    entry.Online = online;
    if (!fact.RecentFiberCut && !fact.Dropped) continue;
    fact.Mac = macs.Find(entry.Oid);
    update.facts.Onus.push_back(fact);
  }
  return update;
}

core::Status WriteOnuHistory(const std::string& file, std::span<const HistoryEntry> entries,
                             files::FileSystem& fs) {
  return fs.Replace(file, FormatOnuHistory(entries));
}

}  // namespace util
