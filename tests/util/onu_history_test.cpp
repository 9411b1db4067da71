// The ONU history: its file form, how a file is judged, and what one
// capture makes of it, over files in memory and a clock that stands still.
#include "util/onu_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "oltclient/utils.h"
#include "tree_records.h"

namespace util {

namespace {

using namespace std::chrono_literals;
using testing_records::Onu;
using fakes::FakeClock;
using fakes::MemoryFileSystem;

const clk::TimePoint kNow = clk::TimePoint(1700000000s);
const std::string kFile = "olt_a_history.txt";

TEST(OnuHistoryFile, FormatsAndParsesBack) {
  const std::vector<HistoryEntry> entries = {
      {5, 0, true}, {17, 86400, false}, {4294967294u, kNeverOnline, false}};
  const std::string text = FormatOnuHistory(entries);
  EXPECT_EQ(text, "oltsensor ONU history 1\n5 0 1\n17 86400 0\n4294967294 - 0\nend 3\n");
  const auto parsed = ParseOnuHistory(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed.value().size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(parsed.value()[i].Oid, entries[i].Oid);
    EXPECT_EQ(parsed.value()[i].SinceOnline, entries[i].SinceOnline);
    EXPECT_EQ(parsed.value()[i].Online, entries[i].Online);
  }
  EXPECT_EQ(FormatOnuHistory({}), "oltsensor ONU history 1\nend 0\n");
}

// Lines of the form that the reader takes in one pass, and lines of the
// form it takes otherwise (leading zeros, the largest numbers), read alike.
TEST(OnuHistoryFile, EveryEntryLineOfTheFormIsRead) {
  struct Case {
    std::string line;
    HistoryEntry entry;
  };
  const Case cases[] = {
      {"5 0 1", {5, 0, true}},
      {"34078976 - 0", {34078976, kNeverOnline, false}},
      {"4294967294 4294967294 0", {4294967294u, 4294967294u, false}},
      {"4294967295 - 1", {4294967295u, kNeverOnline, true}},
      {"0005 0000000000012 1", {5, 12, true}},
      {"00000000034078976 7 0", {34078976, 7, false}},
  };
  for (const Case& c : cases) {
    const std::string text = "oltsensor ONU history 1\n1 - 0\n" + c.line + "\nend 2\n";
    const auto parsed = ParseOnuHistory(text);
    ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error();
    ASSERT_EQ(parsed.value().size(), 2u) << c.line;
    EXPECT_EQ(parsed.value()[1].Oid, c.entry.Oid) << c.line;
    EXPECT_EQ(parsed.value()[1].SinceOnline, c.entry.SinceOnline) << c.line;
    EXPECT_EQ(parsed.value()[1].Online, c.entry.Online) << c.line;
  }
}

// A capture's statuses come in the walk's order, which need not be the
// positions' order, and an OLT may list one position twice: the history
// holds each position once, ascending, in the state of the first status
// given for it. Thousands of them, so that a sort that is not stable shows.
TEST(OnuHistoryUpdate, APositionGivenTwiceKeepsItsFirstStatus) {
  FakeClock clock;
  clock.now = kNow;
  std::vector<oltclient::OnuOnlineStatus> statuses;
  std::map<uint32_t, bool> firstOnline;  // by position
  uint32_t x = 12345;
  for (uint32_t i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    oltclient::OnuOnlineStatus s =
        Onu(1 + (x >> 28), 1 + ((x >> 20) & 15), 1 + ((x >> 8) & 127),
            (x >> 5) % 2 == 0 ? oltclient::kStatusOnline : oltclient::kStatusFiberCut);
    if (i % 10 == 9) {  // the position before, in the other state
      s = statuses.back();
      s.Online = s.Online == oltclient::kStatusOnline ? oltclient::kStatusOffline
                                                      : oltclient::kStatusOnline;
    }
    statuses.push_back(s);
  }
  // The lowest and the highest index, with the low bits the layout keeps zero.
  for (const uint32_t oid : {0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 1u}) {
    oltclient::OnuOnlineStatus s;
    s.OIDNumber = oid;
    s.Online = statuses.size() % 2 == 0 ? oltclient::kStatusOnline : oltclient::kStatusOffline;
    statuses.push_back(s);
  }
  for (const oltclient::OnuOnlineStatus& s : statuses) {
    firstOnline.try_emplace(s.OIDNumber, s.Online == oltclient::kStatusOnline);
  }
  // Sorted here, and ordered by MACs added in the statuses' order, as a
  // capture's are.
  OnuMacs listed;
  for (const oltclient::OnuOnlineStatus& s : statuses) listed.Add(s.OIDNumber, "");
  listed.Sort();
  for (const OnuMacs& macs : {OnuMacs(), listed}) {
    const HistoryUpdate update = UpdateOnuHistory(HistoryRead{}, statuses, macs, clock);
    ASSERT_EQ(update.entries.size(), firstOnline.size()) << macs.size();
    size_t i = 0;
    for (const auto& [oid, online] : firstOnline) {
      ASSERT_EQ(update.entries[i].Oid, oid) << i << " of " << macs.size();
      EXPECT_EQ(update.entries[i].Online, online) << i << " of " << macs.size();
      ++i;
    }
  }
}

// Every way a file can fail to be a history, with the reason the log names.
TEST(OnuHistoryFile, TornAndForeignFilesAreRefusedWithTheirReason) {
  const std::string head = "oltsensor ONU history 1\n";
  const std::string whole = head + "5 0 1\n17 60 0\nend 2\n";
  struct Case {
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"", "alheio: a primeira linha não é \"oltsensor ONU history 1\""},
      {"<?xml version=\"1.0\"?><prtg></prtg>\n", "alheio: a primeira linha não é \"oltsensor ONU history 1\""},
      {"oltsensor ONU history 2\nend 0\n", "alheio: a primeira linha não é \"oltsensor ONU history 1\""},
      {head, "incompleto: sem linha final"},
      {whole.substr(0, whole.size() - 1), "incompleto: sem linha final"},
      {head + "5 0 1\n17 6", "incompleto: sem linha final"},
      {head + "5 0 1", "incompleto: sem linha final"},
      {head + "5 0 1\nend 2\n", "incompleto: a linha final não conta as suas 1 ONUs"},
      {head + "5 0 1\nend x\n", "incompleto: a linha final não conta as suas 1 ONUs"},
      {head + "5 0 1\n5 0 1\nend 2\n", "incompleto: a linha 3 está fora de ordem"},
      {head + "6 0 1\n5 0 1\nend 2\n", "incompleto: a linha 3 está fora de ordem"},
      {head + "5 0 2\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 x 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 4294967295 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "-5 0 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 0\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 0 10\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 0 1 \nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "\nend 0\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5  0 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "4294967296 0 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {whole + "x", "incompleto: bytes após a linha final"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseOnuHistory(c.bytes);
    EXPECT_FALSE(parsed.ok()) << c.bytes;
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error(), c.why) << c.bytes;
    }
  }
  EXPECT_TRUE(ParseOnuHistory(whole).ok());
}

// Missing is the first capture; a file unreadable, too large, torn or
// foreign is ignored with its reason. A file dated ahead of the clock was
// written before the clock was set back: it is read as written now, with a
// note beyond the minute of the clock's jitter.
TEST(OnuHistoryFile, ReadJudgesTheFileAndItsTime) {
  const std::string whole = FormatOnuHistory(std::vector<HistoryEntry>{{5, 0, true}});
  struct Case {
    const char* name;
    std::optional<MemoryFileSystem::File> file;
    HistoryFound found;
    std::string why;
    clk::TimePoint written;  // with kUsable
    std::string ahead;
  };
  const std::string aheadStart = "Histórico de ONUs " + kFile + " datado ";
  const std::string aheadEnd =
      " minutos à frente do relógio: lido como escrito agora, as idades das ONUs mantidas";
  const Case cases[] = {
      {"missing", std::nullopt, HistoryFound::kMissing, "", {}, ""},
      {"usable", MemoryFileSystem::File{whole, kNow - 5min}, HistoryFound::kUsable, "",
       kNow - 5min, ""},
      {"a minute ahead", MemoryFileSystem::File{whole, kNow + 60s}, HistoryFound::kUsable, "",
       kNow + 60s, ""},
      {"ten minutes ahead", MemoryFileSystem::File{whole, kNow + 10min}, HistoryFound::kUsable, "",
       kNow, aheadStart + "10" + aheadEnd},
      {"a day ahead", MemoryFileSystem::File{whole, kNow + 24h + 30s}, HistoryFound::kUsable, "",
       kNow, aheadStart + "1440" + aheadEnd},
      {"torn and ahead", MemoryFileSystem::File{whole.substr(0, 30), kNow + 1h},
       HistoryFound::kIgnored, "incompleto: sem linha final", {}, ""},
      {"torn", MemoryFileSystem::File{whole.substr(0, 30), kNow}, HistoryFound::kIgnored,
       "incompleto: sem linha final", {}, ""},
      {"directory", MemoryFileSystem::File{"", kNow, false}, HistoryFound::kIgnored,
       "alheio: não é um arquivo regular legível", {}, ""},
      {"too large", MemoryFileSystem::File{std::string(kOnuHistoryMaxBytes + 1, 'x'), kNow},
       HistoryFound::kIgnored, "alheio: maior que 4194304 bytes", {}, ""},
  };
  FakeClock clock;
  clock.now = kNow;
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    if (c.file) fs.files[kFile] = *c.file;
    const HistoryRead read = ReadOnuHistory(kFile, fs, clock);
    EXPECT_EQ(read.found, c.found) << c.name;
    EXPECT_EQ(read.why, c.why) << c.name;
    EXPECT_EQ(read.ahead, c.ahead) << c.name;
    if (c.found == HistoryFound::kUsable) {
      EXPECT_EQ(read.history.written, c.written) << c.name;
      ASSERT_EQ(read.history.entries.size(), 1u) << c.name;
    }
  }
}

