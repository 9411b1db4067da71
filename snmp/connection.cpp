#include "snmp/connection.h"

#include <memory>
#include <mutex>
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
  static std::mutex mu;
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
  std::lock_guard<std::mutex> lock(mu);
  return std::uniform_int_distribution<int32_t>(1, kMaxRequestId)(generator);
}

// Whether the datagram is the response to `request_id`, decoded into
// `response` when it is. The ID is read first, from the header alone, so a
// stray datagram costs a few dozen bytes of decoding whatever its size.
bool IsResponse(const uint8_t* datagram, size_t size, int32_t request_id, Message* response) {
  int32_t id = 0;
  return PeekRequestId(datagram, size, &id) && (id == request_id || id == 0) &&
         DecodeMessage(datagram, size, response).ok();
}

}  // namespace

core::Status Connection::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  core::Status s = socket_.Open(host, port, ipv4_only);
  if (s.ok()) next_request_id_ = RandomRequestId();
  return s;
}

core::Status Connection::Exchange(const Encoder& encode, int attempts,
                                  std::chrono::milliseconds timeout, Message* response) {
  // Reused by every exchange of this thread: no allocation per request.
  thread_local std::vector<uint8_t> request;
  thread_local std::unique_ptr<uint8_t[]> datagram(new uint8_t[kDatagramCapacity]);

  if (!socket_.is_open()) return core::Status::Error("connection is closed");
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
  // A refusal (ICMP port unreachable: an agent restarting, say) is no
  // answer; the wait goes on, and only its reason changes.
  bool refused = false;
  std::string error;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    SendOutcome sent = socket_.Send(request.data(), request.size(), &error);
    if (sent == SendOutcome::kFailed) return core::Status::Error(error);
    refused = refused || sent == SendOutcome::kRefused;
    const auto sent_at = std::chrono::steady_clock::now();
    const auto deadline = sent_at + timeout;
    int sends = 1;
    for (;;) {
      const bool copy_due = sends < kSendsPerWait && copy_interval.count() > 0;
      const auto wait_until = copy_due ? sent_at + sends * copy_interval : deadline;
      size_t size = 0;
      ReceiveOutcome got =
          socket_.Receive(datagram.get(), kDatagramCapacity, wait_until, &size, &error);
      if (got == ReceiveOutcome::kFailed) return core::Status::Error(error);
      if (got == ReceiveOutcome::kDatagram &&
          IsResponse(datagram.get(), size, request_id, response)) {
        return core::Status::Ok();
      }
      refused = refused || got == ReceiveOutcome::kRefused;
      // Stray, garbled or stale datagrams are dropped and the wait goes on;
      // the clock is read after each, so no stream of them can hold off a
      // copy or the end of the wait.
      if (got != ReceiveOutcome::kTimedOut && std::chrono::steady_clock::now() < wait_until) {
        continue;
      }
      if (!copy_due) break;
      sent = socket_.Send(request.data(), request.size(), &error);
      if (sent == SendOutcome::kFailed) return core::Status::Error(error);
      refused = refused || sent == SendOutcome::kRefused;
      ++sends;
    }
  }
  return core::Status::Error("request timeout after " + std::to_string(timeout.count()) +
                             " ms (" + std::to_string(attempts - 1) + " retries)" +
                             (refused ? kRefusedReason : ""));
}

void Connection::Close() {
  socket_.Close();
}

}  // namespace snmp
