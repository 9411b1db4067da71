#include <cstdint>

#include <gtest/gtest.h>

#include "oltclient/utils.h"

namespace oltclient {
namespace {

struct PackCase {
  uint32_t slot, pon, onu;
  uint32_t index;
};

// Packing adds the fields without masking them, so out-of-range numbers
// carry into the next field or fall off the top.
TEST(PositionToOid, PacksAndCarries) {
  const PackCase cases[] = {
      {1, 1, 1, 34078976},
      {127, 63, 2047, 4294967040u},  // the largest index
      {0, 64, 0, 33554432},          // PON 64 carries into the slot field...
      {1, 0, 0, 33554432},           // ...and names slot 1, PON 0
      {0, 0, 2048, 524288},          // ONU 2048 carries into the PON field
      {128, 0, 0, 0},                // slot bits beyond bit 31 are lost
      {0, 0, 0, 0},
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(PositionToOid(c.slot, c.pon, c.onu, 0), c.index)
        << "slot " << c.slot << " pon " << c.pon << " onu " << c.onu;
  }
}

struct UnpackCase {
  uint32_t index;
  uint8_t slot, pon;
  uint16_t onu;
};

TEST(OidToPosition, Unpacks) {
  const UnpackCase cases[] = {
      {34078976, 1, 1, 1},
      {34078976 + 255, 1, 1, 1},  // the low byte is ignored
      {4294967040u, 127, 63, 2047},
      {0xFFFFFFFFu, 127, 63, 2047},
      {524288, 0, 1, 0},
      {0, 0, 0, 0},
  };
  for (const UnpackCase& c : cases) {
    const OnuPosition p = OidToPosition(c.index);
    EXPECT_EQ(p.Slot, c.slot) << c.index;
    EXPECT_EQ(p.Pon, c.pon) << c.index;
    EXPECT_EQ(p.OnuId, c.onu) << c.index;
  }
}

// Every position in range survives packing and unpacking.
TEST(OidToPosition, InvertsPositionToOidOverTheWholeRange) {
  int mismatches = 0;
  for (uint32_t slot = 0; slot <= 127; ++slot) {
    for (uint32_t pon = 0; pon <= 63; ++pon) {
      for (uint32_t onu = 0; onu <= 2047; ++onu) {
        const uint32_t index = PositionToOid(slot, pon, onu, 0);
        const OnuPosition p = OidToPosition(index);
        if ((index & 0xFF) != 0 || p.Slot != slot || p.Pon != pon || p.OnuId != onu) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << "slot " << slot << " pon " << pon << " onu " << onu << " -> "
                          << index;
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace oltclient
