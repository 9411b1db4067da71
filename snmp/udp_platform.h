// What UdpSocket needs from the operating system, one implementation per
// platform (udp_posix.cpp, udp_windows.cpp); udp.cpp builds the portable
// parts of UdpSocket on top. Internal to the SNMP client.
//
// Contract: error texts are one line, the system's reason after the name of
// the call that failed ("socket: ...", "connect: ..."). A handle is a file
// descriptor or a SOCKET.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace snmp::udp_platform {

// One address that `host` resolved to, copied out of the system's list.
struct Endpoint {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  std::vector<uint8_t> address;  // the raw sockaddr
};

// Starts the platform's socket library where it needs that (Winsock, once per
// process); does nothing elsewhere. The error text is complete ("winsock: ...").
core::Status Start();

// Resolves `host` and `port` to datagram endpoints (IPv4 only when
// `ipv4_only`). The error text is the reason alone, without the host.
core::Result<std::vector<Endpoint>> Resolve(const std::string& host, uint16_t port,
                                            bool ipv4_only);

// The lookup both platforms' Resolve make with their getaddrinfo, whose
// list type (`AddrInfo`, the system's addrinfo) and error codes are theirs:
// `hints` asks for the family and the datagram type, the list comes back
// copied into endpoints in its order and is freed, and a failure's code
// becomes `error_text(code)`.
template <class AddrInfo, class ErrorText>
core::Result<std::vector<Endpoint>> LookUp(const std::string& host, uint16_t port,
                                           const AddrInfo& hints, ErrorText error_text) {
  const std::string service = std::to_string(port);
  AddrInfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return core::Status::Error(error_text(rc));
  std::vector<Endpoint> endpoints;
  for (const AddrInfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
    endpoints.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                         std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
  }
  freeaddrinfo(found);
  return endpoints;
}

// Opens a socket for `endpoint`, connects it and asks for a receive buffer of
// kReceiveBufferBytes (best effort). Returns its handle; nothing stays open on
// failure.
core::Result<std::intptr_t> Connect(const Endpoint& endpoint);

}  // namespace snmp::udp_platform

namespace snmp {

// Milliseconds until `deadline`, rounded up so a wait never ends early, at most
// 10^9; 0 once it has passed. Portable (udp.cpp).
long MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace snmp
