#include "oltclient/onu.h"

#include "oltclient/batch_reader.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

OnuOnlineStatus RecordOf(const snmp::VarBind& binding) {
  const uint32_t index = StatusIndexFromName(binding.name);
  const OnuPosition position = OidToPosition(index);
  OnuOnlineStatus record;
  record.Slot = position.Slot;
  record.Pon = position.Pon;
  record.OnuId = position.OnuId;
  record.OIDNumber = index;
  record.Online = binding.value.kind == snmp::ValueKind::Integer
                      ? static_cast<uint32_t>(binding.value.integer)
                      : kStatusUnknown;
  return record;
}

}  // namespace

uint32_t StatusIndexFromName(std::string_view name) {
  // The digits left once every occurrence of the prefix is taken out, read
  // as they come.
  uint64_t value = 0;
  size_t digits = 0;
  while (!name.empty()) {
    if (name.starts_with(kOnuStatusPrefix)) {
      name.remove_prefix(kOnuStatusPrefix.size());
      continue;
    }
    const char c = name.front();
    name.remove_prefix(1);
    if (c < '0' || c > '9' || ++digits > 10) return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (digits == 0 || value > UINT32_MAX) return 0;
  return static_cast<uint32_t>(value);
}

QueryResult<std::vector<OnuOnlineStatus>> OnuGetStatus(Fiberhome& client,
                                                       const std::vector<uint32_t>& ids) {
  if (!CheckSupport(client.Support, fhType::Snmp)) {
    return {QueryStep::kStatusStart, core::Status::Error(core::Code::kUnsupported, "Invalid Query")};
  }

  // A client that cannot connect fails here, before any work is done. The
  // OLT is read over IPv4 alone.
  const core::Status first = snmp::ConnectIPv4(client.Snmp);
  if (!first.ok()) return {QueryStep::kStatusStart, first};
  const snmp::ConnectionHandle first_connection = client.Snmp.Conn;

  std::vector<OnuOnlineStatus> records;
  records.reserve(ids.size());
  // The batches go on that first connection: one socket for the query.
  BatchReader reader(client, {kOnuStatusColumn}, ids, /*on_open_connection=*/true);
  size_t missing = 0;
  while (!reader.done()) {
    const core::Status read = reader.ReadNext();
    if (!read.ok()) {
      snmp::Close(first_connection);
      return {QueryStep::kStatusRows,
              core::Status::Error(read.code(), "OID Não encontrado", read.text())};
    }
    for (const snmp::VarBind& binding : reader.bindings()) {
      if (binding.value.kind != snmp::ValueKind::Integer) ++missing;
      records.push_back(RecordOf(binding));
    }
  }
  snmp::Close(first_connection);
  QueryResult<std::vector<OnuOnlineStatus>> result(std::move(records));
  result.SetMissing(missing, ids.size());
  return result;
}

}  // namespace oltclient
