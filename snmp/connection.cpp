#include "snmp/connection.h"

#include "snmp/udp.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>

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

// A span of time as a reader counts it: whole seconds in seconds.
std::string DurationText(std::chrono::milliseconds span) {
  const auto ms = span.count();
  return ms > 0 && ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

core::Status ClosedError() {
  return core::Status::Error(core::Code::kNetwork, "connection is closed");
}

// A datagram shared by every wait of the process (a connection is used by
// one thread): no allocation per request.
uint8_t* ReceiveBuffer() {
  static std::unique_ptr<uint8_t[]> datagram(new uint8_t[kDatagramCapacity]);
  return datagram.get();
}

}  // namespace

Connection::Connection(Options options)
    : Connection(std::move(options), std::make_unique<UdpSocket>(), SteadyClock()) {}

Connection::Connection(Options options, std::unique_ptr<Transport> transport, const Clock& clock)
    : options_(std::move(options)), transport_(std::move(transport)), clock_(clock) {}

core::Status Connection::Open(const std::string& host, uint16_t port, bool ipv4_only) {
  core::Status s = transport_->Open(host, port, ipv4_only);
  if (s.ok()) next_request_id_ = RandomRequestId();
  return s;
}

core::Status Connection::Exchange(const Encoder& encode, const Judge& judge, int attempts,
                                  std::chrono::milliseconds timeout, Message* response) {
  if (count_ != 0) {
    return core::Status::Error(core::Code::kInvalidArgument, "requests already in flight");
  }
  if (core::Status s = Send(encode, judge, attempts, timeout, response); !s.ok()) return s;
  return AwaitOldest();
}

TimePoint Connection::Pending::Due(bool held) const {
  if (held) return attempt + 1 == attempts ? sent_at + timeout : TimePoint::max();
  if (sends < kSendsPerWait && copy_interval.count() > 0) return sent_at + sends * copy_interval;
  return sent_at + timeout;
}

bool Connection::AnyFailed() const {
  for (size_t k = 0; k < count_; ++k) {
    const Pending& p = pending_[(first_ + k) % kMaxInFlight];
    if (p.settled && !p.verdict.ok()) return true;
  }
  return false;
}

bool Connection::IdInFlight(int32_t id) {
  for (size_t k = 0; k < count_; ++k) {
    if (At(k).id == id) return true;
  }
  return false;
}

core::Status Connection::Send(const Encoder& encode, Judge judge, int attempts,
                              std::chrono::milliseconds timeout, Message* response,
                              bool fresh_id) {
  Transport& sock = *transport_;
  if (closed_ || !sock.is_open()) return ClosedError();
  if (count_ == kMaxInFlight) {
    return core::Status::Error(core::Code::kInvalidArgument, "too many requests in flight");
  }
  int32_t id = next_request_id_;
  if (fresh_id) {
    do {
      id = RandomRequestId();
    } while (IdInFlight(id));
  } else {
    next_request_id_ = NextRequestId(id);
  }

  Pending& p = At(count_);
  p.datagram.clear();
  if (core::Status s = encode(p.datagram, id); !s.ok()) return s;
  p.id = id;
  p.judge = std::move(judge);
  p.response = response;
  p.attempts = attempts < 1 ? 1 : attempts;
  p.attempt = 0;
  p.sends = 1;
  p.datagrams = 1;
  p.timeout = timeout;
  // A copy goes out when nothing has answered a third, and again two thirds,
  // of the wait after the first: one lost datagram costs a third of the wait
  // instead of the request, and an agent that answers in time sees one.
  p.copy_interval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout) / kSendsPerWait;
  p.settled = false;
  p.verdict = core::Status::Ok();
  // Half a copy interval of waiting happens inside the receive call: an
  // answer in time costs a send and a receive.
  sock.SetReceiveSlice(std::chrono::duration_cast<std::chrono::milliseconds>(p.copy_interval / 2));

  std::string error;
  const SendOutcome sent = sock.Send(p.datagram.data(), p.datagram.size(), &error);
  if (sent == SendOutcome::kFailed) return core::Status::Error(core::Code::kNetwork, error);
  // A refusal (ICMP port unreachable: an agent restarting, say) is no
  // answer; the wait goes on, and only its reason changes.
  p.refused = sent == SendOutcome::kRefused;
  p.sent_at = clock_.Now();
  ++count_;
  return core::Status::Ok();
}

