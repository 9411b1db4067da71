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
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include "snmp/udp.h"
#include "snmp/udp_lookup.h"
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
  return LookUp(host, port, ipv4_only, [](int rc) -> std::string {
    return rc == EAI_SYSTEM ? SystemError(errno) : gai_strerror(rc);
  });
}

core::Result<std::intptr_t> Connect(const Endpoint& endpoint) {
  int fd = socket(endpoint.family, endpoint.socktype | SOCK_CLOEXEC, endpoint.protocol);
  if (fd < 0) return core::Status::Error(core::Code::kConnect, "socket: " + SystemError(errno));
  if (connect(fd, reinterpret_cast<const sockaddr*>(endpoint.address.data()),
              static_cast<socklen_t>(endpoint.address.size())) != 0) {
    std::string reason = "connect: " + SystemError(errno);
    ::close(fd);
    return core::Status::Error(core::Code::kConnect, std::move(reason));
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
    const long wait_ms = MillisecondsUntil(deadline);
    // A wait of at least the slice blocks in recv itself (SO_RCVTIMEO ends
    // it in time); a shorter one polls first, so that no recv is tried
    // only to learn that nothing is there.
    const bool blocking = slice_ms_ > 0 && wait_ms >= slice_ms_;
    if (!blocking && wait_ms > 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(wait_ms)) < 0 && errno != EINTR) {
        *error = "poll: " + SystemError(errno);
        return ReceiveOutcome::kFailed;
      }
      if (MillisecondsUntil(deadline) == 0 && (p.revents & (POLLIN | POLLERR)) == 0) {
        return ReceiveOutcome::kTimedOut;
      }
    }
    ssize_t got = ::recv(fd, buffer, capacity, blocking ? 0 : MSG_DONTWAIT);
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
    // Nothing there: the slice ran out, or the wait is over.
    if (MillisecondsUntil(deadline) == 0) return ReceiveOutcome::kTimedOut;
  }
}

void UdpSocket::SetReceiveSlice(std::chrono::milliseconds slice) {
  const long ms = slice.count() > 0 ? static_cast<long>(slice.count()) : 0;
  if (!is_open() || ms == slice_ms_) return;
  timeval t{};
  t.tv_sec = ms / 1000;
  t.tv_usec = (ms % 1000) * 1000;
  slice_ms_ = setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) == 0
                  ? ms
                  : 0;
}

void UdpSocket::Close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  slice_ms_ = 0;
}

}  // namespace snmp
