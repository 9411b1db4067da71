/*
 * Pins the content of the tables that turn device codes into names: how many rows each has, which
 * codes they know, and the exact bytes of names that are easily altered. Tables with signed and
 * with unsigned keys are looked up through one shared template, which takes the key type from the
 * calling test. Nothing is sent or set up, and the tests only read the tables, so they can run in
 * any order.
 */
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "oltclient/slot.h"
#include "oltclient/utils.h"

namespace oltclient {
namespace {

using namespace std::string_view_literals;

// The lookup tests below only sample codes, so a lost or extra row elsewhere in a table shows up
// only here. Adding a row means raising its count.
TEST(CodeTables, RowCounts) {
  struct Case {
    const char* name;
    // Plain numbers rather than the tables themselves, so tables of different key types fit in one
    // array.
    size_t size, expected;
  };
  const Case cases[] = {
      {"OnuStatus", OnuStatus.Size(), 5},
      {"OnuName", OnuName.Size(), 85},
      {"SlotType", SlotType.Size(), 9},
      {"PonOpticalType", PonOpticalType.Size(), 12},
      {"OnuMacAddrListPortType", OnuMacAddrListPortType.Size(), 4},
      {"OnuPortServiceType", OnuPortServiceType.Size(), 2},
      {"OnuWanPPPoEMode", OnuWanPPPoEMode.Size(), 2},
      {"OnuWanVlanMode", OnuWanVlanMode.Size(), 2},
      {"OnuWanDsp", OnuWanDsp.Size(), 3},
      {"OnuWanType", OnuWanType.Size(), 2},
      {"OnuWanMode", OnuWanMode.Size(), 7},
      {"onuWanPorts", onuWanPorts.Size(), 12},
      {"OnuWlanCountry", OnuWlanCountry.Size(), 25},
      {"OnuWlanStandard", OnuWlanStandard.Size(), 8},
      {"OnuWifiPower", OnuWifiPower.Size(), 10},
      {"OnuWlanFreqBandwidth", OnuWlanFreqBandwidth.Size(), 4},
      {"OnuWlanAuthMode", OnuWlanAuthMode.Size(), 10},
      {"OnuWlanSSIDEncMode", OnuWlanSSIDEncMode.Size(), 5},
  };
  // EXPECT rather than ASSERT, so one wrong count does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(c.size, c.expected) << c.name;
}

// One lookup: `code` in table `t` (named `table` in failures) gives `name`.
template <typename Key>
struct LookupCase {
  const char* table;
  // A reference, not a copy: the table must outlive the case.
  const CodeTable<Key>& t;
  // Brace initialisation rejects a constant that does not fit the key, so -1 for a uint16_t table
  // does not compile.
  Key code;
  std::string_view name;
};

// Key cannot be deduced from nested braces, so each call has to name it.
template <typename Key>
void ExpectLookups(std::initializer_list<LookupCase<Key>> cases) {
  for (const LookupCase<Key>& c : cases) {
    EXPECT_EQ(c.t.Lookup(c.code), c.name) << c.table << " " << c.code;
  }
}

// Lookups of codes present, absent and at the edges of each table. An absent
// code gives the empty text.
TEST(CodeTables, SignedKeyLookups) {
  // The gaps show that a code is not a row position: OnuWanVlanMode has two rows, yet 2 is absent
  // and 3 is found.
  ExpectLookups<int32_t>({
      {"OnuStatus", OnuStatus, 0, "FIBER-CUT"},
      {"OnuStatus", OnuStatus, 1, "ONLINE"},
      {"OnuStatus", OnuStatus, 4, "UNKNOWN"},
      {"OnuStatus", OnuStatus, 5, ""},
      {"OnuStatus", OnuStatus, -1, ""},
      {"OnuName", OnuName, 262, "AN5006-05"},  // lowest code
      {"OnuName", OnuName, 268, "AN5006-02"},
      {"OnuName", OnuName, 318, "10511231"},   // one name under two codes
      {"OnuName", OnuName, 331, "10511231"},
      {"OnuName", OnuName, 778, "SFU-1FE"},
      {"OnuName", OnuName, 785, "SFU-1FE"},
      {"OnuName", OnuName, 799, "Capcaity Profile ONU"},
      {"OnuName", OnuName, 857, "GPON CURRENCY SFU"},
      {"OnuName", OnuName, 871, "AN5006-30"},  // highest code
      {"OnuName", OnuName, 0, ""},
      {"OnuName", OnuName, 263, ""},           // gap between codes
      {"OnuName", OnuName, 872, ""},
      {"OnuName", OnuName, INT32_MIN, ""},
      {"SlotType", SlotType, 0, "EMPTY"},
      {"SlotType", SlotType, 355, "HSWA"},
      {"SlotType", SlotType, 741, "FAN"},
      {"SlotType", SlotType, 1, ""},
      {"PonOpticalType", PonOpticalType, 0, ""},
      {"PonOpticalType", PonOpticalType, 1, "UNKN"},
      {"PonOpticalType", PonOpticalType, 12, "ABSENT"},
      {"OnuPortServiceType", OnuPortServiceType, 1, "MULTICAST"},
      {"OnuWanPPPoEMode", OnuWanPPPoEMode, 1, "CONNECTION ONDEMAND"},
      {"OnuWanVlanMode", OnuWanVlanMode, 1, "TAG"},
      {"OnuWanVlanMode", OnuWanVlanMode, 2, ""},
      {"OnuWanVlanMode", OnuWanVlanMode, 3, "TRANSPARENT"},
      {"OnuWanDsp", OnuWanDsp, 2, "PPPoE"},
      {"OnuWanType", OnuWanType, 0, "BRIDGE"},
      {"OnuWanMode", OnuWanMode, 5, "VOIP_INTERNET"},
      {"OnuWanMode", OnuWanMode, 6, ""},
      {"OnuWanMode", OnuWanMode, 10, "OTHER"},
  });
}

TEST(CodeTables, UnsignedKeyLookups) {
  // Code 0 has a name in OnuWlanFreqBandwidth but none in OnuWifiPower, so it is no general
  // default. In OnuWifiPower 4 is found and 5 is not: a lookup takes no nearest match.
  ExpectLookups<uint16_t>({
      {"OnuMacAddrListPortType", OnuMacAddrListPortType, 626, "2.4G_SSID"},
      {"OnuMacAddrListPortType", OnuMacAddrListPortType, 712, "PON"},
      {"OnuMacAddrListPortType", OnuMacAddrListPortType, 0, ""},
      {"OnuWlanCountry", OnuWlanCountry, 10, "RUSSIAN FEDERATION"},
      {"OnuWlanCountry", OnuWlanCountry, 19, "THE ISLAMIC REPUBLIC"},
      {"OnuWlanCountry", OnuWlanCountry, 24, "VIETNAM"},
      {"OnuWlanCountry", OnuWlanCountry, 25, ""},
      {"OnuWlanStandard", OnuWlanStandard, 7, "802.11a/n/ac"},
      {"OnuWifiPower", OnuWifiPower, 4, "20%"},
      {"OnuWifiPower", OnuWifiPower, 5, ""},
      {"OnuWifiPower", OnuWifiPower, 40, "200%"},
      {"OnuWifiPower", OnuWifiPower, 0, ""},
      {"OnuWlanFreqBandwidth", OnuWlanFreqBandwidth, 0, "20MHz/40MHz"},
      {"OnuWlanAuthMode", OnuWlanAuthMode, 9, "WPAPSK/WPA2PSK"},
      {"OnuWlanAuthMode", OnuWlanAuthMode, 0, ""},
      {"OnuWlanSSIDEncMode", OnuWlanSSIDEncMode, 5, "TKIP/AES"},
      {"OnuWlanSSIDEncMode", OnuWlanSSIDEncMode, 65535, ""},
  });
}

TEST(CodeTables, WanPortNamesKeepTheirTrailingSpace) {
  EXPECT_EQ(onuWanPorts.Lookup(31), "fe1 "sv);
  EXPECT_EQ(onuWanPorts.Lookup(31).size(), 4u);
  EXPECT_EQ(onuWanPorts.Lookup(20), "ssid8 "sv);
  // 32 and 19 lie just outside the codes 31 and 20 found above.
  EXPECT_EQ(onuWanPorts.Lookup(32), ""sv);
  EXPECT_EQ(onuWanPorts.Lookup(19), ""sv);
  for (const auto& row : onuWanPorts.Rows()) {
    EXPECT_EQ(row.Name.back(), ' ') << row.Code;
    // Together with the line before, this demands exactly one space at the end. It needs names of
    // two characters or more, as size() - 2 wraps around for a shorter one.
    EXPECT_NE(row.Name[row.Name.size() - 2], ' ') << row.Code;
  }
}

// The model name of type 862 is kept as the device's bytes, not re-encoded.
TEST(CodeTables, OnuName862IsTheDevicesNineteenBytes) {
  const unsigned char expected[] = {0x45, 0x50, 0x4F, 0x4E, 0xC3, 0x8D, 0xC2, 0xA8, 0xC3, 0x93,
                                    0xC3, 0x83, 0xC3, 0x90, 0xC3, 0x8D, 0x53, 0x46, 0x55};
  const std::string_view name = OnuName.Lookup(862);
  // ASSERT, because the loop below would read past the end of a shorter name.
  ASSERT_EQ(name.size(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i) {
    // Where char is signed, byte 0xC3 reads as -61 and would not equal 195 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(name[i]), expected[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace oltclient
