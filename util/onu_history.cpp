#include "util/onu_history.h"

#include "util/capture_times.h"
#include "util/messages.h"
#include "util/position_sort.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/decimal.h"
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

// "<position> <seconds or -> <0|1>".
bool ParseEntry(std::string_view line, HistoryEntry& entry) {
  if (!TakeNumber(line, entry.Oid)) return false;
  if (line.starts_with("- ")) {
    entry.SinceOnline = kNeverOnline;
    line.remove_prefix(2);
  } else if (!TakeNumber(line, entry.SinceOnline) || entry.SinceOnline == kNeverOnline) {
    return false;
  }
  if (line != "0" && line != "1") return false;
  entry.Online = line == "1";
  return true;
}

// A decimal number at `*at`, of at most 10 digits and below kNeverOnline,
// ended by a space: `*at` is left after that space. False, `*at`
// unchanged, otherwise.
inline bool TakeShortNumber(const char** at, const char* end, uint32_t& value) {
  const char* p = *at;
  // At most 10 digits and the space are read.
  const char* const stop = end - p > 11 ? p + 11 : end;
  uint64_t v = 0;
  const char* const first = p;
  for (unsigned digit = 0; p != stop && (digit = static_cast<unsigned char>(*p - '0')) <= 9; ++p) {
    v = v * 10 + digit;
  }
  if (p == first || p == stop || *p != ' ' || v >= kNeverOnline) return false;
  value = static_cast<uint32_t>(v);
  *at = p + 1;
  return true;
}

// The entry line at the start of `rest` when it is of the common form,
// "<digits> <digits or -> <0|1>" and its line feed, with numbers of at most
// 10 digits below kNeverOnline: `rest` is left after it. False, `rest`
// unchanged, for any other line, which ParseEntry then reads and explains.
// In one pass over the bytes, without first finding the line's end: a
// history holds a line per ONU.
inline bool TakeCommonEntry(std::string_view& rest, HistoryEntry& entry) {
  const char* p = rest.data();
  const char* const end = p + rest.size();
  if (!TakeShortNumber(&p, end, entry.Oid)) return false;
  if (end - p >= 2 && p[0] == '-' && p[1] == ' ') {
    entry.SinceOnline = kNeverOnline;
    p += 2;
  } else if (!TakeShortNumber(&p, end, entry.SinceOnline)) {
    return false;
  }
  if (end - p < 2 || (p[0] != '0' && p[0] != '1') || p[1] != '\n') return false;
  entry.Online = p[0] == '1';
  rest.remove_prefix(static_cast<size_t>(p + 2 - rest.data()));
  return true;
}

// The line feeds in `bytes`, counted eight bytes a step (each byte's count
// kept in its own byte for up to 255 steps): a history's entries are
// reserved by its lines.
size_t CountLineFeeds(std::string_view bytes) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  constexpr uint64_t kFeeds = 0x0A0A0A0A0A0A0A0Au;
  constexpr uint64_t kPairs = 0x00FF00FF00FF00FFu;
  size_t count = 0;
  size_t i = 0;
  while (bytes.size() - i >= 8) {
    uint64_t counts = 0;  // per byte
    for (size_t steps = 0; steps < 255 && bytes.size() - i >= 8; ++steps, i += 8) {
      uint64_t w = 0;
      std::memcpy(&w, bytes.data() + i, 8);
      const uint64_t x = w ^ kFeeds;  // line feeds become zero bytes
      counts += (~(((x & kLow) + kLow) | x) & kHigh) >> 7;
    }
    const uint64_t pairs = (counts & kPairs) + ((counts >> 8) & kPairs);
    count += static_cast<size_t>((pairs * 0x0001000100010001u) >> 48);
  }
  for (; i < bytes.size(); ++i) count += bytes[i] == '\n';
  return count;
}

core::Status Torn(const std::string& why) { return core::Status::Error(msg::HistoryTorn(why)); }

