// The state reports of a capture run: from the same sorted status tree as the
// online reports, how many ONUs are in each state (ONLINE, FIBER-CUT,
// POWER-CUT, OFFLINE, anything else) per slot and for the whole OLT, and per
// PON or per slot how many are down and how many lost their fibre. Written
// as PRTG sensor documents after the online reports; they cost no request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "util/filenames.h"
#include "util/onu_history.h"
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
  // Of the history (OnuHistoryFacts): FIBER-CUT now and ONLINE within
  // kRecentCut; not ONLINE now and ONLINE within kDropWindow.
  int32_t RecentFiberCut = 0;
  int32_t Dropped = 0;

  void add(uint32_t code);
  void add(const StateCounts& other);
  // The ONUs that are not ONLINE, whatever their code.
  int32_t down() const { return Total - Online; }
};

// Walks `olt` (already sorted) once and hands each state document to `sink`
// as soon as it is complete: the per-slot document of every slot in tree
// order, then the per-OLT document (PerOlt set). Each document holds, in
// this order, the channels "Total", "Online", "Fiber cut", "Power cut",
// "Offline" and "Unknown" over all ONUs of the slot or OLT, then "Recent
// fiber cut" (records in FIBER-CUT whose fact says RecentFiberCut) with
// prtg::kFiberCutLimits and "Dropped" (records whose fact says Dropped) with
// prtg::kDroppedLimits, then for each PON of the slot ("Pon 01 down", "Pon
// 01 fiber cut", ...) or each slot of the OLT ("Slot 01 down", ...) its ONUs
// that are not ONLINE and those with code 0, numbers padded to two digits as
// in the online documents, without limits; at most prtg::kMaxStateGroups of
// them.
//
// A <text> message (util/messages.h), parts separated by "; ": with
// facts.Starts "O histórico de ONUs começa com esta captura"; otherwise the
// PONs with recent fibre cuts, biggest first ("Cortes de fibra recentes: Pon
// 03 60, Pon 07 2" in a per-slot document, "Cortes de fibra recentes: 1/3
// 60, 2/1 2" by slot/PON in the per-OLT one), those with ONUs down within
// the last hour likewise ("fora do ar na última hora: Pon 03 60"), each list
// at most prtg::kMaxStateGroups entries; then every record of the slot or
// OLT that counts in "Recent fiber cut" or "Dropped" ("ONUs afetadas: 1/3:1
// FHTT01030001, 1/3:2 00:0a:01:03:00:02 (sem energia)"), worst PON first
// (the most such records), then by place: each its place (OnuPlace), its
// identity (OnuIdentity, left out when empty) and, when it is not FIBER-CUT,
// its state ("sem energia", "offline", "estado desconhecido"); as many as
// fit, then "e mais N" with N the number left out (FittedList); then the
// note of a document that lists only the first groups. The whole message,
// escaped, fits PRTG's kMaxErrorTextBytes; it is escaped as the text of an
// error document is (DocumentText, error_document.h). No message, no
// <text>. An empty tree yields the per-OLT document alone, all values 0.
void BuildStateReports(const OltOnlineStatus& olt, const OnuHistoryFacts& facts,
                       const ReportSink& sink);

// Writes every document of BuildStateReports to its file (filenameStatusSlot
// / filenameStatusOlt of `target`), in that order, with WriteReportFiles;
// returns its failures (whose text begins with "Erro gerando arquivo
// statusslot" or "... statusolt").
std::vector<core::Status> writeStateReports(const OltFiles& target, const OltOnlineStatus& olt,
                                            const OnuHistoryFacts& facts, files::FileSystem& fs);

}  // namespace util
