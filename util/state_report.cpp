#include "util/state_report.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "oltclient/utils.h"
#include "util/error_document.h"
#include "util/filenames.h"
#include "util/fitted_list.h"
#include "util/messages.h"
#include "util/onu_identity.h"
#include "util/prtg_document.h"

namespace util {

namespace {

// What a listed ONU that is not FIBER-CUT carries after its identity: its
// state now ("1/3:7 FHTT01030007 (sem energia)"). An ONLINE one is listed
// only as the second record of a position whose first one dropped.
msg::OnuState StateOf(uint32_t code) {
  switch (code) {
    case oltclient::kStatusPowerCut: return msg::OnuState::kPowerCut;
    case oltclient::kStatusOffline: return msg::OnuState::kOffline;
    case oltclient::kStatusOnline: return msg::OnuState::kOnline;
    default: return msg::OnuState::kUnknown;
  }
}

// Upper bound for reserving: the eight state channels ("Recent fiber cut"
// is the longest name, and two carry limits).
constexpr size_t kStateChannelsSize =
    8 * (prtg::kResultFrameSize + std::string_view("Recent fiber cut").size() +
         prtg::kMaxValueDigits) +
    prtg::kFiberCutLimits.size() + prtg::kDroppedLimits.size();

// "Pon 01 down" and "Pon 01 fiber cut", or the same for "Slot": the raw
// counts, without limits.
void AppendGroup(std::string& out, std::string_view head, uint8_t number,
                 const StateCounts& counts) {
  const std::string name = std::string(head) + PadLeft(std::to_string(number), "0", 2);
  prtg::AppendResult(out, name, " down", counts.down());
  prtg::AppendResult(out, name, " fiber cut", counts.FiberCut);
}

// The history's counts of one PON or slot, for the <text> message, by its
// name there ("Pon 03", "Slot 01", or as a place of the OLT "1/3").
struct GroupFacts {
  std::string name;
  int32_t recent = 0;
  int32_t dropped = 0;
};

// "Pon 03 60, Pon 07 2": the groups whose `count` is above 0, biggest first
// (then in the order given), at most prtg::kMaxStateGroups of them.
std::string GroupList(std::vector<GroupFacts> groups, int32_t GroupFacts::*count) {
  std::erase_if(groups, [&](const GroupFacts& g) { return g.*count == 0; });
  std::stable_sort(groups.begin(), groups.end(), [&](const GroupFacts& a, const GroupFacts& b) {
    return a.*count > b.*count;
  });
  std::string list;
  for (size_t i = 0; i < groups.size() && i < prtg::kMaxStateGroups; ++i) {
    if (i > 0) list.append(", ");
    list.append(groups[i].name).append(" ");
    prtg::AppendDecimal(list, groups[i].*count);
  }
  return list;
}

// What a record counts for in the history's channels. Of two records at one
// position, only one in FIBER-CUT is the cut one.
struct Counted {
  bool recent = false;
  bool dropped = false;
  bool any() const { return recent || dropped; }
};

Counted CountedOf(const OnuFact* fact, const oltclient::OnuOnlineStatus& onu) {
  if (fact == nullptr) return {};
  return {fact->RecentFiberCut && onu.Online == oltclient::kStatusFiberCut, fact->Dropped};
}

// A record that counts as recently cut or dropped: an ONU the message lists.
struct Affected {
  const oltclient::OnuOnlineStatus* onu = nullptr;  // in the tree
  const OnuFact* fact = nullptr;                    // in the facts
  size_t ponAffected = 0;                           // the Affected of its PON
};

// Worst PON first (most affected ONUs), then by place; records of one place
// keep their order.
void SortAffected(std::vector<Affected>::iterator begin, std::vector<Affected>::iterator end) {
  std::stable_sort(begin, end, [](const Affected& a, const Affected& b) {
    if (a.ponAffected != b.ponAffected) return a.ponAffected > b.ponAffected;
    if (a.onu->Slot != b.onu->Slot) return a.onu->Slot < b.onu->Slot;
    if (a.onu->Pon != b.onu->Pon) return a.onu->Pon < b.onu->Pon;
    return a.onu->OnuId < b.onu->OnuId;
  });
}

// "1/3:7 FHTT01030007 (sem energia)": the place, the identity when the OLT
// gave one, the state when it is not FIBER-CUT (msg::AffectedOnu).
EscapedText AffectedEntry(const Affected& a) {
  return msg::AffectedOnu(OnuPlace(a.onu->Slot, a.onu->Pon, a.onu->OnuId), OnuIdentity(a.fact->Mac),
                          a.onu->Online == oltclient::kStatusFiberCut
                              ? std::nullopt
                              : std::optional<msg::OnuState>(StateOf(a.onu->Online)));
}

// Appends `part` to the message, parts separated by "; ".
void AddPart(EscapedText& message, const EscapedText& part) {
  message = msg::Parts({message, part});
}

std::string TwoDigits(int value) { return PadLeft(std::to_string(value), "0", 2); }

// What the history says of `groups`: where the recent fibre cuts and the
// dropped ONUs are; the first capture says that the history starts.
EscapedText HistoryMessage(const std::vector<GroupFacts>& groups, const OnuHistoryFacts& facts) {
  if (facts.Starts) return msg::HistoryStarts();
  EscapedText message;
  const std::string recent = GroupList(groups, &GroupFacts::recent);
  if (!recent.empty()) AddPart(message, msg::RecentFiberCuts(EscapedText::Escape(recent)));
  const std::string dropped = GroupList(groups, &GroupFacts::dropped);
  if (!dropped.empty()) {
    AddPart(message, msg::DroppedLastHour(message.empty(), EscapedText::Escape(dropped)));
  }
  return message;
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

// The <text> message: the history's, then the `affected` ONUs (sorted) as
// many as fit in what PRTG shows, then the note of a document that lists
// only the first groups.
EscapedText Message(EscapedText history, const std::vector<Affected>& affected, size_t listed,
                    size_t present, std::string_view groupWord) {
  const EscapedText note = prtg::ListedMessage(listed, present, groupWord);
  size_t used = EscapedSize(history) + (history.empty() ? 0 : 2);
  if (!note.empty()) used += 2 + EscapedSize(note);
  const size_t room = used < kMaxErrorTextBytes ? kMaxErrorTextBytes - used : 0;
  AddPart(history, FittedList(
                       msg::AffectedOnusHead(), affected.size(),
                       [&](size_t i) { return AffectedEntry(affected[i]); }, room));
  AddPart(history, note);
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
  std::vector<GroupFacts> oltPonFacts;  // every PON of the OLT, as "1/3"
  std::vector<GroupFacts> ponFacts;
  std::vector<Affected> affected;  // of the OLT; the slot's are the last ones
  std::vector<Affected> slotAffected;

  for (const SlotOnlineStatus& slot : olt.Slot) {
    StateCounts slotCounts;
    ponChannels.clear();
    ponFacts.clear();
    const size_t slotFirst = affected.size();
    size_t ponsListed = 0;
    for (const PonOnlineStatus& pon : slot.Pon) {
      StateCounts ponCounts;
      const size_t ponFirst = affected.size();
      for (const oltclient::OnuOnlineStatus& onu : pon.Onu) {
        ponCounts.add(onu.Online);
        const OnuFact* fact = facts.Find(onu.OIDNumber);
        const Counted counted = CountedOf(fact, onu);
        ponCounts.RecentFiberCut += counted.recent;
        ponCounts.Dropped += counted.dropped;
        if (counted.any()) affected.push_back(Affected{&onu, fact, 0});
      }
      for (size_t i = ponFirst; i < affected.size(); ++i) {
        affected[i].ponAffected = affected.size() - ponFirst;
      }
      slotCounts.add(ponCounts);
      ponFacts.push_back({"Pon " + TwoDigits(pon.PonNumber), ponCounts.RecentFiberCut,
                          ponCounts.Dropped});
      oltPonFacts.push_back({PonPlace(slot.SlotNumber, pon.PonNumber), ponCounts.RecentFiberCut,
                             ponCounts.Dropped});
      if (ponsListed < prtg::kMaxStateGroups) {
        AppendGroup(ponChannels, "Pon ", pon.PonNumber, ponCounts);
        ++ponsListed;
      }
    }
    oltCounts.add(slotCounts);
    if (slotsListed < prtg::kMaxStateGroups) {
      AppendGroup(slotChannels, "Slot ", slot.SlotNumber, slotCounts);
      ++slotsListed;
    }
    slotAffected.assign(affected.begin() + static_cast<std::ptrdiff_t>(slotFirst),
                        affected.end());
    SortAffected(slotAffected.begin(), slotAffected.end());
    const std::string document =
        Document(slotCounts, ponChannels,
                 Message(HistoryMessage(ponFacts, facts), slotAffected, ponsListed,
                         slot.Pon.size(), "PONs"));
    sink(ReportDocument{false, slot.SlotNumber, document});
  }

  SortAffected(affected.begin(), affected.end());
  const std::string document =
      Document(oltCounts, slotChannels,
               Message(HistoryMessage(oltPonFacts, facts), affected, slotsListed,
                       olt.Slot.size(), "slots"));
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
