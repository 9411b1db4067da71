#include "util/capture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "oltclient/fiberhome.h"
#include "oltclient/olt.h"
#include "util/capture_times.h"
#include "util/file_failure.h"
#include "util/filenames.h"
#include "util/messages.h"
#include "util/onu_history.h"
#include "util/onu_places.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// An ONU or two that vanished between the walk and its GET are a moving
// OLT; more than 1% of them, and at least two, are an agent re-initialising
// or a view that lacks columns, not a reading.
bool TooManyMissing(size_t missing, size_t asked) { return missing >= 2 && missing * 100 > asked; }

// The failure `message` (kAuthListNotRead, kOnuStatusNotRead or a library
// text) of `code`, with the cause beneath it and the OLT's address.
CaptureFailure Failed(std::string_view message, core::Code code, const std::string& cause,
                      const OltFiles& target) {
  return CaptureFailure{
      core::Status::Error(code, EscapedText::Escape(message).str(), cause),
      msg::OltNotRead(message, cause, target.address())};
}

// The MACs of the authorised ONUs, by position: of all the authorisation
// list, what the state reports name the ONUs of an alarm by.
OnuMacs MacsOf(const std::vector<oltclient::Auth>& list) {
  size_t octets = 0;
  for (const oltclient::Auth& onu : list) octets += std::min(onu.Mac.size(), kMaxMacOctets);
  OnuMacs macs;
  macs.Reserve(list.size(), octets);
  for (const oltclient::Auth& onu : list) macs.Add(onu.Oid, onu.Mac);
  macs.Sort();
  return macs;
}

// The ONU history as this capture finds it. One that cannot be used (its
// form or its date) is a note, and the capture starts it again.
HistoryRead ReadHistory(const OltFiles& target, const files::FileSystem& fs,
                        const clk::Clock& clock, std::vector<core::Status>& notes) {
  HistoryRead read = ReadOnuHistory(target.filenameOnuHistory(), fs, clock);
  if (read.found == HistoryFound::kIgnored) {
    notes.push_back(core::Status::Error(
        core::Code::kDecode, msg::HistoryIgnored(target.filenameOnuHistory(), read.why).str(),
        read.why));
  }
  if (!read.ahead.empty()) notes.push_back(core::Status::Error(read.ahead.str()));
  return read;
}

// Replaces the ONU history with `entries`; one that cannot be written is a
// note, as a report file is.
void KeepHistory(const OltFiles& target, const std::vector<HistoryEntry>& entries,
                 files::FileSystem& fs, std::vector<core::Status>& notes) {
  const core::Status kept = WriteOnuHistory(target.filenameOnuHistory(), entries, fs);
  if (!kept.ok()) {
    notes.push_back(FileNotWritten(msg::kFileNotWritten, target.filenameOnuHistory(), kept));
  }
}

void Append(std::vector<core::Status>& notes, std::vector<core::Status> more) {
  for (core::Status& note : more) notes.push_back(std::move(note));
}

}  // namespace

CaptureRead ReadOnlineCapture(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                              const clk::Clock& clock) {
  CaptureRead read;
  auto autlist = olt.ReadAuthList();
  if (!autlist.ok()) {
    // A batch failure's text is the line to log; the index list's failure
    // is logged as the capture's step, with what failed underneath.
    const bool rows = autlist.step() == oltclient::QueryStep::kAuthRows;
    read.failure = Failed(rows ? std::string_view(autlist.error()) : msg::kAuthListNotRead,
                          autlist.status().code(), autlist.status().cause(), target);
    // Nothing at all came from the agent to the capture's first request:
    // most often a community it drops without a word.
    if (autlist.step() == oltclient::QueryStep::kAuthIndex &&
        autlist.status().code() == core::Code::kNoAnswer) {
      read.failure->text += msg::SilentAgentHint();
    }
    return read;
  }

  if (TooManyMissing(autlist.missing(), autlist.asked())) {
    read.failure = Failed(msg::PartialAnswer(msg::kPartialAuthRows, autlist.missing(),
                                             autlist.asked()),
                          core::Code::kAgentError, "", target);
    return read;
  }

  // A place the position index cannot hold, or one listed twice, would be
  // counted at another place or twice. The MACs, sorted by position, tell
  // whether any place is listed twice; only then are they made again from
  // the rows kept.
  OnuMacs macs = MacsOf(autlist.value());
  const bool repeated = macs.HasRepeatedPosition();
  Append(read.notes, KeepCountedPlaces(autlist.value(), repeated));
  if (repeated) macs = MacsOf(autlist.value());

  std::vector<uint32_t> statuslist;
  statuslist.reserve(autlist.value().size());
  for (const oltclient::Auth& onu : autlist.value()) statuslist.push_back(onu.Oid);
  autlist = std::vector<oltclient::Auth>();  // only the positions and MACs are needed from here on

  // Without the status of the ONUs every count would read 0: keep the stored
  // reports rather than overwrite them with a reading that never happened.
  auto status = olt.ReadStatus(statuslist);
  if (!status.ok()) {
    const core::Status& failed = status.status();
    if (status.step() == oltclient::QueryStep::kStatusRows) {
      read.failure = Failed(failed.text(), failed.code(), failed.cause(), target);
      return read;
    }
    // The query could not begin: its error is the cause. One that cannot
    // connect has always had its cause logged first, before the failure.
    if (failed.code() == core::Code::kConnect) read.notes.push_back(failed);
    read.failure = Failed(msg::kOnuStatusNotRead, failed.code(), failed.text(), target);
    return read;
  }

  if (TooManyMissing(status.missing(), status.asked())) {
    read.failure =
        Failed(msg::PartialAnswer(msg::kPartialStatuses, status.missing(), status.asked()),
               core::Code::kAgentError, "", target);
    return read;
  }

  OltOnlineStatus tree;
  for (const oltclient::OnuOnlineStatus& record : status.value()) tree.put(record);
  tree.sort();
  // The ONU history gives the state reports their recent cuts and drops; it
  // is replaced after them, so it never runs ahead of the reports it explains.
  const HistoryUpdate history =
      UpdateOnuHistory(ReadHistory(target, fs, clock, read.notes), status.value(), macs, clock);
  Append(read.notes, writeReports(target, tree, fs));
  Append(read.notes, writeStateReports(target, tree, history.facts, fs));
  KeepHistory(target, history.entries, fs, read.notes);
  return read;
}

const CaptureKind kOnlineCapture{msg::kOnlineCaptureName,
                                 &OltFiles::filenameLock,
                                 msg::kLockNotWritten,
                                 &OltFiles::filenameCaptureOutcome,
                                 Capture::kReports,
                                 kCaptureWindow,
                                 kReportMaxAge,
                                 ReadOnlineCapture,
                                 kCaptureRetry};

bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock) {
  return CaptureDue(kOnlineCapture, ip, fs, clock);
}

CaptureRun captureData(const OltFiles& target, oltclient::Olt& olt, files::FileSystem& fs,
                       const clk::Clock& clock) {
  return RunCapture(kOnlineCapture, target, olt, fs, clock);
}

}  // namespace util
