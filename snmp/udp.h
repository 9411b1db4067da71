// A UDP socket connected to one peer, the production Transport: the only
// part of the SNMP client that touches the operating system. What differs by platform is in udp_posix.cpp
// or udp_windows.cpp, chosen by the build (behind snmp/udp_platform.h); the
// rest is in udp.cpp.
//
// Contract:
//   - Open resolves the host, opens a UDP socket and connects it to the first
//     resolved address that accepts, so only that peer's datagrams arrive.
//     It sends nothing. The Windows implementation starts Winsock itself.
//     The socket asks for a receive buffer of kReceiveBufferBytes (best
//     effort: the system may grant less, e.g. Linux up to net.core.rmem_max
//     unless the process may override that limit).
//   - Send transmits one datagram to the peer.
//   - Receive waits until a deadline for one datagram from the peer.
//   - A refusal (the peer's host answered an earlier datagram with ICMP "port
//     unreachable": ECONNREFUSED on POSIX, WSAECONNRESET on Windows) is told
//     apart from other errors: it says nothing is listening yet, not that the
//     socket is broken, so callers may go on waiting.
//   - Close releases the socket; closing a closed socket does nothing.
// Errors are the system's reason as one line of text. A UdpSocket is used by
// one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "snmp/transport.h"

namespace snmp {

// Room for a burst of dozens of maximum-size datagrams (stray answers to
// earlier requests, say) ahead of the one awaited, so it cannot be crowded out.
inline constexpr int kReceiveBufferBytes = 4 << 20;

class UdpSocket final : public Transport {
 public:
  UdpSocket() = default;
  ~UdpSocket() override { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Resolves `host` (a name or a literal address; only IPv4 addresses when
  // `ipv4_only`) and connects a new UDP socket to `port` on it. On failure the
  // socket stays closed and the error text is the system's reason, e.g.
  // "lookup nohost.invalid: Name or service not known".
  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only) override;

  bool is_open() const override { return handle_ != kNoHandle; }

  // Sends `size` bytes as one datagram. A pending refusal of an earlier
  // datagram fails a send without sending it; the send is then tried once
  // more, so the datagram still goes out. On kFailed `*error` is the reason.
  SendOutcome Send(const uint8_t* data, size_t size, std::string* error) override;

  // Waits until `deadline` for one datagram and copies it into `buffer`; a
  // datagram longer than `capacity` is cut to `capacity` bytes. On kDatagram
  // `*size` is the number of bytes copied; on kFailed `*error` is the reason.
  // A deadline already past still takes a datagram that has arrived: the
  // caller looks at the clock between datagrams.
  ReceiveOutcome Receive(uint8_t* buffer, size_t capacity,
                         TimePoint deadline, size_t* size, std::string* error) override;

  // Lets Receive wait inside the receive call itself, with no poll before
  // it, whenever at least `slice` is left until its deadline: a response
  // then costs one system call. On POSIX this sets SO_RCVTIMEO, once per
  // value; elsewhere, or with a zero slice, or when the system refuses it,
  // every wait polls first. The slice never lets a wait pass its deadline.
  void SetReceiveSlice(std::chrono::milliseconds slice) override;

  void Close() override;

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;  // a file descriptor or a SOCKET
  long slice_ms_ = 0;                 // the receive time-out set on the socket
};

}  // namespace snmp
