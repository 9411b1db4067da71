#include "util/query_reader.h"

#include "util/messages.h"

namespace util {

CaptureFailure QueryFailure(std::string_view what, const OltFiles& target,
                            const core::Status& error) {
  // The step that failed, then what failed underneath it.
  const std::string said =
      error.cause().empty() ? error.text() : error.text() + ": " + error.cause();
  const EscapedText text = msg::QueryNotRead(what, target.address(), said);
  // The query is the capture's only one: nothing at all from the agent is
  // the mark of its first request going unanswered. The document gives the
  // likely causes; the log line stays the failure itself.
  const bool silent = error.code() == core::Code::kNoAnswer;
  return CaptureFailure{error.Within(text.str()), silent ? text + msg::SilentAgentHint() : text};
}

}  // namespace util
