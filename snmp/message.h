// SNMP messages of versions 1 and 2c on the wire: the requests the client
// sends and the decoding of whatever datagram comes back. No sockets here.
//
//   Message ::= SEQUENCE { version INTEGER, community OCTET STRING, pdu }
//   pdu     ::= [tag] IMPLICIT SEQUENCE { request-id INTEGER,
//                 error-status INTEGER, error-index INTEGER,
//                 variable-bindings SEQUENCE OF SEQUENCE { name OID, value } }
// (In a GetBulkRequest the two middle fields are non-repeaters and
// max-repetitions.)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/oid.h"
#include "snmp/value.h"

namespace snmp {

// PDU tags.
inline constexpr uint8_t kGetRequest = 0xA0;
inline constexpr uint8_t kGetNextRequest = 0xA1;
inline constexpr uint8_t kResponse = 0xA2;
inline constexpr uint8_t kSetRequest = 0xA3;
inline constexpr uint8_t kGetBulkRequest = 0xA5;
inline constexpr uint8_t kInformRequest = 0xA6;
inline constexpr uint8_t kTrapV2 = 0xA7;
inline constexpr uint8_t kReport = 0xA8;

// Error-status values the client looks at.
inline constexpr int32_t kTooBig = 1;
inline constexpr int32_t kNoSuchName = 2;

// A decoded message. Everything but `community` is an owned copy.
struct Message {
  int32_t version = 0;
  // A view into the decoded datagram, not a copy: valid only until that buffer
  // is reused or freed. The client decodes every response into its one
  // receive buffer (snmp/connection.cpp), so after the next request this
  // view shows other bytes; copy it to keep it.
  std::string_view community;
  uint8_t pdu_type = 0;
  int32_t request_id = 0;
  int32_t error_status = 0;  // non-repeaters in a GetBulkRequest
  int32_t error_index = 0;   // max-repetitions in a GetBulkRequest
  std::vector<VarBind> bindings;
};

// Appends a GetRequest with one NULL-valued binding per OID, in order. Fails
// on an OID text that is no OID (see snmp/oid.h); `out` is then unchanged.
core::Status AppendGetRequest(std::vector<uint8_t>& out, int32_t version,
                              std::string_view community, int32_t request_id,
                              const std::vector<std::string>& oids);

// Appends a GetRequest for cells of a table: for each of `rows`, in order, one
// NULL-valued binding per column of `columns`, in order, named by the
// column's OID followed by the row as one more arc.
void AppendGetCellsRequest(std::vector<uint8_t>& out, int32_t version,
                           std::string_view community, int32_t request_id,
                           const std::vector<OidPrefix>& columns,
                           std::span<const uint32_t> rows);

// Appends a GetBulkRequest with the one NULL-valued binding `oid`. Fails like
// AppendGetRequest.
core::Status AppendGetBulkRequest(std::vector<uint8_t>& out, int32_t version,
                                  std::string_view community, int32_t request_id,
                                  int32_t non_repeaters, int32_t max_repetitions,
                                  std::string_view oid);

// The same request for `oid` as arcs (at least two, as ParseOid and
// ReadOid give): the bytes of AppendGetBulkRequest of its text.
void AppendGetBulkRequest(std::vector<uint8_t>& out, int32_t version, std::string_view community,
                          int32_t request_id, int32_t non_repeaters, int32_t max_repetitions,
                          const Oid& oid);

// Decodes a datagram that must hold exactly one message with a PDU of the
// request/response layout above (any PDU tag but the SNMPv1 trap's). Values:
// INTEGER as 32 bits (-2^31 .. 2^32 - 1, the unsigned ones of five bytes with
// a leading zero stored with the same 32 bits and marked above_int32), OCTET STRING as bytes, NULL
// and the three exceptions as no value; Counter32, Gauge32, TimeTicks,
// Counter64, IpAddress, Opaque and OBJECT IDENTIFIER are checked and kept as
// ValueKind::Other with their tag, and so is any other primitive type. A
// constructed value, and any breach of the encoding rules, is an error
// "SNMP decode error: <what> at byte <n>".
// Names are checked and kept as received (snmp::Oid), no text made.
// `message->bindings` is overwritten: elements it holds from an earlier
// message are reused with their names' and texts' storage, and those beyond the new
// message's bindings are removed. On failure the message's content is
// unspecified.
core::Status DecodeMessage(const uint8_t* data, size_t size, Message* message);

// Reads only the request ID of a datagram: the message's header up to it,
// with the same checks as DecodeMessage on the way, in a few dozen bytes
// whatever the datagram's size. False when that header does not decode; a
// true result says nothing about the rest, which DecodeMessage still checks.
bool PeekRequestId(const uint8_t* data, size_t size, int32_t* request_id);

}  // namespace snmp
