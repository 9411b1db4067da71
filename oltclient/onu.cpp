#include "oltclient/onu.h"

#include <string>

#include "console/console.h"
#include "log/log.h"
#include "oltclient/auth.h"
#include "oltclient/utils.h"

namespace fiberhome {
namespace {

constexpr std::string_view kResponsePrefix = ".1.3.6.1.4.1.5875.800.3.10.1.1.11.";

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
  std::string rest;
  rest.reserve(name.size());
  while (!name.empty()) {
    if (name.substr(0, kResponsePrefix.size()) == kResponsePrefix) {
      name.remove_prefix(kResponsePrefix.size());
    } else {
      rest.push_back(name.front());
      name.remove_prefix(1);
    }
  }
  if (rest.empty() || rest.size() > 10) return 0;
  uint64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

core::Result<std::vector<OnuOnlineStatus>> OnuGetStatus(Fiberhome& client,
                                                        const std::vector<uint32_t>& ids) {
  if (!CheckSupport(client.Support, fhType::Snmp)) return core::Status::Error("Invalid Query");
  std::vector<snmp::ConnectionHandle> opened;
  const auto close_opened = [&opened] {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) snmp::Close(*it);
  };

  // A client that cannot connect fails here, before any work is done.
  const core::Status first = snmp::Connect(client.Snmp);
  if (!first.ok()) {
    logging::Log(first.text());
    return first;
  }
  opened.push_back(client.Snmp.Conn);

  std::vector<OnuOnlineStatus> records;
  records.reserve(ids.size());
  std::vector<std::string> oids;
  oids.reserve(kOidsPerRequest);
  for (size_t start = 0; start < ids.size(); start += kOidsPerRequest) {
    const size_t end = std::min(start + kOidsPerRequest, ids.size());
    oids.clear();
    for (size_t i = start; i < end; ++i) oids.push_back(kOnuStatusColumn + std::to_string(ids[i]));

    const core::Status opened_now = snmp::Connect(client.Snmp);
    if (opened_now.ok()) {
      opened.push_back(client.Snmp.Conn);
    } else {
      console::WriteOut(opened_now.text() + "\n");
    }
    auto response = snmp::Get(client.Snmp, oids);
    if (!response.ok()) logging::Fatal("OID Não encontrado");
    for (const snmp::VarBind& binding : response.value()) records.push_back(RecordOf(binding));
  }
  close_opened();
  return records;
}

}  // namespace fiberhome
