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
