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

// The document of `health`; `address` names the OLT in an error text. A
// cell is a reading only in state kValue (oltclient::Cell); any other is
// never taken for a healthy value. Channels, in this order, each left out
// when the tables it comes from are not offered, or when its every input is
// no reading:
//   "Temperature"          unit Temperature, LimitMaxWarning 55; a reading
//   "Cards not normal"     line cards holding a card (a type other than 0,
//                          or no type reading) whose status is not 1, no
//                          status reading included; LimitMaxError 0; left
//                          out when no line card gave a status reading
//   "PONs down"            PON ports whose link reads down and that are not
//                          known disabled or without ONUs (a PON whose
//                          enabled or ONU cell is no reading counts);
//                          LimitMaxError 0; both PON channels left out when
//                          no PON gave a link reading
//   "Busiest card CPU"     the highest reading over line and management cards
//   "Busiest card memory"  that hold a card; unit Percent, two decimals,
//                          LimitMaxWarning 80
//   "Cards"                slots holding a card in either table, each once
//   "PONs up"              PON ports whose link reads up
// The <text> (util/messages.h) names what is wrong, worst first, joined by
// "; ": each card not normal ("Slot 05 GC8B: comunicação interrompida",
// "estado <n>", or "estado ausente" / "estado de outro tipo" / "estado <n>
// fora da faixa"; a type code with no SlotType name shows as its number),
// each PON down ("PON 11/3 fora do ar, 64 ONUs autorizadas", or "PON 11/3
// fora do ar" without an ONU reading), the busiest card over 80 % ("Slot 09
// HSWA: CPU 85.50 %", the same for memory), a temperature over 55
// ("Temperatura 61 °C"). With nothing wrong, one line: "16 placas normais,
// 128 PONs no ar, 41 °C" (of what was read; no cards are called normal when
// no status was read). Then what came but is no reading: a temperature
// ("temperatura de outro tipo", "temperatura <n> °C fora da faixa (-40 a
// 125 °C)"); per table, each column with no reading in any row that counts
// ("coluna CPU das placas de linha sem leitura"), then each other cell that
// is no reading ("Slot 03 GC8B: CPU 250.00 % fora da faixa (0 a 100 %)",
// "PON 11/3: habilitação ausente"). Then each table the OLT does not offer
// ("esta OLT não oferece a tabela de placas de gerência"). Cut to 2,000
// characters as error texts are (DocumentText). An OLT that offers none of
// the four gives an error document that says so (msg::NoHealthTables).
std::string BuildHealthReport(const oltclient::OltHealth& health, std::string_view address);

// Writes BuildHealthReport to filenameHealthOlt of `target` with
// WriteReportFiles, replaced whole; returns its failure (ReportNotWritten,
// naming "healtholt"), or
// none when the file was written.
std::vector<core::Status> writeHealthReport(const OltFiles& target,
                                            const oltclient::OltHealth& health,
                                            files::FileSystem& fs);

}  // namespace util
