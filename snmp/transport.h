// What a connection talks and times its waits through: a datagram transport
// to one peer and a monotonic clock, as small interfaces so that the timing
// rules of snmp::Connection (copies, deadlines, the window) can run on a
// fake transport and a fake clock. Production uses UdpSocket (snmp/udp.h)
// and SteadyClock(). Internal to the SNMP client.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

namespace snmp {

// The time points of every clock and deadline of the client.
using TimePoint = std::chrono::steady_clock::time_point;

// A monotonic clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// std::chrono::steady_clock: the clock of UdpSocket's deadlines. Lives as
// long as the process.
const Clock& SteadyClock();

// What one wait for a datagram brought.
enum class ReceiveOutcome : uint8_t {
  kDatagram,  // a datagram was copied into the buffer
  kTimedOut,  // the deadline passed with nothing received
  kRefused,   // the peer's host refused an earlier datagram (port unreachable)
  kFailed,    // the transport reported any other error
};

// What sending a datagram did.
enum class SendOutcome : uint8_t {
  kSent,
  kRefused,  // refused twice in a row: a refusal of an earlier datagram was
             // pending, and the datagram was refused again at once
  kFailed,
};

// Datagrams to and from one peer. Deadlines are on the timeline of the
// clock the transport is used with. Used by one thread at a time.
class Transport {
 public:
  virtual ~Transport() = default;

  // Reaches `host`:`port` (only IPv4 addresses when `ipv4_only`); sends
  // nothing. On failure stays closed; the error is the reason as one line.
  virtual core::Status Open(const std::string& host, uint16_t port, bool ipv4_only) = 0;
  virtual bool is_open() const = 0;

  // Sends `size` bytes as one datagram. On kFailed `*error` is the reason.
  virtual SendOutcome Send(const uint8_t* data, size_t size, std::string* error) = 0;

  // Waits until `deadline` for one datagram and copies it into `buffer`; a
  // longer one is cut to `capacity` bytes. On kDatagram `*size` is the number
  // of bytes copied; on kFailed `*error` is the reason. A deadline already
  // past still takes a datagram that has arrived.
  virtual ReceiveOutcome Receive(uint8_t* buffer, size_t capacity, TimePoint deadline,
                                 size_t* size, std::string* error) = 0;

  // A hint of how long a wait may block in one call (see UdpSocket); a
  // transport may ignore it.
  virtual void SetReceiveSlice(std::chrono::milliseconds slice) = 0;

  // Releases the transport; closing a closed one does nothing.
  virtual void Close() = 0;
};

}  // namespace snmp
