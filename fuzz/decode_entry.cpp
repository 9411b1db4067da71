#include "decode_entry.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "snmp/message.h"
#include "snmp/oid.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A decoded name must be in output form: it survives a round trip unchanged.
void CheckName(const std::string& name) {
  Require(!name.empty() && name[0] == '.');
  core::Result<std::string> again = snmp::CanonicalOid(name);
  Require(again.ok() && again.value() == name);
  Require(snmp::CompareOids(name, name) == 0);
}

}  // namespace

int FuzzSnmpDecode(const uint8_t* data, size_t size) {
  snmp::Message m;
  if (snmp::DecodeMessage(data, size, &m).ok()) {
    for (const snmp::VarBind& vb : m.bindings) {
      CheckName(vb.name);
      const snmp::Value& v = vb.value;
      if (v.kind != snmp::ValueKind::OctetString) Require(v.bytes.empty());
      if (v.kind != snmp::ValueKind::Integer) Require(v.integer == 0);
      Require(v.bytes.size() <= size);
    }
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  core::Result<std::string> oid = snmp::CanonicalOid(text);
  if (oid.ok()) CheckName(oid.value());
  return 0;
}
