// UdpSocket on POSIX: getaddrinfo, a connected datagram socket, poll.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "snmp/udp.h"

namespace snmp {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

// Milliseconds until `deadline`, rounded up so a wait never ends early; 0 once
// it has passed.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1000 * 1000 * 1000 ? 1000 * 1000 * 1000 : static_cast<int>(ms);
}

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

core::Status UdpSocket::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  Close();
  addrinfo hints{};
  hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    std::string reason = rc == EAI_SYSTEM ? SystemError(errno) : gai_strerror(rc);
    return core::Status::Error("lookup " + host + ": " + reason);
  }
  std::string last_error = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = "socket: " + SystemError(errno);
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      last_error = "connect: " + SystemError(errno);
      ::close(fd);
      continue;
    }
    EnlargeReceiveBuffer(fd);
    handle_ = fd;
    break;
  }
  freeaddrinfo(found);
  if (!is_open()) return core::Status::Error("dial " + host + ": " + last_error);
  return core::Status::Ok();
}

core::Status UdpSocket::Send(const uint8_t* data, size_t size) {
  if (!is_open()) return core::Status::Error("send: socket is closed");
  for (;;) {
    ssize_t sent = ::send(static_cast<int>(handle_), data, size, MSG_NOSIGNAL);
    if (sent >= 0) return core::Status::Ok();
    if (errno != EINTR) return core::Status::Error("send: " + SystemError(errno));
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
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = "receive: " + SystemError(errno);
      return ReceiveOutcome::kFailed;
    }
    int wait_ms = MillisecondsUntil(deadline);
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