uint32_t Seconds(clk::TimePoint::duration d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (seconds <= 0) return 0;
  if (seconds >= static_cast<int64_t>(kNeverOnline)) return kNeverOnline - 1;
  return static_cast<uint32_t>(seconds);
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
    at = core::PutDecimalDigits(at, entry.Oid);
    *at++ = ' ';
    if (entry.SinceOnline == kNeverOnline) {
      *at++ = '-';
    } else {
      at = core::PutDecimalDigits(at, entry.SinceOnline);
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
  entries.reserve(CountLineFeeds(rest));
  while (true) {
    HistoryEntry common;
    std::string_view after = rest;
    if (TakeCommonEntry(after, common) &&
        (entries.empty() || entries.back().Oid < common.Oid)) {
      entries.push_back(common);
      rest = after;
      continue;
    }
    // Any other line, and one out of order, read line by line.
    if (!NextLine(rest, line)) return Torn(msg::HistoryNoEndLine());
    if (line.starts_with("end ")) break;
    HistoryEntry entry;
    if (!ParseEntry(line, entry)) {
      return Torn(msg::HistoryLineNoOnu(entries.size() + 2));
    }
    if (!entries.empty() && entries.back().Oid >= entry.Oid) {
      return Torn(msg::HistoryLineOutOfOrder(entries.size() + 2));
    }
    entries.push_back(entry);
  }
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
  const clk::TimePoint now = clock.Now();
  if (content.modified > now + kFutureTolerance) {
    read.found = HistoryFound::kIgnored;
    const auto ahead = std::chrono::duration_cast<std::chrono::minutes>(content.modified - now);
    read.why = msg::HistoryFromFuture(ahead.count());
    return read;
  }
  core::Result<std::vector<HistoryEntry>> entries = ParseOnuHistory(content.bytes);
  if (!entries.ok()) {
    read.found = HistoryFound::kIgnored;
    read.why = entries.error();
    return read;
  }
  read.found = HistoryFound::kUsable;
  read.history.written = content.modified;
  read.history.entries = std::move(entries).value();
  return read;
}

std::string FormatMac(const OnuMac& mac) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  const size_t length = std::min<size_t>(mac.Length, sizeof mac.Octets);
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) out.push_back(':');
    const auto octet = static_cast<unsigned char>(mac.Octets[i]);
    out.push_back(kHex[octet >> 4]);
    out.push_back(kHex[octet & 0xF]);
  }
  return out;
}

const OnuFact* OnuHistoryFacts::Find(uint32_t oid) const {
  const auto it = std::lower_bound(Onus.begin(), Onus.end(), oid,
                                   [](const OnuFact& f, uint32_t o) { return f.Oid < o; });
  return it != Onus.end() && it->Oid == oid ? &*it : nullptr;
}

HistoryUpdate UpdateOnuHistory(const HistoryRead& before,
                               std::span<const oltclient::OnuOnlineStatus> statuses,
                               std::span<const OnuMac> macs, const clk::Clock& clock) {
  const clk::TimePoint now = clock.Now();
  HistoryUpdate update;
  std::vector<HistoryEntry>& entries = update.entries;
  entries.reserve(statuses.size());
  for (const oltclient::OnuOnlineStatus& s : statuses) {
    entries.push_back(HistoryEntry{s.OIDNumber, s.Online, false});  // the code, for now
  }
  // Stable: of two records at one position the first one stays.
  SortByPosition(entries);
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const HistoryEntry& a, const HistoryEntry& b) {
                              return a.Oid == b.Oid;
                            }),
                entries.end());

  const bool usable = before.found == HistoryFound::kUsable;
  update.facts.Starts = !usable;
  const uint32_t elapsed = usable ? Seconds(now - before.history.written) : 0;
  const bool previousCounts = usable && now - before.history.written <= kDropWindow;
  if (previousCounts) {
    update.facts.HasPrevious = true;
    update.facts.Previous = clock.ToLocal(before.history.written);
  }
  const uint32_t recentLimit = Seconds(kRecentCut);

  auto old = before.history.entries.begin();
  const auto oldEnd = before.history.entries.end();
  auto mac = macs.begin();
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
    fact.Dropped = previousCounts && known != nullptr && known->Online && !online;
    entry.SinceOnline = online ? 0 : since;
    entry.Online = online;
    if (!fact.RecentFiberCut && !fact.Dropped) continue;
    while (mac != macs.end() && mac->Oid < entry.Oid) ++mac;
    if (mac != macs.end() && mac->Oid == entry.Oid) fact.Mac = *mac;
    update.facts.Onus.push_back(fact);
  }
  return update;
}

core::Status WriteOnuHistory(const std::string& file, std::span<const HistoryEntry> entries,
                             files::FileSystem& fs) {
  return fs.Replace(file, FormatOnuHistory(entries));
}

}  // namespace util
