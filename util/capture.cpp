#include "util/capture.h"

#include <chrono>
#include <vector>

#include "oltclient/auth.h"
#include "oltclient/batch_reader.h"
#include "oltclient/fiberhome.h"
#include "oltclient/onu.h"
#include "options/quote.h"
#include "util/capture_times.h"
#include "util/filenames.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// The failure `message` (a library text, free of anything to escape) of
// `code`, with the cause beneath it and the OLT's address.
CaptureFailure Failed(const std::string& message, core::Code code,
                      const oltclient::ReadFailure& why, const OltFiles& target) {
  std::string text = message;
  if (!why.cause.empty()) text += ": " + options::Escape(why.cause);
  text += "; OLT " + options::Escape(target.address());
  return CaptureFailure{core::Status::Error(code, message, why.cause), std::move(text)};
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
  // One socket for the whole capture: every batch still starts its request
  // IDs at a new random value, but no batch opens a socket of its own.
  olt.Snmp.ShareSocket = true;
}

CaptureRead ReadOnlineCapture(const OltFiles& target, const std::string& community,
                              oltclient::Fiberhome& olt, files::FileSystem& fs) {
  CaptureRead read;
  ConfigureSnmp(olt, target.address(), community);
  const SharedSocketGuard socket_guard(olt.Snmp);

  oltclient::ReadFailure why;
  auto autlist = oltclient::AuthGetList(olt, &why);
  if (!autlist.ok()) {
    read.failure = Failed(why.batch ? autlist.error() : "Erro capturando AuthList",
                          autlist.status().code(), why, target);
    return read;
  }

  std::vector<uint32_t> statuslist;
  statuslist.reserve(autlist.value().size());
  for (const oltclient::Auth& onu : autlist.value()) statuslist.push_back(onu.Oid);
  autlist = std::vector<oltclient::Auth>();  // only the positions are needed from here on

  // Without the status of the ONUs every count would read 0: keep the stored
  // reports rather than overwrite them with a reading that never happened.
  auto status = oltclient::OnuGetStatus(olt, statuslist, &why);
  if (!status.ok()) {
    // A status query that could not connect has always had its cause logged
    // first, before the failure.
    if (why.connect) read.notes.push_back(core::Status::Error(core::Code::kConnect, why.cause));
    read.failure = Failed(why.batch ? status.error() : "Erro capturando status das ONUs",
                          status.status().code(), why, target);
    return read;
  }

  OltOnlineStatus tree;
  for (const oltclient::OnuOnlineStatus& record : status.value()) tree.put(record);
  tree.sort();
  read.notes = writeReports(target, tree, fs);
  for (core::Status& failed : writeStateReports(target, tree, fs)) {
    read.notes.push_back(std::move(failed));
  }
  return read;
}

const CaptureKind kOnlineCapture{"capture",
                                 &OltFiles::filenameLock,
                                 "Erro gerando arquivo de lock",
                                 &OltFiles::filenameCaptureOutcome,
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
