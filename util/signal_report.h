// The optical signal reports of a signal capture: per slot and for the whole
// OLT, the weakest receive power of its ONLINE ONUs, how many readings lie
// below -27 dBm (about the sensitivity of class B+ optics) and how many ONUs
// gave a reading, then the same weakest and below counts per PON of the slot
// or per slot of the OLT. A slot or OLT whose ONUs gave no reading gets an
// error document in place of a report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "oltclient/signal.h"
#include "util/filenames.h"
#include "util/report.h"

namespace util {

// Readings below this many hundredths of a dBm (-27.00 dBm) are counted as
// weak; -27.00 itself is not.
inline constexpr int32_t kWeakRxPower = -2700;

// `hundredths` of a dBm as a PRTG float value with two decimals: -1925 gives
// "-19.25", -5 "-0.05", 0 "0.00", 1000 "10.00". Integer arithmetic only, so
// no rounding of a binary fraction can change a digit.
std::string FormatDbm(int32_t hundredths);

// The same form for any 64-bit number of hundredths (a CPU share, a value
// outside its range named in a health text).
std::string FormatHundredths(int64_t hundredths);

// The readings of a group of ONUs.
struct SignalTally {
  int32_t Readings = 0;
  int32_t Weakest = 0;  // the lowest reading, hundredths of a dBm; with Readings > 0 only
  int32_t Below = 0;    // readings below kWeakRxPower

  void add(int32_t rxPower);
  void add(const SignalTally& other);
};

// Hands every signal document of `onus` (in any order) to `sink`: the
// per-slot document of every slot that holds an ONU, ascending, then the
// per-OLT document (PerOlt set). A report holds, in this order, "Weakest"
// (dBm: `<float>1</float>`, custom unit "dBm"), "Below -27 dBm" and
// "Readings" (custom unit "ONUs"), then for each PON of the slot ("Pon 01
// weakest", "Pon 01 below -27 dBm") or slot of the OLT ("Slot 01 ...") that
// gave a reading, ascending, numbers padded to two digits. A slot or OLT
// without any reading gets the ErrorDocument (msg::NoReadingsInSlot,
// NoReadingsInOlt) that says no ONU gave a receive power: with ONLINE ONUs,
// that optical statistics may need enabling on the OLT; without, that none
// is ONLINE. `address` names the OLT in that text. A report's <text>
// message (util/messages.h) names its readings below kWeakRxPower, weakest
// first (then by place), each as its ONU's place (OnuPlace) and the reading
// ("Abaixo de -27 dBm: 1/1:2 -30.50 dBm, ..."), as many as fit, then "e
// mais N" (FittedList); then, for a document of more than
// prtg::kMaxSignalGroups PONs or slots, which lists the first ones, the
// note that says so, as the state documents do. The message, escaped
// (DocumentText), fits PRTG's kMaxErrorTextBytes; no message, no <text>.
void BuildSignalReports(const std::vector<oltclient::OnuSignal>& onus, std::string_view address,
                        const ReportSink& sink);

// Writes every document of BuildSignalReports to its file (filenameSignalSlot
// / filenameSignalOlt of `target`), in that order, with WriteReportFiles;
// returns its failures.
std::vector<core::Status> writeSignalReports(const OltFiles& target,
                                             const std::vector<oltclient::OnuSignal>& onus,
                                             files::FileSystem& fs);

}  // namespace util