// A clock set back two hours in the middle of an outage: the history the
// last capture wrote is dated ahead, and the capture after the step reads
// its ONUs as they were, not as a history that starts again.
TEST(OnuHistoryUpdate, AHistoryDatedAheadKeepsTheAgesOfItsOnus) {
  const oltclient::OnuOnlineStatus cutTwoHoursAgo = Onu(1, 3, 1, oltclient::kStatusFiberCut);
  const oltclient::OnuOnlineStatus cutJustNow = Onu(1, 3, 2, oltclient::kStatusFiberCut);
  const oltclient::OnuOnlineStatus cutTwoDaysAgo = Onu(1, 3, 3, oltclient::kStatusFiberCut);
  const oltclient::OnuOnlineStatus stillOnline = Onu(1, 3, 4, oltclient::kStatusOnline);
  MemoryFileSystem fs;
  fs.files[kFile] = MemoryFileSystem::File{
      FormatOnuHistory(std::vector<HistoryEntry>{{cutTwoHoursAgo.OIDNumber, 7200, false},
                                                 {cutJustNow.OIDNumber, 0, true},
                                                 {cutTwoDaysAgo.OIDNumber, 172800, false},
                                                 {stillOnline.OIDNumber, 0, true}}),
      kNow + 2h};
  FakeClock clock;
  clock.now = kNow;
  const HistoryRead read = ReadOnuHistory(kFile, fs, clock);
  ASSERT_EQ(read.found, HistoryFound::kUsable) << read.why;
  const HistoryUpdate update = UpdateOnuHistory(
      read, std::vector{cutTwoHoursAgo, cutJustNow, cutTwoDaysAgo, stillOnline}, {}, clock);
  EXPECT_FALSE(update.facts.Starts);
  ASSERT_EQ(update.entries.size(), 4u);
  EXPECT_EQ(update.entries[0].SinceOnline, 7200u);
  EXPECT_EQ(update.entries[1].SinceOnline, 0u);
  EXPECT_EQ(update.entries[2].SinceOnline, 172800u);
  EXPECT_EQ(update.entries[3].SinceOnline, 0u);
  ASSERT_EQ(update.facts.Onus.size(), 2u);
  EXPECT_EQ(update.facts.Onus[0].Oid, cutTwoHoursAgo.OIDNumber);
  EXPECT_TRUE(update.facts.Onus[0].RecentFiberCut);
  EXPECT_FALSE(update.facts.Onus[0].Dropped);
  EXPECT_EQ(update.facts.Onus[1].Oid, cutJustNow.OIDNumber);
  EXPECT_TRUE(update.facts.Onus[1].RecentFiberCut);
  EXPECT_TRUE(update.facts.Onus[1].Dropped);
}

