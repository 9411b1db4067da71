/*
 * Runs a connection's traffic through an in-memory event queue on a fake clock. Send decodes and
 * logs each datagram, then calls the agent in the same call, which may queue answers or refusals
 * at later fake times. Receive takes the earliest queued event and moves the clock to it, or to
 * the deadline if nothing is due. Within this code only Receive moves time on, so a wait costs no
 * real time. The transport, the agent and the test share the network's clock, log and queue.
 */
#include "fake_network.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "snmp/ber.h"

namespace snmptest {
namespace {

class FakeTransport final : public snmp::Transport {
 public:
  explicit FakeTransport(FakeNetwork& net) : net_(net) {}

  core::Status Open(const std::string& host, uint16_t port, bool ipv4_only) override {
    net_.opened_host = host;
    net_.opened_port = port;
    net_.opened_ipv4_only = ipv4_only;
    open_ = true;
    return core::Status::Ok();
  }
  bool is_open() const override { return open_; }

  snmp::SendOutcome Send(const uint8_t* data, size_t size, std::string* error) override {
    if (!open_) {
      *error = "send: socket is closed";
      return snmp::SendOutcome::kFailed;
    }
    snmp::Message m;
    // A datagram that fails to decode is still logged and shown to the agent, with ID 0, PDU 0 and
    // no names.
    FakeRequest r;
    if (snmp::DecodeMessage(data, size, &m).ok()) {
      r.id = m.request_id;
      r.pdu = m.pdu_type;
      for (const snmp::VarBind& b : m.bindings) r.names.push_back(b.name);
    }
    r.at = net_.clock.Elapsed();
    r.index = net_.sent.size();
    // Counted before this request joins the log, so the first send of an ID gets 0 and its second
    // resend gets 2.
    r.copy = static_cast<int>(std::count_if(net_.sent.begin(), net_.sent.end(),
                                            [&](const FakeRequest& s) { return s.id == r.id; }));
    net_.sent.push_back(r);
    if (net_.agent) net_.agent(net_, r);
    return snmp::SendOutcome::kSent;
  }

  snmp::ReceiveOutcome Receive(uint8_t* buffer, size_t capacity, snmp::TimePoint deadline,
                               size_t* size, std::string*) override {
    // min_element returns the first of equal minima and events are appended at the back, so ties
    // leave in the order they were queued.
    auto next = std::min_element(net_.events.begin(), net_.events.end(),
                                 [](const auto& a, const auto& b) { return a.at < b.at; });
    // An event exactly at the deadline still arrives: with a deadline of 100 ms, one at 101 stays
    // queued and the clock stops at 100. Taking the later of deadline and now lets a receive whose
    // deadline has passed still collect what is already due.
    if (next == net_.events.end() || next->at > std::max(deadline, net_.clock.Now())) {
      net_.clock.AdvanceTo(deadline);
      return snmp::ReceiveOutcome::kTimedOut;
    }
    net_.clock.AdvanceTo(next->at);
    // Moved out first, because erase invalidates the iterator.
    FakeNetwork::Event event = std::move(*next);
    net_.events.erase(next);
    if (event.refusal) return snmp::ReceiveOutcome::kRefused;
    *size = std::min(capacity, event.datagram.size());
    std::memcpy(buffer, event.datagram.data(), *size);
    return snmp::ReceiveOutcome::kDatagram;
  }

  void SetReceiveSlice(milliseconds) override {}
  void Close() override { open_ = false; }

 private:
  FakeNetwork& net_;
  bool open_ = false;
};

}  // namespace

void FakeNetwork::Deliver(milliseconds delay, std::vector<uint8_t> datagram) {
  events.push_back({clock.Now() + delay, false, std::move(datagram)});
}

void FakeNetwork::Refuse(milliseconds delay) { events.push_back({clock.Now() + delay, true, {}}); }

std::vector<uint8_t> FakeNetwork::Response(const FakeRequest& r,
                                           std::function<int32_t(size_t)> value,
                                           int32_t error_status, int32_t error_index) {
  return Response(r.id, r.names, std::move(value), error_status, error_index);
}

std::vector<uint8_t> FakeNetwork::Response(int32_t id, const std::vector<snmp::Oid>& names,
                                           std::function<int32_t(size_t)> value,
                                           int32_t error_status, int32_t error_index) {
  namespace ber = snmp::ber;
  std::vector<uint8_t> out;
  const size_t message = ber::BeginElement(out, 0x30);
  ber::AppendInt32(out, 0x02, snmp::kVersion2c);
  ber::AppendOctetString(out, "public");
  const size_t pdu = ber::BeginElement(out, snmp::kResponse);
  ber::AppendInt32(out, 0x02, id);
  ber::AppendInt32(out, 0x02, error_status);
  ber::AppendInt32(out, 0x02, error_index);
  const size_t list = ber::BeginElement(out, 0x30);
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t bind = ber::BeginElement(out, 0x30);
    snmp::AppendOid(out, names[i]);
    ber::AppendInt32(out, 0x02, value(i));
    ber::EndElement(out, bind);
  }
  // Elements close from the inside out, since each outer length counts the finished bytes within
  // it.
  ber::EndElement(out, list);
  ber::EndElement(out, pdu);
  ber::EndElement(out, message);
  return out;
}

std::vector<FakeRequest> FakeNetwork::FirstSends() const {
  std::vector<FakeRequest> first;
  for (const FakeRequest& r : sent) {
    if (r.copy == 0) first.push_back(r);
  }
  return first;
}

std::unique_ptr<snmp::Transport> FakeNetwork::MakeTransport() {
  return std::make_unique<FakeTransport>(*this);
}

snmp::Client FakeNetwork::Client(milliseconds timeout, int retries) {
  snmp::Client c;
  c.Target = "127.0.0.1";
  c.Port = 161;
  c.Community = "public";
  c.Version = snmp::kVersion2c;
  c.Timeout = timeout;
  c.Retries = retries;
  c.MaxOids = 90;
  snmp::Options o;
  o.community = c.Community;
  o.version = c.Version;
  o.timeout = timeout;
  // The first wait counts as an attempt, so 2 retries make 3.
  o.attempts = retries + 1;
  o.max_oids = c.MaxOids;
  o.max_repetitions = 50;
  o.max_walk_bindings = snmp::kDefaultMaxWalkBindings;
  auto conn = std::make_shared<snmp::Connection>(o, MakeTransport(), clock);
  if (conn->Open(c.Target, c.Port, true).ok()) c.Conn = std::move(conn);
  return c;
}

}  // namespace snmptest
