#include "decode_entry.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// A name as arcs is the name as text: parsed back from its text it is the
// same, and it encodes to the bytes the text encodes to.
void CheckName(const snmp::Oid& name) {
  const std::string text = name.Text();
  CheckName(text);
  core::Result<snmp::Oid> parsed = snmp::ParseOid(text);
  Require(parsed.ok() && parsed.value() == name);
  std::vector<uint8_t> from_arcs, from_text;
  snmp::AppendOid(from_arcs, name);
  Require(snmp::AppendOid(from_text, text).ok() && from_arcs == from_text);
}

// The name reader against the text one: split in two, the input is
// the content of two names; each reads to the same arcs, or fails at the
// same byte for the same reason, and the walk's tests (order, subtree,
// equality) say the same of the arcs as of the texts.
void CheckNumericNames(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t half = data[0] % size;
  const snmp::ber::Reader first(data + 1, half), second(data + 1 + half, size - 1 - half);
  std::string texts[2];
  snmp::Oid names[2];
  bool ok[2];
  const snmp::ber::Reader readers[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const snmp::ber::Error by_text = snmp::ReadOid(readers[i], &texts[i]);
    const snmp::ber::Error by_arcs = snmp::ReadOid(readers[i], &names[i]);
    Require(by_text.code == by_arcs.code && by_text.offset == by_arcs.offset);
    ok[i] = by_text.ok();
    if (ok[i]) {
      Require(names[i].Text() == texts[i]);
      CheckName(names[i]);
    }
  }
  if (!ok[0] || !ok[1]) return;
  const int by_text = snmp::CompareOids(texts[0], texts[1]);
  Require(snmp::CompareOids(names[0], names[1]) == by_text);
  Require((names[0] == names[1]) == (texts[0] == texts[1]));
  const bool below_by_text = texts[0].size() > texts[1].size() &&
                             texts[0][texts[1].size()] == '.' &&
                             texts[0].compare(0, texts[1].size(), texts[1]) == 0;
  Require(names[0].IsBelow(names[1]) == below_by_text);
  // The one arc after a prefix, as the status query reads a row.
  uint32_t arc = 0;
  const size_t dot = texts[0].rfind('.');
  const bool one_more = names[0].OneArcAfter(names[1], &arc);
  Require(one_more == (below_by_text && dot == texts[1].size()));
  if (one_more) Require(std::to_string(arc) == texts[0].substr(dot + 1));
}

// Split in two, the input is the content of a name and of the name after
// it: read over the first, the second reads as it does on its own.
void CheckNameOverAnother(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t half = data[0] % size;
  const snmp::ber::Reader previous(data + 1, half), next(data + 1 + half, size - 1 - half);
  snmp::Oid over;
  if (!snmp::ReadOid(previous, &over).ok()) return;
  const snmp::Oid before = over;
  snmp::Oid alone;
  const snmp::ber::Error e_alone = snmp::ReadOid(next, &alone);
  const snmp::ber::Error e_over = snmp::ReadOid(next, &over);
  Require(e_alone.code == e_over.code && e_alone.offset == e_over.offset);
  Require(e_alone.ok() ? alone == over : before == over);
}

}  // namespace

int FuzzSnmpDecode(const uint8_t* data, size_t size) {
  CheckNameOverAnother(data, size);
  CheckNumericNames(data, size);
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
      // Only an INTEGER and a Gauge32 (Unsigned32) carry a number.
      if (v.kind != snmp::ValueKind::Integer && v.tag != 0x42) Require(v.integer == 0);
      if (v.tag == 0x42) Require(v.above_int32 == (v.integer < 0));
      Require(v.bytes.size() <= size);
    }
    // Decoded into a message that holds bindings already, it reads the same.
    snmp::Message reused;
    reused.bindings.resize(m.bindings.size() + 1);
    for (snmp::VarBind& vb : reused.bindings) {
      vb.name = snmp::ParseOid(".1.3.6.1.4.1.5875.800.3.1.4.1.2.4294967295").value();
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
