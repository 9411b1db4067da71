#include "util/state_report.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "oltclient/utils.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/messages.h"
#include "util/prtg_document.h"

namespace util {

namespace {

// Upper bound for reserving: the eight state channels ("Recent fiber cut"
// is the longest name, and two carry limits).
constexpr size_t kStateChannelsSize =
    8 * (prtg::kResultFrameSize + std::string_view("Recent fiber cut").size() +
         prtg::kMaxValueDigits) +
    prtg::kFiberCutLimits.size() + prtg::kDroppedLimits.size();
// The MACs of at most this many recently cut ONUs of the worst PON.
constexpr size_t kMaxMacs = 10;

// "Pon 01 down" and "Pon 01 fiber cut", or the same for "Slot": the raw
// counts, without limits.
void AppendGroup(std::string& out, std::string_view head, uint8_t number,
                 const StateCounts& counts) {
  const std::string name = std::string(head) + PadLeft(std::to_string(number), "0", 2);
  prtg::AppendResult(out, name, " down", counts.down());
  prtg::AppendResult(out, name, " fiber cut", counts.FiberCut);
}

// The history's counts of one PON or slot, for the <text> message.
struct GroupFacts {
  uint8_t number = 0;
  int32_t recent = 0;
  int32_t dropped = 0;
};

// "Pon 03 60, Pon 07 2": the groups whose `count` is above 0, biggest first
// (then by number), at most prtg::kMaxStateGroups of them.
std::string GroupList(std::vector<GroupFacts> groups, int32_t GroupFacts::*count,
                      std::string_view head) {
  std::erase_if(groups, [&](const GroupFacts& g) { return g.*count == 0; });
  std::stable_sort(groups.begin(), groups.end(), [&](const GroupFacts& a, const GroupFacts& b) {
    return a.*count > b.*count;
  });
  std::string list;
  for (size_t i = 0; i < groups.size() && i < prtg::kMaxStateGroups; ++i) {
    if (i > 0) list.append(", ");
    list.append(head).append(PadLeft(std::to_string(groups[i].number), "0", 2)).append(" ");
    prtg::AppendDecimal(list, groups[i].*count);
  }
  return list;
}

// Appends `part` to the message, parts separated by "; ".
void AddPart(EscapedText& message, const EscapedText& part) {
  message = msg::Parts({message, part});
}

std::string TwoDigits(int value) { return PadLeft(std::to_string(value), "0", 2); }

// What the history says of `groups` (PONs or slots, by `head`): where the
// recent fibre cuts and the dropped ONUs are; the first capture says that
// the history starts.
EscapedText HistoryMessage(const std::vector<GroupFacts>& groups, std::string_view head,
                           const OnuHistoryFacts& facts) {
  if (facts.Starts) return msg::HistoryStarts();
  EscapedText message;
  const std::string recent = GroupList(groups, &GroupFacts::recent, head);
  if (!recent.empty()) AddPart(message, msg::RecentFiberCuts(EscapedText::Escape(recent)));
  const std::string dropped = GroupList(groups, &GroupFacts::dropped, head);
  if (!dropped.empty()) {
    AddPart(message, msg::DroppedSince(message.empty(), facts.Previous.hour,
                                       facts.Previous.minute, EscapedText::Escape(dropped)));
  }
  return message;
}

// "Pon 03 Mac: 00:0a:01:03:00:01, ...": the first kMaxMacs recently cut ONUs
// of the PON with the most of them (the lowest number of equals).
EscapedText WorstPonMacs(const SlotOnlineStatus& slot, const std::vector<GroupFacts>& pons,
                         const OnuHistoryFacts& facts) {
  size_t worst = pons.size();
  for (size_t i = 0; i < pons.size(); ++i) {
    if (pons[i].recent > 0 && (worst == pons.size() || pons[i].recent > pons[worst].recent)) {
      worst = i;
    }
  }
  if (worst == pons.size()) return EscapedText();
  std::vector<std::string> macs;
  bool more = false;
  for (const oltclient::OnuOnlineStatus& onu : slot.Pon[worst].Onu) {
    const OnuFact* fact = facts.Find(onu.OIDNumber);
    if (fact == nullptr || !fact->RecentFiberCut || onu.Online != oltclient::kStatusFiberCut) {
      continue;
    }
    if (macs.size() == kMaxMacs) {
      more = true;
      break;
    }
    macs.push_back(FormatMac(fact->Mac));
  }
  return msg::PonMacs("Pon " + TwoDigits(pons[worst].number), macs, more);
}

// The whole document: the eight state channels, then the group channels that
// `groups` already holds, then `message` as its <text> when there is one.
std::string Document(const StateCounts& counts, std::string_view groups,
                     const EscapedText& message) {
  constexpr std::string_view kTextHead = "<text>", kTextEnd = "</text>";
  const std::string text = message.empty() ? "" : DocumentText(message);
  std::string document;
  document.reserve(prtg::kDocumentHead.size() + kStateChannelsSize + groups.size() +
                   kTextHead.size() + text.size() + kTextEnd.size() + prtg::kDocumentEnd.size());
  document.append(prtg::kDocumentHead);
  prtg::AppendResult(document, "Total", "", counts.Total);
  prtg::AppendResult(document, "Online", "", counts.Online);
  prtg::AppendResult(document, "Fiber cut", "", counts.FiberCut);
  prtg::AppendResult(document, "Power cut", "", counts.PowerCut);
  prtg::AppendResult(document, "Offline", "", counts.Offline);
  prtg::AppendResult(document, "Unknown", "", counts.Unknown);
  prtg::AppendLimitedResult(document, "Recent fiber cut", "", counts.RecentFiberCut,
                            prtg::kFiberCutLimits);
  prtg::AppendLimitedResult(document, "Dropped", "", counts.Dropped, prtg::kDroppedLimits);
  document.append(groups);
  if (!text.empty()) document.append(kTextHead).append(text).append(kTextEnd);
  document.append(prtg::kDocumentEnd);
  return document;
}

// The <text> message: the history's, then the note of a document that lists
// only the first groups.
EscapedText Message(EscapedText history, size_t listed, size_t present,
                    std::string_view groupWord) {
  AddPart(history, prtg::ListedMessage(listed, present, groupWord));
  return history;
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
  RecentFiberCut += other.RecentFiberCut;
  Dropped += other.Dropped;
}

void BuildStateReports(const OltOnlineStatus& olt, const OnuHistoryFacts& facts,
                       const ReportSink& sink) {
  StateCounts oltCounts;
  std::string slotChannels;
  std::string ponChannels;
  size_t slotsListed = 0;
  std::vector<GroupFacts> slotFacts;
  std::vector<GroupFacts> ponFacts;

  for (const SlotOnlineStatus& slot : olt.Slot) {
    StateCounts slotCounts;
    ponChannels.clear();
    ponFacts.clear();
    size_t ponsListed = 0;
    for (const PonOnlineStatus& pon : slot.Pon) {
      StateCounts ponCounts;
      for (const oltclient::OnuOnlineStatus& onu : pon.Onu) {
        ponCounts.add(onu.Online);
        if (const OnuFact* fact = facts.Find(onu.OIDNumber)) {
          // Of two records at one position, only one in FIBER-CUT is the cut one.
          ponCounts.RecentFiberCut +=
              fact->RecentFiberCut && onu.Online == oltclient::kStatusFiberCut;
          ponCounts.Dropped += fact->Dropped;
        }
      }
      slotCounts.add(ponCounts);
      ponFacts.push_back({pon.PonNumber, ponCounts.RecentFiberCut, ponCounts.Dropped});
      if (ponsListed < prtg::kMaxStateGroups) {
        AppendGroup(ponChannels, "Pon ", pon.PonNumber, ponCounts);
        ++ponsListed;
      }
    }
    oltCounts.add(slotCounts);
    slotFacts.push_back({slot.SlotNumber, slotCounts.RecentFiberCut, slotCounts.Dropped});
    if (slotsListed < prtg::kMaxStateGroups) {
      AppendGroup(slotChannels, "Slot ", slot.SlotNumber, slotCounts);
      ++slotsListed;
    }
    EscapedText history = HistoryMessage(ponFacts, "Pon ", facts);
    if (!facts.Starts) AddPart(history, WorstPonMacs(slot, ponFacts, facts));
    const std::string document = Document(
        slotCounts, ponChannels, Message(std::move(history), ponsListed, slot.Pon.size(), "PONs"));
    sink(ReportDocument{false, slot.SlotNumber, document});
  }

  const std::string document =
      Document(oltCounts, slotChannels,
               Message(HistoryMessage(slotFacts, "Slot ", facts), slotsListed, olt.Slot.size(),
                       "slots"));
  sink(ReportDocument{true, 0, document});
}

std::vector<core::Status> writeStateReports(const OltFiles& target, const OltOnlineStatus& olt,
                                            const OnuHistoryFacts& facts, files::FileSystem& fs) {
  return WriteReportFiles(target, {&OltFiles::filenameStatusSlot, &OltFiles::filenameStatusOlt, "statusslot",
                           "statusolt"},
                          [&](const ReportSink& sink) { BuildStateReports(olt, facts, sink); },
                          fs);
}

}  // namespace util
