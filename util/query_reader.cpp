#include "util/query_reader.h"

#include "options/quote.h"

namespace util {

CaptureFailure QueryFailure(std::string_view what, const OltFiles& target,
                            const core::Status& error) {
  // The step that failed, then what failed underneath it.
  const std::string said =
      error.cause().empty() ? error.text() : error.text() + ": " + error.cause();
  const std::string text = std::string(what) + " " + options::Escape(target.address()) + ": " +
                           options::Escape(said);
  return CaptureFailure{error.Within(text), text};
}

}  // namespace util
