// The verdict on a stored report: a file system in memory that holds what a
// case gives, at a time the case fixes against `now`.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "util/stored_report.h"

namespace util {

namespace {

using namespace std::chrono_literals;
using State = StoredReportState;

const clk::TimePoint kNow = clk::TimePoint(1700000000s);
const std::string kWhole =
    "<?xml version=\"1.0\"?><prtg><result><channel>Total</channel><value>3</value>"
    "<unit>Custom</unit><customUnit>ONUs</customUnit></result></prtg>";

// "olt_a_slot_1.xml" holding `bytes`, last written at `modified`.
fakes::MemoryFileSystem Content(std::string bytes, clk::TimePoint modified) {
  fakes::MemoryFileSystem fs;
  fs.files["olt_a_slot_1.xml"] = {std::move(bytes), modified};
  return fs;
}

// "olt_a_slot_1.xml" as a name that can be looked up and not read: a directory, say.
fakes::MemoryFileSystem Unreadable() {
  fakes::MemoryFileSystem fs;
  fs.files["olt_a_slot_1.xml"] = {"", kNow, false};
  return fs;
}

struct Case {
  const char* name;
  fakes::MemoryFileSystem fs;
  State state;
  std::string reason;  // for the file "olt_a_slot_1.xml"
};

TEST(StoredReport, Verdicts) {
  const std::string f = "olt_a_slot_1.xml";
  const Case cases[] = {
      {"current", Content(kWhole, kNow - 5min), State::kCurrent, ""},
      {"missing", fakes::MemoryFileSystem(), State::kMissing, ""},
      {"no regular file", Unreadable(), State::kUnreadable, ""},
      {"too large", Content(std::string((1 << 20) + 1, 'x'), kNow),
       State::kTooLarge, "Relatório " + f + " maior que 1048576 bytes"},
      // A write cut short by a full disk, a reader meeting a write in place,
      // and what a failed in-place write leaves.
      {"cut in a channel", Content(kWhole.substr(0, 60), kNow), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      {"cut one byte short", Content(kWhole.substr(0, kWhole.size() - 1), kNow), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      {"empty", Content("", kNow), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      {"line feed after the document", Content(kWhole + "\n", kNow), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      // What is no report stays so at any age.
      {"cut and old", Content(kWhole.substr(0, 60), kNow - 1h), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      {"cut and ahead", Content(kWhole.substr(0, 60), kNow + 1h), State::kNotWhole,
       "Relatório " + f + " incompleto: não termina em </prtg>"},
      {"exactly 15 minutes old", Content(kWhole, kNow - 15min), State::kCurrent, ""},
      {"15 minutes and a microsecond", Content(kWhole, kNow - 15min - 1us), State::kStale,
       "Relatório " + f + " desatualizado há 15 minutos"},
      {"16 minutes less a microsecond", Content(kWhole, kNow - 16min + 1us), State::kStale,
       "Relatório " + f + " desatualizado há 15 minutos"},
      {"three days", Content(kWhole, kNow - 72h), State::kStale,
       "Relatório " + f + " desatualizado há 4320 minutos"},
      // Before 1678 a file time saturates at the earliest TimePoint.
      {"earliest time", Content(kWhole, clk::TimePoint::min()), State::kStale,
       "Relatório " + f + " desatualizado há " +
           std::to_string((1700000000LL + 9223372036LL) / 60) + " minutos"},
      {"exactly a minute ahead", Content(kWhole, kNow + 1min), State::kCurrent, ""},
      {"a minute and a microsecond ahead", Content(kWhole, kNow + 1min + 1us), State::kFuture,
       "Relatório " + f + " com data no futuro (1 minutos à frente)"},
      {"ten minutes ahead", Content(kWhole, kNow + 10min + 30s), State::kFuture,
       "Relatório " + f + " com data no futuro (10 minutos à frente)"},
      {"a year ahead", Content(kWhole, kNow + 24h * 365), State::kFuture,
       "Relatório " + f + " com data no futuro (525600 minutos à frente)"},
      // After 2262 a file time saturates at the latest TimePoint.
      {"latest time", Content(kWhole, clk::TimePoint::max()), State::kFuture,
       "Relatório " + f + " com data no futuro (" +
           std::to_string((9223372036LL - 1700000000LL) / 60) + " minutos à frente)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredReport report = ReadStoredReport(f, c.fs, kNow);
    EXPECT_EQ(c.fs.reads, (std::vector<std::pair<std::string, size_t>>{{f, size_t{1} << 20}}));
    EXPECT_EQ(report.state, c.state);
    EXPECT_EQ(report.reason, c.reason);
    EXPECT_EQ(report.bytes, c.state == State::kCurrent ? kWhole : "");
  }
}

TEST(StoredReport, ReasonsEscapeTheFileName) {
  fakes::MemoryFileSystem fs;
  fs.files["olt_a\n\x1b\\_online.xml"] = {"<prtg>", kNow};
  fs.files["olt_\r_online.xml"] = {kWhole, kNow + 2min};
  EXPECT_EQ(ReadStoredReport("olt_a\n\x1b\\_online.xml", fs, kNow).reason,
            "Relatório olt_a\\n\\x1b\\\\_online.xml incompleto: não termina em </prtg>");
  EXPECT_EQ(ReadStoredReport("olt_\r_online.xml", fs, kNow).reason,
            "Relatório olt_\\r_online.xml com data no futuro (2 minutos à frente)");
}

}  // namespace

}  // namespace util
