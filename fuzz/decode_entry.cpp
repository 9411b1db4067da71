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

// Split in two, the input is the content of a name and of the name after
// it: read after the first, the second reads as it does on its own.
void CheckNameAfterAnother(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t half = data[0] % size;
  const snmp::ber::Reader previous(data + 1, half), next(data + 1 + half, size - 1 - half);
  std::string previous_text;
  if (!snmp::ReadOid(previous, &previous_text).ok()) return;
  std::string alone, after;
  const snmp::ber::Error e_alone = snmp::ReadOid(next, &alone);
  const snmp::ber::Error e_after =
      snmp::ReadOidAfter(next, std::span(data + 1, half), previous_text, &after);
  Require(e_alone.code == e_after.code && e_alone.offset == e_after.offset);
  Require(!e_alone.ok() || alone == after);
}

}  // namespace

int FuzzSnmpDecode(const uint8_t* data, size_t size) {
  CheckNameAfterAnother(data, size);
  snmp::Message m;
  int32_t peeked_id = 0;
  const bool peeked = snmp::PeekRequestId(data, size, &peeked_id);
  if (snmp::DecodeMessage(data, size, &m).ok()) {
    // The header read alone gives the ID the whole message holds.
    Require(peeked && peeked_id == m.request_id);
    for (const snmp::VarBind& vb : m.bindings) {
      CheckName(vb.name);
      const snmp::Value& v = vb.value;
      if (v.kind != snmp::ValueKind::OctetString) Require(v.bytes.empty());
      if (v.kind != snmp::ValueKind::Integer) Require(v.integer == 0);
      Require(v.bytes.size() <= size);
    }
    // Decoded into a message that holds bindings already, it reads the same.
    snmp::Message reused;
    reused.bindings.resize(m.bindings.size() + 1);
    for (snmp::VarBind& vb : reused.bindings) {
      vb.name = ".1.3.6.1.4.1.5875.800.3.1.4.1.2.4294967295";
      vb.value.kind = snmp::ValueKind::OctetString;
      vb.value.integer = -1;
      vb.value.bytes = "left from an earlier response";
    }
    Require(snmp::DecodeMessage(data, size, &reused).ok());
    Require(reused.bindings.size() == m.bindings.size());
    for (size_t i = 0; i < m.bindings.size(); ++i) {
      const snmp::VarBind& a = m.bindings[i];
      const snmp::VarBind& b = reused.bindings[i];
      Require(a.name == b.name && a.value.kind == b.value.kind && a.value.tag == b.value.tag &&
              a.value.integer == b.value.integer && a.value.bytes == b.value.bytes);
    }
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  core::Result<std::string> oid = snmp::CanonicalOid(text);
  if (oid.ok()) CheckName(oid.value());
  return 0;
}
