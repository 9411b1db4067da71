// The ONU history: its file form, how a file is judged, and what one
// capture makes of it, over files in memory and a clock that stands still.
#include "util/onu_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "oltclient/utils.h"
#include "tree_records.h"
#include "util/position_sort.h"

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

// The positions of a capture, in any order, with repeats and with the low
// bits the index layout keeps zero set or not: sorted as a stable sort would.
TEST(OnuHistoryUpdate, PositionsSortStably) {
  struct Record {
    uint32_t Oid;
    uint32_t order;
  };
  for (const uint32_t low : {0u, 1u}) {
    std::vector<Record> records;
    uint32_t x = 12345;
    for (uint32_t i = 0; i < 5000; ++i) {
      x = x * 1103515245u + 12345u;
      const uint32_t oid = oltclient::PositionToOid(1 + (x >> 28), 1 + ((x >> 20) & 15),
                                                    1 + ((x >> 8) & 127), 0);
      // Every tenth at the position of the one before.
      records.push_back(Record{i % 10 == 9 ? records.back().Oid : oid + (i % 7 == 0 ? low : 0), i});
    }
    records.push_back(Record{0xFFFFFF00u | low, 5000});
    records.push_back(Record{0, 5001});
    std::vector<Record> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Record& a, const Record& b) { return a.Oid < b.Oid; });
    SortByPosition(records);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(records[i].Oid, expected[i].Oid) << i;
      ASSERT_EQ(records[i].order, expected[i].order) << i;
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
      {head + "5 0 1\nend 2\n", "incompleto: a linha final não conta as suas 1 ONUs"},
      {head + "5 0 1\nend x\n", "incompleto: a linha final não conta as suas 1 ONUs"},
      {head + "5 0 1\n5 0 1\nend 2\n", "incompleto: a linha 3 está fora de ordem"},
      {head + "6 0 1\n5 0 1\nend 2\n", "incompleto: a linha 3 está fora de ordem"},
      {head + "5 0 2\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 x 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 4294967295 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "-5 0 1\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
      {head + "5 0\nend 1\n", "incompleto: a linha 2 não é uma ONU"},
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

// Missing is the first capture; a file dated ahead, unreadable or too large
// is ignored with its reason; a minute ahead is still the clock's jitter.
TEST(OnuHistoryFile, ReadJudgesTheFileAndItsTime) {
  const std::string whole = FormatOnuHistory(std::vector<HistoryEntry>{{5, 0, true}});
  struct Case {
    const char* name;
    std::optional<MemoryFileSystem::File> file;
    HistoryFound found;
    std::string why;
  };
  const Case cases[] = {
      {"missing", std::nullopt, HistoryFound::kMissing, ""},
      {"usable", MemoryFileSystem::File{whole, kNow - 5min}, HistoryFound::kUsable, ""},
      {"a minute ahead", MemoryFileSystem::File{whole, kNow + 60s}, HistoryFound::kUsable, ""},
      {"future", MemoryFileSystem::File{whole, kNow + 10min}, HistoryFound::kIgnored,
       "com data 10 minutos à frente do relógio"},
      {"torn", MemoryFileSystem::File{whole.substr(0, 30), kNow}, HistoryFound::kIgnored,
       "incompleto: sem linha final"},
      {"directory", MemoryFileSystem::File{"", kNow, false}, HistoryFound::kIgnored,
       "alheio: não é um arquivo regular legível"},
      {"too large", MemoryFileSystem::File{std::string(kOnuHistoryMaxBytes + 1, 'x'), kNow},
       HistoryFound::kIgnored, "alheio: maior que 4194304 bytes"},
  };
  FakeClock clock;
  clock.now = kNow;
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    if (c.file) fs.files[kFile] = *c.file;
    const HistoryRead read = ReadOnuHistory(kFile, fs, clock);
    EXPECT_EQ(read.found, c.found) << c.name;
    EXPECT_EQ(read.why, c.why) << c.name;
    if (c.found == HistoryFound::kUsable) {
      EXPECT_EQ(read.history.written, c.file->modified) << c.name;
      ASSERT_EQ(read.history.entries.size(), 1u) << c.name;
    }
  }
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
  const uint32_t power = oltclient::kStatusPowerCut;
  const Step steps[] = {
      {"cut a capture after ONLINE", HistoryEntry{0, 0, true}, 5min, cut, true, true, 300},
      {"cut, ONLINE 23h55 ago", HistoryEntry{0, 86100, false}, 5min, cut, true, false, 86400},
      {"cut, ONLINE 24h00m01 ago", HistoryEntry{0, 86101, false}, 5min, cut, false, false, 86401},
      {"cut, never ONLINE", HistoryEntry{0, kNeverOnline, false}, 5min, cut, false, false,
       kNeverOnline},
      {"new ONU cut", std::nullopt, 5min, cut, false, false, kNeverOnline},
      {"power cut after ONLINE", HistoryEntry{0, 0, true}, 5min, power, false, true, 300},
      {"previous capture 15 min old", HistoryEntry{0, 0, true}, 15min, power, false, true, 900},
      {"previous capture 20 min old", HistoryEntry{0, 0, true}, 20min, cut, true, false, 1200},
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
    const OnuMac mac{now.OIDNumber, 6, {0, 0x0a, 1, 3, 0, 1}};
    const HistoryUpdate update = UpdateOnuHistory(read, std::vector{now}, std::vector{mac}, clock);
    EXPECT_FALSE(update.facts.Starts) << s.name;
    EXPECT_EQ(update.facts.HasPrevious, s.age <= 15min) << s.name;
    ASSERT_EQ(update.entries.size(), 1u) << s.name;  // the neighbours are no longer authorised
    EXPECT_EQ(update.entries[0].Oid, now.OIDNumber) << s.name;
    EXPECT_EQ(update.entries[0].SinceOnline, s.since) << s.name;
    EXPECT_EQ(update.entries[0].Online, s.code == online) << s.name;
    const OnuFact* fact = update.facts.Find(now.OIDNumber);
    EXPECT_EQ(fact != nullptr, s.recent || s.dropped) << s.name;
    if (fact == nullptr) continue;
    EXPECT_EQ(fact->RecentFiberCut, s.recent) << s.name;
    EXPECT_EQ(fact->Dropped, s.dropped) << s.name;
    EXPECT_EQ(FormatMac(fact->Mac), "00:0a:01:03:00:01") << s.name;
  }
}

// Without a usable history the capture starts one: no facts, every ONU
// written with what this capture saw; positions given twice are kept once,
// and the file holds the result with the previous capture's local time.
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
    EXPECT_FALSE(update.facts.HasPrevious);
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
  EXPECT_TRUE(update.facts.HasPrevious);
  // The local time of the previous capture, the file's, not of this one.
  EXPECT_EQ(clock.localised, std::vector<clk::TimePoint>{kNow});
  EXPECT_EQ(update.facts.Previous.minute, clock.local.minute);
  ASSERT_EQ(update.facts.Onus.size(), 1u);
  EXPECT_EQ(update.facts.Onus[0].Oid, later[0].OIDNumber);
  EXPECT_TRUE(update.facts.Onus[0].RecentFiberCut);
  EXPECT_TRUE(update.facts.Onus[0].Dropped);
  EXPECT_EQ(update.facts.Onus[0].Mac.Length, 0);
}

}  // namespace

}  // namespace util
