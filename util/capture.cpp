#include "util/capture.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "clock/clock.h"
#include "files/files.h"
#include "log/log.h"
#include "oltclient/auth.h"
#include "oltclient/batch_reader.h"
#include "oltclient/fiberhome.h"
#include "oltclient/onu.h"
#include "options/quote.h"
#include "util/capture_outcome.h"
#include "util/filenames.h"
#include "util/lock_stamp.h"
#include "util/onu_history.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// A temporary file lives for the moment between a write and its rename; one
// this old belongs to a process that was killed in between.
constexpr auto kTemporaryMaxAge = std::chrono::minutes(10);
// A stamp further ahead than this was made under a clock that has since
// been set back.
constexpr auto kStampFutureTolerance = std::chrono::minutes(1);

// The failure `message` (a library text, free of anything to escape) with
// the cause beneath it and the OLT's address.
CaptureFailure Failed(const std::string& message, const oltclient::ReadFailure& why,
                      const OltFiles& target) {
  std::string text = message;
  if (!why.cause.empty()) text += ": " + options::Escape(why.cause);
  text += "; OLT " + options::Escape(target.address());
  return CaptureFailure{message, std::move(text)};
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

namespace {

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
  std::stable_sort(macs.begin(), macs.end(),
                   [](const OnuMac& a, const OnuMac& b) { return a.Oid < b.Oid; });
  return macs;
}

// The ONU history as this capture finds it; one that cannot be used is
// logged once, and the capture starts it again.
HistoryRead ReadHistory(const OltFiles& target, const files::FileSystem& fs,
                        const clk::Clock& clock) {
  HistoryRead read = ReadOnuHistory(target.filenameOnuHistory(), fs, clock);
  if (read.found == HistoryFound::kIgnored) {
    logging::Log("ONU history " + options::Escape(target.filenameOnuHistory()) + " ignored (" +
                 options::Escape(read.why) + "): it starts again with this capture");
  }
  return read;
}

// Reads the OLT and writes its reports, then the ONU history; the failure
// that left them as they were, if any.
std::optional<CaptureFailure> ReadOlt(const OltFiles& target, const std::string& community,
                                      files::FileSystem& fs, const clk::Clock& clock) {
  oltclient::Fiberhome& olt = oltclient::Default();
  ConfigureSnmp(olt, target.address(), community);
  const SharedSocketGuard socket_guard(olt.Snmp);

  oltclient::ReadFailure why;
  auto autlist = oltclient::AuthGetList(olt, &why);
  if (!autlist.ok()) {
    return Failed(why.batch ? autlist.error() : "Erro capturando AuthList", why, target);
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
    // A status query that cannot connect has always logged why, first.
    if (why.connect) logging::Log(why.cause);
    return Failed(why.batch ? status.error() : "Erro capturando status das ONUs", why, target);
  }

  const HistoryUpdate history =
      UpdateOnuHistory(ReadHistory(target, fs, clock), status.value(), macs, clock);
  OltOnlineStatus tree;
  for (const oltclient::OnuOnlineStatus& record : status.value()) tree.put(record);
  tree.sort();
  writeReports(target, tree, fs);
  writeStateReports(target, tree, history.facts, fs);
  // After the reports: a history never runs ahead of the reports it explains.
  const core::Status kept = WriteOnuHistory(target.filenameOnuHistory(), history.entries, fs);
  if (!kept.ok()) {
    logging::Log("Erro gerando arquivo " + options::Escape(target.filenameOnuHistory()) + ": " +
                 options::Escape(kept.text()));
  }
  return std::nullopt;
}

}  // namespace

bool StampDue(const std::string& stamp, clk::TimePoint::duration window,
              const files::FileSystem& fs, const clk::Clock& clock) {
  const auto stamped = fs.ModificationTime(stamp);
  if (!stamped.ok()) return true;
  const clk::TimePoint now = clock.Now();
  if (stamped.value() > now + kStampFutureTolerance) return true;
  return stamped.value() <= now - window;
}

core::Status StampFile(const std::string& file, std::string_view failure, files::FileSystem& fs,
                       const clk::Clock& clock) {
  const core::Status written = fs.Replace(file, FormatLockStamp(clock.ToLocal(clock.Now())));
  if (written.ok()) return written;
  return core::Status::Error(std::string(failure) + " " + options::Escape(file) + ": " +
                             options::Escape(written.text()));
}

core::Status StampLockFile(const OltFiles& target, files::FileSystem& fs,
                           const clk::Clock& clock) {
  return StampFile(target.filenameLock(), "Erro gerando arquivo de lock", fs, clock);
}

std::optional<CaptureFailure> RunWithOutcome(
    const std::string& outcome, files::FileSystem& fs, const clk::Clock& clock,
    const std::function<std::optional<CaptureFailure>()>& read) {
  // From here until the outcome below replaces it, every other call of this
  // OLT's sensors finds the capture begun and not completed.
  KeepCaptureOutcome(outcome, CaptureState::kStarted, clock, fs);
  fs.RemoveTemporariesOlderThan(clock.Now() - kTemporaryMaxAge);
  std::optional<CaptureFailure> failure = read();
  if (failure) {
    KeepCaptureOutcome(outcome, CaptureState::kFailed, clock, fs, failure->text);
  } else {
    KeepCaptureOutcome(outcome, CaptureState::kCompleted, clock, fs);
  }
  return failure;
}

std::optional<CaptureFailure> captureData(const OltFiles& target, const std::string& community) {
  files::FileSystem& fs = files::RealFileSystem();
  const clk::Clock& clock = clk::SystemClock();
  // Without the stamp every call of every sensor of this OLT would read it
  // again: no reading is worth that.
  const core::Status stamped = StampLockFile(target, fs, clock);
  if (!stamped.ok()) return CaptureFailure{stamped.text(), stamped.text()};
  return RunWithOutcome(target.filenameCaptureOutcome(), fs, clock,
                        [&] { return ReadOlt(target, community, fs, clock); });
}

}  // namespace util
