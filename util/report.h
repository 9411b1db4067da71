// The report step of a capture run: counts the ONLINE ONUs
// of the sorted status tree per PON, per slot and in all, and writes them as
// PRTG sensor documents, one per slot in the tree and one for the whole OLT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "files/files.h"
#include "util/filenames.h"
#include "util/status_tree.h"

namespace util {

// Puts `pad` in front of `str` while `str` is shorter than `length` bytes.
// A text of `length` bytes or more is returned unchanged, never cut. An empty
// `pad` could never lengthen `str`, so `str` is returned unchanged then too.
std::string PadLeft(std::string str, std::string_view pad, int32_t length);

// The number of records under `pon` whose status code is
// oltclient::kStatusOnline. Every
// other code, including codes above 4 that name no state, counts nothing.
int32_t OnlineCount(const PonOnlineStatus& pon);

// One finished report document: the per-slot document of slot SlotNumber,
// or the per-OLT document when PerOlt is set.
struct ReportDocument {
  bool PerOlt = false;
  uint8_t SlotNumber = 0;
  std::string_view Content;  // valid during the sink call only
};

// Hands each finished document of a report kind to its sink.
using ReportSink = std::function<void(const ReportDocument&)>;

// The files of a report kind: the per-slot file of a slot, the per-OLT file,
// and the names of the report kinds that print them, which a failed write
// names. `slot` may be null for a kind whose build hands no per-slot
// document.
struct ReportFiles {
  std::string (OltFiles::*slot)(int32_t) const;
  std::string (OltFiles::*olt)() const;
  std::string_view slotKind;
  std::string_view oltKind;
};

// The report writer of every kind: `build` hands its documents to a sink,
// and each goes to its file of `files` for `target`, replaced whole through
// a temporary file and a rename (files::FileSystem::Replace), so a
// concurrent reader sees the old document or the new one, never a part. A
// failed write stops nothing: the writer goes on with the next file.
// Returns the failures in the order they happened, each ReportNotWritten
// ("Erro gerando arquivo <kind> <file>: <reason>", the kind that prints the
// file; both online reports say "onlineslot", as the sensor has always
// logged them); none when every file was written.
std::vector<core::Status> WriteReportFiles(const OltFiles& target, const ReportFiles& files,
                                           const std::function<void(const ReportSink&)>& build,
                                           files::FileSystem& fs);

// Walks `olt` (already sorted) once and hands each document to `sink` as
// soon as it is complete: the per-slot document of every slot in tree order,
// then the per-OLT document. Each document opens with a Total channel whose
// value is the sum of the channels that follow it. An empty tree yields the
// per-OLT document alone, with Total 0.
void BuildReports(const OltOnlineStatus& olt, const ReportSink& sink);

// The report step: writes every document of BuildReports to its file
// (filenameOnlineSlot / filenameOnlineOlt of `target`), in that order, with
// WriteReportFiles; returns its failures.
std::vector<core::Status> writeReports(const OltFiles& target, const OltOnlineStatus& olt,
                                       files::FileSystem& fs);

}  // namespace util
