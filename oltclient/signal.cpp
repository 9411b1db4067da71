#include "oltclient/signal.h"

#include <algorithm>
#include <utility>

#include "oltclient/batch_reader.h"
#include "oltclient/onu.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

// The walk, as records without readings yet.
core::Result<std::vector<OnuSignal>> WalkStatus(Fiberhome& client) {
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return opened.Within("walk of the ONU status column");
  // The root's arcs: one more dot-separated number than dots.
  const size_t rootArcs = 1 + static_cast<size_t>(std::count(kOnuStatusWalkRoot.begin(),
                                                              kOnuStatusWalkRoot.end(), '.'));
  std::vector<OnuSignal> onus;
  const core::Status walked =
      snmp::BulkWalk(client.Snmp, kOnuStatusWalkRoot, [&](snmp::VarBind& binding) {
        // The position index is the last arc; a name that is the root itself
        // (kept by the walk when the agent answers with it) names no ONU.
        const std::vector<uint32_t> arcs = binding.name.Arcs();
        if (arcs.size() <= rootArcs) return;
        OnuSignal onu;
        onu.Index = arcs.back();
        const OnuPosition position = OidToPosition(onu.Index);
        onu.Slot = position.Slot;
        onu.Pon = position.Pon;
        onu.Status = binding.value.kind == snmp::ValueKind::Integer
                         ? static_cast<uint32_t>(binding.value.integer)
                         : kStatusUnknown;
        onus.push_back(onu);
      });
  snmp::Close(client.Snmp.Conn);
  if (!walked.ok()) return walked.Within("walk of the ONU status column");
  return onus;
}

}  // namespace

bool IsRxPowerReading(const snmp::Value& value) {
  if (value.kind != snmp::ValueKind::Integer) return false;
  const std::optional<int64_t> number = NumberOf(value);
  return number && *number >= kMinRxPower && *number <= kMaxRxPower;
}

core::Result<std::vector<OnuSignal>> OnuGetSignal(Fiberhome& client) {
  if (!CheckSupport(client.Support, fhType::Snmp)) {
    return core::Status::Error(core::Code::kUnsupported, "Invalid Query");
  }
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
        "GET of the receive power of " + std::to_string(reader.rows()) + " ONUs";
    if (!got.ok()) return got.Within(what);
    // One binding per ONU asked, in order: the client has checked the names.
    const std::vector<snmp::VarBind>& bindings = reader.bindings();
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
