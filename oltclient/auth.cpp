#include "oltclient/auth.h"

#include <utility>

#include "oltclient/utils.h"

namespace oltclient {
namespace {

constexpr size_t kColumns = 6;
static_assert(kOidsPerRequest % kColumns == 0, "a request never splits an ONU's columns");

bool HasSnmpSupport(const Fiberhome& client) {
  return CheckSupport(client.Support, fhType::Snmp);
}

void Fail(AuthDelivery* delivery, core::Status error) {
  delivery->kind = AuthDelivery::Kind::Failed;
  delivery->error = std::move(error);
}

// Fills `*delivery` (a new one) with the record of the ONU whose six values
// start at `values[0]`; `id` is its place in the request list. Written in
// place: a record is built once per ONU of the OLT.
void BuildDelivery(const snmp::VarBind* values, uint32_t id, AuthDelivery* delivery) {
  bool all_absent = true;
  for (size_t k = 0; k < kColumns; ++k) all_absent = all_absent && values[k].value.IsAbsent();
  if (all_absent) {
    delivery->kind = AuthDelivery::Kind::Removed;
    return;
  }
  // Slot, PON and ONU number place the ONU; the type only names its model.
  for (size_t k = 0; k < 3; ++k) {
    if (values[k].value.kind != snmp::ValueKind::Integer) {
      Fail(delivery, core::Status::Error(core::Code::kDecode,
                                         "Valor inesperado em " + values[k].name.Text() +
                                             ": a OLT não enviou um INTEGER"));
      return;
    }
  }
  Auth& a = delivery->record;
  a.ID = id;
  a.Slot = static_cast<uint32_t>(values[0].value.integer);
  a.Pon = static_cast<uint32_t>(values[1].value.integer);
  a.OnuID = static_cast<uint32_t>(values[2].value.integer);
  // A type that is no INTEGER names no model, like a code missing from the table.
  if (values[3].value.kind == snmp::ValueKind::Integer) {
    a.OnuTipo.assign(OnuName.Lookup(values[3].value.integer));
  }
  // MAC and password only label the ONU; one that did not come as bytes is empty.
  if (values[4].value.kind == snmp::ValueKind::OctetString) a.Mac.assign(values[4].value.bytes);
  if (values[5].value.kind == snmp::ValueKind::OctetString) {
    a.Password.assign(TrimNuls(values[5].value.bytes));
  }
  a.Oid = PositionToOid(a.Slot, a.Pon, a.OnuID, 0);
}

}  // namespace

core::Result<std::vector<uint32_t>> AuthID(Fiberhome& client) {
  if (!HasSnmpSupport(client)) {
    return core::Status::Error(core::Code::kUnsupported, "Invalid Option");
  }
  const core::Status opened = snmp::ConnectIPv4(client.Snmp);
  if (!opened.ok()) return opened;
  // The index values are all the walk is read for: each is taken as it
  // comes, no binding kept.
  std::vector<uint32_t> ids;
  std::string not_integer;
  const core::Status walked =
      snmp::BulkWalk(client.Snmp, kAuthIndexColumn, [&](snmp::VarBind& binding) {
        if (!not_integer.empty()) return;
        if (binding.value.kind != snmp::ValueKind::Integer) {
          not_integer = "index " + binding.name.Text() + " is not an INTEGER";
          return;
        }
        ids.push_back(static_cast<uint32_t>(binding.value.integer));
      });
  snmp::Close(client.Snmp.Conn);
  if (!walked.ok()) return walked;
  if (!not_integer.empty()) return core::Status::Error(core::Code::kDecode, not_integer);
  return ids;
}

AuthProducer::AuthProducer(Fiberhome& client, std::vector<uint32_t> ids)
    : reader_(client,
              {kAuthSlotColumn, kAuthPonColumn, kAuthOnuColumn, kAuthTypeColumn, kAuthMacColumn,
               kAuthPasswordColumn},
              std::move(ids)),
      client_(client) {}

AuthDelivery AuthProducer::Receive() {
  AuthDelivery delivery;  // the one object returned: built in the caller's place
  // A row whose batch is in needs no status made and stored: a listing
  // delivers one row per ONU.
  const bool ready = next_row_ != reader_.row_count() &&
                     next_row_ < reader_.first_row() + reader_.rows();
  if (failure_.ok() && !ready) failure_ = MakeNextRowReady();
  if (!failure_.ok()) {
    Fail(&delivery, failure_);
    return delivery;
  }
  const size_t row = next_row_++;
  const snmp::VarBind* values = &reader_.bindings()[(row - reader_.first_row()) * kColumns];
  BuildDelivery(values, static_cast<uint32_t>(row * kColumns), &delivery);
  if (delivery.kind == AuthDelivery::Kind::Failed) failure_ = delivery.error;
  return delivery;
}

core::Status AuthProducer::MakeNextRowReady() {
  if (next_row_ == reader_.row_count()) {
    return core::Status::Error(core::Code::kInvalidArgument, "no record left");
  }
  if (next_row_ < reader_.first_row() + reader_.rows()) return core::Status::Ok();  // its batch is in
  if (!HasSnmpSupport(client_)) return core::Status::Error(core::Code::kUnsupported, "Invalid Option");
  // Six values per row, named as asked: the client checks the names.
  const core::Status read = reader_.ReadNext();
  if (!read.ok()) return core::Status::Error(read.code(), "OID Não encontrado", read.text());
  return core::Status::Ok();
}

AuthProducer AuthGetOnuInfo(Fiberhome& client, std::vector<uint32_t> ids) {
  return AuthProducer(client, std::move(ids));
}

QueryResult<std::vector<Auth>> AuthGetList(Fiberhome& client) {
  auto ids = AuthID(client);
  if (!ids.ok()) {
    return {QueryStep::kAuthIndex,
            core::Status::Error(ids.status().code(), "SNMP Read Error", ids.error())};
  }
  const size_t expected = ids.value().size();
  std::vector<Auth> list;
  list.reserve(expected);
  AuthProducer producer = AuthGetOnuInfo(client, std::move(ids).value());
  size_t removed = 0;
  for (size_t received = 0; received < expected; ++received) {
    AuthDelivery delivery = producer.Receive();
    switch (delivery.kind) {
      case AuthDelivery::Kind::Record:
        list.push_back(std::move(delivery.record));
        break;
      case AuthDelivery::Kind::Removed:
        ++removed;
        break;
      case AuthDelivery::Kind::Failed:
        return {QueryStep::kAuthRows, std::move(delivery.error)};
    }
  }
  QueryResult<std::vector<Auth>> result(std::move(list));
  result.SetMissing(removed, expected);
  return result;
}

}  // namespace oltclient
