#include "util/capture.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "oltclient/auth.h"
#include "oltclient/batch_reader.h"
#include "oltclient/fiberhome.h"
#include "oltclient/onu.h"
#include "util/capture_times.h"
#include "util/file_failure.h"
#include "util/filenames.h"
#include "util/messages.h"
#include "util/onu_history.h"
#include "util/position_sort.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// The failure `message` (kAuthListNotRead, kOnuStatusNotRead or a library
// text) of `code`, with the cause beneath it and the OLT's address.
CaptureFailure Failed(std::string_view message, core::Code code, const std::string& cause,
                      const OltFiles& target) {
  return CaptureFailure{
      core::Status::Error(code, EscapedText::Escape(message).str(), cause),
      msg::OltNotRead(message, cause, target.address())};
}

// The MACs of the authorised ONUs, ascending position: of all the
// authorisation list, what the state reports name recently cut ONUs by.
std::vector<OnuMac> MacsOf(const std::vector<oltclient::Auth>& list) {
  std::vector<OnuMac> macs;
  macs.reserve(list.size());
  for (const oltclient::Auth& onu : list) {
    OnuMac mac;
    mac.Oid = onu.Oid;
    mac.Length = static_cast<uint8_t>(std::min<size_t>(onu.Mac.size(), sizeof mac.Octets));
    std::copy_n(onu.Mac.data(), mac.Length, mac.Octets);
    macs.push_back(mac);
  }
  SortByPosition(macs);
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

void ConfigureSnmp(oltclient::Fiberhome& olt, const std::string& target,
                   const std::string& community) {
  olt.Snmp.Target = target;
  olt.Snmp.Port = 161;
  olt.Snmp.Community = community;
  olt.Snmp.Version = snmp::kVersion2c;
  olt.Snmp.Timeout = std::chrono::seconds(30);
  olt.Snmp.MaxOids = static_cast<int32_t>(oltclient::kOidsPerRequest);
}

CaptureFailure QueryFailure(std::string_view what, const OltFiles& target,
                            const core::Status& error) {
  // The step that failed, then what failed underneath it.
  const std::string said =
      error.cause().empty() ? error.text() : error.text() + ": " + error.cause();
  EscapedText text = msg::QueryNotRead(what, target.address(), said);
  return CaptureFailure{error.Within(text.str()), std::move(text)};
}

CaptureRead ReadOnlineCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs,
                              const clk::Clock& clock) {
  CaptureRead read;
  ConfigureSnmp(olt, target.address(), community);

  oltclient::ReadFailure why;
  auto autlist = oltclient::AuthGetList(olt, &why);
  if (!autlist.ok()) {
    // A batch failure's text is the line to log; the index list's failure
    // is logged as the capture's step, with what failed underneath.
    read.failure = Failed(why.batch ? std::string_view(autlist.error()) : msg::kAuthListNotRead,
                          autlist.status().code(), autlist.status().cause(), target);
    return read;
  }

  std::vector<uint32_t> statuslist;
  statuslist.reserve(autlist.value().size());
  for (const oltclient::Auth& onu : autlist.value()) statuslist.push_back(onu.Oid);
  const std::vector<OnuMac> macs = MacsOf(autlist.value());
  autlist = std::vector<oltclient::Auth>();  // only the positions and MACs are needed from here on

  // Without the status of the ONUs every count would read 0: keep the stored
  // reports rather than overwrite them with a reading that never happened.
  auto status = oltclient::OnuGetStatus(olt, statuslist, &why);
  if (!status.ok()) {
    const core::Status& failed = status.status();
    if (why.batch) {
      read.failure = Failed(failed.text(), failed.code(), failed.cause(), target);
      return read;
    }
    // The query could not begin: its error is the cause. One that cannot
    // connect has always had its cause logged first, before the failure.
    if (failed.code() == core::Code::kConnect) read.notes.push_back(failed);
    read.failure = Failed(msg::kOnuStatusNotRead, failed.code(), failed.text(), target);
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
                                 ReadOnlineCapture};

bool needRunOlt(const OltFiles& ip, const files::FileSystem& fs, const clk::Clock& clock) {
  return CaptureDue(kOnlineCapture, ip, fs, clock);
}

CaptureRun captureData(const OltFiles& target, const std::string& community,
                       oltclient::Fiberhome& olt, files::FileSystem& fs, const clk::Clock& clock) {
  return RunCapture(kOnlineCapture, target, community, olt, fs, clock);
}

}  // namespace util
