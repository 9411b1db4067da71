/*
 * Checks the step from one request ID to the next, first on single values, then by feeding each
 * result back in across the wrap.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "snmp/connection.h"

namespace snmp {
namespace {

struct NextCase {
  int32_t id;
  int32_t next;
};

TEST(NextRequestId, CountsUpAndWrapsPastTheLargestToOne) {
  const NextCase cases[] = {
      {1, 2},
      {41, 42},
      {0x7FFFFFFE, 0x7FFFFFFF},
      {0x7FFFFFFF, 1},  // 2^31-1: wraps to 1, never to 0 or a negative ID
  };
  for (const NextCase& c : cases) EXPECT_EQ(NextRequestId(c.id), c.next) << c.id;
}

TEST(NextRequestId, ASequenceStartedNearTheTopStaysInRange) {
  // Starting two below the top puts the wrap at the third of five steps.
  int32_t id = kMaxRequestId - 2;
  const int32_t expected[] = {kMaxRequestId - 1, kMaxRequestId, 1, 2, 3};
  for (int32_t want : expected) {
    id = NextRequestId(id);
    EXPECT_EQ(id, want);
  }
}

}  // namespace
}  // namespace snmp
