/*
 * Builds an OltHealth snapshot over one SNMP connection. OltGetHealth checks support, connects,
 * lets ReadAll go through the line cards, management cards, PON ports and temperature in turn,
 * then closes the connection. Tables are walked column by column, and the cells are joined into
 * rows by index. CellOf classes each value, so an odd value marks one cell, while a failed request
 * ends the whole query with an error.
 */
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
// cell (CellOf with `min` and `max`) to `take`. A binding named as the
// column itself, or with more than one arc after it, names no row.
template <typename Take>
core::Status WalkColumn(Fiberhome& client, std::string_view column, int64_t min, int64_t max,
                        Take take) {
  // The line-card type column has 14 arcs, so a binding must have exactly 15 to name a row; its
  // last arc is then the index.
  const size_t columnArcs = ArcCount(column);
  const core::Status walked = snmp::BulkWalk(client.Snmp, column, [&](snmp::VarBind& binding) {
    const std::vector<uint32_t> arcs = binding.name.Arcs();
    if (arcs.size() != columnArcs + 1) return;
    take(arcs.back(), CellOf(binding.value, min, max));
  });
  if (!walked.ok()) return walked.Within("walk of " + std::string(column));
  return core::Status::Ok();
}

// A column, the cell of a row it fills, and the range of its readings.
template <typename Row>
struct Column {
  std::string_view oid;
  Cell Row::*cell;
  int64_t min = INT32_MIN;
  int64_t max = INT32_MAX;
};

core::Status ReadCards(Fiberhome& client, std::initializer_list<Column<CardRow>> columns,
                       CardTable& table) {
  // Keyed by slot, so cells from separate walks meet in one row, and the map's ascending order
  // becomes the order of the table's rows.
  std::map<uint32_t, CardRow> rows;
  for (const Column<CardRow>& column : columns) {
    const core::Status walked =
        WalkColumn(client, column.oid, column.min, column.max, [&](uint32_t slot, Cell value) {
          // The first column to name a slot creates its row. A cell whose column never names that
          // slot stays kMissing, so columns of unequal length do no harm.
          CardRow& row = rows[slot];
          row.Slot = slot;
          row.*column.cell = value;
        });
    if (!walked.ok()) return walked;
  }
  // A row counts even when none of its cells holds a reading.
  table.Offered = !rows.empty();
  for (auto& [slot, row] : rows) table.Rows.push_back(row);
  return core::Status::Ok();
}

core::Status ReadPons(Fiberhome& client, PonTable& table) {
  const Column<PonRow> columns[] = {
      {kPonEnabledColumn, &PonRow::Enabled},
      {kPonLinkColumn, &PonRow::Link},
      {kPonOnusColumn, &PonRow::Onus, 0, INT32_MAX},
  };
  std::map<uint32_t, PonRow> rows;
  for (const Column<PonRow>& column : columns) {
    const core::Status walked =
        WalkColumn(client, column.oid, column.min, column.max, [&](uint32_t index, Cell value) {
          PonRow& row = rows[index];
          row.Index = index;
          // Index 68681728 is 2 x 2^25 + 3 x 2^19, which is slot 2, PON 3.
          const OnuPosition position = OidToPosition(index);
          row.Slot = position.Slot;
          row.Pon = position.Pon;
          row.*column.cell = value;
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
  // Checked before bindings[0] is read, since an empty response would leave nothing there.
  if (bindings.size() != 1) {
    return core::Status::Error(core::Code::kAgentError,
                               "GET of the temperature: " + std::to_string(bindings.size()) +
                                   " values in the response");
  }
  temperature = CellOf(bindings[0].value, kMinTemperature, kMaxTemperature);
  return core::Status::Ok();
}

// Needs the connection already open and leaves closing it to the caller. The first failing step
// ends the reading, and the later ones are not tried.
core::Status ReadAll(Fiberhome& client, OltHealth& health) {
  core::Status step =
      ReadCards(client,
                {{kLineCardTypeColumn, &CardRow::Type},
                 {kLineCardStatusColumn, &CardRow::Status},
                 {kLineCardCpuColumn, &CardRow::Cpu, kMinBusy, kMaxBusy},
                 {kLineCardMemoryColumn, &CardRow::Memory, kMinBusy, kMaxBusy}},
                health.LineCards);
  if (!step.ok()) return step;
  step = ReadCards(client,
                   {{kManagementCardTypeColumn, &CardRow::Type},
                    {kManagementCardCpuColumn, &CardRow::Cpu, kMinBusy, kMaxBusy},
                    {kManagementCardMemoryColumn, &CardRow::Memory, kMinBusy, kMaxBusy}},
                   health.ManagementCards);
  if (!step.ok()) return step;
  step = ReadPons(client, health.PonPorts);
  if (!step.ok()) return step;
  return ReadTemperature(client, health.Temperature);
}

}  // namespace

Cell CellOf(const snmp::Value& value, int64_t min, int64_t max) {
  // Absence is settled before the type, so it gives kMissing and not kOtherType.
  if (value.IsAbsent()) return Cell();
  const std::optional<int64_t> number = NumberOf(value);
  if (!number) return Cell::Of(CellState::kOtherType);
  // Both bounds are inclusive: with 0 to 10000, 10000 is a kValue, while 10001 is kOutOfRange and
  // keeps its number.
  if (*number < min || *number > max) return Cell::Of(CellState::kOutOfRange, *number);
  return Cell::Of(CellState::kValue, *number);
}

core::Result<OltHealth> OltGetHealth(Fiberhome& client) {
  if (!CheckSupport(client.Support, fhType::Snmp)) {
    return core::Status::Error(core::Code::kUnsupported, "Invalid Query");
  }
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return opened.Within("connect");
  OltHealth health;
  const core::Status read = ReadAll(client, health);
  // Closed before the outcome is looked at, so a failed reading releases the connection too; the
  // partly filled health is then dropped.
  snmp::Close(client.Snmp.Conn);
  if (!read.ok()) return read;
  return health;
}

}  // namespace oltclient
