// The health report of an OLT: one PRTG document over its line cards,
// management cards, PON ports and shelf temperature, built from what the
// health query read (oltclient::OltHealth). BuildHealthReport is pure;
// writeHealthReport writes it and passes its failure back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "files/files.h"
#include "oltclient/health.h"
#include "util/filenames.h"

namespace util {

// The preset limits: a warning above 55 °C and above 80 % CPU or memory
// (hundredths of a per cent), an error from one card not normal or one PON
// down.
inline constexpr int32_t kTemperatureWarning = 55;
inline constexpr int32_t kBusyWarning = 8000;

// The document of `health`; `address` names the OLT in an error text.
// Channels, in this order, each left out when the tables it comes from are
// not offered:
//   "Temperature"          unit Temperature, LimitMaxWarning 55
//   "Cards not normal"     line cards with a type other than 0 whose status
//                          is not 1; LimitMaxError 0
//   "PONs down"            PON ports enabled, with an authorised ONU, whose
//                          link is not up; LimitMaxError 0
//   "Busiest card CPU"     the highest over line and management cards that
//   "Busiest card memory"  hold a card; unit Percent, two decimals,
//                          LimitMaxWarning 80
//   "Cards"                slots holding a card (type other than 0) in either
//                          table, each slot once
//   "PONs up"              PON ports whose link is up
// The <text> (util/messages.h) names what is wrong, worst first, joined by
// "; ": each card not normal ("Slot 05 GC8B: comunicação interrompida", or
// "estado <n>"; a type code with no SlotType name shows as its number), each
// PON down ("PON 11/3 fora do ar, 64 ONUs autorizadas"), the busiest card
// over 80 % ("Slot 09 HSWA: CPU 85.50 %", the same for memory), a
// temperature over 55 ("Temperatura 61 °C"). With nothing wrong, one line:
// "16 placas normais, 128 PONs no ar, 41 °C" (of what was read). Then each
// table the OLT does not offer ("esta OLT não oferece a tabela de placas de
// gerência"). Cut to 2,000 characters as error texts are (DocumentText). An
// OLT that offers none of the four gives an error document that says so
// (msg::NoHealthTables).
std::string BuildHealthReport(const oltclient::OltHealth& health, std::string_view address);

// Writes BuildHealthReport to filenameHealthOlt of `target` with
// WriteReportFiles, replaced whole; returns its failure (ReportNotWritten,
// naming "healtholt"), or
// none when the file was written.
std::vector<core::Status> writeHealthReport(const OltFiles& target,
                                            const oltclient::OltHealth& health,
                                            files::FileSystem& fs);

}  // namespace util
