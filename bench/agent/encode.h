// The agent's side of the wire: encoding of names given as arcs, of
// variable bindings and of Response messages. Requests are decoded with the
// client's own snmp::DecodeMessage, which reads any request/response PDU.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bench {

// Appends the OBJECT IDENTIFIER element of `arcs` (at least two arcs, the
// first two combined as 40 * first + second).
void AppendOidArcs(std::vector<uint8_t>& out, std::span<const uint32_t> arcs);

// Appends SEQUENCE { name, value } with `value_element` a whole encoded value.
void AppendBinding(std::vector<uint8_t>& out, std::span<const uint32_t> name,
                   std::span<const uint8_t> value_element);

// Appends SEQUENCE { name, exception } for one of the empty exception tags.
void AppendExceptionBinding(std::vector<uint8_t>& out, std::span<const uint32_t> name,
                            uint8_t exception_tag);

// A Response message, written in place: Begin opens the message up to the
// variable-bindings list, the caller appends bindings to `out`, End closes
// every length.
class ResponseWriter {
 public:
  void Begin(std::vector<uint8_t>& out, int32_t version, std::string_view community,
             int32_t request_id);
  void End(std::vector<uint8_t>& out);

 private:
  size_t message_ = 0, pdu_ = 0, list_ = 0;
};

}  // namespace bench
