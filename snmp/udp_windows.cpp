// UdpSocket on Windows: Winsock 2, getaddrinfo, a connected non-blocking
// datagram socket, select.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/windows_error.h"
#include "snmp/udp.h"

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

// Milliseconds until `deadline`, rounded up so a wait never ends early; 0 once
// it has passed.
long MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1000L * 1000 * 1000 ? 1000L * 1000 * 1000 : static_cast<long>(ms);
}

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

core::Status UdpSocket::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  Close();
  if (const int started = StartWinsock(); started != 0) {
    return core::Status::Error("winsock: " + core::WindowsErrorText(started));
  }
  addrinfo hints{};
  hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  // getaddrinfo returns a Winsock error code itself.
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return core::Status::Error("lookup " + host + ": " + core::WindowsErrorText(rc));
  std::string last_error = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      last_error = "socket: " + core::WindowsErrorText(WSAGetLastError());
      continue;
    }
    // Receive never blocks: select() bounds every wait by the deadline.
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
      last_error = "ioctlsocket: " + core::WindowsErrorText(WSAGetLastError());
      closesocket(s);
      continue;
    }
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      last_error = "connect: " + core::WindowsErrorText(WSAGetLastError());
      closesocket(s);
      continue;
    }
    // Best effort: a socket left with the default buffer still works.
    const int buffer = kReceiveBufferBytes;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    handle_ = static_cast<std::intptr_t>(s);
    break;
  }
  freeaddrinfo(found);
  if (!is_open()) return core::Status::Error("dial " + host + ": " + last_error);
  return core::Status::Ok();
}

core::Status UdpSocket::Send(const uint8_t* data, size_t size) {
  if (!is_open()) return core::Status::Error("send: socket is closed");
  if (size > INT32_MAX) return core::Status::Error("send: datagram too long");
  const SOCKET s = SocketOf(handle_);
  // A full send buffer is the only reason a datagram socket would block;
  // give it a few seconds to drain before giving up.
  for (int attempt = 0;; ++attempt) {
    const int sent = ::send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (sent != SOCKET_ERROR) return core::Status::Ok();
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK || attempt == 5) {
      return core::Status::Error("send: " + core::WindowsErrorText(error));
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
    if (reason != WSAEWOULDBLOCK && reason != WSAEINTR) {
      // WSAECONNRESET here is the ICMP "port unreachable" of an earlier send.
      *error = "receive: " + core::WindowsErrorText(reason);
      return ReceiveOutcome::kFailed;
    }
    const long wait_ms = MillisecondsUntil(deadline);
    if (wait_ms == 0) return ReceiveOutcome::kTimedOut;
    if (WaitFor(s, /*write=*/false, wait_ms) == SOCKET_ERROR) {
      *error = "select: " + core::WindowsErrorText(WSAGetLastError());
      return ReceiveOutcome::kFailed;
    }
    // Readable, an error pending, or the wait is over: recv tells which.
  }
}

void UdpSocket::Close() {
  if (!is_open()) return;
  closesocket(SocketOf(handle_));
  handle_ = kNoHandle;
}

}  // namespace snmp
