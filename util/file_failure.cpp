#include "util/file_failure.h"

#include "options/quote.h"

namespace util {

core::Status FileNotWritten(std::string_view what, const std::string& file,
                            const core::Status& written) {
  return core::Status::Error(core::Code::kFileWrite,
                             std::string(what) + " " + options::Escape(file) + ": " +
                                 options::Escape(written.text()),
                             written.text());
}

}  // namespace util
