#include "oltclient/health.h"

#include <algorithm>
#include <map>
#include <string>

#include "oltclient/utils.h"

namespace oltclient {
namespace {

// The arcs of a column's name: one more than its dots.
size_t ArcCount(std::string_view column) {
  return 1 + static_cast<size_t>(std::count(column.begin(), column.end(), '.'));
}

// Walks `column` on the open connection and hands each row's index and
// INTEGER value (nothing for any other value) to `take`. A binding named as
// the column itself, or with more than one arc after it, names no row.
template <typename Take>
core::Status WalkColumn(Fiberhome& client, std::string_view column, Take take) {
  const size_t columnArcs = ArcCount(column);
  const core::Status walked = snmp::BulkWalk(client.Snmp, column, [&](snmp::VarBind& binding) {
    const std::vector<uint32_t> arcs = binding.name.Arcs();
    if (arcs.size() != columnArcs + 1) return;
    const Cell value = binding.value.kind == snmp::ValueKind::Integer
                           ? Cell(binding.value.integer)
                           : std::nullopt;
    take(arcs.back(), value);
  });
  if (!walked.ok()) return walked.Within("walk of " + std::string(column));
  return core::Status::Ok();
}

// A card column and the cell of a row it fills.
struct CardColumn {
  std::string_view oid;
  Cell CardRow::*cell;
};

core::Status ReadCards(Fiberhome& client, std::initializer_list<CardColumn> columns,
                       CardTable& table) {
  std::map<uint32_t, CardRow> rows;
  for (const CardColumn& column : columns) {
    const core::Status walked = WalkColumn(client, column.oid, [&](uint32_t slot, Cell value) {
      CardRow& row = rows[slot];
      row.Slot = slot;
      row.*column.cell = value;
    });
    if (!walked.ok()) return walked;
  }
  table.Offered = !rows.empty();
  for (auto& [slot, row] : rows) table.Rows.push_back(row);
  return core::Status::Ok();
}

core::Status ReadPons(Fiberhome& client, PonTable& table) {
  const std::pair<std::string_view, Cell PonRow::*> columns[] = {
      {kPonEnabledColumn, &PonRow::Enabled},
      {kPonLinkColumn, &PonRow::Link},
      {kPonOnusColumn, &PonRow::Onus},
  };
  std::map<uint32_t, PonRow> rows;
  for (const auto& [oid, cell] : columns) {
    const core::Status walked = WalkColumn(client, oid, [&](uint32_t index, Cell value) {
      PonRow& row = rows[index];
      row.Index = index;
      const OnuPosition position = OidToPosition(index);
      row.Slot = position.Slot;
      row.Pon = position.Pon;
      row.*cell = value;
    });
    if (!walked.ok()) return walked;
  }
  table.Offered = !rows.empty();
  for (auto& [index, row] : rows) table.Rows.push_back(row);
  return core::Status::Ok();
}

core::Status ReadTemperature(Fiberhome& client, Cell& temperature) {
  auto got = snmp::Get(client.Snmp, {std::string(kTemperatureOid)});
  if (!got.ok()) return got.status().Within("GET of the temperature");
  const std::vector<snmp::VarBind>& bindings = got.value();
  if (bindings.size() != 1) {
    return core::Status::Error(core::Code::kAgentError,
                               "GET of the temperature: " + std::to_string(bindings.size()) +
                                   " values in the response");
  }
  if (bindings[0].value.kind == snmp::ValueKind::Integer) temperature = bindings[0].value.integer;
  return core::Status::Ok();
}

core::Status ReadAll(Fiberhome& client, OltHealth& health) {
  core::Status step =
      ReadCards(client,
                {{kLineCardTypeColumn, &CardRow::Type},
                 {kLineCardStatusColumn, &CardRow::Status},
                 {kLineCardCpuColumn, &CardRow::Cpu},
                 {kLineCardMemoryColumn, &CardRow::Memory}},
                health.LineCards);
  if (!step.ok()) return step;
  step = ReadCards(client,
                   {{kManagementCardTypeColumn, &CardRow::Type},
                    {kManagementCardCpuColumn, &CardRow::Cpu},
                    {kManagementCardMemoryColumn, &CardRow::Memory}},
                   health.ManagementCards);
  if (!step.ok()) return step;
  step = ReadPons(client, health.PonPorts);
  if (!step.ok()) return step;
  return ReadTemperature(client, health.Temperature);
}

}  // namespace

core::Result<OltHealth> OltGetHealth(Fiberhome& client) {
  if (!CheckSupport(client.Support, fhType::Snmp)) {
    return core::Status::Error(core::Code::kUnsupported, "Invalid Query");
  }
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return opened.Within("connect");
  OltHealth health;
  const core::Status read = ReadAll(client, health);
  snmp::Close(client.Snmp.Conn);
  if (!read.ok()) return read;
  return health;
}

}  // namespace oltclient
