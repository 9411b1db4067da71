// The times of every capture kind, each as one table over a file system in
// memory and a clock that stands still: when a stamp of a given age makes a
// capture of each kind due, and what a call answers for a report of each
// kind of a given age.
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "checked_files.h"
#include "fakes.h"
#include "util/capture.h"
#include "util/capture_outcome.h"
#include "util/capture_pipeline.h"
#include "util/command.h"
#include "util/health_capture.h"
#include "util/signal_capture.h"

namespace util {
namespace {

using namespace std::chrono_literals;
using fakes::FakeClock;
using fakes::MemoryFileSystem;

const clk::TimePoint kNow = clk::TimePoint(1765800000s);
const std::string kWhole = "<?xml version=\"1.0\"?><prtg><result></result></prtg>";

FakeClock Clock() {
  FakeClock clock;
  clock.now = kNow;
  return clock;
}

// The kinds, in the order of the tables' columns, with the name of each
// one's stamp and OLT report.
struct Kind {
  const CaptureKind* kind;
  std::string stamp;
  std::string report;
};
const std::array<Kind, 3> kKinds = {{
    {&kOnlineCapture, "olt_a.xml", "olt_a_online.xml"},
    {&kSignalCapture, "olt_a_signal_stamp.xml", "olt_a_signal.xml"},
    {&kHealthCapture, "olt_a_health_stamp.xml", "olt_a_health.xml"},
}};

std::string Micros(clk::TimePoint::duration age) {
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(age).count()) + "us";
}

// A stamp holds off the next capture of its kind for the kind's window (five
// minutes, 30 for the signal capture), and not when it lies more than a
// minute ahead of the clock. The other kinds' stamps, fresh, change nothing.
TEST(CaptureWindow, EachKindByTheAgeOfItsOwnStamp) {
  const struct {
    const char* name;
    std::optional<clk::TimePoint::duration> age;  // none: no stamp
    bool regular;                                 // false: a name that is no regular file
    std::array<bool, 3> due;                      // online, signal, health
  } cases[] = {
      {"no stamp", std::nullopt, true, {true, true, true}},
      {"a directory", 0s, false, {true, true, true}},
      {"just made", 0s, true, {false, false, false}},
      {"4:59", 4min + 59s, true, {false, false, false}},
      {"5 min less 1 us", 5min - 1us, true, {false, false, false}},
      {"5 min", 5min, true, {true, false, true}},
      {"5:01", 5min + 1s, true, {true, false, true}},
      {"29:59", 29min + 59s, true, {true, false, true}},
      {"30 min less 1 us", 30min - 1us, true, {true, false, true}},
      {"30 min", 30min, true, {true, true, true}},
      {"3 h", 3h, true, {true, true, true}},
      {"a day", 24h, true, {true, true, true}},
      {"30 s ahead", -30s, true, {false, false, false}},
      {"a minute ahead", -60s, true, {false, false, false}},
      {"a minute and 1 us ahead", -60s - 1us, true, {true, true, true}},
      {"an hour ahead", -1h, true, {true, true, true}},
      {"ten years ahead", -24h * 365 * 10, true, {true, true, true}},
  };
  const FakeClock clock = Clock();
  for (const auto& c : cases) {
    for (size_t k = 0; k < kKinds.size(); ++k) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(kKinds[k].kind->name));
      MemoryFileSystem fs;
      for (const Kind& other : kKinds) fs.files[other.stamp] = {"stamp", kNow};
      if (c.age) {
        fs.files[kKinds[k].stamp] = {"stamp", kNow - *c.age, c.regular};
      } else {
        fs.files.erase(kKinds[k].stamp);
      }
      EXPECT_EQ(CaptureDue(*kKinds[k].kind, FilesOf("a"), fs, clock), c.due[k])
          << (c.age ? Micros(*c.age) : "no stamp");
      // The kinds' own names for the question say the same.
      if (kKinds[k].kind == &kOnlineCapture) {
        EXPECT_EQ(needRunOlt(FilesOf("a"), fs, clock), c.due[k]);
      }
      if (kKinds[k].kind == &kSignalCapture) {
        EXPECT_EQ(needSignalCapture(FilesOf("a"), fs, clock), c.due[k]);
      }
    }
  }
}

