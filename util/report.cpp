/*
 * Turns a sorted status tree into online-count documents and supplies the file-writing loop that
 * other report kinds share. BuildReports counts from the PON upwards, adding each count to its
 * slot's total and that to the OLT's. Documents leave through a sink as views of local strings;
 * WriteReportFiles supplies the sink that names the file and replaces it while the view is still
 * valid. writeReports joins the two.
 */
#include "util/report.h"

#include <algorithm>

#include "oltclient/utils.h"
#include "util/file_failure.h"
#include "util/filenames.h"
#include "util/prtg_document.h"

namespace util {

namespace {

constexpr std::string_view kPonHead = "Pon ";
constexpr std::string_view kSlotHead = "Slot ";

// Upper bounds of one element's bytes, for reserving; a PON or slot number
// is a byte, at most 3 digits.
constexpr size_t kMaxNumberDigits = 3;
// Holds for counts from 0 to 2147483647. It only sizes a reservation, so a longer value would cost
// an allocation, not a digit.
constexpr size_t kTotalElementSize =
    prtg::kResultFrameSize + std::string_view("Total").size() + prtg::kMaxValueDigits;
constexpr size_t kChannelElementSize = prtg::kResultFrameSize +
                                       std::max(kPonHead.size(), kSlotHead.size()) +
                                       kMaxNumberDigits + prtg::kMaxValueDigits;

// A "Pon NN" or "Slot NN" channel; the number is padded to two digits.
void AppendChannel(std::string& out, std::string_view head, uint8_t number, int32_t value) {
  prtg::AppendResult(out, head, PadLeft(std::to_string(number), "0", 2), value);
}

// The total is known only once the channels are built, so they arrive as finished text and go in
// behind the Total channel.
std::string Document(int32_t total, std::string_view channels) {
  std::string document;
  document.reserve(prtg::kDocumentHead.size() + kTotalElementSize + channels.size() +
                   prtg::kDocumentEnd.size());
  document.append(prtg::kDocumentHead);
  prtg::AppendResult(document, "Total", "", total);
  document.append(channels);
  document.append(prtg::kDocumentEnd);
  return document;
}

}  // namespace

std::string PadLeft(std::string str, std::string_view pad, int32_t length) {
  // A negative length must leave here: cast to size_t it would become a huge width.
  if (pad.empty() || length < 0) return str;
  const size_t wanted = static_cast<size_t>(length);
  if (str.size() >= wanted) return str;
  // Rounds up to whole copies of the pad: "7" to 2 bytes with "0" takes one copy, "07". A longer
  // pad can overshoot: "x" to 4 bytes with "ab" takes two copies and gives the 5 bytes "ababx".
  const size_t copies = (wanted - str.size() + pad.size() - 1) / pad.size();
  std::string padded;
  padded.reserve(copies * pad.size() + str.size());
  for (size_t i = 0; i < copies; ++i) padded.append(pad);
  padded.append(str);
  return padded;
}

int32_t OnlineCount(const PonOnlineStatus& pon) {
  int32_t online = 0;
  for (const oltclient::OnuOnlineStatus& onu : pon.Onu) {
    if (onu.Online == oltclient::kStatusOnline) ++online;
  }
  return online;
}

std::vector<core::Status> WriteReportFiles(const OltFiles& target, const ReportFiles& files,
                                           const std::function<void(const ReportSink&)>& build,
                                           files::FileSystem& fs) {
  std::vector<core::Status> failures;
  build([&](const ReportDocument& report) {
    // The slot pointer is used only for a per-slot document, which is why it may be null for a
    // kind that has none.
    const std::string name =
        report.PerOlt ? (target.*files.olt)() : (target.*files.slot)(report.SlotNumber);
    const core::Status written = fs.Replace(name, report.Content);
    if (!written.ok()) {
      failures.push_back(
          ReportNotWritten(report.PerOlt ? files.oltKind : files.slotKind, name, written));
    }
  });
  return failures;
}

void BuildReports(const OltOnlineStatus& olt, const ReportSink& sink) {
  int32_t totalonlineolt = 0;
  std::string xmlonlineoltSlots;
  xmlonlineoltSlots.reserve(olt.Slot.size() * kChannelElementSize);
  std::string xmlappendOnu;

  for (const SlotOnlineStatus& slot : olt.Slot) {
    int32_t totalonlineslot = 0;
    // One buffer serves every slot; without the clear, a slot would also list the PONs of the
    // slots before it.
    xmlappendOnu.clear();
    xmlappendOnu.reserve(slot.Pon.size() * kChannelElementSize);
    for (const PonOnlineStatus& pon : slot.Pon) {
      const int32_t online = OnlineCount(pon);
      totalonlineslot += online;
      AppendChannel(xmlappendOnu, kPonHead, pon.PonNumber, online);
    }
    // Two PONs with 3 and 5 online give a slot Total of 8, and that 8 is both the slot's channel
    // and its share of the OLT's Total.
    totalonlineolt += totalonlineslot;
    AppendChannel(xmlonlineoltSlots, kSlotHead, slot.SlotNumber, totalonlineslot);

    const std::string document = Document(totalonlineslot, xmlappendOnu);
    // The report only views `document`, which dies with this iteration, so a sink that keeps the
    // text must copy it.
    sink(ReportDocument{false, slot.SlotNumber, document});
  }

  const std::string dataonlineoltslots = Document(totalonlineolt, xmlonlineoltSlots);
  sink(ReportDocument{true, 0, dataonlineoltslots});
}

std::vector<core::Status> writeReports(const OltFiles& target, const OltOnlineStatus& olt,
                                       files::FileSystem& fs) {
  return WriteReportFiles(target, {&OltFiles::filenameOnlineSlot, &OltFiles::filenameOnlineOlt, "onlineslot",
                           "onlineslot"},
                          [&](const ReportSink& sink) { BuildReports(olt, sink); }, fs);
}

}  // namespace util
