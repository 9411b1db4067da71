// The ONU online status query: the status code of each given ONU position,
// read from the vendor MIB's ONU status column in GETs of 90 OIDs, all on the
// one IPv4 connection the query opens first, with up to a window of them in
// flight (BatchReader), each starting a request-ID sequence of its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"
#include "oltclient/query_result.h"
#include "oltclient/utils.h"

namespace oltclient {

// The status column as response names carry it: with a leading dot, and the
// dot before the ONU position index.
inline constexpr std::string_view kOnuStatusPrefix = ".1.3.6.1.4.1.5875.800.3.10.1.1.11.";
// The status column as requests carry it, without the leading dot; a request
// OID is this text followed by the ONU position index in unsigned decimal.
inline constexpr std::string_view kOnuStatusColumn = kOnuStatusPrefix.substr(1);

// The ONU position index named by a response binding: the name with every
// occurrence of the status column's text (leading dot included) removed, read
// as an unsigned 32-bit decimal number; 0 when the rest is not one.
uint32_t StatusIndexFromName(std::string_view name);

// One record per binding of the responses, in binding order, batch after
// batch: position unpacked from the binding's name, `Online` the INTEGER
// value (kStatusUnknown, utils.h, for a value of another kind, counted in
// missing() of the `ids` as asked()). Errors, each
// with its code and step: "Invalid Query" (kUnsupported, kStatusStart)
// without SNMP support; the open error (kConnect, kStatusStart) when the
// client cannot connect; "OID Não encontrado" with the GET's code and its
// error as the cause (kStatusRows) when a batch's GET fails. Prints and logs
// nothing. The connection, opened IPv4-only before any GET (so a client that
// cannot connect fails before any work is done), carries every batch and is
// closed when it returns.
QueryResult<std::vector<OnuOnlineStatus>> OnuGetStatus(Fiberhome& client,
                                                       const std::vector<uint32_t>& ids);

}  // namespace oltclient
