// UdpSocket on Windows: Winsock 2, getaddrinfo, a connected non-blocking
// datagram socket, select. Trying each resolved address and the deadline
// arithmetic live in udp.cpp.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/windows_error.h"
#include "snmp/udp.h"
#include "snmp/udp_lookup.h"
#include "snmp/udp_platform.h"

namespace snmp {
namespace {

// Winsock is started once per process, on first use, and never stopped: the
// process ends with it. Returns 0 or the reason WSAStartup gave.
int StartWinsock() {
  static const int result = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

SOCKET SocketOf(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// Waits up to `ms` milliseconds for the socket to become readable (or
// writable) or report an error. Returns select's result.
int WaitFor(SOCKET s, bool write, long ms) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval timeout;
  timeout.tv_sec = ms / 1000;
  timeout.tv_usec = (ms % 1000) * 1000;
  return select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &timeout);
}

}  // namespace

namespace udp_platform {

core::Status Start() {
  if (const int started = StartWinsock(); started != 0) {
    return core::Status::Error(core::Code::kConnect, "winsock: " + core::WindowsErrorText(started));
  }
  return core::Status::Ok();
}

core::Result<std::vector<Endpoint>> Resolve(const std::string& host, uint16_t port,
                                            bool ipv4_only) {
  // getaddrinfo returns a Winsock error code itself.
  return LookUp(host, port, ipv4_only, [](int rc) { return core::WindowsErrorText(rc); });
}

core::Result<std::intptr_t> Connect(const Endpoint& endpoint) {
  const SOCKET s = socket(endpoint.family, endpoint.socktype, endpoint.protocol);
  if (s == INVALID_SOCKET) {
    return core::Status::Error(core::Code::kConnect, "socket: " + core::WindowsErrorText(WSAGetLastError()));
  }
  // Receive never blocks: select() bounds every wait by the deadline.
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    std::string reason = "ioctlsocket: " + core::WindowsErrorText(WSAGetLastError());
    closesocket(s);
    return core::Status::Error(core::Code::kConnect, std::move(reason));
  }
  if (connect(s, reinterpret_cast<const sockaddr*>(endpoint.address.data()),
              static_cast<int>(endpoint.address.size())) != 0) {
    std::string reason = "connect: " + core::WindowsErrorText(WSAGetLastError());
    closesocket(s);
    return core::Status::Error(core::Code::kConnect, std::move(reason));
  }
  // Best effort: a socket left with the default buffer still works.
  const int buffer = kReceiveBufferBytes;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  return static_cast<std::intptr_t>(s);
}

}  // namespace udp_platform

SendOutcome UdpSocket::Send(const uint8_t* data, size_t size, std::string* error) {
  if (!is_open()) {
    *error = "send: socket is closed";
    return SendOutcome::kFailed;
  }
  if (size > INT32_MAX) {
    *error = "send: datagram too long";
    return SendOutcome::kFailed;
  }
  const SOCKET s = SocketOf(handle_);
  bool refused = false;
  // A full send buffer is the only reason a datagram socket would block;
  // give it a few seconds to drain before giving up.
  for (int attempt = 0;; ++attempt) {
    const int sent = ::send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (sent != SOCKET_ERROR) return SendOutcome::kSent;
    const int reason = WSAGetLastError();
    // The ICMP "port unreachable" of an earlier datagram, reported here
    // rather than by a receive: try once more.
    if (reason == WSAECONNRESET) {
      if (refused) return SendOutcome::kRefused;
      refused = true;
      continue;
    }
    if (reason != WSAEWOULDBLOCK || attempt == 5) {
      *error = "send: " + core::WindowsErrorText(reason);
      return SendOutcome::kFailed;
    }
    WaitFor(s, /*write=*/true, 1000);
  }
}

ReceiveOutcome UdpSocket::Receive(uint8_t* buffer, size_t capacity,
                                  std::chrono::steady_clock::time_point deadline, size_t* size,
                                  std::string* error) {
  if (!is_open()) {
    *error = "receive: socket is closed";
    return ReceiveOutcome::kFailed;
  }
  const SOCKET s = SocketOf(handle_);
  const int length = capacity > INT32_MAX ? INT32_MAX : static_cast<int>(capacity);
  for (;;) {
    // The wait comes first: a receive tried before the answer is there
    // would only say so. Readable, an error pending, or the wait over: recv
    // tells which.
    if (WaitFor(s, /*write=*/false, MillisecondsUntil(deadline)) == SOCKET_ERROR) {
      *error = "select: " + core::WindowsErrorText(WSAGetLastError());
      return ReceiveOutcome::kFailed;
    }
    const int got = ::recv(s, reinterpret_cast<char*>(buffer), length, 0);
    if (got != SOCKET_ERROR) {
      *size = static_cast<size_t>(got);
      return ReceiveOutcome::kDatagram;
    }
    const int reason = WSAGetLastError();
    // A longer datagram fills the buffer and the rest is dropped, as promised.
    if (reason == WSAEMSGSIZE) {
      *size = static_cast<size_t>(length);
      return ReceiveOutcome::kDatagram;
    }
    // WSAECONNRESET on a datagram socket is the ICMP "port unreachable" of
    // an earlier send, not a broken socket.
    if (reason == WSAECONNRESET) return ReceiveOutcome::kRefused;
    if (reason != WSAEWOULDBLOCK && reason != WSAEINTR) {
      *error = "receive: " + core::WindowsErrorText(reason);
      return ReceiveOutcome::kFailed;
    }
    if (MillisecondsUntil(deadline) == 0) return ReceiveOutcome::kTimedOut;
  }
}

// Receive always waits in select (the socket does not block), so there is
// nothing to set.
void UdpSocket::SetReceiveSlice(std::chrono::milliseconds) {}

void UdpSocket::Close() {
  if (!is_open()) return;
  closesocket(SocketOf(handle_));
  handle_ = kNoHandle;
}

}  // namespace snmp