// One capture over a written history: the ONU at position `slot/pon/onu`
// with `before` in the file written `age` ago, and `code` now.
struct Step {
  const char* name;
  std::optional<HistoryEntry> before;  // Oid filled in by the test
  clk::TimePoint::duration age;
  uint32_t code;
  bool recent, dropped;
  uint32_t since;  // written
};

TEST(OnuHistoryUpdate, RecentCutsAndDropsFollowTheTimes) {
  const uint32_t cut = oltclient::kStatusFiberCut, online = oltclient::kStatusOnline;
  const uint32_t power = oltclient::kStatusPowerCut, offline = oltclient::kStatusOffline;
  const Step steps[] = {
      {"cut a capture after ONLINE", HistoryEntry{0, 0, true}, 5min, cut, true, true, 300},
      {"cut, ONLINE 23h55 ago", HistoryEntry{0, 86100, false}, 5min, cut, true, false, 86400},
      {"cut, ONLINE 24h00m01 ago", HistoryEntry{0, 86101, false}, 5min, cut, false, false, 86401},
      {"cut, never ONLINE", HistoryEntry{0, kNeverOnline, false}, 5min, cut, false, false,
       kNeverOnline},
      {"new ONU cut", std::nullopt, 5min, cut, false, false, kNeverOnline},
      {"power cut after ONLINE", HistoryEntry{0, 0, true}, 5min, power, false, true, 300},
      {"previous capture 15 min old", HistoryEntry{0, 0, true}, 15min, power, false, true, 900},
      {"previous capture 20 min old", HistoryEntry{0, 0, true}, 20min, cut, true, true, 1200},
      {"previous capture 70 min old", HistoryEntry{0, 0, true}, 70min, power, false, false, 4200},
      // A drop holds while the ONU stays down, whatever its state, for an hour
      // after the last capture that saw it ONLINE.
      {"power cut, then OFFLINE", HistoryEntry{0, 2700, false}, 5min, offline, false, true, 3000},
      {"down, ONLINE 60 min ago", HistoryEntry{0, 3300, false}, 5min, cut, true, true, 3600},
      {"down, ONLINE 60 min 1 s ago", HistoryEntry{0, 3301, false}, 5min, power, false, false,
       3601},
      {"UNKNOWN after ONLINE", HistoryEntry{0, 0, true}, 5min, 4, false, true, 300},
      {"never ONLINE, down", HistoryEntry{0, kNeverOnline, false}, 5min, power, false, false,
       kNeverOnline},
      {"back ONLINE", HistoryEntry{0, 600, false}, 5min, online, false, false, 0},
      {"still ONLINE", HistoryEntry{0, 0, true}, 5min, online, false, false, 0},
      {"clock a minute behind the file", HistoryEntry{0, 0, true}, -1min, cut, true, true, 0},
      {"a file a day old", HistoryEntry{0, 0, true}, 24h + 1s, cut, false, false, 86401},
      {"age saturates", HistoryEntry{0, 4294967290u, false}, 5min, cut, false, false,
       4294967294u},
  };
  for (const Step& s : steps) {
    const oltclient::OnuOnlineStatus now = Onu(1, 3, 1, s.code);
    HistoryRead read;
    read.found = HistoryFound::kUsable;
    read.history.written = kNow - s.age;
    if (s.before) {
      read.history.entries = {HistoryEntry{now.OIDNumber - 1, 0, true}, *s.before,
                              HistoryEntry{now.OIDNumber + 1, 0, true}};
      read.history.entries[1].Oid = now.OIDNumber;
    }
    FakeClock clock;
    clock.now = kNow;
    // The MAC of its own place, between those of its neighbours.
    OnuMacs macs;
    macs.Add(now.OIDNumber + 1, "FHTT00000002");
    macs.Add(now.OIDNumber, std::string("\x00\x0a\x01\x03\x00\x01", 6));
    macs.Add(now.OIDNumber - 1, "FHTT00000000");
    macs.Sort();
    const HistoryUpdate update = UpdateOnuHistory(read, std::vector{now}, macs, clock);
    EXPECT_FALSE(update.facts.Starts) << s.name;
    ASSERT_EQ(update.entries.size(), 1u) << s.name;  // the neighbours are no longer authorised
    EXPECT_EQ(update.entries[0].Oid, now.OIDNumber) << s.name;
    EXPECT_EQ(update.entries[0].SinceOnline, s.since) << s.name;
    EXPECT_EQ(update.entries[0].Online, s.code == online) << s.name;
    const OnuFact* fact = update.facts.Find(now.OIDNumber);
    EXPECT_EQ(fact != nullptr, s.recent || s.dropped) << s.name;
    if (fact == nullptr) continue;
    EXPECT_EQ(fact->RecentFiberCut, s.recent) << s.name;
    EXPECT_EQ(fact->Dropped, s.dropped) << s.name;
    EXPECT_EQ(OnuIdentity(fact->Mac), "00:0a:01:03:00:01") << s.name;
  }
}