// A capture that ran shows its report while the report is no older than
// three windows of its kind (15 minutes, 90 for the signal reports) and no
// more than a minute ahead; past that the call fails with the reason.
TEST(ReportAge, EachKindsReportIsCurrentForItsOwnMaxAge) {
  const struct {
    clk::TimePoint::duration age;
    std::array<const char*, 3> reason;  // online, signal, health; empty: current
  } cases[] = {
      {0s, {"", "", ""}},
      {15min, {"", "", ""}},
      {15min + 1us, {"desatualizado há 15 minutos", "", "desatualizado há 15 minutos"}},
      {16min, {"desatualizado há 16 minutos", "", "desatualizado há 16 minutos"}},
      {89min, {"desatualizado há 89 minutos", "", "desatualizado há 89 minutos"}},
      {90min, {"desatualizado há 90 minutos", "", "desatualizado há 90 minutos"}},
      {90min + 1s,
       {"desatualizado há 90 minutos", "desatualizado há 90 minutos",
        "desatualizado há 90 minutos"}},
      {3h + 59s,
       {"desatualizado há 180 minutos", "desatualizado há 180 minutos",
        "desatualizado há 180 minutos"}},
      {-60s, {"", "", ""}},
      {-61s,
       {"com data no futuro (1 minutos à frente)", "com data no futuro (1 minutos à frente)",
        "com data no futuro (1 minutos à frente)"}},
      {-24h,
       {"com data no futuro (1440 minutos à frente)", "com data no futuro (1440 minutos à frente)",
        "com data no futuro (1440 minutos à frente)"}},
  };
  CaptureRun ran;
  ran.ran = true;
  for (const auto& c : cases) {
    for (size_t k = 0; k < kKinds.size(); ++k) {
      const Kind& kind = kKinds[k];
      SCOPED_TRACE(Micros(c.age) + ", " + std::string(kind.kind->name));
      MemoryFileSystem fs;
      fs.files[kind.report] = {kWhole, kNow - c.age};
      const Answer answer =
          CaptureAnswer(kind.report, {}, *kind.kind, ran, FilesOf("a"), fs, Clock());
      const std::string reason = c.reason[k];
      if (reason.empty()) {
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.logMessage, "");
        EXPECT_EQ(answer.document, kWhole);
      } else {
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.logMessage, "Relatório " + kind.report + " " + reason);
      }
    }
  }
}

}  // namespace
}  // namespace util

