// The optical signal query: the receive power of every ONLINE ONU. It walks
// the ONU status column as a subtree, which names every ONU the OLT knows by
// its position index, then GETs the receive-power column of the ONUs whose
// status is ONLINE, 90 OIDs a GET, all on one IPv4 connection opened for
// them after the walk's is closed, with up to a window in flight (as the
// other GET batches of the library, BatchReader). ONUs that are not ONLINE
// are not asked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"
#include "oltclient/onu.h"
#include "oltclient/utils.h"

namespace oltclient {

// The ONU status column (onu.h) as the walk's root: without the dot before
// an index.
inline constexpr std::string_view kOnuStatusWalkRoot =
    kOnuStatusColumn.substr(0, kOnuStatusColumn.size() - 1);
// The receive-power column, without a leading dot; a request OID is this text
// followed by the ONU position index in unsigned decimal. Its INTEGER is the
// power the ONU receives, in hundredths of a dBm.
inline constexpr std::string_view kOnuRxPowerColumn = "1.3.6.1.4.1.5875.800.3.9.3.3.1.6.";

// The readings taken as true: -50.00 dBm to +10.00 dBm. An OLT without
// optical statistics answers noSuchInstance or numbers far outside.
inline constexpr int32_t kMinRxPower = -5000;
inline constexpr int32_t kMaxRxPower = 1000;

// One ONU of the status walk.
struct OnuSignal {
  uint32_t Index = 0;     // the ONU position index: the last arc of its status name
  uint8_t Slot = 0;       // unpacked from Index
  uint8_t Pon = 0;        // unpacked from Index
  uint32_t Status = 0;    // status code; kStatusUnknown when it was no INTEGER
  bool HasReading = false;
  int32_t RxPower = 0;    // hundredths of a dBm, kMinRxPower..kMaxRxPower; with HasReading only
};

// True for a receive-power binding value that is a reading: an INTEGER from
// kMinRxPower to kMaxRxPower. Every other value (another type, an
// exception, a number outside, an INTEGER encoded above 2^31 - 1 whatever
// its low 32 bits) is none.
bool IsRxPowerReading(const snmp::Value& value);

// Every ONU of the status walk, in walk order, with the reading of each
// ONLINE one. The walk is snmp::BulkWalkAll on an IPv4 connection (the
// authorisation index's walk: its page size, ending rules and cap); a
// binding named as the root itself names no ONU and is skipped. Errors, one
// line saying which step failed and why:
//   "Invalid Query"                                        (no SNMP support)
//   "walk of the ONU status column: <cause>"               (connect or walk)
//   "GET of the receive power of <n> ONUs: <cause>"        (a GET failed,
//     an answer that does not name the OIDs asked among them)
// No connection stays open on return.
core::Result<std::vector<OnuSignal>> OnuGetSignal(Fiberhome& client);

}  // namespace oltclient
