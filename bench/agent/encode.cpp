/*
 * Builds BER elements by appending to a byte vector. BeginElement returns a position that the
 * matching EndElement needs to close the length, so nested elements are closed in reverse order.
 * AppendBinding wraps a name and an already encoded value this way. ResponseWriter keeps three
 * such positions between Begin and End, and in that time the caller may only append to the same
 * vector.
 */
#include "bench/agent/encode.h"

#include "snmp/ber.h"
#include "snmp/message.h"
#include "snmp/oid.h"

namespace bench {
namespace {

void AppendSubIdentifier(std::vector<uint8_t>& out, uint32_t v) {
  // Five bytes are enough: base 128 carries seven bits a byte, and 32 bits need five.
  uint8_t bytes[5];
  out.insert(out.end(), bytes, snmp::PutSubIdentifier(bytes, v));
}

}  // namespace

void AppendOidArcs(std::vector<uint8_t>& out, std::span<const uint32_t> arcs) {
  const size_t begin = snmp::ber::BeginElement(out, snmp::ber::kObjectIdentifier);
  // The first two arcs share one sub-identifier: 1.3 becomes 1 * 40 + 3 = 43.
  AppendSubIdentifier(out, arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) AppendSubIdentifier(out, arcs[i]);
  snmp::ber::EndElement(out, begin);
}

void AppendBinding(std::vector<uint8_t>& out, std::span<const uint32_t> name,
                   std::span<const uint8_t> value_element) {
  const size_t begin = snmp::ber::BeginElement(out, snmp::ber::kSequence);
  AppendOidArcs(out, name);
  out.insert(out.end(), value_element.begin(), value_element.end());
  snmp::ber::EndElement(out, begin);
}

void AppendExceptionBinding(std::vector<uint8_t>& out, std::span<const uint32_t> name,
                            uint8_t exception_tag) {
  // Length zero: the tag alone carries the exception.
  const uint8_t value[] = {exception_tag, 0x00};
  AppendBinding(out, name, value);
}

void ResponseWriter::Begin(std::vector<uint8_t>& out, int32_t version,
                           std::string_view community, int32_t request_id) {
  message_ = snmp::ber::BeginElement(out, snmp::ber::kSequence);
  snmp::ber::AppendInt32(out, snmp::ber::kInteger, version);
  snmp::ber::AppendOctetString(out, community);
  pdu_ = snmp::ber::BeginElement(out, snmp::kResponse);
  snmp::ber::AppendInt32(out, snmp::ber::kInteger, request_id);
  snmp::ber::AppendInt32(out, snmp::ber::kInteger, 0);  // error-status
  snmp::ber::AppendInt32(out, snmp::ber::kInteger, 0);  // error-index
  list_ = snmp::ber::BeginElement(out, snmp::ber::kSequence);
}

void ResponseWriter::End(std::vector<uint8_t>& out) {
  // Innermost first: each long-form length shifts what follows it.
  snmp::ber::EndElement(out, list_);
  snmp::ber::EndElement(out, pdu_);
  snmp::ber::EndElement(out, message_);
}

}  // namespace bench