namespace util {
namespace {

// While another process holds a capture's lock, a call prints the stored
// report with a note: a capture under way while its stamp is within the
// window; past it, the capture has held the lock that long and may hang,
// which the note says with what to do. A report gone stale stays an error,
// with the same words after its own. A document with a text of its own
// (state, health) gets the note after it, the whole within 2,000
// characters. A report that the running capture has written already is
// its reading, not the one before it: it gets no note while the capture is
// within its window.
TEST(CaptureHeld, AfterItsWindowTheCallsBesideNameIt) {
  const std::string running =
      "Uma nova {} está em andamento desde 2026/12/15 12:00:00: estas são as leituras da "
      "anterior";
  const std::string held =
      "A {} da OLT a detém o seu lock desde 2026/12/15 12:00:00 e pode estar travada: se não "
      "terminar, encerre o processo oltsensor desta OLT";
  const std::string own = "Slot 05 GC8B: comunicação interrompida";
  const std::string longOwn(1990, 'x');
  enum class Note { kRunning, kHeld, kNone };
  using enum CaptureState;
  const struct {
    const char* name;
    bool pastWindow;        // stamp one second past the kind's window, else one before it
    bool stale;             // report one minute past the kind's max age, else a second before the stamp
    bool own;               // report written by the running capture, a second after its stamp
    std::optional<CaptureState> outcome;  // of the stamp; none: no outcome file
    const std::string* text;  // the report's own text, if any
    Note note;
    int status;
  } cases[] = {
      {"within the window", false, false, false, kStarted, nullptr, Note::kRunning, 0},
      {"within the window, own text", false, false, false, kStarted, &own, Note::kRunning, 0},
      {"within the window, this capture's report", false, false, true, kStarted, nullptr,
       Note::kNone, 0},
      {"past the window", true, false, false, kStarted, nullptr, Note::kHeld, 0},
      {"past the window, own text", true, false, false, kStarted, &own, Note::kHeld, 0},
      {"past the window, long own text", true, false, false, kStarted, &longOwn, Note::kHeld, 0},
      {"past the window, report stale", true, true, false, kStarted, nullptr, Note::kHeld, 1},
      {"past the window, this capture's report", true, false, true, kStarted, nullptr,
       Note::kHeld, 0},
      // The holder is about to stamp anew: the capture before it completed.
      {"past the window, completed", true, false, false, kCompleted, nullptr, Note::kNone, 0},
      {"past the window, no outcome", true, false, false, std::nullopt, nullptr, Note::kNone, 0},
  };
  for (const auto& c : cases) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(kind.kind->name));
      const OltFiles target = FilesOf("a");
      FakeClock clock = Clock();
      clock.local.year = 2026, clock.local.month = 12, clock.local.day = 15;
      clock.local.hour = 12, clock.local.zone = "UTC";
      const auto stampAge = kind.kind->window + (c.pastWindow ? 1s : -1s);
      const clk::TimePoint stamped = kNow - stampAge;
      const auto reportAge =
          c.stale ? kind.kind->reportMaxAge + 1min : c.own ? stampAge - 1s : stampAge + 1s;
      MemoryFileSystem fs;
      const std::string document =
          c.text ? "<?xml version=\"1.0\"?><prtg><result></result><text>" + *c.text +
                       "</text></prtg>"
                 : kWhole;
      fs.files[kind.report] = {document, kNow - reportAge};
      fs.files[kind.stamp] = {"stamp", stamped};
      if (c.outcome) {
        fs.files[(target.*kind.kind->outcome)()] = {
            FormatCaptureOutcome({*c.outcome, stamped, {}}), stamped};
      }
      fs.locked.insert(target.filenameCaptureLock(kind.kind->lock));
      fakes::FakeOlt olt;
      const CaptureRun run = RunCapture(*kind.kind, target, olt, fs, clock);
      ASSERT_FALSE(run.ran);
      ASSERT_TRUE(run.lockBusy);
      const Answer answer = CaptureAnswer(kind.report, {}, *kind.kind, run, target, fs, clock);
      EXPECT_EQ(answer.status, c.status);
      std::string note = c.note == Note::kRunning ? running : held;
      note.replace(note.find("{}"), 2, kind.kind->name);
      if (c.note == Note::kNone) {
        EXPECT_EQ(answer.document, document);
        continue;
      }
      EXPECT_NE(std::find(clock.localised.begin(), clock.localised.end(), stamped),
                clock.localised.end())
          << "the note's time is not the stamp's";
      if (c.status != 0) {
        const std::string reason = "Relatório " + kind.report + " desatualizado há " +
                                   std::to_string((reportAge / 1min)) + " minutos";
        EXPECT_EQ(answer.logMessage, reason + "; " + note);
        EXPECT_EQ(answer.document,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prtg><error>1</error><text>" +
                      reason +
                      ": as capturas desde então não o reescreveram (o slot não tem ONU agora, "
                      "ou a OLT não pôde ser lida); " +
                      note + "</text></prtg>");
        continue;
      }
      EXPECT_EQ(answer.logMessage, "");
      const size_t from = document.find("<text>");
      std::string text;
      if (c.text == &longOwn) {
        // The note whole; the document's own text cut before it.
        text = std::string(2000 - note.size() - 5, 'x') + "...; " + note;
        EXPECT_EQ(text.size(), 2000u);
      } else if (c.text) {
        text = *c.text + "; " + note;
      } else {
        text = note;
      }
      const std::string expected =
          from == std::string::npos
              ? "<?xml version=\"1.0\"?><prtg><result></result><text>" + text + "</text></prtg>"
              : document.substr(0, from) + "<text>" + text + "</text></prtg>";
      EXPECT_EQ(answer.document, expected);
    }
  }
}

