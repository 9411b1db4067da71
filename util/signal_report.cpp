/*
 * Groups optical readings by slot and PON, then renders each slot and the whole OLT as a sensor
 * document. A first pass over the records fills ordered maps, so the input needs no order and the
 * output still ascends. A second pass over the slots hands out each slot's document while
 * gathering its tally and weak readings for the OLT's document, which therefore comes last.
 */
#include "util/signal_report.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "oltclient/utils.h"
#include "util/error_document.h"
#include "util/fitted_list.h"
#include "util/messages.h"
#include "util/onu_identity.h"
#include "util/prtg_document.h"

namespace util {

namespace {

// Stands in for prtg::kResultEnd on dBm channels; the float element tells PRTG that the value has
// decimals.
constexpr std::string_view kDbmEnd =
    "</value><float>1</float><unit>Custom</unit><customUnit>dBm</customUnit></result>";

// A channel in dBm, named `name` followed by `detail`.
void AppendDbm(std::string& out, std::string_view name, std::string_view detail,
               int32_t hundredths) {
  out.append(prtg::kResultHead).append(name).append(detail).append(prtg::kChannelEnd);
  out.append(FormatDbm(hundredths)).append(kDbmEnd);
}

// "Pon 01 weakest" and "Pon 01 below -27 dBm", or the same for "Slot".
void AppendGroup(std::string& out, std::string_view head, uint8_t number,
                 const SignalTally& tally) {
  // Callers pass only groups with at least one reading, since Weakest means nothing without one.
  const std::string name = std::string(head) + PadLeft(std::to_string(number), "0", 2);
  AppendDbm(out, name, " weakest", tally.Weakest);
  prtg::AppendResult(out, name, " below -27 dBm", tally.Below);
}

// A reading below kWeakRxPower, with its ONU's place.
struct WeakReading {
  int32_t rxPower = 0;
  uint8_t slot = 0;
  uint8_t pon = 0;
  uint16_t onu = 0;
};

// Weakest first, then by place.
void SortWeakest(std::vector<WeakReading>& weak) {
  // Powers are signed, so the lower number is the weaker: -3050 comes before -2810. Comparing the
  // place as well fixes the order of equal powers, which std::sort alone would not keep.
  std::sort(weak.begin(), weak.end(), [](const WeakReading& a, const WeakReading& b) {
    if (a.rxPower != b.rxPower) return a.rxPower < b.rxPower;
    if (a.slot != b.slot) return a.slot < b.slot;
    if (a.pon != b.pon) return a.pon < b.pon;
    return a.onu < b.onu;
  });
}

struct SlotTally {
  SignalTally all;
  int32_t online = 0;
  std::map<uint8_t, SignalTally> pons;  // only PONs that gave a reading
  std::vector<WeakReading> weak;
};

// The <text> message of a report: its `weak` readings (sorted) as many as
// fit in what PRTG shows (msg::WeakReadings), then the note of a document
// that lists only the first groups; empty when there is neither.
EscapedText Message(const std::vector<WeakReading>& weak, size_t listed, size_t present,
                    std::string_view groupWord) {
  const EscapedText note = prtg::ListedMessage(listed, present, groupWord);
  // The note's size is set aside first, with 2 bytes for the separator, so a long list of readings
  // cannot push it out: a note of 60 escaped bytes leaves the readings the limit less 62.
  const size_t used = note.empty() ? 0 : 2 + EscapedSize(note);
  const EscapedText readings = FittedList(
      msg::WeakReadingsHead(), weak.size(),
      [&](size_t i) {
        return msg::WeakReading(OnuPlace(weak[i].slot, weak[i].pon, weak[i].onu),
                                FormatDbm(weak[i].rxPower));
      },
      used < kMaxErrorTextBytes ? kMaxErrorTextBytes - used : 0);
  return msg::Parts({readings, note});
}

// The report over `all`, with the group channels `groups` already holds;
// `listed` of `present` groups made it in.
std::string Report(const SignalTally& all, std::string_view groups,
                   const std::vector<WeakReading>& weak, size_t listed, size_t present,
                   std::string_view groupWord) {
  std::string document(prtg::kDocumentHead);
  AppendDbm(document, "Weakest", "", all.Weakest);
  prtg::AppendResult(document, "Below -27 dBm", "", all.Below);
  prtg::AppendResult(document, "Readings", "", all.Readings);
  document.append(groups);
  const EscapedText message = Message(weak, listed, present, groupWord);
  if (!message.empty()) document.append("<text>").append(DocumentText(message)).append("</text>");
  document.append(prtg::kDocumentEnd);
  return document;
}

}  // namespace

std::string FormatHundredths(int64_t hundredths) {
  // Negating after the cast to unsigned is defined even for the lowest int64_t, whose positive
  // value does not fit the signed type.
  const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths)
                                            : static_cast<uint64_t>(hundredths);
  // The sign is written on its own because the whole part can be 0: -5 has magnitude 5 and gives
  // "-", "0", ".", "0", "5". For -1925 the parts are 19, 2 and 5.
  std::string text = hundredths < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += static_cast<char>('0' + magnitude % 100 / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

std::string FormatDbm(int32_t hundredths) { return FormatHundredths(hundredths); }

void SignalTally::add(int32_t rxPower) {
  // The first reading replaces the initial 0, which would otherwise pass for the weakest: a lone
  // reading of 150 would yield 0. This needs Readings as it was before the increment.
  Weakest = Readings == 0 ? rxPower : std::min(Weakest, rxPower);
  ++Readings;
  if (rxPower < kWeakRxPower) ++Below;
}

void SignalTally::add(const SignalTally& other) {
  // An empty tally's Weakest is still the initial 0 and must not enter the minimum.
  if (other.Readings == 0) return;
  Weakest = Readings == 0 ? other.Weakest : std::min(Weakest, other.Weakest);
  Readings += other.Readings;
  Below += other.Below;
}

void BuildSignalReports(const std::vector<oltclient::OnuSignal>& onus, std::string_view address,
                        const ReportSink& sink) {
  std::map<uint8_t, SlotTally> slots;
  for (const oltclient::OnuSignal& onu : onus) {
    // Creates the slot's entry even for an ONU without a reading, so that a slot with none at all
    // still gets its error document.
    SlotTally& slot = slots[onu.Slot];
    if (onu.Status == oltclient::kStatusOnline) ++slot.online;
    if (!onu.HasReading) continue;
    slot.all.add(onu.RxPower);
    // Reached only with a reading, so no PON in the map has an empty tally.
    slot.pons[onu.Pon].add(onu.RxPower);
    // The same strict test as in SignalTally::add, so the list and the Below count agree: -2701 is
    // in both, -2700 in neither.
    if (onu.RxPower < kWeakRxPower) {
      slot.weak.push_back(
          {onu.RxPower, onu.Slot, onu.Pon, oltclient::OidToPosition(onu.Index).OnuId});
    }
  }

  SignalTally oltTally;
  int32_t oltOnline = 0;
  std::string slotChannels;
  size_t slotsPresent = 0;
  std::string ponChannels;
  std::vector<WeakReading> oltWeak;
  for (auto& [number, slot] : slots) {
    oltTally.add(slot.all);
    // Taken unsorted, as the OLT's list is sorted as a whole after the loop.
    oltWeak.insert(oltWeak.end(), slot.weak.begin(), slot.weak.end());
    oltOnline += slot.online;
    std::string document;
    if (slot.all.Readings == 0) {
      document = ErrorDocument(msg::NoReadingsInSlot(number, address, slot.online));
    } else {
      // The increment runs for every slot with readings, also past the cap: with 25 such slots, 22
      // get channels and slotsPresent ends at 25, which the note needs.
      if (slotsPresent++ < prtg::kMaxSignalGroups) {
        AppendGroup(slotChannels, "Slot ", number, slot.all);
      }
      ponChannels.clear();
      size_t listed = 0;
      for (const auto& [pon, tally] : slot.pons) {
        // Stops only the channels. PONs beyond the cap still count in the slot's totals, and their
        // weak readings can still be named in the text.
        if (listed == prtg::kMaxSignalGroups) break;
        AppendGroup(ponChannels, "Pon ", pon, tally);
        ++listed;
      }
      SortWeakest(slot.weak);
      document = Report(slot.all, ponChannels, slot.weak, listed, slot.pons.size(), "PONs");
    }
    sink(ReportDocument{false, number, document});
  }

  SortWeakest(oltWeak);
  // Slots without readings add nothing to oltTally but do add their ONLINE ONUs to oltOnline,
  // which the error text uses.
  const std::string document =
      oltTally.Readings == 0
          ? ErrorDocument(msg::NoReadingsInOlt(address, oltOnline))
          : Report(oltTally, slotChannels, oltWeak,
                   std::min(slotsPresent, prtg::kMaxSignalGroups), slotsPresent, "slots");
  sink(ReportDocument{true, 0, document});
}

std::vector<core::Status> writeSignalReports(const OltFiles& target,
                                             const std::vector<oltclient::OnuSignal>& onus,
                                             files::FileSystem& fs) {
  // Capturing by reference is sound because WriteReportFiles runs the build before it returns.
  return WriteReportFiles(target, {&OltFiles::filenameSignalSlot, &OltFiles::filenameSignalOlt, "signalslot",
                           "signalolt"},
                          [&](const ReportSink& sink) { BuildSignalReports(onus, target.address(), sink); },
                          fs);
}

}  // namespace util
