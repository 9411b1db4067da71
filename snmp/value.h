// Variable bindings as the client hands them out.
#pragma once

#include <cstdint>
#include <string>

#include "snmp/oid.h"

namespace snmp {

// What a binding's value is, as far as the client's users care.
enum class ValueKind : uint8_t {
  Integer,         // INTEGER, in `integer`
  OctetString,     // OCTET STRING, bytes in `bytes`
  Null,            // NULL: no value
  NoSuchObject,    // exception: no value
  NoSuchInstance,  // exception: no value
  EndOfMibView,    // exception: no value
  Other,           // Counter32, Gauge32, TimeTicks, Counter64, IpAddress, OID, Opaque...
};

struct Value {
  ValueKind kind = ValueKind::Null;
  // ValueKind::Integer, and ValueKind::Other with tag 0x42 (Gauge32 and
  // Unsigned32): the value's low 32 bits.
  int32_t integer = 0;
  // Where `integer` is set: the value lies above 2^31 - 1 (for an INTEGER,
  // five bytes with a leading zero, as agents send unsigned 32-bit values).
  bool above_int32 = false;
  std::string bytes;     // ValueKind::OctetString only
  uint8_t tag = 0x05;    // the BER tag as received (for diagnostics)

  bool IsException() const {
    return kind == ValueKind::NoSuchObject || kind == ValueKind::NoSuchInstance ||
           kind == ValueKind::EndOfMibView;
  }
  // NULL and the three exceptions carry no value.
  bool IsAbsent() const { return kind == ValueKind::Null || IsException(); }
};

struct VarBind {
  Oid name;  // as received; name.Text() is the dotted form, e.g. ".1.3.6.1.2.1.1.1.0"
  Value value;
};

}  // namespace snmp