// Without a usable history the capture starts one: no facts, every ONU
// written with what this capture saw; positions given twice are kept once,
// and the next capture reads what the file holds.
TEST(OnuHistoryUpdate, FirstCaptureStartsTheHistoryAndWritesItWhole) {
  FakeClock clock;
  clock.now = kNow;
  clock.local.minute = 5;
  MemoryFileSystem fs;
  fs.now = kNow;
  const std::vector<oltclient::OnuOnlineStatus> statuses = {
      Onu(2, 1, 1, 0), Onu(1, 3, 2, 1), Onu(1, 3, 2, 0), Onu(1, 3, 1, 2)};
  for (HistoryFound found : {HistoryFound::kMissing, HistoryFound::kIgnored}) {
    HistoryRead read;
    read.found = found;
    read.history.entries = {HistoryEntry{statuses[0].OIDNumber, 0, true}};
    const HistoryUpdate update = UpdateOnuHistory(read, statuses, {}, clock);
    EXPECT_TRUE(update.facts.Starts);
    EXPECT_TRUE(update.facts.Onus.empty());
    ASSERT_TRUE(WriteOnuHistory(kFile, update.entries, fs).ok());
    EXPECT_EQ(fs.files[kFile].bytes,
              "oltsensor ONU history 1\n" + std::to_string(statuses[3].OIDNumber) + " - 0\n" +
                  std::to_string(statuses[1].OIDNumber) + " 0 1\n" +
                  std::to_string(statuses[0].OIDNumber) + " - 0\nend 3\n");
  }
  // The next capture, five minutes on, reads what was written.
  clock.now = kNow + 5min;
  const HistoryRead next = ReadOnuHistory(kFile, fs, clock);
  ASSERT_EQ(next.found, HistoryFound::kUsable);
  const std::vector<oltclient::OnuOnlineStatus> later = {Onu(1, 3, 2, 0), Onu(1, 3, 1, 1)};
  const HistoryUpdate update = UpdateOnuHistory(next, later, {}, clock);
  ASSERT_EQ(update.facts.Onus.size(), 1u);
  EXPECT_EQ(update.facts.Onus[0].Oid, later[0].OIDNumber);
  EXPECT_TRUE(update.facts.Onus[0].RecentFiberCut);
  EXPECT_TRUE(update.facts.Onus[0].Dropped);
  EXPECT_EQ(update.facts.Onus[0].Mac.Length, 0);
}

}  // namespace

}  // namespace util
