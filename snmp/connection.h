// An open connection to one agent: a connected UDP socket and the request-ID
// sequence of that connection, with the one request/response exchange that
// GET and GETBULK share. The socket is the connection's own, or one that
// several connections share one after the other (SharedSocket): each still
// starts its request IDs at a new random value, so the agent sees the same
// datagrams, and an answer to an earlier connection's request is dropped by
// its ID like any stray. Internal to the SNMP client; users hold a
// connection only as a snmp::ConnectionHandle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// A socket that the connections of one client share (Client::ShareSocket),
// with the address it was opened for.
struct SharedSocket {
  UdpSocket socket;
  std::string host;
  uint16_t port = 0;
  bool ipv4_only = false;

  bool Serves(const std::string& h, uint16_t p, bool v4) const {
    return socket.is_open() && host == h && port == p && ipv4_only == v4;
  }
};

class Connection {
 public:
  // Fills `out` (empty on entry) with a request carrying `request_id`.
  using Encoder = std::function<core::Status(std::vector<uint8_t>& out, int32_t request_id)>;
  // Judges a decoded Response PDU as the answer of the request: OK when it
  // is one, else why not.
  using Judge = std::function<core::Status(const Message& response)>;

  // Connects to `host`:`port` (only IPv4 when `ipv4_only`) and draws a random
  // first request ID. Sends nothing. On failure returns the system's reason.
  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only);

  // Starts a connection on `shared`, an open socket that outlives it, with a
  // random first request ID. Sends nothing.
  void Attach(std::shared_ptr<SharedSocket> shared);

  // One request: takes the next request ID, encodes the request and sends it
  // up to `attempts` times, each time waiting up to `timeout` for a response.
  // Within each wait, while nothing has answered, the same datagram goes out
  // again a third and two thirds of `timeout` after the first send (three
  // sends a wait at most; none repeated when a third of `timeout` is zero).
  // Only a datagram that decodes as a Response PDU and carries the request's
  // ID or ID 0 is looked at, and `judge` decides on it: the first one with
  // the request's ID ends the exchange with the judge's verdict (an answer
  // to any copy); one with ID 0 ends it only when the judge takes it, and is
  // dropped like any stray otherwise (it may answer an earlier request).
  // Every other datagram is dropped. The clock is read after every datagram, so the
  // copies and the end of the wait keep their times however many stray
  // datagrams arrive (with a zero `timeout` only the first datagram already
  // there is looked at). A refusal of the port (ICMP port unreachable) is no
  // answer: the wait goes on as if nothing had come. Errors: the encoder's, a
  // socket error, "connection is closed", or "request timeout after <ms> ms
  // (<n> retries)", followed by ": port refused by the agent" when a datagram
  // of the request was refused.
  core::Status Exchange(const Encoder& encode, const Judge& judge, int attempts,
                        std::chrono::milliseconds timeout, Message* response);

  // Ends the connection: closes its own socket, or lets go of a shared one
  // (which stays open for the other connections); harmless when repeated.
  void Close();

 private:
  UdpSocket* socket() { return shared_ ? &shared_->socket : &own_; }

  UdpSocket own_;
  std::shared_ptr<SharedSocket> shared_;
  bool closed_ = false;
  int32_t next_request_id_ = 1;
};

}  // namespace snmp
