// An open connection to one agent: a connected UDP socket and the request-ID
// sequence of that connection, with the one request/response exchange that
// GET and GETBULK share. Internal to the SNMP client; users hold it only as a
// snmp::ConnectionHandle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "snmp/message.h"
#include "snmp/udp.h"

namespace snmp {

// The largest request ID; IDs run 1 .. kMaxRequestId. 0 is left out: a
// response with ID 0 matches any request.
inline constexpr int32_t kMaxRequestId = 0x7FFFFFFF;

// The request ID a connection uses after `id`: id + 1, and 1 after
// kMaxRequestId, so the sequence never overflows nor reaches 0.
constexpr int32_t NextRequestId(int32_t id) { return id == kMaxRequestId ? 1 : id + 1; }

class Connection {
 public:
  // Fills `out` (empty on entry) with a request carrying `request_id`.
  using Encoder = std::function<core::Status(std::vector<uint8_t>& out, int32_t request_id)>;

  // Connects to `host`:`port` (only IPv4 when `ipv4_only`) and draws a random
  // first request ID. Sends nothing. On failure returns the system's reason.
  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only);

  // One request: takes the next request ID, encodes the request and sends it
  // up to `attempts` times, each time waiting up to `timeout` for a response.
  // Within each wait, while nothing has answered, the same datagram goes out
  // again a third and two thirds of `timeout` after the first send (three
  // sends a wait at most; none repeated when a third of `timeout` is zero).
  // The response is the first datagram that decodes and carries the
  // request's ID or ID 0, an answer to any copy, whatever its error-status
  // and even without bindings (judging it is the caller's part); every other
  // datagram is dropped. The clock is read after every datagram, so the
  // copies and the end of the wait keep their times however many stray
  // datagrams arrive (with a zero `timeout` only the first datagram already
  // there is looked at). A refusal of the port (ICMP port unreachable) is no
  // answer: the wait goes on as if nothing had come. Errors: the encoder's, a
  // socket error, "connection is closed", or "request timeout after <ms> ms
  // (<n> retries)", followed by ": port refused by the agent" when a datagram
  // of the request was refused.
  core::Status Exchange(const Encoder& encode, int attempts, std::chrono::milliseconds timeout,
                        Message* response);

  // Closes the socket; harmless when repeated.
  void Close();

 private:
  UdpSocket socket_;
  int32_t next_request_id_ = 1;
};

}  // namespace snmp
