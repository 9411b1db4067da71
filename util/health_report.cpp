#include "util/health_report.h"

#include <algorithm>
#include <set>
#include <vector>

#include "oltclient/slot.h"
#include "util/error_document.h"
#include "util/messages.h"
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

// A card is in a slot unless its type says the slot is empty: a type that
// is no reading does not make a card disappear.
bool HoldsCard(const oltclient::CardRow& row) { return !(row.Type == 0); }

// What a cell that is no reading shows: msg::NoReading, its number as the
// column shows it when it is out of range.
EscapedText NoReading(const oltclient::Cell& cell, std::string_view unitRange, bool hundredths) {
  switch (cell.state) {
    case oltclient::CellState::kOtherType:
      return msg::OtherTypeCell();
    case oltclient::CellState::kOutOfRange:
      return msg::OutOfRangeCell(
          hundredths ? FormatHundredths(cell.number) + " %" : std::to_string(cell.number),
          unitRange);
    default:
      return msg::MissingCell();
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

void AppendItem(std::vector<EscapedText>& items, EscapedText item) {
  items.push_back(std::move(item));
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
  std::string_view name;      // msg::kCpuColumn
  std::string_view range;     // of a number out of range, msg::kBusyRange
  bool hundredths = false;    // shown as a per cent
};

// The gaps of one offered table: its columns without a reading in any row
// that `counts` (msg::ColumnNoReading), then, row by row, each cell of the
// other columns that is no reading (msg::CellNoReading).
template <typename Row, typename Counts, typename Name>
void AppendGaps(std::vector<EscapedText>& items, const std::vector<Row>& rows,
                std::initializer_list<GapColumn<Row>> columns, msg::HealthGroup group,
                Counts counts, Name name) {
  std::vector<GapColumn<Row>> read;
  for (const GapColumn<Row>& column : columns) {
    if (AnyReading(rows, column.cell, counts)) {
      read.push_back(column);
    } else if (std::any_of(rows.begin(), rows.end(), counts)) {
      AppendItem(items, msg::ColumnNoReading(column.name, group));
    }
  }
  for (const Row& row : rows) {
    if (!counts(row)) continue;
    for (const GapColumn<Row>& column : read) {
      const oltclient::Cell& cell = row.*column.cell;
      if (cell.has_value()) continue;
      AppendItem(items, msg::CellNoReading(name(row), column.name,
                                           NoReading(cell, column.range, column.hundredths)));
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
    return ErrorDocument(msg::NoHealthTables(address));
  }
  const auto anyRow = [](const auto&) { return true; };
  // A channel whose every input is no reading is left out, as for a table
  // the OLT does not offer: a column that gave nothing never shows as 0.
  const bool statusRead =
      health.LineCards.Offered && AnyReading(health.LineCards.Rows, &CardRow::Status, anyRow);
  const bool linkRead =
      health.PonPorts.Offered && AnyReading(health.PonPorts.Rows, &PonRow::Link, anyRow);

  std::vector<EscapedText> wrong;
  int32_t notNormal = 0;
  if (statusRead) {
    for (const CardRow& row : health.LineCards.Rows) {
      if (!HoldsCard(row) || row.Status == oltclient::kCardNormal) continue;
      // A status that is no reading is no sign of health either.
      ++notNormal;
      if (!row.Status) {
        AppendItem(wrong, msg::CellNoReading(CardName(row), msg::kStatusColumn,
                                             NoReading(row.Status, {}, false)));
      } else if (*row.Status == oltclient::kCardCommunicationInterrupted) {
        AppendItem(wrong, msg::CardInterrupted(CardName(row)));
      } else {
        AppendItem(wrong, msg::CardStatus(CardName(row), *row.Status));
      }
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
      AppendItem(wrong, msg::PonDown(row.Slot, row.Pon, row.Onus ? std::optional<int64_t>(*row.Onus)
                                                                  : std::nullopt));
    }
  }
  const CardRow* busiestCpu = Busiest(health, &CardRow::Cpu);
  const CardRow* busiestMemory = Busiest(health, &CardRow::Memory);
  if (busiestCpu != nullptr && *busiestCpu->Cpu > kBusyWarning) {
    AppendItem(wrong, msg::CardBusyCpu(CardName(*busiestCpu), FormatDbm(*busiestCpu->Cpu)));
  }
  if (busiestMemory != nullptr && *busiestMemory->Memory > kBusyWarning) {
    AppendItem(wrong,
               msg::CardBusyMemory(CardName(*busiestMemory), FormatDbm(*busiestMemory->Memory)));
  }
  if (health.Temperature && *health.Temperature > kTemperatureWarning) {
    AppendItem(wrong, msg::TemperatureHigh(*health.Temperature));
  }

  std::set<uint32_t> slots;
  for (const oltclient::CardTable* table : {&health.LineCards, &health.ManagementCards}) {
    for (const CardRow& row : table->Rows) {
      if (HoldsCard(row)) slots.insert(row.Slot);
    }
  }
  const int32_t cards = static_cast<int32_t>(slots.size());

  std::vector<EscapedText> items = std::move(wrong);
  if (items.empty()) {
    std::vector<EscapedText> summary;
    // Cards are said to be normal only where their status was read.
    if (cardsOffered && (statusRead || !health.LineCards.Offered)) {
      summary.push_back(msg::CardsNormal(cards));
    }
    if (linkRead) summary.push_back(msg::PonsUp(ponsUp));
    if (health.Temperature) summary.push_back(msg::Degrees(*health.Temperature));
    AppendItem(items, msg::Summary(summary));
  }

  // What was read but is no reading, after what is wrong.
  if (temperatureOffered && !health.Temperature) {
    AppendItem(items,
               msg::TemperatureNoReading(health.Temperature.state == oltclient::CellState::kOutOfRange
                                             ? msg::OutOfRangeCell(
                                                   std::to_string(health.Temperature.number) + " °C",
                                                   msg::kTemperatureRange)
                                             : msg::OtherTypeCell()));
  }
  const auto card = [](const CardRow& row) { return HoldsCard(row); };
  if (health.LineCards.Offered) {
    // The status of a card is named among what is wrong; here only a column
    // that gave nothing.
    if (!statusRead && std::any_of(health.LineCards.Rows.begin(), health.LineCards.Rows.end(),
                                   card)) {
      AppendItem(items, msg::ColumnNoReading(msg::kStatusColumn, msg::HealthGroup::kLineCards));
    }
    AppendGaps<CardRow>(items, health.LineCards.Rows,
                        {{&CardRow::Type, msg::kTypeColumn, {}},
                         {&CardRow::Cpu, msg::kCpuColumn, msg::kBusyRange, true},
                         {&CardRow::Memory, msg::kMemoryColumn, msg::kBusyRange, true}},
                        msg::HealthGroup::kLineCards, card, CardName);
  }
  if (health.ManagementCards.Offered) {
    AppendGaps<CardRow>(items, health.ManagementCards.Rows,
                        {{&CardRow::Type, msg::kTypeColumn, {}},
                         {&CardRow::Cpu, msg::kCpuColumn, msg::kBusyRange, true},
                         {&CardRow::Memory, msg::kMemoryColumn, msg::kBusyRange, true}},
                        msg::HealthGroup::kManagementCards, card, CardName);
  }
  if (health.PonPorts.Offered) {
    AppendGaps<PonRow>(items, health.PonPorts.Rows,
                       {{&PonRow::Enabled, msg::kEnabledColumn, {}},
                        {&PonRow::Link, msg::kLinkColumn, {}},
                        {&PonRow::Onus, msg::kOnusColumn, {}}},
                       msg::HealthGroup::kPons, anyRow, PonName);
  }

  const std::pair<bool, msg::HealthTable> gaps[] = {
      {health.LineCards.Offered, msg::HealthTable::kLineCards},
      {health.ManagementCards.Offered, msg::HealthTable::kManagementCards},
      {health.PonPorts.Offered, msg::HealthTable::kPonPorts},
      {temperatureOffered, msg::HealthTable::kTemperature},
  };
  for (const auto& [offered, table] : gaps) {
    if (!offered) AppendItem(items, msg::TableNotOffered(table));
  }
  const EscapedText text = msg::Parts(items);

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
  return WriteReportFiles(target, {nullptr, &OltFiles::filenameHealthOlt, "", "healtholt"},
                          [&](const ReportSink& sink) {
                            const std::string document =
                                BuildHealthReport(health, target.address());
                            sink(ReportDocument{true, 0, document});
                          },
                          fs);
}

}  // namespace util
