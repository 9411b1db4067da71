/*
 * Turns the raw numbers and octets of SNMP responses into values the library can use, and packs
 * ONU positions into a single index. PositionToOid and OidToPosition undo each other as long as
 * each field fits its bit width and the port is below 256. The code tables are built in two steps:
 * constexpr rows private to this file, then a public CodeTable made from them, whose code type has
 * to match its declaration in the header. The functions keep no state apart from one column name
 * that is parsed on first use.
 */
#include "oltclient/utils.h"

#include <algorithm>

#include "oltclient/onu.h"
#include "snmp/ber.h"

namespace oltclient {

// A linear scan, so `data` may be in any order and may hold duplicates.
bool CheckSupport(std::span<const fhType> data, fhType key) {
  return std::find(data.begin(), data.end(), key) != data.end();
}

// Slot 1, PON 2, ONU 3, port 0 gives 33554432 + 1048576 + 768 = 34603776. A carry makes positions
// collide: slot 1 with PON 64 has the same index as slot 2 with PON 0.
uint32_t PositionToOid(uint32_t slot, uint32_t pon, uint32_t onuID, uint32_t port) {
  // Unsigned arithmetic wraps modulo 2^32: the carries the index layout
  // documents, with nothing masked.
  return (slot << 25) + (pon << 19) + (onuID << 8) + port;
}

uint32_t StatusIndexFromName(const snmp::Oid& name) {
  // Parsed once, on the first call; the language makes the initialisation of a local static thread
  // safe, so concurrent first calls need no lock.
  static const snmp::Oid column = [] {
    std::string_view text = kOnuStatusPrefix;
    text.remove_suffix(1);  // the dot before the index
    auto parsed = snmp::ParseOid(text);
    return parsed.ok() ? std::move(parsed).value() : snmp::Oid();
  }();
  // Reading the arc directly spares the common case from formatting the name as text, which the
  // fallback below has to do.
  if (uint32_t index = 0; name.OneArcAfter(column, &index)) return index;
  return StatusIndexFromName(name.Text());
}

// The slot needs no mask because the shift leaves only seven bits. The masks remove the higher
// fields from the other two: for 34603776, id >> 19 is 66, and 66 & 0x3F is PON 2. The largest
// results, 127, 63 and 2047, fit the narrow member types.
OnuPosition OidToPosition(uint32_t id) {
  OnuPosition position;
  position.Slot = static_cast<uint8_t>(id >> 25);
  position.Pon = static_cast<uint8_t>((id >> 19) & 0x3F);
  position.OnuId = static_cast<uint16_t>((id >> 8) & 0x7FF);
  return position;
}

// The bytes NUL a b NUL c NUL give first = 1 and last = 4, so the view covers four bytes and keeps
// the inner NUL. The view is valid only while the caller's buffer lives.
std::string_view TrimNuls(std::string_view str) {
  const auto first = str.find_first_not_of('\0');
  // Empty input and input of nothing but NULs end here; going on would pass npos to substr as a
  // start, which throws.
  if (first == std::string_view::npos) return std::string_view();
  const auto last = str.find_last_not_of('\0');
  return str.substr(first, last - first + 1);
}

// Returns a copy, so the result may outlive the buffer behind `str`, unlike the view from
// TrimNuls.
std::string hexDecode(std::string_view str) { return std::string(TrimNuls(str)); }

namespace {

// These codes must stay in step with the kStatus constants in the header, which stand for the same
// numbers.
constexpr auto kOnuStatusRows = SortedCodeRows<int32_t>({
    {0, "FIBER-CUT"}, {1, "ONLINE"}, {2, "POWER-CUT"}, {3, "OFFLINE"}, {4, "UNKNOWN"},
});

// Names are not unique: 318 and 331 share "10511231", 778 and 785 share "SFU-1FE", so a name
// cannot be mapped back to one code. The header states the number of rows; change it there when
// adding one.
constexpr auto kOnuNameRows = SortedCodeRows<int32_t>({
    {262, "AN5006-05"},
    {268, "AN5006-02"},
    {269, "AN5006-02A"},
    {270, "AN5006-03"},
    {271, "AN5006-04"},
    {275, "AN5006-05A"},
    {276, "10511258"},
    {277, "10511259"},
    {278, "10511260"},
    {279, "10511261"},
    {310, "AN5006-06A"},
    {311, "AN5006-06B"},
    {313, "AN5006-06D"},
    {314, "AN5006-07A"},
    {315, "AN5006-07B"},
    {316, "AN5006-08A"},
    {318, "10511231"},
    {319, "AN5006-02C"},
    {320, "AN5006-05C"},
    {321, "AN5006-03C"},
    {322, "AN5006-04C"},
    {331, "10511231"},
    {332, "AN5006-09A"},
    {333, "AN5006-09B"},
    {334, "AN5006-10"},
    {335, "AN5006-12"},
    {336, "AN5006-15"},
    {337, "AN5006-07C"},
    {338, "AN5006-16"},
    {339, "AN5006-06A-A"},
    {340, "AN5506-04B"},
    {341, "AN5506-06-E"},
    {342, "AN5006-10B"},
    {343, "AN5006-20"},
    {344, "HG220"},
    {345, "AN5506-07"},
    {348, "AN5506-04-A"},
    {349, "AN5006-01-B1"},
    {747, "AN6006-02"},
    {748, "AN6006-07"},
    {750, "AN5506-04-C1"},
    {752, "AN5506-07-A2"},
    {754, "AN5506-07-A1"},
    {755, "AN5506-07-B1"},
    {756, "AN5506-09-A1"},
    {757, "AN5506-09-B1"},
    {758, "AN5506-10-A1"},
    {759, "AN5506-10-B1"},
    {760, "AN5006-04P1"},
    {762, "HG260"},
    {765, "AN5506-04-F1"},
    {766, "AN5506-04-G1"},
    {767, "AN5506-04-A1"},
    {768, "AN5506-04-B2"},
    {778, "SFU-1FE"},
    {781, "AN5006-04P2"},
    {782, "AN5006-11"},
    {783, "AN1100-D201"},
    {784, "AN1100-D401"},
    {785, "SFU-1FE"},
    {786, "AN5506-01-B1"},
    {787, "AN5006-01-B"},
    {788, "AN5506-04-P1"},
    {789, "AN5200-10A"},
    {790, "AN5200-10B"},
    {791, "AN5200-04A"},
    {792, "HG266"},
    {794, "HG226"},
    {795, "AN5506-09-A1K"},
    {797, "AN5006-03-AK"},
    {798, "AN5006-09-AK"},
    {799, "Capcaity Profile ONU"},  // sic: the vendor's own spelling
    {855, "AN5006-07-AK"},
    {856, "AN5006-10-AK"},
    {857, "GPON CURRENCY SFU"},
    {858, "AN5006-04F1"},
    // The device's name for this model: these 19 bytes exactly, whatever
    // the encoding of this source file.
    {862, "EPON" "\xC3\x8D\xC2\xA8\xC3\x93\xC3\x83\xC3\x90\xC3\x8D" "SFU"},
    {863, "AN5600-07"},
    {864, "AN5600-01"},
    {866, "AN5506-04-D"},
    {867, "AN5200-07A"},
    {868, "AN5200-07B"},
    {869, "AN5200-09B"},
    {870, "AN5200-09A"},
    {871, "AN5006-30"},
});

constexpr auto kOnuMacAddrListPortTypeRows = SortedCodeRows<uint16_t>({
    {264, "LAN"}, {626, "2.4G_SSID"}, {642, "5.8G_SSID"}, {712, "PON"},
});

constexpr auto kOnuPortServiceTypeRows = SortedCodeRows<int32_t>({
    {0, "UNICAST"}, {1, "MULTICAST"},
});

constexpr auto kOnuWanPPPoEModeRows = SortedCodeRows<int32_t>({
    {0, "AUTO CONNECT"}, {1, "CONNECTION ONDEMAND"},
});

// Only 1 and 3 have names; 0 and 2 are not in the table.
constexpr auto kOnuWanVlanModeRows = SortedCodeRows<int32_t>({
    {1, "TAG"}, {3, "TRANSPARENT"},
});

constexpr auto kOnuWanDspRows = SortedCodeRows<int32_t>({
    {0, "DHCP"}, {1, "STATIC"}, {2, "PPPoE"},
});

constexpr auto kOnuWanTypeRows = SortedCodeRows<int32_t>({
    {0, "BRIDGE"}, {1, "ROUTE"},
});

// The codes jump from 6 names in a row, 0 to 5, to 10; 6 to 9 have no row.
constexpr auto kOnuWanModeRows = SortedCodeRows<int32_t>({
    {0, "TR069"}, {1, "INTERNET"}, {2, "TR069_INTERNET"}, {3, "MULTICAST"},
    {4, "VOIP"}, {5, "VOIP_INTERNET"}, {10, "OTHER"},
});

// The trailing space belongs to each name.
constexpr auto kOnuWanPortsRows = SortedCodeRows<uint32_t>({
    {31, "fe1 "}, {30, "fe2 "}, {29, "fe3 "}, {28, "fe4 "},
    {27, "ssid1 "}, {26, "ssid2 "}, {25, "ssid3 "}, {24, "ssid4 "},
    {23, "ssid5 "}, {22, "ssid6 "}, {21, "ssid7 "}, {20, "ssid8 "},
});

constexpr auto kOnuWlanCountryRows = SortedCodeRows<uint16_t>({
    {0, "ETSI"}, {1, "FCC"}, {2, "THAILAND"}, {3, "PHILIPPINES"}, {4, "INDONESIA"},
    {5, "BRAZIL"}, {6, "INDIA"}, {7, "ARMENIA"}, {8, "MALAYSIA"}, {9, "PAKISTAN"},
    {10, "RUSSIAN FEDERATION"}, {11, "CHINA"}, {12, "CHILE"}, {13, "UNITED STATES"},
    {14, "MYANMAR"}, {15, "ECUADOR"}, {16, "COLOMBIA"}, {17, "ARGENTINA"},
    {18, "SRI LANKA"}, {19, "THE ISLAMIC REPUBLIC"}, {20, "YEMEN"}, {21, "SAUDI ARABIA"},
    {22, "KUWAIT"}, {23, "IRAQ"}, {24, "VIETNAM"},
});

// The codes are an enumeration, not a set of bits: 2 is b/g, but 3 is n alone.
constexpr auto kOnuWlanStandardRows = SortedCodeRows<uint16_t>({
    {0, "802.11b"}, {1, "802.11g"}, {2, "802.11b/g"}, {3, "802.11n"},
    {4, "802.11b/g/n"}, {5, "802.11a"}, {6, "802.11a/n"}, {7, "802.11a/n/ac"},
});

// Code k is 5 * k per cent; only these ten codes exist.
constexpr auto kOnuWifiPowerRows = SortedCodeRows<uint16_t>({
    {4, "20%"}, {8, "40%"}, {12, "60%"}, {16, "80%"}, {20, "100%"},
    {24, "120%"}, {28, "140%"}, {32, "160%"}, {36, "180%"}, {40, "200%"},
});

constexpr auto kOnuWlanFreqBandwidthRows = SortedCodeRows<uint16_t>({
    {0, "20MHz/40MHz"}, {1, "20MHz"}, {2, "40MHz"}, {3, "80MHz"},
});

// Codes start at 1 here and in the encryption table below, so a zero has no name in either.
constexpr auto kOnuWlanAuthModeRows = SortedCodeRows<uint16_t>({
    {1, "OPEN"}, {2, "SHARED"}, {3, "WEPAUTO"}, {4, "WPA/PSK"}, {5, "WPA"},
    {6, "WPA2/PSK"}, {7, "WPA2"}, {8, "WPA/WPA2"}, {9, "WPAPSK/WPA2PSK"}, {10, "WAI"},
});

constexpr auto kOnuWlanSSIDEncModeRows = SortedCodeRows<uint16_t>({
    {1, "NONE"}, {2, "WEP"}, {3, "TKIP"}, {4, "AES"}, {5, "TKIP/AES"},
});

}  // namespace

// constinit makes the build fail if a table would need initialisation at run time, so static
// initialisers elsewhere can use the tables in any order.
constinit const CodeTable<int32_t> OnuStatus{kOnuStatusRows};
constinit const CodeTable<int32_t> OnuName{kOnuNameRows};
constinit const CodeTable<uint16_t> OnuMacAddrListPortType{kOnuMacAddrListPortTypeRows};
constinit const CodeTable<int32_t> OnuPortServiceType{kOnuPortServiceTypeRows};
constinit const CodeTable<int32_t> OnuWanPPPoEMode{kOnuWanPPPoEModeRows};
constinit const CodeTable<int32_t> OnuWanVlanMode{kOnuWanVlanModeRows};
constinit const CodeTable<int32_t> OnuWanDsp{kOnuWanDspRows};
constinit const CodeTable<int32_t> OnuWanType{kOnuWanTypeRows};
constinit const CodeTable<int32_t> OnuWanMode{kOnuWanModeRows};
// The code falls as the port number rises: fe ports are 32 minus the number, ssid ports 28 minus
// it, so "ssid3 " is 25.
constinit const CodeTable<uint32_t> onuWanPorts{kOnuWanPortsRows};
constinit const CodeTable<uint16_t> OnuWlanCountry{kOnuWlanCountryRows};
constinit const CodeTable<uint16_t> OnuWlanStandard{kOnuWlanStandardRows};
constinit const CodeTable<uint16_t> OnuWifiPower{kOnuWifiPowerRows};
constinit const CodeTable<uint16_t> OnuWlanFreqBandwidth{kOnuWlanFreqBandwidthRows};
constinit const CodeTable<uint16_t> OnuWlanAuthMode{kOnuWlanAuthModeRows};
constinit const CodeTable<uint16_t> OnuWlanSSIDEncMode{kOnuWlanSSIDEncModeRows};

std::optional<int64_t> NumberOf(const snmp::Value& value) {
  // SNMP gives Gauge32 and Unsigned32 the same tag, so one comparison covers both.
  const bool number = value.kind == snmp::ValueKind::Integer ||
                      (value.kind == snmp::ValueKind::Other && value.tag == snmp::ber::kGauge32);
  if (!number) return std::nullopt;
  // The cast to uint32_t must come before the widening, or the sign would be extended: an integer
  // of -1294967296 with this flag set stands for 3000000000.
  if (value.above_int32) return int64_t{static_cast<uint32_t>(value.integer)};
  return int64_t{value.integer};
}

}  // namespace oltclient