// A capture that begins while a call beside it looks at its files (stamps
// anew, then records "started") is never taken for one that has held its
// lock since the stamp before: whichever look it comes between, the call
// sees the stamp it found due, or the new stamp with its capture under way.
TEST(CaptureHeld, ACaptureBegunBetweenTheLooksIsNotHeld) {
  for (const Kind& kind : kKinds) {
    for (int begunBefore = 1; begunBefore <= 6; ++begunBefore) {
      SCOPED_TRACE(std::string(kind.kind->name) + ", begun before look " +
                   std::to_string(begunBefore));
      const OltFiles target = FilesOf("a");
      const std::string outcomeFile = (target.*kind.kind->outcome)();
      const clk::TimePoint expired = kNow - 1h;
      MemoryFileSystem fs;
      fs.files[kind.report] = {kWhole, kNow - 2min};
      fs.files[kind.stamp] = {"stamp", expired};
      fs.files[outcomeFile] = {FormatCaptureOutcome({CaptureState::kCompleted, expired, {}}),
                               expired};
      fs.locked.insert(target.filenameCaptureLock(kind.kind->lock));
      int looks = 0;
      fs.beforeLook = [&] {
        if (++looks != begunBefore) return;
        fs.files[kind.stamp] = {"stamp", kNow};
        fs.files[outcomeFile] = {FormatCaptureOutcome({CaptureState::kStarted, kNow, {}}), kNow};
      };
      fakes::FakeOlt olt;
      const CaptureRun run = RunCapture(*kind.kind, target, olt, fs, Clock());
      ASSERT_FALSE(run.ran);
      if (run.beside.shows == BesideCapture::kRunning) {
        EXPECT_EQ(run.beside.since, kNow) << "a capture just begun is taken for one held";
      } else {
        EXPECT_EQ(run.beside.shows, BesideCapture::kReport);
      }
      const Answer answer = CaptureAnswer(kind.report, {}, *kind.kind, run, target, fs, Clock());
      EXPECT_EQ(answer.status, 0);
      EXPECT_EQ(answer.document.find("pode estar travada"), std::string::npos);
    }
  }
}

// A call beside a running capture notes that the report it prints holds the
// readings of the capture before. Whenever the capture replaces the report
// during the call's looks, the note goes with the old report only.
TEST(CaptureHeld, AReportReplacedWhileTheCallReadsItIsNotedOnlyWhenOld) {
  const std::string fresh = "<?xml version=\"1.0\"?><prtg><result>new</result></prtg>";
  for (const Kind& kind : kKinds) {
    for (int replacedBefore = 1; replacedBefore <= 6; ++replacedBefore) {
      SCOPED_TRACE(std::string(kind.kind->name) + ", replaced before look " +
                   std::to_string(replacedBefore));
      const OltFiles target = FilesOf("a");
      const clk::TimePoint stamped = kNow - 1min;
      MemoryFileSystem fs;
      fs.files[kind.report] = {kWhole, kNow - 2min};
      fs.files[kind.stamp] = {"stamp", stamped};
      fs.files[(target.*kind.kind->outcome)()] = {
          FormatCaptureOutcome({CaptureState::kStarted, stamped, {}}), stamped};
      fs.locked.insert(target.filenameCaptureLock(kind.kind->lock));
      int looks = 0;
      fs.beforeLook = [&] {
        if (++looks == replacedBefore) fs.files[kind.report] = {fresh, kNow};
      };
      fakes::FakeOlt olt;
      const CaptureRun run = RunCapture(*kind.kind, target, olt, fs, Clock());
      ASSERT_EQ(run.beside.shows, BesideCapture::kRunning);
      const Answer answer = CaptureAnswer(kind.report, {}, *kind.kind, run, target, fs, Clock());
      EXPECT_EQ(answer.status, 0);
      if (answer.document.find("new") != std::string::npos) {
        EXPECT_EQ(answer.document, fresh);
      } else {
        EXPECT_NE(answer.document.find("Uma nova"), std::string::npos) << answer.document;
      }
    }
  }
}

}  // namespace
}  // namespace util
