#include "util/capture_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace util {
namespace {

using namespace std::chrono_literals;

const clk::TimePoint kAt = clk::TimePoint(1765800000s);

TEST(CaptureOutcome, FormatsEachStateOnItsLines) {
  struct Case {
    CaptureOutcome outcome;
    std::string content;
  };
  const Case cases[] = {
      {{CaptureState::kStarted, kAt, {}}, "started 1765800000\n"},
      {{CaptureState::kCompleted, kAt + 999ms, {}}, "completed 1765800000\n"},
      {{CaptureState::kFailed, kAt, EscapedText::Fixed("OID Não encontrado: x; OLT a")},
       "failed 1765800000\nOID Não encontrado: x; OLT a\n"},
      // A line end would end the text early; escaped, it stays one line.
      {{CaptureState::kFailed, kAt, EscapedText::Carried("a\nb")}, "failed 1765800000\na\\nb\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatCaptureOutcome(c.outcome), c.content);
    const std::optional<CaptureOutcome> back = ParseCaptureOutcome(c.content);
    ASSERT_TRUE(back.has_value()) << c.content;
    EXPECT_EQ(back->state, c.outcome.state);
    EXPECT_EQ(back->at, kAt);
    EXPECT_EQ(FormatCaptureOutcome(*back), c.content);
  }
}

// Anything that is not of that form says nothing, whatever it holds.
TEST(CaptureOutcome, RefusesWhatIsNotOfItsForm) {
  for (const std::string content :
       {"", "started", "started 1765800000", "started \n", "started x\n", "started 17658 00000\n",
        "Started 1765800000\n", "begun 1765800000\n", "started 1765800000\nmore\n",
        "failed 1765800000\n", "failed 1765800000\n\n", "failed 1765800000\nwhy",
        "failed 1765800000\nwhy\nmore\n", "completed 99999999999999999999\n",
        // A text that would forge a log line, or is no UTF-8.
        "failed 1765800000\nwhy\r2026/01/01 00:00:00 forged\n", "failed 1765800000\nbad \xff\n",
        "failed 1765800000\nesc \x1b[2J\n"}) {
    EXPECT_FALSE(ParseCaptureOutcome(content).has_value()) << content;
  }
}

// A failure text longer than an error document carries is cut when written,
// between two characters, so the file is always read back: the reader takes
// 16 KiB at most, and a 30,000-character text was once written and ignored.
TEST(CaptureOutcome, ALongFailureTextIsCutToWhatAnErrorDocumentCarries) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {std::string(30000, 'a'), std::string(2000, 'a')},
      {std::string(2000, 'b'), std::string(2000, 'b')},
      // "é" is two bytes; the one that would straddle the limit goes whole.
      {std::string(1999, 'c') + "é" + std::string(100, 'c'), std::string(1999, 'c')},
      {std::string(1998, 'd') + "é" + "d", std::string(1998, 'd') + "é"},
  };
  for (const auto& c : cases) {
    const std::string content = FormatCaptureOutcome({CaptureState::kFailed, kAt, EscapedText::Fixed(c.text)});
    const std::optional<CaptureOutcome> back = ParseCaptureOutcome(content);
    ASSERT_TRUE(back.has_value()) << content.size();
    EXPECT_EQ(back->text, c.kept);
  }
}

TEST(CaptureOutcome, TimesInTheFormOfLogLines) {
  clk::LocalTime t;
  t.year = 2026, t.month = 3, t.day = 5, t.hour = 7, t.minute = 4, t.second = 9;
  EXPECT_EQ(FormatOutcomeTime(t), "2026/03/05 07:04:09");
}

}  // namespace
}  // namespace util
