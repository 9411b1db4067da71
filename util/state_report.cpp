#include "util/state_report.h"

#include <string_view>

#include "oltclient/utils.h"
#include "util/filenames.h"
#include "util/prtg_document.h"

namespace util {

namespace {

// Upper bounds for reserving: the six state channels ("Fiber cut" and
// "Power cut" are the longest names) and the <text> note at its longest
// ("<text>Only the first 22 of <20 digits> slots are listed</text>").
constexpr size_t kStateChannelsSize =
    6 * (prtg::kResultFrameSize + std::string_view("Fiber cut").size() + prtg::kMaxValueDigits);
constexpr size_t kNoteSize = 80;

// "Pon 01 down" and "Pon 01 fiber cut", or the same for "Slot"; the fibre-cut
// channel comes with its preset limits.
void AppendGroup(std::string& out, std::string_view head, uint8_t number,
                 const StateCounts& counts) {
  const std::string name = std::string(head) + PadLeft(std::to_string(number), "0", 2);
  prtg::AppendResult(out, name, " down", counts.down());
  prtg::AppendLimitedResult(out, name, " fiber cut", counts.FiberCut, prtg::kFiberCutLimits);
}

// The whole document: the six state channels, then the group channels that
// `groups` already holds; `listed` of `present` groups made it in.
std::string Document(const StateCounts& counts, std::string_view groups, size_t listed,
                     size_t present, std::string_view groupWord) {
  std::string document;
  document.reserve(prtg::kDocumentHead.size() + kStateChannelsSize + groups.size() + kNoteSize +
                   prtg::kDocumentEnd.size());
  document.append(prtg::kDocumentHead);
  prtg::AppendResult(document, "Total", "", counts.Total);
  prtg::AppendResult(document, "Online", "", counts.Online);
  prtg::AppendResult(document, "Fiber cut", "", counts.FiberCut);
  prtg::AppendResult(document, "Power cut", "", counts.PowerCut);
  prtg::AppendResult(document, "Offline", "", counts.Offline);
  prtg::AppendResult(document, "Unknown", "", counts.Unknown);
  document.append(groups);
  prtg::AppendListedNote(document, listed, present, groupWord);
  document.append(prtg::kDocumentEnd);
  return document;
}

}  // namespace

void StateCounts::add(uint32_t code) {
  ++Total;
  switch (code) {
    case oltclient::kStatusFiberCut:
      ++FiberCut;
      break;
    case oltclient::kStatusOnline:
      ++Online;
      break;
    case oltclient::kStatusPowerCut:
      ++PowerCut;
      break;
    case oltclient::kStatusOffline:
      ++Offline;
      break;
    default:
      ++Unknown;
      break;
  }
}

void StateCounts::add(const StateCounts& other) {
  Total += other.Total;
  Online += other.Online;
  FiberCut += other.FiberCut;
  PowerCut += other.PowerCut;
  Offline += other.Offline;
  Unknown += other.Unknown;
}

void BuildStateReports(const OltOnlineStatus& olt, const ReportSink& sink) {
  StateCounts oltCounts;
  std::string slotChannels;
  std::string ponChannels;
  size_t slotsListed = 0;

  for (const SlotOnlineStatus& slot : olt.Slot) {
    StateCounts slotCounts;
    ponChannels.clear();
    size_t ponsListed = 0;
    for (const PonOnlineStatus& pon : slot.Pon) {
      StateCounts ponCounts;
      for (const oltclient::OnuOnlineStatus& onu : pon.Onu) ponCounts.add(onu.Online);
      slotCounts.add(ponCounts);
      if (ponsListed < prtg::kMaxGroups) {
        AppendGroup(ponChannels, "Pon ", pon.PonNumber, ponCounts);
        ++ponsListed;
      }
    }
    oltCounts.add(slotCounts);
    if (slotsListed < prtg::kMaxGroups) {
      AppendGroup(slotChannels, "Slot ", slot.SlotNumber, slotCounts);
      ++slotsListed;
    }
    const std::string document =
        Document(slotCounts, ponChannels, ponsListed, slot.Pon.size(), "PONs");
    sink(ReportDocument{false, slot.SlotNumber, document});
  }

  const std::string document =
      Document(oltCounts, slotChannels, slotsListed, olt.Slot.size(), "slots");
  sink(ReportDocument{true, 0, document});
}

std::vector<core::Status> writeStateReports(const OltFiles& target, const OltOnlineStatus& olt,
                                            files::FileSystem& fs) {
  return WriteReportFiles(target, {&OltFiles::filenameStatusSlot, &OltFiles::filenameStatusOlt},
                          [&](const ReportSink& sink) { BuildStateReports(olt, sink); }, fs);
}

}  // namespace util
