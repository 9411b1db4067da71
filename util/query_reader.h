// The reader of a capture kind that makes one query of the OLT and writes
// its reports from what the query gave: the signal capture (receive powers,
// signal reports) and the health capture (health tables, health report).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "files/files.h"
#include "oltclient/olt.h"
#include "util/capture_pipeline.h"
#include "util/filenames.h"

namespace util {

// The failure of a reader whose query of the OLT failed with `error`:
// msg::QueryNotRead, "<what> <address>: <the query's text>: <its cause>"
// (the cause left out when empty; `what` msg::kSignalNotRead or
// kHealthNotRead), as log message and document text alike, with the query's
// code; when nothing at all came from the agent (core::Code::kNoAnswer) the
// document's text adds msg::SilentAgentHint.
CaptureFailure QueryFailure(std::string_view what, const OltFiles& target,
                            const core::Status& error);

// A reader that makes the query `query` of the OLT and, when it gives its
// value, writes the reports with `write`; the notes are the report files
// that could not be written. When the query fails, nothing is written and
// the failure is QueryFailure(`what`, target, the query's error). `what` is
// a text of the program's, which outlives the reader.
template <typename T>
CaptureReader QueryReader(std::string_view what, core::Result<T> (oltclient::Olt::*query)(),
                          std::vector<core::Status> (*write)(const OltFiles&, const T&,
                                                             files::FileSystem&)) {
  return [what, query, write](const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                              const clk::Clock&) {
    const core::Result<T> got = (olt.*query)();
    if (!got.ok()) return CaptureRead{QueryFailure(what, target, got.status()), {}};
    return CaptureRead{std::nullopt, write(target, got.value(), fs)};
  };
}

}  // namespace util
