// The PRTG document that reports a failure instead of a reading:
// <prtg><error>1</error><text>reason</text></prtg>. PRTG sets the sensor Down
// and shows the text, so the reason is one look away from the operator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// The longest text an error document carries, in bytes (so in characters
// too); PRTG shows no more of a sensor's message.
inline constexpr size_t kMaxErrorTextBytes = 2000;

// The error document for `reason`, with no line end:
//   <?xml version="1.0" encoding="UTF-8"?><prtg><error>1</error><text>...</text></prtg>
// The text is `reason` with control characters, invalid UTF-8 and
// backslashes escaped as in log lines (options::Escape), then "&", "<" and
// ">" as XML entities; so it is one line of valid UTF-8 whatever bytes
// `reason` holds (an address as typed, say). A text longer than
// kMaxErrorTextBytes is cut between characters, never inside an entity, and
// ends in "...". An empty reason becomes "Erro desconhecido".
std::string ErrorDocument(std::string_view reason);

// The error document for `message`, a text already escaped as log lines are
// (a log message, or the option parser's message line, whose names went
// through options::Escape or options::Quote): its backslashes are kept as
// they are, not escaped again, and only "&", "<" and ">" and the cut are
// applied. A text that is not of that form (it holds a control character,
// invalid UTF-8 or another character Escape changes) is escaped whole as
// ErrorDocument does, so the document stays one line of valid UTF-8.
std::string ErrorDocumentForMessage(std::string_view message);

// The text of a <text> element, as every document of this program writes
// it: `message` escaped and cut as ErrorDocumentForMessage does (a text of
// the form of a log message keeps its backslashes as they are; any other is
// escaped whole as log lines are), then "&", "<" and ">" as XML entities,
// at most kMaxErrorTextBytes, cut between characters and never inside an
// entity, ending in "..." when cut.
std::string DocumentText(std::string_view message);

// True when `text` is already of the form of a log message: options::Escape
// would change nothing in it but double its backslashes.
bool IsEscapedForm(std::string_view text);

}  // namespace util
