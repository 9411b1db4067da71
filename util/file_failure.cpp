/*
 * Turns a failed write into a kFileWrite status whose message is escaped for the log, while its
 * cause keeps the reason as the file system gave it.
 */
#include "util/file_failure.h"

#include "util/messages.h"

namespace util {

core::Status FileNotWritten(std::string_view head, const std::string& file,
                            const core::Status& written) {
  return core::Status::Error(core::Code::kFileWrite,
                             msg::FileNotWritten(head, file, written.text()).str(),
                             written.text());
}

core::Status ReportNotWritten(std::string_view kind, const std::string& file,
                              const core::Status& written) {
  // Only the message differs from FileNotWritten; code and cause are built alike.
  return core::Status::Error(core::Code::kFileWrite,
                             msg::ReportNotWritten(kind, file, written.text()).str(),
                             written.text());
}

}  // namespace util
