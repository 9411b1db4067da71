// An open connection to one agent, a session: its own transport (a connected
// UDP socket in production) and the clock its waits are timed by, the
// options it was opened with (fixed from then on), the request-ID
// sequence of the connection, and its requests in flight, with the
// request/response exchange that GET and GETBULK share. Internal to the
// SNMP client; users hold a connection only as a snmp::ConnectionHandle.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/result.h"
#include "snmp/message.h"
#include "snmp/transport.h"

namespace snmp {

// The largest request ID; IDs run 1 .. kMaxRequestId. 0 is left out: a
// response with ID 0 matches any request.
inline constexpr int32_t kMaxRequestId = 0x7FFFFFFF;

// The request ID a connection uses after `id`: id + 1, and 1 after
// kMaxRequestId, so the sequence never overflows nor reaches 0.
constexpr int32_t NextRequestId(int32_t id) { return id == kMaxRequestId ? 1 : id + 1; }

// What a connection sends its requests with: the client's settings as they
// were when it connected, so a connection never changes under a request.
struct Options {
  std::string community;
  uint8_t version = 0;
  std::chrono::milliseconds timeout{0};  // longest wait for one response
  int attempts = 1;                      // waits of a request, at least 1
  int32_t max_oids = 0;                  // GETs with more OIDs are refused
  int32_t max_repetitions = 0;           // of each GETBULK, at least 1
  int32_t non_repeaters = 0;
  uint32_t max_walk_bindings = 0;        // a longer walk fails; at least 1
};

class Connection {
 public:
  // Fills `out` (empty on entry) with a request carrying `request_id`.
  using Encoder = std::function<core::Status(std::vector<uint8_t>& out, int32_t request_id)>;
  // Judges a decoded Response PDU as the answer of the request: OK when it
  // is one, else why not.
  using Judge = std::function<core::Status(const Message& response)>;

  // The most requests in flight at once (Send before AwaitOldest).
  static constexpr size_t kMaxInFlight = 4;

  // A connection over a UDP socket, timed by the steady clock.
  explicit Connection(Options options);
  // A connection over `transport`, timed by `clock`, which must outlive it.
  Connection(Options options, std::unique_ptr<Transport> transport, const Clock& clock);

  // Connects to `host`:`port` (only IPv4 when `ipv4_only`) and draws a random
  // first request ID. Sends nothing. On failure returns the system's reason.
  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only);

  const Options& options() const { return options_; }

  // One request sent and answered: Send, then AwaitOldest, with the next ID
  // of the connection's sequence. Call with nothing in flight.
  core::Status Exchange(const Encoder& encode, const Judge& judge, int attempts,
                        std::chrono::milliseconds timeout, Message* response);

  // Sends a request and keeps it in flight until AwaitOldest takes it out.
  // It carries the next request ID of the connection's sequence or, with
  // `fresh_id`, a new random one (a sequence of its own, never the ID of a
  // request in flight). It is sent up to `attempts` times, each time waiting
  // up to `timeout`; within each wait, while nothing has answered, the same
  // datagram goes out again a third and two thirds of `timeout` after the
  // first send (none repeated when a third of `timeout` is zero). While an
  // older request in flight is unsettled, its copies and further attempts
  // are held back and go out, one request at a time, once the older ones
  // are settled; the end of its last wait keeps its time. Its answer
  // is decoded into `*response`, which must stay valid while it is in
  // flight. Errors, with nothing left in flight by this request: the
  // encoder's, a socket error, "connection is closed", or "too many requests
  // in flight" past kMaxInFlight.
  core::Status Send(const Encoder& encode, Judge judge, int attempts,
                    std::chrono::milliseconds timeout, Message* response, bool fresh_id = false);

  // Waits until the oldest request in flight is settled and takes it out:
  // OK once answered, else why it failed. While it waits, every datagram
  // that decodes as a Response PDU with the ID of a request in flight, or
  // ID 0, is given to that request's judge: the first one with a request's
  // own ID settles it with the judge's verdict (an answer to any copy); one
  // with ID 0 settles the oldest request whose judge takes it, and is
  // dropped like any stray when none does. Every other datagram is dropped,
  // and so are answers to requests already settled or taken out. The copies
  // and deadlines of every request in flight keep their times however many
  // datagrams arrive (the clock is read after each; with a zero time-out
  // only the first datagram already there is looked at). A refusal of the
  // port (ICMP port unreachable) is no answer: the waits go on as if nothing
  // had come. A request whose last wait ends unanswered fails with "no
  // answer in <time> to <n> sends" (the time of all its waits, "30 s" or
  // "300 ms"; every datagram it sent, copies included), followed by ": port
  // refused by the agent" when a datagram was refused while it was in
  // flight; its code is kNoAnswer while no SNMP message at all has come
  // from the peer on this connection and none of the request's datagrams
  // was refused, else kTimeout. A socket
  // error fails every request in flight. Call only with a request in flight.
  core::Status AwaitOldest();

  // Requests sent and not yet taken out.
  size_t in_flight() const { return count_; }

  // Whether a request in flight has already failed (an error answer, say)
  // while an older one is still awaited.
  bool AnyFailed() const;

  // Copies and further attempts sent by this connection so far.
  uint64_t copies_sent() const { return copies_sent_; }

  // Forgets every request in flight: their answers are dropped from then on.
  void GiveUpInFlight() { count_ = 0; }

  // Ends the connection and closes its socket; harmless when repeated.
  void Close();

 private:
  // A request in flight.
  struct Pending {
    int32_t id = 0;
    std::vector<uint8_t> datagram;  // reused by the requests that take this place
    Judge judge;
    Message* response = nullptr;
    int attempts = 1;
    int attempt = 0;  // waits begun before the current one
    int sends = 1;    // datagrams sent in the current wait
    int datagrams = 1;  // datagrams sent in all its waits
    std::chrono::milliseconds timeout{0};
    std::chrono::steady_clock::duration copy_interval{0};
    TimePoint sent_at;  // the current wait's first send
    bool refused = false;
    bool settled = false;
    core::Status verdict = core::Status::Ok();

    // When the next copy or attempt goes out, or the last wait ends; while
    // `held` (an older request is unsettled) only the last wait's end.
    TimePoint Due(bool held) const;
  };

  Pending& At(size_t k) { return pending_[(first_ + k) % kMaxInFlight]; }
  bool IdInFlight(int32_t id);
  // Hands a received datagram to the request it answers, if any.
  void Route(const uint8_t* datagram, size_t size);
  // Sends what is due of every unsettled request at `now`: copies, further
  // attempts; settles those whose last wait has ended. A send error is
  // returned.
  core::Status FireTimers(TimePoint now);
  void FailAll(const core::Status& error);

  const Options options_;
  std::unique_ptr<Transport> transport_;
  const Clock& clock_;
  bool closed_ = false;
  int32_t next_request_id_ = 1;
  std::array<Pending, kMaxInFlight> pending_;
  size_t first_ = 0;  // the oldest request's place in pending_
  size_t count_ = 0;
  uint64_t copies_sent_ = 0;
  bool heard_from_peer_ = false;  // an SNMP message has come from the peer
  Message stray_;  // a datagram with ID 0, decoded before a judge takes it
};

}  // namespace snmp
