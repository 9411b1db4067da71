#include "util/health_report.h"

#include <algorithm>
#include <set>
#include <vector>

#include "oltclient/slot.h"
#include "util/error_document.h"
#include "util/prtg_document.h"
#include "util/report.h"
#include "util/signal_report.h"

namespace util {

namespace {

constexpr std::string_view kCountEnd = "</value><unit>Count</unit>";
constexpr std::string_view kPercentEnd = "</value><float>1</float><unit>Percent</unit>";
constexpr std::string_view kTemperatureEnd = "</value><unit>Temperature</unit>";
constexpr std::string_view kErrorFromOne = "<LimitMode>1</LimitMode><LimitMaxError>0</LimitMaxError>";
constexpr std::string_view kBusyLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>80</LimitMaxWarning>";
constexpr std::string_view kTemperatureLimits =
    "<LimitMode>1</LimitMode><LimitMaxWarning>55</LimitMaxWarning>";

// One <result>: `value` already formatted, `end` its unit, then `limits`.
void AppendChannel(std::string& out, std::string_view name, std::string_view value,
                   std::string_view end, std::string_view limits = {}) {
  out.append(prtg::kResultHead).append(name).append(prtg::kChannelEnd);
  out.append(value).append(end).append(limits).append(prtg::kResultClose);
}

// The texts of the health values that are no reading.
constexpr std::string_view kMissingCell = "ausente";
constexpr std::string_view kOtherTypeCell = "de outro tipo";
constexpr std::string_view kOutOfRange = "fora da faixa";
constexpr std::string_view kBusyRange = "(0 a 100 %)";
constexpr std::string_view kTemperatureRange = "(-40 a 125 °C)";
constexpr std::string_view kTemperatureName = "temperatura";
// "coluna <column> sem leitura": no row of an offered table gave a reading.
constexpr std::string_view kColumnStart = "coluna ";
constexpr std::string_view kColumnEnd = " sem leitura";
constexpr std::string_view kLineCards = " das placas de linha";
constexpr std::string_view kManagementCards = " das placas de gerência";
constexpr std::string_view kPons = " das PONs";
constexpr std::string_view kTypeCell = "tipo";
constexpr std::string_view kStatusCell = "status";
constexpr std::string_view kCpuCell = "CPU";
constexpr std::string_view kMemoryCell = "memória";
constexpr std::string_view kEnabledCell = "habilitação";
constexpr std::string_view kLinkCell = "enlace";
constexpr std::string_view kOnusCell = "ONUs autorizadas";

// A card is in a slot unless its type says the slot is empty: a type that
// is no reading does not make a card disappear.
bool HoldsCard(const oltclient::CardRow& row) { return !(row.Type == 0); }

// "20.50" for 2050 hundredths, of any 64-bit number.
std::string FormatHundredths(int64_t hundredths) {
  const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths)
                                            : static_cast<uint64_t>(hundredths);
  std::string text = hundredths < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += static_cast<char>('0' + magnitude % 100 / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

// "ausente", "de outro tipo", "<shown> fora da faixa <range>" for a cell
// that is no reading; `shown` is its number as the column shows it.
std::string NoReading(const oltclient::Cell& cell, std::string_view unitRange,
                      bool hundredths) {
  switch (cell.state) {
    case oltclient::CellState::kOtherType:
      return std::string(kOtherTypeCell);
    case oltclient::CellState::kOutOfRange: {
      std::string text =
          hundredths ? FormatHundredths(cell.number) + " %" : std::to_string(cell.number);
      text.append(" ").append(kOutOfRange);
      if (!unitRange.empty()) text.append(" ").append(unitRange);
      return text;
    }
    default:
      return std::string(kMissingCell);
  }
}

// "Slot 05 GC8B", "Slot 05 777" for a code SlotType does not name, "Slot 05"
// without a type.
std::string CardName(const oltclient::CardRow& row) {
  std::string name = "Slot " + PadLeft(std::to_string(row.Slot), "0", 2);
  if (!row.Type) return name;
  const std::string_view type = oltclient::SlotType.Lookup(*row.Type);
  return name + " " + (type.empty() ? std::to_string(*row.Type) : std::string(type));
}

std::string PonName(const oltclient::PonRow& row) {
  return "PON " + std::to_string(row.Slot) + "/" + std::to_string(row.Pon);
}

// The card with the highest value of `cell` among the cards of both tables,
// or null when none has one.
const oltclient::CardRow* Busiest(const oltclient::OltHealth& health,
                                  oltclient::Cell oltclient::CardRow::*cell) {
  const oltclient::CardRow* busiest = nullptr;
  for (const oltclient::CardTable* table : {&health.LineCards, &health.ManagementCards}) {
    for (const oltclient::CardRow& row : table->Rows) {
      if (!HoldsCard(row) || !(row.*cell)) continue;
      if (busiest == nullptr || *(row.*cell) > *(busiest->*cell)) busiest = &row;
    }
  }
  return busiest;
}

void AppendItem(std::string& text, std::string_view item) {
  if (!text.empty()) text.append("; ");
  text.append(item);
}

// True when a row of `rows` that `counts` gave a reading in `cell`.
template <typename Row, typename Counts>
bool AnyReading(const std::vector<Row>& rows, oltclient::Cell Row::*cell, Counts counts) {
  for (const Row& row : rows) {
    if (counts(row) && (row.*cell).has_value()) return true;
  }
  return false;
}

// A column of a table and how its gaps are named.
template <typename Row>
struct GapColumn {
  oltclient::Cell Row::*cell;
  std::string_view name;      // "CPU"
  std::string_view range;     // of a number out of range, "(0 a 100 %)"
  bool hundredths = false;    // shown as a per cent
};

// The gaps of one offered table: its columns without a reading in any row
// that `counts` ("coluna CPU das placas de linha sem leitura"), then, row by
// row, each cell of the other columns that is no reading ("Slot 03 GC8B:
// CPU 250.00 % fora da faixa (0 a 100 %)").
template <typename Row, typename Counts, typename Name>
void AppendGaps(std::string& text, const std::vector<Row>& rows,
                std::initializer_list<GapColumn<Row>> columns, std::string_view table,
                Counts counts, Name name) {
  std::vector<GapColumn<Row>> read;
  for (const GapColumn<Row>& column : columns) {
    if (AnyReading(rows, column.cell, counts)) {
      read.push_back(column);
    } else if (std::any_of(rows.begin(), rows.end(), counts)) {
      AppendItem(text, std::string(kColumnStart)
                           .append(column.name)
                           .append(table)
                           .append(kColumnEnd));
    }
  }
  for (const Row& row : rows) {
    if (!counts(row)) continue;
    for (const GapColumn<Row>& column : read) {
      const oltclient::Cell& cell = row.*column.cell;
      if (cell.has_value()) continue;
      AppendItem(text, name(row) + ": " + std::string(column.name) + " " +
                           NoReading(cell, column.range, column.hundredths));
    }
  }
}

}  // namespace

std::string BuildHealthReport(const oltclient::OltHealth& health, std::string_view address) {
  using oltclient::CardRow;
  using oltclient::PonRow;
  const bool cardsOffered = health.LineCards.Offered || health.ManagementCards.Offered;
  const bool temperatureOffered = health.Temperature.state != oltclient::CellState::kMissing;
  if (!cardsOffered && !health.PonPorts.Offered && !temperatureOffered) {
    return ErrorDocument("OLT " + std::string(address) +
                         " offers none of the health tables (line cards, management cards, PON "
                         "ports, temperature): it may not have them, or its community may not be "
                         "allowed to read them");
  }
  const auto anyRow = [](const auto&) { return true; };
  // A channel whose every input is no reading is left out, as for a table
  // the OLT does not offer: a column that gave nothing never shows as 0.
  const bool statusRead =
      health.LineCards.Offered && AnyReading(health.LineCards.Rows, &CardRow::Status, anyRow);
  const bool linkRead =
      health.PonPorts.Offered && AnyReading(health.PonPorts.Rows, &PonRow::Link, anyRow);

  std::string wrong;
  int32_t notNormal = 0;
  if (statusRead) {
    for (const CardRow& row : health.LineCards.Rows) {
      if (!HoldsCard(row) || row.Status == oltclient::kCardNormal) continue;
      // A status that is no reading is no sign of health either.
      ++notNormal;
      std::string said;
      if (!row.Status) {
        said = std::string(kStatusCell) + " " + NoReading(row.Status, {}, false);
      } else if (*row.Status == oltclient::kCardCommunicationInterrupted) {
        said = "communication interrupted";
      } else {
        said = "status " + std::to_string(*row.Status);
      }
      AppendItem(wrong, CardName(row) + ": " + said);
    }
  }
  int32_t ponsDown = 0;
  int32_t ponsUp = 0;
  if (linkRead) {
    for (const PonRow& row : health.PonPorts.Rows) {
      if (row.Link == oltclient::kPonLinkUp) {
        ++ponsUp;
        continue;
      }
      // Down unless the port is known to be disabled or to have no ONU.
      const bool disabled = row.Enabled.has_value() && *row.Enabled != oltclient::kPonEnabled;
      const bool empty = row.Onus.has_value() && *row.Onus <= 0;
      if (!row.Link || disabled || empty) continue;
      ++ponsDown;
      AppendItem(wrong, PonName(row) + " down" +
                            (row.Onus ? ", " + std::to_string(*row.Onus) + " ONUs authorised"
                                      : std::string()));
    }
  }
  const CardRow* busiestCpu = Busiest(health, &CardRow::Cpu);
  const CardRow* busiestMemory = Busiest(health, &CardRow::Memory);
  if (busiestCpu != nullptr && *busiestCpu->Cpu > kBusyWarning) {
    AppendItem(wrong, CardName(*busiestCpu) + ": CPU " + FormatDbm(*busiestCpu->Cpu) + " %");
  }
  if (busiestMemory != nullptr && *busiestMemory->Memory > kBusyWarning) {
    AppendItem(wrong, CardName(*busiestMemory) + ": memory " +
                          FormatDbm(*busiestMemory->Memory) + " %");
  }
  if (health.Temperature && *health.Temperature > kTemperatureWarning) {
    AppendItem(wrong, "Temperature " + std::to_string(*health.Temperature) + " °C");
  }

  std::set<uint32_t> slots;
  for (const oltclient::CardTable* table : {&health.LineCards, &health.ManagementCards}) {
    for (const CardRow& row : table->Rows) {
      if (HoldsCard(row)) slots.insert(row.Slot);
    }
  }
  const int32_t cards = static_cast<int32_t>(slots.size());

  std::string text = wrong;
  if (text.empty()) {
    std::string summary;
    auto add = [&summary](const std::string& piece) {
      if (!summary.empty()) summary.append(", ");
      summary.append(piece);
    };
    // Cards are said to be normal only where their status was read.
    if (cardsOffered && (statusRead || !health.LineCards.Offered)) {
      add(std::to_string(cards) + " cards normal");
    }
    if (linkRead) add(std::to_string(ponsUp) + " PONs up");
    if (health.Temperature) add(std::to_string(*health.Temperature) + " °C");
    text = summary;
  }

  // What was read but is no reading, after what is wrong.
  if (temperatureOffered && !health.Temperature) {
    AppendItem(text, std::string(kTemperatureName) + " " +
                         (health.Temperature.state == oltclient::CellState::kOutOfRange
                              ? std::to_string(health.Temperature.number) + " °C " +
                                    std::string(kOutOfRange) + " " +
                                    std::string(kTemperatureRange)
                              : std::string(kOtherTypeCell)));
  }
  const auto card = [](const CardRow& row) { return HoldsCard(row); };
  if (health.LineCards.Offered) {
    // The status of a card is named among what is wrong; here only a column
    // that gave nothing.
    if (!statusRead && std::any_of(health.LineCards.Rows.begin(), health.LineCards.Rows.end(),
                                   card)) {
      AppendItem(text, std::string(kColumnStart)
                           .append(kStatusCell)
                           .append(kLineCards)
                           .append(kColumnEnd));
    }
    AppendGaps<CardRow>(text, health.LineCards.Rows,
                        {{&CardRow::Type, kTypeCell, {}},
                         {&CardRow::Cpu, kCpuCell, kBusyRange, true},
                         {&CardRow::Memory, kMemoryCell, kBusyRange, true}},
                        kLineCards, card, CardName);
  }
  if (health.ManagementCards.Offered) {
    AppendGaps<CardRow>(text, health.ManagementCards.Rows,
                        {{&CardRow::Type, kTypeCell, {}},
                         {&CardRow::Cpu, kCpuCell, kBusyRange, true},
                         {&CardRow::Memory, kMemoryCell, kBusyRange, true}},
                        kManagementCards, card, CardName);
  }
  if (health.PonPorts.Offered) {
    AppendGaps<PonRow>(text, health.PonPorts.Rows,
                       {{&PonRow::Enabled, kEnabledCell, {}},
                        {&PonRow::Link, kLinkCell, {}},
                        {&PonRow::Onus, kOnusCell, {}}},
                       kPons, anyRow, PonName);
  }

  const std::pair<bool, std::string_view> gaps[] = {
      {health.LineCards.Offered, "line-card table"},
      {health.ManagementCards.Offered, "management-card table"},
      {health.PonPorts.Offered, "PON port table"},
      {temperatureOffered, "temperature"},
  };
  for (const auto& [offered, table] : gaps) {
    if (!offered) AppendItem(text, "this OLT does not offer the " + std::string(table));
  }

  std::string document(prtg::kDocumentHead);
  if (health.Temperature) {
    AppendChannel(document, "Temperature", std::to_string(*health.Temperature), kTemperatureEnd,
                  kTemperatureLimits);
  }
  if (statusRead) {
    AppendChannel(document, "Cards not normal", std::to_string(notNormal), kCountEnd,
                  kErrorFromOne);
  }
  if (linkRead) {
    AppendChannel(document, "PONs down", std::to_string(ponsDown), kCountEnd, kErrorFromOne);
  }
  if (busiestCpu != nullptr) {
    AppendChannel(document, "Busiest card CPU", FormatDbm(*busiestCpu->Cpu), kPercentEnd,
                  kBusyLimits);
  }
  if (busiestMemory != nullptr) {
    AppendChannel(document, "Busiest card memory", FormatDbm(*busiestMemory->Memory),
                  kPercentEnd, kBusyLimits);
  }
  if (cardsOffered) AppendChannel(document, "Cards", std::to_string(cards), kCountEnd);
  if (linkRead) {
    AppendChannel(document, "PONs up", std::to_string(ponsUp), kCountEnd);
  }
  document.append("<text>").append(DocumentText(text)).append("</text>");
  document.append(prtg::kDocumentEnd);
  return document;
}

std::vector<core::Status> writeHealthReport(const OltFiles& target,
                                            const oltclient::OltHealth& health,
                                            files::FileSystem& fs) {
  // One per-OLT document and none per slot, so no slot file is ever asked for.
  return WriteReportFiles(target, {nullptr, &OltFiles::filenameHealthOlt},
                          [&](const ReportSink& sink) {
                            const std::string document =
                                BuildHealthReport(health, target.address());
                            sink(ReportDocument{true, 0, document});
                          },
                          fs);
}

}  // namespace util