void Connection::Route(const uint8_t* datagram, size_t size) {
  // The ID is read first, from the header alone, so a stray datagram costs
  // a few dozen bytes of decoding whatever its size.
  int32_t id = 0;
  if (!PeekRequestId(datagram, size, &id)) return;
  heard_from_peer_ = true;
  if (id != 0) {
    for (size_t k = 0; k < count_; ++k) {
      Pending& p = At(k);
      if (p.id != id || p.settled) continue;
      if (DecodeMessage(datagram, size, p.response).ok() && p.response->pdu_type == kResponse) {
        p.verdict = p.judge(*p.response);
        p.settled = true;
      }
      return;
    }
    return;
  }
  // ID 0 answers whichever request it names, if any: it may also answer an
  // earlier one.
  if (!DecodeMessage(datagram, size, &stray_).ok() || stray_.pdu_type != kResponse) return;
  for (size_t k = 0; k < count_; ++k) {
    Pending& p = At(k);
    if (p.settled || !p.judge(stray_).ok()) continue;
    std::swap(*p.response, stray_);
    p.settled = true;
    return;
  }
}

core::Status Connection::FireTimers(TimePoint now) {
  Transport& sock = *transport_;
  std::string error;
  // Only the oldest unsettled request sends copies and further attempts:
  // an agent that drops what comes while it works gets them one at a time.
  bool older_unsettled = false;
  for (size_t k = 0; k < count_; ++k) {
    Pending& p = At(k);
    if (p.settled) continue;
    const bool held = older_unsettled;
    older_unsettled = true;
    if (p.Due(held) > now) continue;
    const bool copy_due = !held && p.sends < kSendsPerWait && p.copy_interval.count() > 0;
    if (held || (!copy_due && p.attempt + 1 == p.attempts)) {
      // What happened, in the reader's terms: how long, and how many
      // datagrams went unanswered. A connection that has never heard from
      // its peer, nor had a datagram refused by its host, says so by its
      // code: the usual cause is a community the agent drops without a word.
      p.verdict = core::Status::Error(
          heard_from_peer_ || p.refused ? core::Code::kTimeout : core::Code::kNoAnswer,
          "no answer in " + DurationText(p.timeout * p.attempts) + " to " +
              std::to_string(p.datagrams) + (p.datagrams == 1 ? " send" : " sends") +
              (p.refused ? kRefusedReason : ""));
      p.settled = true;
      continue;
    }
    const SendOutcome sent = sock.Send(p.datagram.data(), p.datagram.size(), &error);
    if (sent == SendOutcome::kFailed) return core::Status::Error(core::Code::kNetwork, error);
    p.refused = p.refused || sent == SendOutcome::kRefused;
    ++copies_sent_;
    ++p.datagrams;
    if (copy_due) {
      ++p.sends;
    } else {
      // The next wait, with copies of its own.
      ++p.attempt;
      p.sends = 1;
      p.sent_at = clock_.Now();
    }
  }
  return core::Status::Ok();
}

void Connection::FailAll(const core::Status& error) {
  for (size_t k = 0; k < count_; ++k) {
    Pending& p = At(k);
    if (p.settled) continue;
    p.verdict = error;
    p.settled = true;
  }
}

core::Status Connection::AwaitOldest() {
  if (count_ == 0) return core::Status::Error(core::Code::kInvalidArgument, "no request in flight");
  Pending& oldest = At(0);
  Transport& sock = *transport_;
  uint8_t* datagram = ReceiveBuffer();
  std::string error;
  while (!oldest.settled) {
    if (closed_ || !sock.is_open()) {
      FailAll(ClosedError());
      break;
    }
    auto due = TimePoint::max();
    bool older_unsettled = false;
    for (size_t k = 0; k < count_; ++k) {
      if (At(k).settled) continue;
      due = std::min(due, At(k).Due(older_unsettled));
      older_unsettled = true;
    }
    size_t size = 0;
    const ReceiveOutcome got = sock.Receive(datagram, kDatagramCapacity, due, &size, &error);
    if (got == ReceiveOutcome::kFailed) {
      FailAll(core::Status::Error(core::Code::kNetwork, error));
      break;
    }
    if (got == ReceiveOutcome::kDatagram) Route(datagram, size);
    if (got == ReceiveOutcome::kRefused) {
      for (size_t k = 0; k < count_; ++k) At(k).refused = true;
    }
    if (oldest.settled) break;
    // Stray, garbled or stale datagrams are dropped and the wait goes on;
    // the clock is read after each, so no stream of them can hold off a
    // copy or the end of a wait.
    const auto now = clock_.Now();
    if (got != ReceiveOutcome::kTimedOut && now < due) continue;
    if (core::Status s = FireTimers(now); !s.ok()) FailAll(s);
  }
  core::Status verdict = std::move(oldest.verdict);
  first_ = (first_ + 1) % kMaxInFlight;
  --count_;
  return verdict;
}

void Connection::Close() {
  closed_ = true;
  count_ = 0;
  transport_->Close();
}

}  // namespace snmp
