// A fake transport and a fake clock under snmp::Connection, so that its
// timing rules (copies, deadlines, the window of GETs in flight, which
// answer is taken) run in fake milliseconds, without sockets or sleeping.
// The test's agent is a function that sees every datagram the connection
// sends, at the fake time it is sent, and schedules answers (or refusals)
// some fake milliseconds later. Answers are encoded with the client's own
// BER writer: these tests are about timing, not about the codec.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "snmp/client.h"
#include "snmp/connection.h"
#include "snmp/message.h"
#include "snmp/transport.h"

namespace snmptest {

using std::chrono::milliseconds;

class FakeClock final : public snmp::Clock {
 public:
  snmp::TimePoint Now() const override { return now_; }
  // Moves the clock on to `t`; never back.
  void AdvanceTo(snmp::TimePoint t) {
    if (t > now_) now_ = t;
  }
  // Fake time since the clock was made.
  milliseconds Elapsed() const {
    return std::chrono::duration_cast<milliseconds>(now_ - start_);
  }
  snmp::TimePoint At(milliseconds since_start) const { return start_ + since_start; }

 private:
  snmp::TimePoint start_ = snmp::TimePoint(std::chrono::hours(1000));
  snmp::TimePoint now_ = start_;
};

// A datagram the connection sent, decoded.
struct FakeRequest {
  milliseconds at{0};     // fake time of the send
  int32_t id = 0;
  uint8_t pdu = 0;
  std::vector<snmp::Oid> names;
  int copy = 0;           // earlier sends of the same request ID
  size_t index = 0;       // its place among all datagrams sent
};

class FakeNetwork {
 public:
  // Called at each send; may Answer, Deliver or Refuse.
  std::function<void(FakeNetwork&, const FakeRequest&)> agent;

  FakeClock clock;
  std::vector<FakeRequest> sent;  // every datagram sent, in order
  std::string opened_host;
  uint16_t opened_port = 0;
  bool opened_ipv4_only = false;

  // A datagram that reaches the connection `delay` after now.
  void Deliver(milliseconds delay, std::vector<uint8_t> datagram);
  // A refusal (ICMP port unreachable) seen by the receive `delay` after now.
  void Refuse(milliseconds delay);

  // An answer to `r` (or with request ID `id` naming `names`): INTEGER
  // value(i) for binding i, with `error_status` and `error_index`.
  static std::vector<uint8_t> Response(const FakeRequest& r, std::function<int32_t(size_t)> value,
                                       int32_t error_status = 0, int32_t error_index = 0);
  static std::vector<uint8_t> Response(int32_t id, const std::vector<snmp::Oid>& names,
                                       std::function<int32_t(size_t)> value,
                                       int32_t error_status = 0, int32_t error_index = 0);

  // The first-send times of each request ID, in order of first send.
  std::vector<FakeRequest> FirstSends() const;

  // A transport on this network; the network must outlive it.
  std::unique_ptr<snmp::Transport> MakeTransport();

  // A v2c client whose connection runs on this network, opened: community
  // "public", at most 90 OIDs a GET, `timeout`, 1 + `retries` waits.
  snmp::Client Client(milliseconds timeout, int retries = 0);

  // Scheduled events, by fake arrival time (FIFO for ties).
  struct Event {
    snmp::TimePoint at;
    bool refusal = false;
    std::vector<uint8_t> datagram;
  };
  std::deque<Event> events;
};

// A value that names a binding's place: 1000 * (place + 1).
inline int32_t CellValue(size_t i) { return static_cast<int32_t>(1000 * (i + 1)); }

}  // namespace snmptest
