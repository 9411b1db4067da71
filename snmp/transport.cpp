/*
 * Backs the Clock interface with std::chrono::steady_clock through one shared, stateless object.
 */
#include "snmp/transport.h"

namespace snmp {
namespace {

class Steady final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& SteadyClock() {
  // Built on the first call, once even if threads race.
  static const Steady clock;
  return clock;
}

}  // namespace snmp
