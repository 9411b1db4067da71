#include "util/capture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "oltclient/fiberhome.h"
#include "oltclient/olt.h"
#include "options/quote.h"
#include "util/capture_times.h"
#include "util/file_failure.h"
#include "util/filenames.h"
#include "util/onu_history.h"
#include "util/onu_places.h"
#include "util/report.h"
#include "util/state_report.h"
#include "util/status_tree.h"

namespace util {

namespace {

// The failure of a capture whose answer came back partial: `missing` of the
// `asked` ONUs without values at `step`.
std::string PartialAnswer(const char* step, size_t missing, size_t asked) {
  return "Resposta parcial da OLT: " + std::to_string(missing) + " de " + std::to_string(asked) +
         " ONUs sem valores " + step + "; relatórios e histórico mantidos";
}

// An ONU or two that vanished between the walk and its GET are a moving
// OLT; more than 1% of them, and at least two, are an agent re-initialising
// or a view that lacks columns, not a reading.
bool TooManyMissing(size_t missing, size_t asked) { return missing >= 2 && missing * 100 > asked; }

// The failure `message` (a library text, free of anything to escape) of
// `code`, with the cause beneath it and the OLT's address.
CaptureFailure Failed(const std::string& message, core::Code code, const std::string& cause,
                      const OltFiles& target) {
  std::string text = message;
  if (!cause.empty()) text += ": " + options::Escape(cause);
  text += "; OLT " + options::Escape(target.address());
  return CaptureFailure{core::Status::Error(code, message, cause), std::move(text)};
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
        core::Code::kDecode,
        "ONU history " + options::Escape(target.filenameOnuHistory()) + " ignored (" +
            options::Escape(read.why) + "): it starts again with this capture",
        read.why));
  }
  if (!read.ahead.empty()) notes.push_back(core::Status::Error(options::Escape(read.ahead)));
  return read;
}

// Replaces the ONU history with `entries`; one that cannot be written is a
// note, as a report file is.
void KeepHistory(const OltFiles& target, const std::vector<HistoryEntry>& entries,
                 files::FileSystem& fs, std::vector<core::Status>& notes) {
  const core::Status kept = WriteOnuHistory(target.filenameOnuHistory(), entries, fs);
  if (!kept.ok()) {
    notes.push_back(FileNotWritten("Erro gerando arquivo", target.filenameOnuHistory(), kept));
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
    read.failure = Failed(rows ? autlist.error() : "Erro capturando AuthList",
                          autlist.status().code(), autlist.status().cause(), target);
    return read;
  }

  if (TooManyMissing(autlist.missing(), autlist.asked())) {
    read.failure = Failed(PartialAnswer("nas linhas de autorização", autlist.missing(),
                                        autlist.asked()),
                          core::Code::kAgentError, "", target);
    return read;
  }

  // A place the position index cannot hold, or one listed twice, would be
  // counted at another place or twice.
  Append(read.notes, KeepCountedPlaces(autlist.value()));

  std::vector<uint32_t> statuslist;
  statuslist.reserve(autlist.value().size());
  for (const oltclient::Auth& onu : autlist.value()) statuslist.push_back(onu.Oid);
  const OnuMacs macs = MacsOf(autlist.value());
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
    read.failure = Failed("Erro capturando status das ONUs", failed.code(), failed.text(), target);
    return read;
  }

  if (TooManyMissing(status.missing(), status.asked())) {
    read.failure = Failed(PartialAnswer("de status", status.missing(), status.asked()),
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

const CaptureKind kOnlineCapture{"capture",
                                 &OltFiles::filenameLock,
                                 "Erro gerando arquivo de lock",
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
