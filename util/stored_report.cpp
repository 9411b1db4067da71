#include "util/stored_report.h"

#include <string_view>

#include "util/messages.h"
#include "util/prtg_document.h"

namespace util {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whole minutes from `earlier` to `later`, rounded down; `later` lies after
// 1970 and not before `earlier`. A TimePoint spans about 584 years, so the
// difference of two far apart (a file time saturated at the end of that
// range) is taken in whole seconds, where it cannot overflow.
int64_t MinutesBetween(clk::TimePoint earlier, clk::TimePoint later) {
  using std::chrono::duration_cast;
  constexpr auto kExactSpan = std::chrono::hours(24 * 365 * 200);
  if (earlier >= later - kExactSpan) {
    return duration_cast<std::chrono::minutes>(later - earlier).count();
  }
  const int64_t span = duration_cast<std::chrono::seconds>(later.time_since_epoch()).count() -
                       duration_cast<std::chrono::seconds>(earlier.time_since_epoch()).count();
  return span / 60;
}

}  // namespace

StoredReport ReadStoredReport(const std::string& filename, const files::FileSystem& fs,
                              clk::TimePoint now, std::chrono::minutes maxAge) {
  core::Result<files::FileContent> read = fs.ReadAll(filename, kReportMaxBytes);
  StoredReport report;
  if (!read.ok()) {
    switch (read.status().code()) {
      case core::Code::kNotFound:
        break;
      case core::Code::kTooLarge:
        report.state = StoredReportState::kTooLarge;
        report.reason = msg::ReportTooLarge(filename, kReportMaxBytes);
        break;
      default:
        report.state = StoredReportState::kUnreadable;
        break;
    }
    return report;
  }
  files::FileContent& content = read.value();
  if (!EndsWith(content.bytes, prtg::kDocumentEnd)) {
    report.state = StoredReportState::kNotWhole;
    report.reason = msg::ReportNotWhole(filename);
    return report;
  }
  // Compared without subtracting the file time from `now`: a time at the
  // ends of the TimePoint range would overflow the difference.
  if (content.modified > now + kFutureTolerance) {
    report.state = StoredReportState::kFuture;
    report.reason = msg::ReportFromFuture(filename, MinutesBetween(now, content.modified));
    return report;
  }
  if (content.modified < now - maxAge) {
    report.state = StoredReportState::kStale;
    report.reason = msg::ReportStale(filename, MinutesBetween(content.modified, now));
    return report;
  }
  report.state = StoredReportState::kCurrent;
  report.bytes = std::move(content.bytes);
  report.modified = content.modified;
  return report;
}

}  // namespace util
