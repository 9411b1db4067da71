#include "oltclient/signal.h"

#include <charconv>
#include <utility>

#include "oltclient/batch_reader.h"
#include "oltclient/onu.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

constexpr uint32_t kStatusOnline = 1;

// The position index of a walk binding: its last arc. The codec reads names
// whose arcs fit 32 bits only, so the arc always does.
bool IndexOfName(std::string_view name, uint32_t* index) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view arc = name.substr(dot + 1);
  const auto [end, ec] = std::from_chars(arc.data(), arc.data() + arc.size(), *index);
  return ec == std::errc() && end == arc.data() + arc.size();
}

// The walk, as records without readings yet.
core::Result<std::vector<OnuSignal>> WalkStatus(Fiberhome& client) {
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return core::Status::Error("walk of the ONU status column: " + opened.text());
  auto walked = snmp::BulkWalkAll(client.Snmp, kOnuStatusWalkRoot);
  snmp::Close(client.Snmp.Conn);
  if (!walked.ok()) {
    return core::Status::Error("walk of the ONU status column: " + walked.error());
  }
  const size_t rootLength = kOnuStatusWalkRoot.size() + 1;  // with the leading dot
  std::vector<OnuSignal> onus;
  onus.reserve(walked.value().size());
  for (const snmp::VarBind& binding : walked.value()) {
    OnuSignal onu;
    if (binding.name.size() <= rootLength || !IndexOfName(binding.name, &onu.Index)) continue;
    const OnuPosition position = OidToPosition(onu.Index);
    onu.Slot = position.Slot;
    onu.Pon = position.Pon;
    onu.Status = binding.value.kind == snmp::ValueKind::Integer
                     ? static_cast<uint32_t>(binding.value.integer)
                     : kStatusUnknown;
    onus.push_back(onu);
  }
  return onus;
}

}  // namespace

bool IsRxPowerReading(const snmp::Value& value) {
  return value.kind == snmp::ValueKind::Integer && value.integer >= kMinRxPower &&
         value.integer <= kMaxRxPower;
}

core::Result<std::vector<OnuSignal>> OnuGetSignal(Fiberhome& client) {
  if (!CheckSupport(client.Support, fhType::Snmp)) return core::Status::Error("Invalid Option");
  auto walked = WalkStatus(client);
  if (!walked.ok()) return walked.status();
  std::vector<OnuSignal> onus = std::move(walked).value();

  std::vector<uint32_t> online;  // places in `onus` of the ONLINE ONUs, in walk order
  std::vector<uint32_t> indexes;
  for (size_t k = 0; k < onus.size(); ++k) {
    if (onus[k].Status != kStatusOnline) continue;
    online.push_back(static_cast<uint32_t>(k));
    indexes.push_back(onus[k].Index);
  }

  BatchReader reader(client, {kOnuRxPowerColumn}, std::move(indexes));
  while (!reader.done()) {
    const core::Status got = reader.ReadNext();
    const std::string what =
        "GET of the receive power of " + std::to_string(reader.rows()) + " ONUs: ";
    if (!got.ok()) return core::Status::Error(what + got.text());
    const std::vector<snmp::VarBind>& bindings = reader.bindings();
    if (bindings.size() != reader.rows()) {
      return core::Status::Error(what + std::to_string(bindings.size()) +
                                 " values in the response");
    }
    for (size_t k = 0; k < bindings.size(); ++k) {
      if (!IsRxPowerReading(bindings[k].value)) continue;
      OnuSignal& onu = onus[online[reader.first_row() + k]];
      onu.HasReading = true;
      onu.RxPower = bindings[k].value.integer;
    }
  }
  return onus;
}

}  // namespace oltclient
