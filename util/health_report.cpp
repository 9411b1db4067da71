#include "util/health_report.h"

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

bool HoldsCard(const oltclient::CardRow& row) { return !row.Type || *row.Type != 0; }

// "Slot 05 GC8B", "Slot 05 777" for a code SlotType does not name, "Slot 05"
// without a type.
std::string CardName(const oltclient::CardRow& row) {
  std::string name = "Slot " + PadLeft(std::to_string(row.Slot), "0", 2);
  if (!row.Type) return name;
  const std::string_view type = oltclient::SlotType.Lookup(*row.Type);
  return name + " " + (type.empty() ? std::to_string(*row.Type) : std::string(type));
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

}  // namespace

std::string BuildHealthReport(const oltclient::OltHealth& health, std::string_view address) {
  const bool cardsOffered = health.LineCards.Offered || health.ManagementCards.Offered;
  if (!cardsOffered && !health.PonPorts.Offered && !health.Temperature) {
    return ErrorDocument(msg::NoHealthTables(address));
  }

  std::vector<EscapedText> wrong;
  int32_t notNormal = 0;
  for (const oltclient::CardRow& row : health.LineCards.Rows) {
    if (!row.Type || *row.Type == 0 || !row.Status || *row.Status == oltclient::kCardNormal) {
      continue;
    }
    ++notNormal;
    AppendItem(wrong, *row.Status == oltclient::kCardCommunicationInterrupted
                          ? msg::CardInterrupted(CardName(row))
                          : msg::CardStatus(CardName(row), *row.Status));
  }
  int32_t ponsDown = 0;
  int32_t ponsUp = 0;
  for (const oltclient::PonRow& row : health.PonPorts.Rows) {
    if (row.Link == oltclient::kPonLinkUp) {
      ++ponsUp;
    } else if (row.Link && row.Enabled == oltclient::kPonEnabled && row.Onus && *row.Onus > 0) {
      ++ponsDown;
      AppendItem(wrong, msg::PonDown(row.Slot, row.Pon, *row.Onus));
    }
  }
  const oltclient::CardRow* busiestCpu = Busiest(health, &oltclient::CardRow::Cpu);
  const oltclient::CardRow* busiestMemory = Busiest(health, &oltclient::CardRow::Memory);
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
    for (const oltclient::CardRow& row : table->Rows) {
      if (row.Type && *row.Type != 0) slots.insert(row.Slot);
    }
  }
  const int32_t cards = static_cast<int32_t>(slots.size());

  std::vector<EscapedText> items = std::move(wrong);
  if (items.empty()) {
    std::vector<EscapedText> summary;
    if (cardsOffered) summary.push_back(msg::CardsNormal(cards));
    if (health.PonPorts.Offered) summary.push_back(msg::PonsUp(ponsUp));
    if (health.Temperature) summary.push_back(msg::Degrees(*health.Temperature));
    items.push_back(msg::Summary(summary));
  }
  const std::pair<bool, msg::HealthTable> gaps[] = {
      {health.LineCards.Offered, msg::HealthTable::kLineCards},
      {health.ManagementCards.Offered, msg::HealthTable::kManagementCards},
      {health.PonPorts.Offered, msg::HealthTable::kPonPorts},
      {health.Temperature.has_value(), msg::HealthTable::kTemperature},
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
  if (health.LineCards.Offered) {
    AppendChannel(document, "Cards not normal", std::to_string(notNormal), kCountEnd,
                  kErrorFromOne);
  }
  if (health.PonPorts.Offered) {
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
  if (health.PonPorts.Offered) {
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
