// UdpSocket on POSIX: getaddrinfo, a connected datagram socket, poll.
// Trying each resolved address and the deadline arithmetic live in udp.cpp.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "snmp/udp.h"
#include "snmp/udp_platform.h"

namespace snmp {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

// Asks for kReceiveBufferBytes of receive buffer. Linux caps SO_RCVBUF at
// net.core.rmem_max (often 208 KiB, three datagrams of 64 KiB); a process
// allowed to (CAP_NET_ADMIN) passes the cap. Failures leave the default.
void EnlargeReceiveBuffer(int fd) {
  const int wanted = kReceiveBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
#ifdef SO_RCVBUFFORCE
  int granted = 0;
  socklen_t size = sizeof granted;
  // Linux reports twice the size set, the bookkeeping overhead included.
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 && granted / 2 < wanted) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
  }
#endif
}

}  // namespace

namespace udp_platform {

core::Status Start() { return core::Status::Ok(); }

core::Result<std::vector<Endpoint>> Resolve(const std::string& host, uint16_t port,
                                            bool ipv4_only) {
  addrinfo hints{};
  hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    return core::Status::Error(rc == EAI_SYSTEM ? SystemError(errno) : gai_strerror(rc));
  }
  std::vector<Endpoint> endpoints;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
    endpoints.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                         std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
  }
  freeaddrinfo(found);
  return endpoints;
}

core::Result<std::intptr_t> Connect(const Endpoint& endpoint) {
  int fd = socket(endpoint.family, endpoint.socktype | SOCK_CLOEXEC, endpoint.protocol);
  if (fd < 0) return core::Status::Error("socket: " + SystemError(errno));
  if (connect(fd, reinterpret_cast<const sockaddr*>(endpoint.address.data()),
              static_cast<socklen_t>(endpoint.address.size())) != 0) {
    std::string reason = "connect: " + SystemError(errno);
    ::close(fd);
    return core::Status::Error(std::move(reason));
  }
  EnlargeReceiveBuffer(fd);
  return static_cast<std::intptr_t>(fd);
}

}  // namespace udp_platform

SendOutcome UdpSocket::Send(const uint8_t* data, size_t size, std::string* error) {
  if (!is_open()) {
    *error = "send: socket is closed";
    return SendOutcome::kFailed;
  }
  bool refused = false;
  for (;;) {
    ssize_t sent = ::send(static_cast<int>(handle_), data, size, MSG_NOSIGNAL);
    if (sent >= 0) return SendOutcome::kSent;
    if (errno == EINTR) continue;
    // A pending refusal of an earlier datagram fails this send and is cleared
    // by it: the second try sends the datagram.
    if (errno == ECONNREFUSED) {
      if (refused) return SendOutcome::kRefused;
      refused = true;
      continue;
    }
    *error = "send: " + SystemError(errno);
    return SendOutcome::kFailed;
  }
}

ReceiveOutcome UdpSocket::Receive(uint8_t* buffer, size_t capacity,
                                  std::chrono::steady_clock::time_point deadline, size_t* size,
                                  std::string* error) {
  if (!is_open()) {
    *error = "receive: socket is closed";
    return ReceiveOutcome::kFailed;
  }
  const int fd = static_cast<int>(handle_);
  for (;;) {
    ssize_t got = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (got >= 0) {
      *size = static_cast<size_t>(got);
      return ReceiveOutcome::kDatagram;
    }
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED) return ReceiveOutcome::kRefused;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = "receive: " + SystemError(errno);
      return ReceiveOutcome::kFailed;
    }
    const int wait_ms = static_cast<int>(MillisecondsUntil(deadline));
    if (wait_ms == 0) return ReceiveOutcome::kTimedOut;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno != EINTR) {
      *error = "poll: " + SystemError(errno);
      return ReceiveOutcome::kFailed;
    }
    // Readable, an error pending, or the wait is over: recv tells which.
  }
}

void UdpSocket::Close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

}  // namespace snmp
