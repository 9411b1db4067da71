/*
 * Stores how a capture stands as a short text record and reads it back. Writing goes from
 * KeepCaptureOutcome, which adds the clock's time, through RecordCaptureOutcome and
 * FormatCaptureOutcome to a file replacement; reading goes through ReadCaptureOutcome to
 * ParseCaptureOutcome. The parser accepts no loose variants of the form, so formatter and parser
 * have to change together.
 */
#include "util/capture_outcome.h"

#include <charconv>

#include "log/log.h"
#include "util/error_document.h"
#include "util/file_failure.h"
#include "util/messages.h"

namespace util {

namespace {

// No outcome file comes near this size; a bigger one is not ours.
constexpr size_t kOutcomeMaxBytes = 16 * 1024;

// Writer and parser share these words; changing one makes records already on disk read as no
// outcome.
constexpr std::string_view kStarted = "started";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kCompleted = "completed";

std::string_view WordOf(CaptureState state) {
  switch (state) {
    case CaptureState::kStarted: return kStarted;
    case CaptureState::kFailed: return kFailed;
    case CaptureState::kCompleted: return kCompleted;
  }
  return kCompleted;
}

// UTF-8 bytes after a character's first have the form 10xxxxxx: in C3 A3, A3 matches and C3 does
// not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut, between two characters, to what an error document carries: a
// longer one would be shown cut all the same, and the reader of the file
// takes only so much.
std::string_view CutToErrorText(std::string_view text) {
  if (text.size() <= kMaxErrorTextBytes) return text;
  // text[cut] is the first byte dropped. If the limit falls between C3 and A3, it is A3, so cut
  // steps back once and the whole character goes.
  size_t cut = kMaxErrorTextBytes;
  while (cut > 0 && IsContinuationByte(text[cut])) --cut;
  return text.substr(0, cut);
}

int64_t UnixSeconds(clk::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string FormatCaptureOutcome(const CaptureOutcome& outcome) {
  std::string content(WordOf(outcome.state));
  content += ' ';
  content += std::to_string(UnixSeconds(outcome.at));
  content += '\n';
  if (outcome.state == CaptureState::kFailed) {
    // The text is escaped already; only a stray line end could break the form.
    for (char c : CutToErrorText(outcome.text.str())) {
      // The parser ends the text at the first line end, so a raw one here would make it refuse the
      // whole record.
      content += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    content += '\n';
  }
  return content;
}

std::optional<CaptureOutcome> ParseCaptureOutcome(std::string_view content) {
  const size_t firstEnd = content.find('\n');
  // Even a one-line record must end in a line end; "started 100" without it is refused.
  if (firstEnd == std::string_view::npos) return std::nullopt;
  const std::string_view first = content.substr(0, firstEnd);
  const std::string_view rest = content.substr(firstEnd + 1);
  const size_t space = first.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view word = first.substr(0, space);
  const std::string_view seconds = first.substr(space + 1);

  CaptureOutcome outcome;
  if (word == kStarted) {
    outcome.state = CaptureState::kStarted;
  } else if (word == kFailed) {
    outcome.state = CaptureState::kFailed;
  } else if (word == kCompleted) {
    outcome.state = CaptureState::kCompleted;
  } else {
    return std::nullopt;
  }
  int64_t value = 0;
  const auto parsed = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" yields 12 with the pointer
  // at x and is refused by the pointer check; a number too large for int64_t is refused through
  // ec.
  if (seconds.empty() || parsed.ec != std::errc() || parsed.ptr != seconds.data() + seconds.size()) {
    return std::nullopt;
  }
  outcome.at = clk::FromUnixTime(value, 0);

  if (outcome.state == CaptureState::kFailed) {
    const size_t textEnd = rest.find('\n');
    // The failure text must be the last line and closed by its line end, so a cut-off text or an
    // extra line is refused.
    if (textEnd == std::string_view::npos || textEnd + 1 != rest.size()) return std::nullopt;
    // The text goes into a log line: one with a control character (an edited
    // file, say) must not pass.
    std::optional<EscapedText> text = EscapedText::Checked(rest.substr(0, textEnd));
    if (!text || text->empty()) return std::nullopt;
    outcome.text = std::move(*text);
  } else if (!rest.empty()) {
    // Only a failure has a second line.
    return std::nullopt;
  }
  return outcome;
}

core::Status RecordCaptureOutcome(const std::string& file, const CaptureOutcome& outcome,
                                  files::FileSystem& fs) {
  return fs.Replace(file, FormatCaptureOutcome(outcome));
}

// The time is taken at this call. RunCapture stamps first and records afterwards, the order by
// which DescribesStamp matches an outcome to its stamp.
core::Status KeepCaptureOutcome(const std::string& file, CaptureState state,
                                const clk::Clock& clock, files::FileSystem& fs, EscapedText text) {
  const core::Status written =
      RecordCaptureOutcome(file, CaptureOutcome{state, clock.Now(), std::move(text)}, fs);
  if (written.ok()) return written;
  return FileNotWritten(msg::kFileNotWritten, file, written);
}

std::optional<CaptureOutcome> ReadCaptureOutcome(const std::string& file,
                                                 const files::FileSystem& fs) {
  const core::Result<files::FileContent> read = fs.ReadAll(file, kOutcomeMaxBytes);
  // Callers cannot tell an unreadable file from a malformed one: either way no early retry
  // follows, and ViewBesideCapture treats the stamp as having no outcome.
  if (!read.ok()) return std::nullopt;
  return ParseCaptureOutcome(read.value().bytes);
}

std::string FormatOutcomeTime(const clk::LocalTime& at) { return logging::FormatLogTime(at); }

}  // namespace util
