// What a call that does not capture shows, from the capture's lock, its
// stamp and its outcome; and the note beside a running capture.
#include "util/capture_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace util {
namespace {

using namespace std::chrono_literals;

// The 400 ms matter: an outcome file holds whole seconds, so a capture stamped at .4 s can record
// a start that reads 0.4 s before its own stamp. Comparing the two times unrounded would take that
// outcome for an earlier capture's.
const clk::TimePoint kStamp = clk::TimePoint(1765800000s) + 400ms;

// Each state gets the text "why", also those whose file form has none, so that the checks below
// can tell that the view hands on the outcome it was given.
CaptureOutcome Outcome(CaptureState state, clk::TimePoint at) { return {state, at, EscapedText::Fixed("why")}; }

TEST(CaptureGuard, ViewFromLockStampAndOutcome) {
  const clk::TimePoint same = clk::TimePoint(1765800000s);  // the stamp's second
  // One second is the smallest step an outcome's time can show, so this is the latest time that
  // still belongs to an earlier capture.
  const clk::TimePoint before = same - 1s;
  const struct {
    const char* name;
    bool busy;
    // Empty when the stamp is due. The view is then the report, whatever the lock and the outcome
    // say: the free row holds a failure and still expects kReport.
    std::optional<clk::TimePoint> stamped;
    std::optional<CaptureOutcome> outcome;
    BesideCapture shows;
  } cases[] = {
      {"busy, stamp due", true, std::nullopt, Outcome(CaptureState::kStarted, same),
       BesideCapture::kReport},
      {"busy, started", true, kStamp, Outcome(CaptureState::kStarted, same),
       BesideCapture::kRunning},
      {"busy, before started is written", true, kStamp, Outcome(CaptureState::kCompleted, before),
       BesideCapture::kRunning},
      {"busy, no outcome file", true, kStamp, std::nullopt, BesideCapture::kRunning},
      {"busy, failed", true, kStamp, Outcome(CaptureState::kFailed, same + 20s),
       BesideCapture::kFailed},
      {"busy, completed", true, kStamp, Outcome(CaptureState::kCompleted, same + 20s),
       BesideCapture::kReport},
      {"free, stamp due", false, std::nullopt, Outcome(CaptureState::kFailed, same),
       BesideCapture::kReport},
      {"free, no outcome file", false, kStamp, std::nullopt, BesideCapture::kReport},
      {"free, started", false, kStamp, Outcome(CaptureState::kStarted, same),
       BesideCapture::kStopped},
      {"free, failed", false, kStamp, Outcome(CaptureState::kFailed, same + 3s),
       BesideCapture::kFailed},
      {"free, completed", false, kStamp, Outcome(CaptureState::kCompleted, same + 3s),
       BesideCapture::kReport},
      {"free, an older failure", false, kStamp, Outcome(CaptureState::kFailed, before),
       BesideCapture::kUnrecorded},
      {"free, an older start", false, kStamp, Outcome(CaptureState::kStarted, before),
       BesideCapture::kUnrecorded},
      {"free, an older completion", false, kStamp, Outcome(CaptureState::kCompleted, before),
       BesideCapture::kReport},
  };
  for (const auto& c : cases) {
    const BesideCaptureView view = ViewBesideCapture(c.busy, c.stamped, c.outcome);
    EXPECT_EQ(view.shows, c.shows) << c.name;
    // The time shown is the stamp's own, with its 400 ms. In the kUnrecorded rows the outcome's
    // time is `before`, which belongs to another capture.
    if (c.shows == BesideCapture::kRunning || c.shows == BesideCapture::kUnrecorded) {
      EXPECT_EQ(view.since, kStamp) << c.name;
    }
    // A row that expects kFailed or kStopped must have an outcome, since it is dereferenced here.
    if (c.shows == BesideCapture::kFailed || c.shows == BesideCapture::kStopped) {
      EXPECT_EQ(view.outcome.at, c.outcome->at) << c.name;
      EXPECT_EQ(view.outcome.text, "why") << c.name;
    }
  }
}

// The note gets a <text> of its own, or goes after the document's own text,
// which is cut before it, never inside an entity, to keep within 2,000
// characters.
TEST(CaptureGuard, TheNoteGoesAfterAnyTextOfTheDocument) {
  // 1993 + 5 + 1 = 1999 characters, and "; n" would make 2002. With "..." and "; n" taking 6, 1994
  // are left for the text, but the 1994th is the "&" of the entity, so the cut falls back to 1993
  // and the result has 1999.
  const std::string cutAtEntity = std::string(1993, 'a') + "&amp;b";
  const struct {
    std::string report;
    std::string shown;
  } cases[] = {
      {"<prtg><result><value>3</value></result></prtg>",
       "<prtg><result><value>3</value></result><text>n</text></prtg>"},
      {"<prtg><result/><text>first 22 PONs</text></prtg>",
       "<prtg><result/><text>first 22 PONs; n</text></prtg>"},
      {"<prtg><text>" + cutAtEntity + "</text></prtg>",
       "<prtg><text>" + std::string(1993, 'a') + "...; n</text></prtg>"},
      {"<prtg><result><channel>&lt;/prtg&gt;</channel></result></prtg>",
       "<prtg><result><channel>&lt;/prtg&gt;</channel></result><text>n</text></prtg>"},
  };
  // The "; " appears only where the document already had a text. In the last row the escaped
  // closing tag inside the channel must not be taken for the document's end.
  for (const auto& c : cases) EXPECT_EQ(WithNote(c.report, EscapedText::Fixed("n")), c.shown);
}

}  // namespace
}  // namespace util
