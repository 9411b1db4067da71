// The state reports of a capture run: from the same sorted status tree as the
// online reports, how many ONUs are in each state (ONLINE, FIBER-CUT,
// POWER-CUT, OFFLINE, anything else) per slot and for the whole OLT, and per
// PON or per slot how many are down and how many lost their fibre. Written
// as PRTG sensor documents after the online reports; they cost no request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/files.h"
#include "util/filenames.h"
#include "util/report.h"
#include "util/status_tree.h"

namespace util {

// ONUs counted by state code (oltclient/utils.h): kStatusOnline,
// kStatusFiberCut, kStatusPowerCut, kStatusOffline, every other code (4 and
// the codes that name no state) Unknown.
struct StateCounts {
  int32_t Total = 0;
  int32_t Online = 0;
  int32_t FiberCut = 0;
  int32_t PowerCut = 0;
  int32_t Offline = 0;
  int32_t Unknown = 0;

  void add(uint32_t code);
  void add(const StateCounts& other);
  // The ONUs that are not ONLINE, whatever their code.
  int32_t down() const { return Total - Online; }
};

// Walks `olt` (already sorted) once and hands each state document to `sink`
// as soon as it is complete: the per-slot document of every slot in tree
// order, then the per-OLT document (PerOlt set). Each document holds, in
// this order, the channels "Total", "Online", "Fiber cut", "Power cut",
// "Offline" and "Unknown" over all ONUs of the slot or OLT, then for each
// PON of the slot ("Pon 01 down", "Pon 01 fiber cut", ...) or each slot of
// the OLT ("Slot 01 down", ...) its ONUs that are not ONLINE and those with
// code 0, numbers padded to two digits as in the online documents. The
// fibre-cut channels of the PONs or slots carry preset limits after their
// unit (prtg::kFiberCutLimits: warning above 3, error above 15), so a cut
// feeder alarms without configuring each channel; no other channel has
// limits. An empty
// tree yields the per-OLT document alone, all six values 0.
// A document of more than prtg::kMaxGroups PONs or slots lists the first
// ones and says so in a <text> element.
void BuildStateReports(const OltOnlineStatus& olt, const ReportSink& sink);

// Writes every document of BuildStateReports to its file (filenameStatusSlot
// / filenameStatusOlt of `target`), in that order, with WriteReportFiles;
// returns its failures (whose text begins with "Erro gerando arquivo
// onlineslot", the text of the online reports).
std::vector<core::Status> writeStateReports(const OltFiles& target, const OltOnlineStatus& olt,
                                            files::FileSystem& fs);

}  // namespace util
