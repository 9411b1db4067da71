// The health query: what the OLT says of its line cards, management cards,
// PON ports and shelf temperature. It walks the columns it needs of the three
// tables as subtrees (GETBULK) and GETs the temperature, all on one
// connection; it never touches the ONU tables. For a 16-slot OLT with 256 PON
// rows that is 26 requests: one walk of one request per card column, six per
// PON column, one GET.
#pragma once

#include <cstdint>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"

namespace oltclient {

// The columns read, without a leading dot; a row's index is the arc after
// the column. Line cards are indexed by the plain slot number.
inline constexpr std::string_view kLineCardTypeColumn = "1.3.6.1.4.1.5875.800.3.9.2.1.1.2";
inline constexpr std::string_view kLineCardStatusColumn = "1.3.6.1.4.1.5875.800.3.9.2.1.1.5";
inline constexpr std::string_view kLineCardCpuColumn = "1.3.6.1.4.1.5875.800.3.9.2.1.1.8";
inline constexpr std::string_view kLineCardMemoryColumn = "1.3.6.1.4.1.5875.800.3.9.2.1.1.9";
// Management (switch) cards, indexed by slot too.
inline constexpr std::string_view kManagementCardTypeColumn = "1.3.6.1.4.1.5875.800.3.9.8.1.1.1";
inline constexpr std::string_view kManagementCardCpuColumn = "1.3.6.1.4.1.5875.800.3.9.8.1.1.5";
inline constexpr std::string_view kManagementCardMemoryColumn =
    "1.3.6.1.4.1.5875.800.3.9.8.1.1.6";
// PON ports, indexed by the ONU position index of ONU 0 (slot x 2^25 + PON x
// 2^19). The description column is not read: the index names the port.
inline constexpr std::string_view kPonEnabledColumn = "1.3.6.1.4.1.5875.800.3.9.3.4.1.4";
inline constexpr std::string_view kPonLinkColumn = "1.3.6.1.4.1.5875.800.3.9.3.4.1.5";
inline constexpr std::string_view kPonOnusColumn = "1.3.6.1.4.1.5875.800.3.9.3.4.1.12";
// The shelf temperature, degrees Celsius (an INTEGER, or a Gauge32).
inline constexpr std::string_view kTemperatureOid = "1.3.6.1.4.1.5875.800.3.9.4.5.0";

// Values of the line-card status column and of the PON enabled and link
// columns.
inline constexpr int32_t kCardNormal = 1;
inline constexpr int32_t kCardCommunicationInterrupted = 0;
inline constexpr int32_t kPonEnabled = 1;
inline constexpr int32_t kPonLinkUp = 1;

// What a cell of a health table holds.
enum class CellState : uint8_t {
  kMissing,     // its row had no such column, or NULL or an exception came
  kOtherType,   // a value that is no number (an OCTET STRING, a Counter32, ...)
  kOutOfRange,  // a number its column cannot hold (an INTEGER above 2^31 - 1,
                // a CPU above 100 %, ...): `number` is what came
  kValue,       // a reading: `number` is it, within its column's range
};

// A cell is a reading only in state kValue; every other state is no reading
// and never counts as a healthy value. Read as an optional<int32_t> is.
struct Cell {
  CellState state = CellState::kMissing;
  int64_t number = 0;

  constexpr Cell() = default;
  constexpr Cell(std::nullopt_t) {}
  constexpr Cell(int32_t value) : state(CellState::kValue), number(value) {}
  static constexpr Cell Of(CellState state, int64_t number = 0) {
    Cell cell;
    cell.state = state;
    cell.number = number;
    return cell;
  }

  constexpr bool has_value() const { return state == CellState::kValue; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr int32_t operator*() const { return static_cast<int32_t>(number); }
  constexpr void reset() { *this = Cell(); }
  friend constexpr bool operator==(const Cell& cell, int32_t value) {
    return cell.has_value() && cell.number == value;
  }
};

// The range of each column's readings: CPU and memory in hundredths of a
// per cent, the temperature in degrees Celsius, authorised ONUs a count;
// codes (type, status, enabled, link) any INTEGER of 32 bits.
inline constexpr int64_t kMinBusy = 0;
inline constexpr int64_t kMaxBusy = 10000;
inline constexpr int64_t kMinTemperature = -40;
inline constexpr int64_t kMaxTemperature = 125;

// The cell of `value` for a column whose readings lie from `min` to `max`
// (oltclient::NumberOf: INTEGER, Gauge32, Unsigned32).
Cell CellOf(const snmp::Value& value, int64_t min = INT32_MIN, int64_t max = INT32_MAX);

// One row of a card table. CPU and memory are hundredths of a per cent (475
// is 4.75 %); Type is a SlotType code, 0 for an empty slot. Management cards
// have no status column (their Status stays kMissing).
struct CardRow {
  uint32_t Slot = 0;
  Cell Type;
  Cell Status;
  Cell Cpu;
  Cell Memory;
};

// One row of the PON port table; Slot and Pon are read from Index.
struct PonRow {
  uint32_t Index = 0;
  uint8_t Slot = 0;
  uint8_t Pon = 0;
  Cell Enabled;
  Cell Link;
  Cell Onus;  // authorised ONUs
};

// What each table held. A table is offered when at least one of its columns
// gave a row; one the OLT does not offer (noSuchObject, noSuchInstance or an
// empty walk for every column) has Offered false and no rows. Rows are in
// ascending index order.
struct CardTable {
  bool Offered = false;
  std::vector<CardRow> Rows;
};
struct PonTable {
  bool Offered = false;
  std::vector<PonRow> Rows;
};
struct OltHealth {
  CardTable LineCards;
  CardTable ManagementCards;
  PonTable PonPorts;
  Cell Temperature;  // kMissing: the OLT does not offer it
};

// Reads the tables above from the OLT through `client` (IPv4, the walk rules
// of snmp::BulkWalk, the client's page size). Errors, one line saying which
// step failed (the status's text) and why (its cause):
//   "Invalid Query"                           (no SNMP support)
//   "connect", "walk of <column oid>", "GET of the temperature"
// A missing table is no error. No connection stays open on return.
core::Result<OltHealth> OltGetHealth(Fiberhome& client);

}  // namespace oltclient
