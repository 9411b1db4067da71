// A UDP socket connected to one peer: the only part of the SNMP client that
// touches the operating system. What differs by platform is in udp_posix.cpp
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

namespace snmp {

// Room for a burst of dozens of maximum-size datagrams (stray answers to
// earlier requests, say) ahead of the one awaited, so it cannot be crowded out.
inline constexpr int kReceiveBufferBytes = 4 << 20;

// What one wait for a datagram brought.
enum class ReceiveOutcome : uint8_t {
  kDatagram,  // a datagram was copied into the buffer
  kTimedOut,  // the deadline passed with nothing received
  kRefused,   // the peer's host refused an earlier datagram (port unreachable)
  kFailed,    // the socket reported any other error
};

// What sending a datagram did.
enum class SendOutcome : uint8_t {
  kSent,
  kRefused,  // refused twice in a row: a refusal of an earlier datagram was
             // pending, and the datagram was refused again at once
  kFailed,
};

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Resolves `host` (a name or a literal address; only IPv4 addresses when
  // `ipv4_only`) and connects a new UDP socket to `port` on it. On failure the
  // socket stays closed and the error text is the system's reason, e.g.
  // "lookup nohost.invalid: Name or service not known".
  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only);

  bool is_open() const { return handle_ != kNoHandle; }

  // Sends `size` bytes as one datagram. A pending refusal of an earlier
  // datagram fails a send without sending it; the send is then tried once
  // more, so the datagram still goes out. On kFailed `*error` is the reason.
  SendOutcome Send(const uint8_t* data, size_t size, std::string* error);

  // Waits until `deadline` for one datagram and copies it into `buffer`; a
  // datagram longer than `capacity` is cut to `capacity` bytes. On kDatagram
  // `*size` is the number of bytes copied; on kFailed `*error` is the reason.
  // A deadline already past still takes a datagram that has arrived: the
  // caller looks at the clock between datagrams.
  ReceiveOutcome Receive(uint8_t* buffer, size_t capacity,
                         std::chrono::steady_clock::time_point deadline, size_t* size,
                         std::string* error);

  void Close();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;  // a file descriptor or a SOCKET
};

}  // namespace snmp
