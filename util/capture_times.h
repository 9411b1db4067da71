// The times of the captures: how long a stamp holds off the next capture of
// its kind (and after a failed one), how long a call waits for a capture,
// how long the reports of a kind stay current, and how far ahead of the
// clock a stamp or a report may lie.
#pragma once

#include <chrono>

namespace util {

// The five-minute capture of the online and state reports.
inline constexpr auto kCaptureWindow = std::chrono::minutes(5);
// The signal capture: the optical readings change slowly and cost the OLT
// more to give.
inline constexpr auto kSignalWindow = std::chrono::minutes(30);

// After a capture that failed, the next one is due this soon after the
// failed one's stamp instead of a whole window later: an OLT back from a
// reboot, or a community put right, shows on its sensors within a minute,
// and a failing OLT is still asked at most once a minute per capture kind.
inline constexpr auto kCaptureRetry = std::chrono::minutes(1);
// The signal capture, dearer to the OLT, is tried again after five.
inline constexpr auto kSignalRetry = std::chrono::minutes(5);

// How long a call that finds no stored report waits for the capture of its
// kind that another call is running: the first capture of a new OLT, while
// its other sensors start beside it. Well within PRTG's default sensor
// timeout of 60 seconds.
inline constexpr auto kCaptureWaitLimit = std::chrono::seconds(45);

// A report is current for three windows of its capture: one older was not
// refreshed by the captures that should have run since.
constexpr std::chrono::minutes ReportMaxAgeFor(std::chrono::minutes window) { return 3 * window; }
inline constexpr auto kReportMaxAge = ReportMaxAgeFor(kCaptureWindow);        // 15 minutes
inline constexpr auto kSignalReportMaxAge = ReportMaxAgeFor(kSignalWindow);  // 90 minutes

// A stamp or report dated further ahead of the clock than this was written
// under a clock that has since been set back: honouring it would hold off
// every capture, or show old counts as current, until that date.
inline constexpr auto kFutureTolerance = std::chrono::minutes(1);

}  // namespace util
