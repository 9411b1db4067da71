// The PRTG document that reports a failure instead of a reading:
// <prtg><error>1</error><text>reason</text></prtg>. PRTG sets the sensor Down
// and shows the text, so the reason is one look away from the operator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/escaped_text.h"

namespace util {

// The longest text an error document carries, in bytes (so in characters
// too); PRTG shows no more of a sensor's message.
inline constexpr size_t kMaxErrorTextBytes = 2000;

// The text of a <text> element, as every document of this program writes
// it: `message`, escaped already as log lines are, with "&", "<" and ">" as
// XML entities, at most kMaxErrorTextBytes, cut between characters and never
// inside an entity, ending in "..." when cut. So it is one line of valid
// UTF-8 whatever bytes went into the message.
std::string DocumentText(const EscapedText& message);

// The text of a <text> element that already says `text` (as DocumentText
// made it) with `note` after it, joined by "; ": at most
// kMaxErrorTextBytes, the note whole (as DocumentText makes it) and `text`
// cut before it, between characters and never inside an entity, ending in
// "..." when cut.
std::string DocumentTextWithNote(std::string_view text, const EscapedText& note);

// The error document for `reason`, with no line end:
//   <?xml version="1.0" encoding="UTF-8"?><prtg><error>1</error><text>...</text></prtg>
// its text DocumentText(reason); an empty reason becomes msg::UnknownError().
std::string ErrorDocument(const EscapedText& reason);

}  // namespace util
