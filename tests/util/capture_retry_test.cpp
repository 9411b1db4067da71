// A failed capture is tried again soon: a minute after its stamp (the
// signal capture five), while a capture that is running, was stopped or
// completed holds off the next for its whole window; a failing OLT is still
// read at most once a minute per capture kind, however many sensors call;
// and the calls in between say when the next try is.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

const clk::TimePoint kStamp = clk::TimePoint(1765800000s);

// `kind`'s stamp made at kStamp with `outcome` (state and the seconds after
// the stamp it was recorded at; nothing: no outcome file).
void Leave(MemoryFileSystem& fs, const CaptureKind& kind, const OltFiles& target,
           std::optional<std::pair<CaptureState, std::chrono::seconds>> outcome) {
  fs.files[(target.*kind.stamp)()] = {"stamp", kStamp};
  if (!outcome) return;
  const CaptureOutcome recorded{outcome->first, kStamp + outcome->second,
                                outcome->first == CaptureState::kFailed
                                    ? EscapedText::Fixed("Erro capturando AuthList")
                                    : EscapedText()};
  fs.files[(target.*kind.outcome)()] = {FormatCaptureOutcome(recorded), kStamp + outcome->second};
}

TEST(CaptureRetry, AFailedCaptureIsDueSoonOthersAfterTheirWindow) {
  const auto failed = std::make_pair(CaptureState::kFailed, 20s);
  const auto started = std::make_pair(CaptureState::kStarted, 0s);
  const auto completed = std::make_pair(CaptureState::kCompleted, 20s);
  // Recorded before the stamp: the outcome of an earlier capture, left
  // because the one of this stamp could not write its own.
  const auto olderFailure = std::make_pair(CaptureState::kFailed, -100s);
  const struct {
    const char* name;
    const CaptureKind* kind;
    std::optional<std::pair<CaptureState, std::chrono::seconds>> outcome;
    std::chrono::seconds age;  // of the stamp, when the call comes
    bool due;
  } cases[] = {
      {"failed, 59 s on", &kOnlineCapture, failed, 59s, false},
      {"failed, a minute on", &kOnlineCapture, failed, 60s, true},
      {"failed, four minutes on", &kOnlineCapture, failed, 240s, true},
      {"stopped part-way, a minute on", &kOnlineCapture, started, 60s, false},
      {"stopped part-way, five minutes on", &kOnlineCapture, started, 300s, true},
      {"completed, four minutes on", &kOnlineCapture, completed, 240s, false},
      {"an older failure, two minutes on", &kOnlineCapture, olderFailure, 120s, false},
      {"no outcome, two minutes on", &kOnlineCapture, std::nullopt, 120s, false},
      {"health failed, 59 s on", &kHealthCapture, failed, 59s, false},
      {"health failed, a minute on", &kHealthCapture, failed, 60s, true},
      {"signal failed, a minute on", &kSignalCapture, failed, 60s, false},
      {"signal failed, 4 min 59 s on", &kSignalCapture, failed, 299s, false},
      {"signal failed, five minutes on", &kSignalCapture, failed, 300s, true},
      {"signal completed, 29 minutes on", &kSignalCapture, completed, 29min, false},
      {"signal stopped, ten minutes on", &kSignalCapture, started, 10min, false},
  };
  const OltFiles target = FilesOf("a");
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    Leave(fs, *c.kind, target, c.outcome);
    FakeClock clock;
    clock.now = kStamp + c.age;
    EXPECT_EQ(CaptureDue(*c.kind, target, fs, clock), c.due) << c.name;
  }
}

// The online capture of OLT "a" with a reader that fails while `olt.down`
// and writes the report otherwise, counting when it is called.
struct Olt {
  bool down = true;
  std::vector<clk::TimePoint> reads;

  CaptureKind Kind(const CaptureKind& row) {
    CaptureKind kind = row;
    kind.read = [this](const OltFiles&, oltclient::Olt&,
                       files::FileSystem& fs, const clk::Clock& clock) {
      reads.push_back(clock.Now());
      if (down) {
        const EscapedText text = EscapedText::Fixed("Erro capturando AuthList: timeout; OLT a");
        return CaptureRead{CaptureFailure{core::Status::Error(core::Code::kTimeout,
                                                              "Erro capturando AuthList"),
                                          text},
                           {}};
      }
      EXPECT_TRUE(fs.Replace("olt_a_slot_1.xml", "<prtg></prtg>").ok());
      return CaptureRead{};
    };
    return kind;
  }
};

// Calls every ten seconds of `kind` against an OLT that is down for
// `downFor` and then answers: while it fails it is read once a `retry`
// (the first call, then every call a retry after the last read), and once
// it answers the window holds off the next read.
TEST(CaptureRetry, AFailingOltIsReadOnceARetryWhateverTheCalls) {
  const struct {
    const char* name;
    const CaptureKind* row;
    std::chrono::seconds downFor, calls;
    std::vector<std::chrono::seconds> reads;
  } cases[] = {
      {"the five-minute capture", &kOnlineCapture, 200s, 600s,
       {0s, 60s, 120s, 180s, 240s, 540s}},
      {"the signal capture", &kSignalCapture, 400s, 1200s, {0s, 300s, 600s}},
  };
  for (const auto& c : cases) {
    Olt olt;
    const CaptureKind kind = olt.Kind(*c.row);
    MemoryFileSystem fs;
    FakeClock clock;
    fakes::FakeOlt client;
    for (auto t = 0s; t <= c.calls; t += 10s) {
      clock.now = fs.now = kStamp + t;
      olt.down = t < c.downFor;
      RunCapture(kind, FilesOf("a"), client, fs, clock);
    }
    std::vector<std::chrono::seconds> reads;
    for (clk::TimePoint at : olt.reads) {
      reads.push_back(std::chrono::duration_cast<std::chrono::seconds>(at - kStamp));
    }
    EXPECT_EQ(reads, c.reads) << c.name;
  }
}

// Within the minute after a failed capture the calls say so, with the time
// of the next try: the stamp's time and the kind's retry.
TEST(CaptureRetry, TheCallsBetweenSayWhenTheNextTryIs) {
  const struct {
    const char* name;
    const CaptureKind* kind;
    std::chrono::seconds age;
    clk::TimePoint nextTry;
  } cases[] = {
      {"five-minute capture", &kOnlineCapture, 30s, kStamp + 1min},
      {"signal capture", &kSignalCapture, 4min, kStamp + 5min},
      {"health capture", &kHealthCapture, 59s, kStamp + 1min},
  };
  const OltFiles target = FilesOf("a");
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    Leave(fs, *c.kind, target, std::make_pair(CaptureState::kFailed, 20s));
    FakeClock clock;
    clock.now = kStamp + c.age;
    fakes::FakeOlt client;
    const CaptureRun run = RunCapture(*c.kind, target, client, fs, clock);
    ASSERT_FALSE(run.ran) << c.name;
    ASSERT_EQ(run.beside.shows, BesideCapture::kFailed) << c.name;
    clock.localised.clear();
    const Answer answer = CaptureAnswer("olt_a_slot_1.xml", {}, *c.kind, run, target, fs, clock);
    EXPECT_EQ(answer.status, 1) << c.name;
    EXPECT_NE(answer.logMessage.str().find("; a próxima leitura é em "), std::string::npos) << c.name;
    // The times the text gives: the failure's and the next try's.
    std::sort(clock.localised.begin(), clock.localised.end());
    EXPECT_EQ(clock.localised, (std::vector<clk::TimePoint>{kStamp + 20s, c.nextTry})) << c.name;
  }
}

}  // namespace
}  // namespace util
