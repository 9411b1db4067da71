// The name lookup of udp_platform::Resolve, written once for both
// platforms: what it asks getaddrinfo for, and the copy of its list into
// endpoints. Internal to the SNMP client; included only by udp_posix.cpp and
// udp_windows.cpp, after the system's resolver header (netdb.h or
// ws2tcpip.h), which declares addrinfo, getaddrinfo, freeaddrinfo and the
// AF_, SOCK_ and IPPROTO_ constants used here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "snmp/udp_platform.h"

namespace snmp::udp_platform {

// Resolves `host` and `port` to UDP datagram endpoints, only IPv4 ones when
// `ipv4_only`, in the order the system gives them. A failure's code becomes
// `error_text(code)`: the platforms word their resolver's codes differently.
template <class ErrorText>
core::Result<std::vector<Endpoint>> LookUp(const std::string& host, uint16_t port, bool ipv4_only,
                                           ErrorText error_text) {
  addrinfo hints{};
  hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return core::Status::Error(error_text(rc));
  std::vector<Endpoint> endpoints;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
    endpoints.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                         std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
  }
  freeaddrinfo(found);
  return endpoints;
}

}  // namespace snmp::udp_platform
