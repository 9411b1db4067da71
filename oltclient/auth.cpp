#include "oltclient/auth.h"

#include <utility>

#include "console/console.h"
#include "log/log.h"
#include "oltclient/tasks.h"
#include "oltclient/utils.h"

namespace fiberhome {
namespace {

constexpr size_t kColumns = 6;
const char* const kRowColumns[kColumns] = {kAuthSlotColumn, kAuthPonColumn,      kAuthOnuColumn,
                                           kAuthTypeColumn, kAuthMacColumn, kAuthPasswordColumn};

bool HasSnmpSupport(const Fiberhome& client) {
  return CheckSupport(client.Support, fhType::Snmp);
}

// The OIDs of one batch: the six columns of each index, in index order.
std::vector<std::string> BatchOids(const std::vector<uint32_t>& ids, size_t first, size_t count) {
  std::vector<std::string> oids;
  oids.reserve(count * kColumns);
  for (size_t i = first; i < first + count; ++i) {
    const std::string index = std::to_string(ids[i]);
    for (const char* column : kRowColumns) oids.push_back(column + index);
  }
  return oids;
}

AuthDelivery Failure(std::string message) {
  AuthDelivery delivery;
  delivery.kind = AuthDelivery::Kind::Failed;
  delivery.failure = std::move(message);
  return delivery;
}

// The record of the ONU whose six values start at `values[0]`; `id` is its
// place in the request list.
AuthDelivery BuildDelivery(const snmp::VarBind* values, uint32_t id) {
  bool all_absent = true;
  for (size_t k = 0; k < kColumns; ++k) all_absent = all_absent && values[k].value.IsAbsent();
  AuthDelivery delivery;
  if (all_absent) {
    delivery.kind = AuthDelivery::Kind::Removed;
    return delivery;
  }
  // Slot, PON and ONU number place the ONU; the type only names its model.
  for (size_t k = 0; k < 3; ++k) {
    if (values[k].value.kind != snmp::ValueKind::Integer) {
      return Failure("Valor inesperado em " + values[k].name + ": a OLT não enviou um INTEGER");
    }
  }
  Auth& a = delivery.record;
  a.ID = id;
  a.Slot = static_cast<uint32_t>(values[0].value.integer);
  a.Pon = static_cast<uint32_t>(values[1].value.integer);
  a.OnuID = static_cast<uint32_t>(values[2].value.integer);
  // A type that is no INTEGER names no model, like a code missing from the table.
  if (values[3].value.kind == snmp::ValueKind::Integer) {
    a.OnuTipo = std::string(OnuName.Lookup(values[3].value.integer));
  }
  // MAC and password only label the ONU; one that did not come as bytes is empty.
  if (values[4].value.kind == snmp::ValueKind::OctetString) a.Mac = values[4].value.bytes;
  if (values[5].value.kind == snmp::ValueKind::OctetString) {
    a.Password = hexDecode(values[5].value.bytes);
  }
  a.Oid = PositionToOid(a.Slot, a.Pon, a.OnuID, 0);
  return delivery;
}

// The producer: reads the rows batch by batch and sends one delivery per
// index. Every connection it opens stays open until the last delivery has
// been taken, then all are closed, the most recent first.
void ProduceRecords(Fiberhome& client, AuthChannel& channel, const std::vector<uint32_t>& ids) {
  std::vector<snmp::ConnectionHandle> opened;
  const auto close_opened = [&opened] {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) snmp::Close(*it);
  };
  if (!HasSnmpSupport(client)) {
    // Nothing may be read; a receiver waiting for records must still wake.
    // With no rows nobody waits, and a send would block this task for ever.
    if (!ids.empty()) channel.Send(Failure("Invalid Option"));
    return;
  }
  const size_t per_batch = kOidsPerRequest / kColumns;
  for (size_t first = 0; first < ids.size(); first += per_batch) {
    const size_t count = std::min(per_batch, ids.size() - first);
    const core::Status opened_now = snmp::Connect(client.Snmp);
    if (opened_now.ok()) {
      opened.push_back(client.Snmp.Conn);
    } else {
      console::WriteOut(opened_now.text() + "\n");
    }
    auto response = snmp::Get(client.Snmp, BatchOids(ids, first, count));
    if (!response.ok()) {
      channel.Send(Failure("OID Não encontrado"));
      close_opened();
      return;
    }
    const std::vector<snmp::VarBind>& values = response.value();
    if (values.size() < count * kColumns) {
      channel.Send(Failure("Resposta incompleta da OLT: " + std::to_string(values.size()) +
                           " de " + std::to_string(count * kColumns) + " valores"));
      close_opened();
      return;
    }
    for (size_t k = 0; k < count; ++k) {
      const uint32_t id = static_cast<uint32_t>((first + k) * kColumns);
      AuthDelivery delivery = BuildDelivery(&values[k * kColumns], id);
      const bool failed = delivery.kind == AuthDelivery::Kind::Failed;
      channel.Send(std::move(delivery));
      if (failed) {
        close_opened();
        return;
      }
    }
  }
  close_opened();
}

}  // namespace

core::Result<std::vector<uint32_t>> AuthID(Fiberhome& client) {
  if (!HasSnmpSupport(client)) return core::Status::Error("Invalid Option");
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return opened;
  auto walked = snmp::BulkWalkAll(client.Snmp, kAuthIndexColumn);
  if (!walked.ok()) {
    console::WriteOut("err walking\n");
    snmp::Close(client.Snmp.Conn);
    return walked.status();
  }
  std::vector<uint32_t> ids;
  ids.reserve(walked.value().size());
  for (const snmp::VarBind& binding : walked.value()) {
    if (binding.value.kind != snmp::ValueKind::Integer) {
      snmp::Close(client.Snmp.Conn);
      return core::Status::Error("index " + binding.name + " is not an INTEGER");
    }
    ids.push_back(static_cast<uint32_t>(binding.value.integer));
  }
  snmp::Close(client.Snmp.Conn);
  return ids;
}

std::shared_ptr<AuthChannel> AuthGetOnuInfo(Fiberhome& client, std::shared_ptr<AuthChannel> channel,
                                            std::vector<uint32_t> ids) {
  StartBackgroundTask([&client, channel, ids = std::move(ids)] {
    ProduceRecords(client, *channel, ids);
  });
  return channel;
}

core::Result<std::vector<Auth>> AuthGetList(Fiberhome& client) {
  auto ids = AuthID(client);
  if (!ids.ok()) return core::Status::Error("SNMP Read Error");
  const size_t expected = ids.value().size();
  std::vector<Auth> list;
  list.reserve(expected);
  if (expected == 0) return list;  // nothing to read: no task, no connection
  auto channel = AuthGetOnuInfo(client, std::make_shared<AuthChannel>(), std::move(ids).value());
  for (size_t received = 0; received < expected; ++received) {
    AuthDelivery delivery = channel->Receive();
    switch (delivery.kind) {
      case AuthDelivery::Kind::Record:
        list.push_back(std::move(delivery.record));
        break;
      case AuthDelivery::Kind::Removed:
        break;
      case AuthDelivery::Kind::Failed:
        logging::Fatal(delivery.failure);
    }
  }
  return list;
}

}  // namespace fiberhome
