#include "snmp/connection.h"

#include <memory>
#include <random>

namespace snmp {
namespace {

// The largest UDP payload, so no response is ever cut.
constexpr size_t kDatagramCapacity = 65535;
// Copies of a request sent within one wait, the first included.
constexpr int kSendsPerWait = 3;
// Added to the time-out's text when the agent's host refused a datagram.
constexpr const char* kRefusedReason = ": port refused by the agent";

// A request ID in 1 .. kMaxRequestId.
int32_t RandomRequestId() {
  static std::mt19937 generator = [] {
    std::seed_seq::result_type entropy = 0;
    try {
      entropy = std::random_device{}();
    } catch (...) {
      // No entropy source: the clock below still varies between processes.
    }
    auto now = static_cast<std::seed_seq::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{entropy, now};
    return std::mt19937(seed);
  }();
  return std::uniform_int_distribution<int32_t>(1, kMaxRequestId)(generator);
}

// Whether the datagram is a Response PDU with the ID `request_id` or 0,
// decoded into `response` when it is. The ID is read first, from the header
// alone, so a stray datagram costs a few dozen bytes of decoding whatever
// its size.
bool IsResponse(const uint8_t* datagram, size_t size, int32_t request_id, Message* response) {
  int32_t id = 0;
  return PeekRequestId(datagram, size, &id) && (id == request_id || id == 0) &&
         DecodeMessage(datagram, size, response).ok() && response->pdu_type == kResponse;
}

}  // namespace

core::Status Connection::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  core::Status s = own_.Open(host, port, ipv4_only);
  if (s.ok()) next_request_id_ = RandomRequestId();
  return s;
}

void Connection::Attach(std::shared_ptr<SharedSocket> shared) {
  own_.Close();
  shared_ = std::move(shared);
  next_request_id_ = RandomRequestId();
}

core::Status Connection::Exchange(const Encoder& encode, const Judge& judge, int attempts,
                                  std::chrono::milliseconds timeout, Message* response) {
  // Reused by every exchange of the process (a client is used by one
  // thread): no allocation per request.
  static std::vector<uint8_t> request;
  static std::unique_ptr<uint8_t[]> datagram(new uint8_t[kDatagramCapacity]);

  UdpSocket& sock = *socket();
  if (closed_ || !sock.is_open()) return core::Status::Error(core::Code::kNetwork, "connection is closed");
  const int32_t request_id = next_request_id_;
  next_request_id_ = NextRequestId(request_id);

  request.clear();
  core::Status s = encode(request, request_id);
  if (!s.ok()) return s;

  if (attempts < 1) attempts = 1;
  // A copy goes out when nothing has answered a third, and again two thirds,
  // of the wait after the first: one lost datagram costs a third of the wait
  // instead of the request, and an agent that answers in time sees one.
  const std::chrono::steady_clock::duration copy_interval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout) / kSendsPerWait;
  // Half a copy interval of waiting happens inside the receive call: an
  // answer in time costs a send and a receive.
  sock.SetReceiveSlice(std::chrono::duration_cast<std::chrono::milliseconds>(copy_interval / 2));
  // A refusal (ICMP port unreachable: an agent restarting, say) is no
  // answer; the wait goes on, and only its reason changes.
  bool refused = false;
  std::string error;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    SendOutcome sent = sock.Send(request.data(), request.size(), &error);
    if (sent == SendOutcome::kFailed) return core::Status::Error(core::Code::kNetwork, error);
    refused = refused || sent == SendOutcome::kRefused;
    const auto sent_at = std::chrono::steady_clock::now();
    const auto deadline = sent_at + timeout;
    int sends = 1;
    for (;;) {
      const bool copy_due = sends < kSendsPerWait && copy_interval.count() > 0;
      const auto wait_until = copy_due ? sent_at + sends * copy_interval : deadline;
      size_t size = 0;
      ReceiveOutcome got =
          sock.Receive(datagram.get(), kDatagramCapacity, wait_until, &size, &error);
      if (got == ReceiveOutcome::kFailed) return core::Status::Error(core::Code::kNetwork, error);
      if (got == ReceiveOutcome::kDatagram &&
          IsResponse(datagram.get(), size, request_id, response)) {
        core::Status verdict = judge(*response);
        if (verdict.ok() || response->request_id == request_id) return verdict;
        // ID 0 on an answer that is not this request's: a stray.
      }
      refused = refused || got == ReceiveOutcome::kRefused;
      // Stray, garbled or stale datagrams are dropped and the wait goes on;
      // the clock is read after each, so no stream of them can hold off a
      // copy or the end of the wait.
      if (got != ReceiveOutcome::kTimedOut && std::chrono::steady_clock::now() < wait_until) {
        continue;
      }
      if (!copy_due) break;
      sent = sock.Send(request.data(), request.size(), &error);
      if (sent == SendOutcome::kFailed) return core::Status::Error(core::Code::kNetwork, error);
      refused = refused || sent == SendOutcome::kRefused;
      ++sends;
    }
  }
  return core::Status::Error(core::Code::kTimeout,
                             "request timeout after " + std::to_string(timeout.count()) +
                                 " ms (" + std::to_string(attempts - 1) + " retries)" +
                                 (refused ? kRefusedReason : ""));
}

void Connection::Close() {
  closed_ = true;
  own_.Close();
  shared_.reset();
}

}  // namespace snmp
