// The rules of a GET that the client's operations share: what must hold
// before it is sent, and what its answer must be to be taken. Internal to
// the SNMP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "snmp/client.h"
#include "snmp/message.h"
#include "snmp/oid.h"

namespace snmp {

// The protocol version allows the request: version 2c anything, version 1
// no GETBULK ("GETBULK needs SNMP version 2c"), others nothing ("SNMP
// version code <v> is not supported").
core::Status CheckVersion(const Client& c, bool bulk);

// Sends of a request: 1 + Retries, at least 1.
int Attempts(const Client& c);

// What must hold before a GetRequest of `count` OIDs is sent on `c.Conn`:
// at most MaxOids of them, at least one, a version that has GET, and a
// connection.
core::Status CheckGet(const Client& c, size_t count);

// A response whose error-status is not 0, or with no binding, fails the
// request ("agent answered <status> (<n>) at index <i>", "agent answered
// with no bindings").
core::Status CheckAnswer(const Message& response);

// CheckAnswer, then: the answer names exactly `asked`, one for one, in
// order ("agent answered <m> bindings for <n> OIDs", "agent answered <name>
// at index <i> for <oid>").
core::Status CheckOidNames(const Message& response, const std::vector<Oid>& asked);

// The same for the cells of `rows`, row after row, each of `columns` in order.
core::Status CheckCellNames(const Message& response, const std::vector<OidPrefix>& columns,
                            std::span<const uint32_t> rows);

}  // namespace snmp
