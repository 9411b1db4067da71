#include "snmp/message.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "snmp/ber.h"
#include "snmp/oid.h"

namespace snmp {
namespace {

// Columns whose prefixes a cells request copies from a table on the stack.
constexpr size_t kPaddedColumns = 8;

using ber::Code;
using ber::Error;
using ber::Reader;

// Opens the message and the PDU up to the variable-bindings list.
size_t BeginPdu(std::vector<uint8_t>& out, int32_t version, std::string_view community,
                uint8_t pdu_type, int32_t request_id, int32_t field2, int32_t field3,
                size_t* message_begin, size_t* pdu_begin) {
  *message_begin = ber::BeginElement(out, ber::kSequence);
  ber::AppendInt32(out, ber::kInteger, version);
  ber::AppendOctetString(out, community);
  *pdu_begin = ber::BeginElement(out, pdu_type);
  ber::AppendInt32(out, ber::kInteger, request_id);
  ber::AppendInt32(out, ber::kInteger, field2);
  ber::AppendInt32(out, ber::kInteger, field3);
  return ber::BeginElement(out, ber::kSequence);
}

core::Status AppendNullBinding(std::vector<uint8_t>& out, std::string_view oid) {
  const size_t binding = ber::BeginElement(out, ber::kSequence);
  core::Status s = AppendOid(out, oid);
  if (!s.ok()) return s;
  ber::AppendNull(out);
  ber::EndElement(out, binding);
  return s;
}

void AppendNullBinding(std::vector<uint8_t>& out, const Oid& oid) {
  const size_t binding = ber::BeginElement(out, ber::kSequence);
  AppendOid(out, oid);
  ber::AppendNull(out);
  ber::EndElement(out, binding);
}

void EndPdu(std::vector<uint8_t>& out, size_t message_begin, size_t pdu_begin,
            size_t list_begin) {
  ber::EndElement(out, list_begin);
  ber::EndElement(out, pdu_begin);
  ber::EndElement(out, message_begin);
}

bool IsRequestResponsePdu(uint8_t tag) {
  return tag >= kGetRequest && tag <= kReport && tag != 0xA4;  // 0xA4: SNMPv1 trap
}

Error ReadValue(uint8_t tag, Reader content, Value* value) {
  value->tag = tag;
  switch (tag) {
    case ber::kInteger: {
      value->kind = ValueKind::Integer;
      const Error e = ber::ReadInteger32Bits(content, &value->integer);
      value->above_int32 = content.remaining() == 5 && content.current()[0] == 0 &&
                           value->integer < 0;
      return e;
    }
    case ber::kOctetString:
      value->kind = ValueKind::OctetString;
      value->bytes.assign(reinterpret_cast<const char*>(content.current()), content.remaining());
      return Error{};
    case ber::kNull:
    case ber::kNoSuchObject:
    case ber::kNoSuchInstance:
    case ber::kEndOfMibView:
      if (!content.empty()) return content.Fail(Code::kBadLength);
      value->kind = tag == ber::kNull           ? ValueKind::Null
                    : tag == ber::kNoSuchObject ? ValueKind::NoSuchObject
                    : tag == ber::kNoSuchInstance ? ValueKind::NoSuchInstance
                                                  : ValueKind::EndOfMibView;
      return Error{};
    case ber::kObjectIdentifier:
      value->kind = ValueKind::Other;
      return ReadOid(content, static_cast<std::string*>(nullptr));
    case ber::kIpAddress:
      value->kind = ValueKind::Other;
      if (content.remaining() != 4) return content.Fail(Code::kBadLength);
      return Error{};
    case ber::kGauge32: {
      // Gauge32 and Unsigned32 (one tag) are numbers to their readers: the
      // value is kept as a five-byte INTEGER's would be.
      value->kind = ValueKind::Other;
      uint64_t number = 0;
      const Error e = ber::ReadUnsigned(content, 32, &number);
      value->integer = static_cast<int32_t>(static_cast<uint32_t>(number));
      value->above_int32 = number > INT32_MAX;
      return e;
    }
    case ber::kCounter32:
    case ber::kTimeTicks:
    case ber::kCounter64: {
      value->kind = ValueKind::Other;
      uint64_t ignored = 0;
      return ber::ReadUnsigned(content, tag == ber::kCounter64 ? 64 : 32, &ignored);
    }
    case ber::kOpaque:
      value->kind = ValueKind::Other;
      return Error{};
    default:
      // A type of a later or private MIB (UInteger32 0x47, ...) is still one
      // value; only a constructed element can be no SNMP value at all.
      // (The caller sets the error's offset.)
      if (tag & ber::kConstructed) return Error{Code::kUnknownType, 0, tag};
      value->kind = ValueKind::Other;
      return Error{};
  }
}

// Reads the next binding of `list` into (*bindings)[count], one kept from
// an earlier message, when it is of the common form: every length in one
// byte, a name that ReadShortOid takes, and a value that is an INTEGER
// of one to four bytes, an OCTET STRING, a NULL or an exception. Leaves the
// binding as ReadBindings's general path would and moves `list` past it.
// Anything else gives false, nothing read or changed. In line, each field
// read once: a capture reads a binding per ONU and column.
inline bool ReadCommonBinding(Reader& list, std::vector<VarBind>* bindings, size_t count) {
  const uint8_t* const p = list.current();
  const size_t left = list.remaining();
  if (left < 2 || p[0] != ber::kSequence) return false;
  const size_t length = p[1];
  // Room for both headers: a name's and a value's.
  if (length >= 0x80 || length > left - 2 || length < 4) return false;
  const uint8_t* const name = p + 2;
  const size_t name_size = name[1];
  if (name[0] != ber::kObjectIdentifier || name_size > length - 4) return false;
  const uint8_t* const value = name + 2 + name_size;
  const uint8_t tag = value[0];
  const size_t value_size = value[1];
  // The value fills the rest of the binding (which rules out a long form).
  if (4 + name_size + value_size != length) return false;
  switch (tag) {
    case ber::kInteger:
      if (value_size == 0 || value_size > 4) return false;
      break;
    case ber::kOctetString:
      break;
    case ber::kNull:
    case ber::kNoSuchObject:
    case ber::kNoSuchInstance:
    case ber::kEndOfMibView:
      if (value_size != 0) return false;
      break;
    default:
      return false;
  }
  if (count == bindings->size() || !ReadShortOid(name + 2, name_size, &(*bindings)[count].name)) {
    return false;
  }
  Value& v = (*bindings)[count].value;
  v.tag = tag;
  v.integer = 0;
  const uint8_t* const content = value + 2;
  switch (tag) {
    case ber::kInteger: {
      v.kind = ValueKind::Integer;
      uint32_t n = static_cast<uint32_t>(int32_t{static_cast<int8_t>(content[0])});
      for (size_t i = 1; i < value_size; ++i) n = (n << 8) | content[i];
      v.integer = static_cast<int32_t>(n);
      v.above_int32 = false;  // five bytes at least
      v.bytes.clear();
      break;
    }
    case ber::kOctetString:
      v.kind = ValueKind::OctetString;
      v.bytes.assign(reinterpret_cast<const char*>(content), value_size);
      break;
    default:
      v.kind = tag == ber::kNull             ? ValueKind::Null
               : tag == ber::kNoSuchObject   ? ValueKind::NoSuchObject
               : tag == ber::kNoSuchInstance ? ValueKind::NoSuchInstance
                                             : ValueKind::EndOfMibView;
      v.bytes.clear();
      break;
  }
  list.Skip(2 + length);
  return true;
}

// Overwrites the elements that `bindings` holds from an earlier message
// before adding more, so their names' and values' storage is reused.
Error ReadBindings(Reader list, std::vector<VarBind>* bindings) {
  size_t count = 0;
  while (!list.empty()) {
    if (ReadCommonBinding(list, bindings, count)) {
      ++count;
      continue;
    }
    Reader binding;
    Error e = list.Expect(ber::kSequence, &binding);
    if (!e.ok()) return e;
    Reader name;
    e = binding.Expect(ber::kObjectIdentifier, &name);
    if (!e.ok()) return e;
    if (count == bindings->size()) bindings->emplace_back();
    VarBind& vb = (*bindings)[count++];
    vb.value.integer = 0;
    vb.value.bytes.clear();
    e = ReadOid(name, &vb.name);
    if (!e.ok()) return e;
    const size_t value_offset = binding.offset();
    uint8_t tag = 0;
    Reader value;
    e = binding.ReadElement(&tag, &value);
    if (!e.ok()) return e;
    e = ReadValue(tag, value, &vb.value);
    if (e.code == Code::kUnknownType) e.offset = value_offset;
    if (!e.ok()) return e;
    e = binding.ExpectEnd();
    if (!e.ok()) return e;
  }
  bindings->resize(count);
  return Error{};
}

Error ReadMessage(Reader datagram, Message* m) {
  Reader message;
  Error e = datagram.Expect(ber::kSequence, &message);
  if (!e.ok()) return e;
  if (e = datagram.ExpectEnd(); !e.ok()) return e;

  Reader field;
  if (e = message.Expect(ber::kInteger, &field); !e.ok()) return e;
  if (e = ber::ReadInt32(field, &m->version); !e.ok()) return e;
  if (e = message.Expect(ber::kOctetString, &field); !e.ok()) return e;
  m->community = std::string_view(reinterpret_cast<const char*>(field.current()),
                                  field.remaining());

  const size_t pdu_offset = message.offset();
  Reader pdu;
  if (e = message.ReadElement(&m->pdu_type, &pdu); !e.ok()) return e;
  if (!IsRequestResponsePdu(m->pdu_type)) return Error{Code::kUnexpectedTag, pdu_offset, m->pdu_type};
  if (e = message.ExpectEnd(); !e.ok()) return e;

  int32_t* numbers[] = {&m->request_id, &m->error_status, &m->error_index};
  for (int32_t* number : numbers) {
    if (e = pdu.Expect(ber::kInteger, &field); !e.ok()) return e;
    if (e = ber::ReadInt32(field, number); !e.ok()) return e;
  }
  Reader list;
  if (e = pdu.Expect(ber::kSequence, &list); !e.ok()) return e;
  if (e = pdu.ExpectEnd(); !e.ok()) return e;
  return ReadBindings(list, &m->bindings);
}

}  // namespace

core::Status AppendGetRequest(std::vector<uint8_t>& out, int32_t version,
                              std::string_view community, int32_t request_id,
                              const std::vector<std::string>& oids) {
  const size_t before = out.size();
  out.reserve(before + 32 + community.size() + oids.size() * 48);
  size_t message_begin = 0, pdu_begin = 0;
  const size_t list_begin = BeginPdu(out, version, community, kGetRequest, request_id, 0, 0,
                                     &message_begin, &pdu_begin);
  for (const std::string& oid : oids) {
    core::Status s = AppendNullBinding(out, oid);
    if (!s.ok()) {
      out.resize(before);
      return s;
    }
  }
  EndPdu(out, message_begin, pdu_begin, list_begin);
  return core::Status::Ok();
}

void AppendGetCellsRequest(std::vector<uint8_t>& out, int32_t version,
                           std::string_view community, int32_t request_id,
                           const std::vector<OidPrefix>& columns,
                           std::span<const uint32_t> rows) {
  size_t longest = 0;
  for (const OidPrefix& column : columns) longest = std::max(longest, column.content.size());
  // A binding: SEQUENCE, OBJECT IDENTIFIER of up to five bytes more than
  // the column, NULL.
  const size_t most = 2 + 2 + longest + 5 + 2;
  if (most - 2 >= 0x80 || columns.size() > kPaddedColumns) {
    // Lengths in the long form, or many columns: element by element.
    out.reserve(out.size() + 32 + community.size() + rows.size() * columns.size() * most);
    size_t message_begin = 0, pdu_begin = 0;
    const size_t list_begin = BeginPdu(out, version, community, kGetRequest, request_id, 0, 0,
                                       &message_begin, &pdu_begin);
    for (const uint32_t row : rows) {
      for (const OidPrefix& column : columns) {
        const size_t binding = ber::BeginElement(out, ber::kSequence);
        AppendOidWithArc(out, column, row);
        ber::AppendNull(out);
        ber::EndElement(out, binding);
      }
    }
    EndPdu(out, message_begin, pdu_begin, list_begin);
    return;
  }
  // Every binding's lengths in one byte: the list's length is known before
  // it is written, so every header gets its final length at once and no
  // element is moved; a row's bindings are built on the stack and appended
  // in one copy.
  size_t row_fixed = 0;  // a row's bytes but its arcs
  for (const OidPrefix& column : columns) row_fixed += 2 + 2 + column.content.size() + 2;
  size_t list_length = 0;
  for (const uint32_t row : rows) list_length += row_fixed + columns.size() * SubIdentifierSize(row);
  out.reserve(out.size() + 32 + community.size() + 6 + list_length);
  const size_t message_begin = ber::BeginElement(out, ber::kSequence);
  ber::AppendInt32(out, ber::kInteger, version);
  ber::AppendOctetString(out, community);
  const size_t pdu_begin = ber::BeginElement(out, kGetRequest);
  ber::AppendInt32(out, ber::kInteger, request_id);
  ber::AppendInt32(out, ber::kInteger, 0);
  ber::AppendInt32(out, ber::kInteger, 0);
  const size_t list_header = 1 + ber::LengthSize(list_length);
  ber::EndElement(out, pdu_begin, list_header + list_length);
  ber::EndElement(out, message_begin, list_header + list_length);
  out.push_back(ber::kSequence);
  ber::AppendLength(out, list_length);

  // A row's bindings are built once on the stack and, while the rows' arcs
  // take as many bytes, only their arcs are written again: every byte but
  // the arcs is the same from row to row. Prefixes are copied kCopy bytes
  // at a time, a copy of fixed size that needs no call; the bytes past a
  // prefix are written over by what follows it, and the row buffer has
  // kCopy bytes to spare.
  constexpr size_t kCopy = 16;
  uint8_t padded[kPaddedColumns][kCopy] = {};
  const bool short_prefixes = longest <= kCopy;
  if (short_prefixes) {
    for (size_t c = 0; c < columns.size(); ++c) {
      std::memcpy(padded[c], columns[c].content.data(), columns[c].content.size());
    }
  }
  uint8_t built[kPaddedColumns * (0x80 + 1) + kCopy];  // a binding is at most `most` bytes
  size_t arc_at[kPaddedColumns] = {};                  // where each column's arc is in `built`
  size_t built_arc_size = 0;                           // 0: nothing built yet
  size_t built_size = 0;
  for (const uint32_t row : rows) {
    uint8_t arc[5] = {};
    const size_t arc_size = static_cast<size_t>(PutSubIdentifier(arc, row) - arc);
    if (arc_size != built_arc_size) {
      uint8_t* p = built;
      for (size_t c = 0; c < columns.size(); ++c) {
        const std::vector<uint8_t>& prefix = columns[c].content;
        const size_t oid_size = prefix.size() + arc_size;
        *p++ = ber::kSequence;
        *p++ = static_cast<uint8_t>(oid_size + 4);
        *p++ = ber::kObjectIdentifier;
        *p++ = static_cast<uint8_t>(oid_size);
        if (short_prefixes) {
          std::memcpy(p, padded[c], kCopy);
        } else {
          std::memcpy(p, prefix.data(), prefix.size());
        }
        p += prefix.size();
        arc_at[c] = static_cast<size_t>(p - built);
        std::memcpy(p, arc, 5);  // as many bytes as the arc has are kept
        p += arc_size;
        *p++ = ber::kNull;
        *p++ = 0x00;
      }
      built_arc_size = arc_size;
      built_size = static_cast<size_t>(p - built);
    } else {
      // Copies of a fixed size, one per arc size.
      const auto put_arcs = [&](auto size) {
        for (size_t c = 0; c < columns.size(); ++c) std::memcpy(built + arc_at[c], arc, size());
      };
      switch (arc_size) {
        case 1: put_arcs(std::integral_constant<size_t, 1>{}); break;
        case 2: put_arcs(std::integral_constant<size_t, 2>{}); break;
        case 3: put_arcs(std::integral_constant<size_t, 3>{}); break;
        case 4: put_arcs(std::integral_constant<size_t, 4>{}); break;
        default: put_arcs(std::integral_constant<size_t, 5>{}); break;
      }
    }
    out.insert(out.end(), built, built + built_size);
  }
}

core::Status AppendGetBulkRequest(std::vector<uint8_t>& out, int32_t version,
                                  std::string_view community, int32_t request_id,
                                  int32_t non_repeaters, int32_t max_repetitions,
                                  std::string_view oid) {
  const size_t before = out.size();
  size_t message_begin = 0, pdu_begin = 0;
  const size_t list_begin = BeginPdu(out, version, community, kGetBulkRequest, request_id,
                                     non_repeaters, max_repetitions, &message_begin, &pdu_begin);
  core::Status s = AppendNullBinding(out, oid);
  if (!s.ok()) {
    out.resize(before);
    return s;
  }
  EndPdu(out, message_begin, pdu_begin, list_begin);
  return core::Status::Ok();
}

void AppendGetBulkRequest(std::vector<uint8_t>& out, int32_t version, std::string_view community,
                          int32_t request_id, int32_t non_repeaters, int32_t max_repetitions,
                          const Oid& oid) {
  size_t message_begin = 0, pdu_begin = 0;
  const size_t list_begin = BeginPdu(out, version, community, kGetBulkRequest, request_id,
                                     non_repeaters, max_repetitions, &message_begin, &pdu_begin);
  AppendNullBinding(out, oid);
  EndPdu(out, message_begin, pdu_begin, list_begin);
}

core::Status DecodeMessage(const uint8_t* data, size_t size, Message* message) {
  Error e = ReadMessage(Reader(data, size), message);
  if (!e.ok()) return core::Status::Error(core::Code::kDecode, "SNMP decode error: " + ber::Describe(e));
  return core::Status::Ok();
}

bool PeekRequestId(const uint8_t* data, size_t size, int32_t* request_id) {
  Reader datagram(data, size);
  Reader message, field, pdu;
  uint8_t pdu_type = 0;
  int32_t version = 0;
  return datagram.Expect(ber::kSequence, &message).ok() &&
         message.Expect(ber::kInteger, &field).ok() && ber::ReadInt32(field, &version).ok() &&
         message.Expect(ber::kOctetString, &field).ok() &&
         message.ReadElement(&pdu_type, &pdu).ok() && IsRequestResponsePdu(pdu_type) &&
         pdu.Expect(ber::kInteger, &field).ok() && ber::ReadInt32(field, request_id).ok();
}

}  // namespace snmp
