// Helpers of the OLT client library: the access-type test, the ONU position
// index and its packing, the octet-string clean-up, and the code-to-name
// tables of ONU models, ONU states, ONU ports, WAN and Wi-Fi settings.
//
// All functions are pure and thread safe. The tables are constant (see
// code_table.h); look a code up with e.g. OnuName.Lookup(268).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "oltclient/code_table.h"
#include "oltclient/fiberhome.h"

namespace oltclient {

// True when `key` occurs in `data`; false for an empty sequence.
bool CheckSupport(std::span<const fhType> data, fhType key);

// The ONU position index: slot in bits 31-25, PON in bits 24-19, ONU number
// in bits 18-8. The fields are added in 32-bit arithmetic, not masked: a PON
// above 63 carries into the slot field, an ONU number above 2047 into the PON
// field, and bits of the slot beyond bit 31 are lost. `port` is added to the
// low byte the same way; every index this system builds has port 0.
uint32_t PositionToOid(uint32_t slot, uint32_t pon, uint32_t onuID, uint32_t port);

// The three numbers of an ONU position index (bits 7-0 ignored).
struct OnuPosition {
  uint8_t Slot = 0;     // bits 31-25
  uint8_t Pon = 0;      // bits 24-19
  uint16_t OnuId = 0;   // bits 18-8
};
OnuPosition OidToPosition(uint32_t id);

// The ONU position index named by a status response binding, read from its
// arcs: the last arc of a name that is the status column and one arc more;
// any other name is read as StatusIndexFromName (onu.h) reads its text, so
// both give the same number for every name.
uint32_t StatusIndexFromName(const snmp::Oid& name);

// The number `value` carries: an INTEGER, or a Gauge32 or Unsigned32, as
// sent (a five-byte INTEGER above 2^31 - 1, which agents send for unsigned
// 32-bit values, is that large, not negative); nothing for any other type
// and for NULL and the exceptions. A reader's range test then refuses what
// is above what its column can hold.
std::optional<int64_t> NumberOf(const snmp::Value& value);

// The octets of an SNMP octet string as text, with the NUL bytes at its start
// and end removed. Inner NULs and all other bytes stay; nothing is decoded.
std::string hexDecode(std::string_view str);
// The same octets as a view into `str`.
std::string_view TrimNuls(std::string_view str);

// ONU status codes: 0 "FIBER-CUT", 1 "ONLINE", 2 "POWER-CUT", 3 "OFFLINE",
// 4 "UNKNOWN".
extern const CodeTable<int32_t> OnuStatus;
// The codes of OnuStatus that the reports count by name.
inline constexpr uint32_t kStatusFiberCut = 0;
inline constexpr uint32_t kStatusOnline = 1;
inline constexpr uint32_t kStatusPowerCut = 2;
inline constexpr uint32_t kStatusOffline = 3;
// The code given to an ONU whose status came without an INTEGER value (the
// OLT no longer knows the position, say): "UNKNOWN", never ONLINE.
inline constexpr uint32_t kStatusUnknown = 4;
// ONU model names by the type code of the authorisation table (85 rows).
extern const CodeTable<int32_t> OnuName;

// Port kind of an entry in an ONU's MAC address list.
extern const CodeTable<uint16_t> OnuMacAddrListPortType;
// Service type of an ONU port.
extern const CodeTable<int32_t> OnuPortServiceType;
// Settings of an ONU WAN connection.
extern const CodeTable<int32_t> OnuWanPPPoEMode;
extern const CodeTable<int32_t> OnuWanVlanMode;
extern const CodeTable<int32_t> OnuWanDsp;
extern const CodeTable<int32_t> OnuWanType;
extern const CodeTable<int32_t> OnuWanMode;
// Wi-Fi settings of an ONU.
extern const CodeTable<uint16_t> OnuWlanCountry;
extern const CodeTable<uint16_t> OnuWlanStandard;
extern const CodeTable<uint16_t> OnuWifiPower;
extern const CodeTable<uint16_t> OnuWlanFreqBandwidth;
extern const CodeTable<uint16_t> OnuWlanAuthMode;
extern const CodeTable<uint16_t> OnuWlanSSIDEncMode;

// Library-internal: ONU port names for WAN connections. Each name ends in one
// space that belongs to it ("fe1 ", "ssid1 ", ...).
extern const CodeTable<uint32_t> onuWanPorts;

}  // namespace oltclient
