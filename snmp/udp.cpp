// The parts of UdpSocket that are the same on every platform: trying the
// resolved addresses in turn, and turning a deadline into a wait.
#include "snmp/udp.h"

#include "snmp/udp_platform.h"

namespace snmp {

long MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  constexpr long kLongest = 1000L * 1000 * 1000;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > kLongest ? kLongest : static_cast<long>(ms);
}

core::Status UdpSocket::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  Close();
  if (core::Status started = udp_platform::Start(); !started.ok()) return started;
  core::Result<std::vector<udp_platform::Endpoint>> found =
      udp_platform::Resolve(host, port, ipv4_only);
  if (!found.ok()) return core::Status::Error(core::Code::kConnect, "lookup " + host + ": " + found.error());
  std::string last_error = "no address";
  for (const udp_platform::Endpoint& endpoint : found.value()) {
    core::Result<std::intptr_t> connected = udp_platform::Connect(endpoint);
    if (connected.ok()) {
      handle_ = connected.value();
      return core::Status::Ok();
    }
    last_error = connected.error();
  }
  return core::Status::Error(core::Code::kConnect, "dial " + host + ": " + last_error);
}

}  // namespace snmp
