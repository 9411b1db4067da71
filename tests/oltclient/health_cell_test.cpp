// How the health reader takes each value of its columns: a number only from
// an INTEGER, a Gauge32 or an Unsigned32 within its column's range; every
// other value is a cell that says why it is no reading.
#include <gtest/gtest.h>

#include <string>

#include "oltclient/health.h"
#include "oltclient/signal.h"
#include "snmp/value.h"

namespace oltclient {
namespace {

snmp::Value Make(snmp::ValueKind kind, uint8_t tag, int32_t integer = 0, bool above = false) {
  snmp::Value value;
  value.kind = kind;
  value.tag = tag;
  value.integer = integer;
  value.above_int32 = above;
  return value;
}

TEST(HealthCell, EachValueIsAReadingOnlyWithinItsRange) {
  using K = snmp::ValueKind;
  struct Case {
    const char* what;
    snmp::Value value;
    int64_t min, max;
    CellState state;
    int64_t number;
  };
  const Case cases[] = {
      {"an INTEGER", Make(K::Integer, 0x02, 41), kMinTemperature, kMaxTemperature,
       CellState::kValue, 41},
      {"the lowest temperature", Make(K::Integer, 0x02, -40), kMinTemperature, kMaxTemperature,
       CellState::kValue, -40},
      {"below it", Make(K::Integer, 0x02, -41), kMinTemperature, kMaxTemperature,
       CellState::kOutOfRange, -41},
      {"above the highest", Make(K::Integer, 0x02, 126), kMinTemperature, kMaxTemperature,
       CellState::kOutOfRange, 126},
      {"a five-byte INTEGER is not -1", Make(K::Integer, 0x02, -1, true), kMinTemperature,
       kMaxTemperature, CellState::kOutOfRange, 4294967295},
      {"a five-byte INTEGER for any code column", Make(K::Integer, 0x02, INT32_MIN, true),
       INT32_MIN, INT32_MAX, CellState::kOutOfRange, 2147483648},
      {"a Gauge32", Make(K::Other, 0x42, 45), kMinTemperature, kMaxTemperature,
       CellState::kValue, 45},
      {"a Gauge32 above 2^31 - 1", Make(K::Other, 0x42, -2, true), kMinBusy, kMaxBusy,
       CellState::kOutOfRange, 4294967294},
      {"a CPU of 100 %", Make(K::Integer, 0x02, 10000), kMinBusy, kMaxBusy, CellState::kValue,
       10000},
      {"a CPU of 250 %", Make(K::Integer, 0x02, 25000), kMinBusy, kMaxBusy,
       CellState::kOutOfRange, 25000},
      {"a negative CPU", Make(K::Integer, 0x02, -1), kMinBusy, kMaxBusy, CellState::kOutOfRange,
       -1},
      {"a Counter32", Make(K::Other, 0x41), kMinBusy, kMaxBusy, CellState::kOtherType, 0},
      {"a TimeTicks", Make(K::Other, 0x43), INT32_MIN, INT32_MAX, CellState::kOtherType, 0},
      {"an OCTET STRING", Make(K::OctetString, 0x04), INT32_MIN, INT32_MAX,
       CellState::kOtherType, 0},
      {"NULL", Make(K::Null, 0x05), INT32_MIN, INT32_MAX, CellState::kMissing, 0},
      {"noSuchObject", Make(K::NoSuchObject, 0x80), INT32_MIN, INT32_MAX, CellState::kMissing, 0},
      {"noSuchInstance", Make(K::NoSuchInstance, 0x81), INT32_MIN, INT32_MAX,
       CellState::kMissing, 0},
  };
  for (const Case& c : cases) {
    const Cell cell = CellOf(c.value, c.min, c.max);
    EXPECT_EQ(cell.state, c.state) << c.what;
    EXPECT_EQ(cell.number, c.number) << c.what;
    EXPECT_EQ(cell.has_value(), c.state == CellState::kValue) << c.what;
  }
}

// The receive power and the health cells read a five-byte INTEGER alike:
// never as the negative number of its low 32 bits.
TEST(HealthCell, AFiveByteIntegerIsNoReceivePowerEither) {
  EXPECT_FALSE(IsRxPowerReading(Make(snmp::ValueKind::Integer, 0x02, -2000, true)));
  EXPECT_TRUE(IsRxPowerReading(Make(snmp::ValueKind::Integer, 0x02, -2000)));
  // The receive power stays an INTEGER column.
  EXPECT_FALSE(IsRxPowerReading(Make(snmp::ValueKind::Other, 0x42, 500)));
}

}  // namespace
}  // namespace oltclient
