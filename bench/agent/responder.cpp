/*
 * Turns one request datagram into at most one response. Answer decodes it into request_, parses
 * the names into names_, opens the message, lets the handler for the PDU type append bindings,
 * then closes the lengths. Handlers find objects by index in the ordered olt_, where
 * object_count() stands for none, and copy bindings encoded beforehand. They also add to counts_,
 * which grows until ResetCounts. Since request_ and names_ are reused by each call, one Responder
 * handles one request at a time.
 */
#include "bench/agent/responder.h"

#include <algorithm>

#include "bench/agent/encode.h"
#include "snmp/ber.h"

namespace bench {
namespace {

// Soft because it is tested only between repetitions: the one that crosses it is still written
// whole.
constexpr size_t kResponseSoftLimit = 60000;

bool Under(std::span<const uint32_t> name, std::span<const uint32_t> prefix) {
  // The size test must come first, since std::equal reads prefix.size() arcs of name. It also
  // excludes the prefix itself.
  return name.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

// A row OID of one of the authorisation table's columns 2..7.
bool IsAuthDataOid(std::span<const uint32_t> name) {
  // The two arcs after the table's are column and row. Column 1 is left out, so a GET of it counts
  // under other_gets.
  constexpr size_t n = std::size(kAuthTableArcs);
  return name.size() == n + 2 && Under(name, kAuthTableArcs) && name[n] >= 2 && name[n] <= 7;
}

bool IsStatusOid(std::span<const uint32_t> name) {
  return name.size() == std::size(kStatusColumnArcs) + 1 && Under(name, kStatusColumnArcs);
}

bool IsRxPowerOid(std::span<const uint32_t> name) {
  return name.size() == std::size(kRxPowerColumnArcs) + 1 && Under(name, kRxPowerColumnArcs);
}

}  // namespace

void RequestCount::Add(uint32_t request_oids, uint32_t response_bindings) {
  ++requests;
  oids += request_oids;
  answered_bindings += response_bindings;
  // A size seen for the first time starts from zero.
  ++per_request[request_oids];
}

std::string RequestCounts::Format() const {
  std::string text;
  const std::pair<const char*, const RequestCount*> kinds[] = {
      {"walk_pages", &walk_pages}, {"auth_gets", &auth_gets},   {"status_gets", &status_gets},
      {"power_gets", &power_gets}, {"other_gets", &other_gets}, {"getnexts", &getnexts}};
  for (const auto& [kind, count] : kinds) {
    text += std::string(kind) + " requests=" + std::to_string(count->requests) +
            " oids=" + std::to_string(count->oids) +
            " answered=" + std::to_string(count->answered_bindings) + " per_request=";
    bool first = true;
    // The map is ordered, so sizes ascend: one request of 12 OIDs and three of 90 give 12x1,90x3.
    for (const auto& [oids, requests] : count->per_request) {
      if (!first) text += ',';
      first = false;
      text += std::to_string(oids) + 'x' + std::to_string(requests);
    }
    text += '\n';
  }
  text += "ignored=" + std::to_string(ignored) + '\n';
  return text;
}

bool Responder::Answer(const uint8_t* datagram, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  // Decoding comes first because the other tests read what it fills in. Refusing an empty list
  // also matters to GetKind, whose all_of tests would all hold for no names.
  if (!snmp::DecodeMessage(datagram, size, &request_).ok() ||
      request_.version != 1 /* v2c */ || request_.community != community_ ||
      request_.bindings.empty()) {
    ++counts_.ignored;
    return false;
  }
  names_.resize(request_.bindings.size());
  for (size_t i = 0; i < request_.bindings.size(); ++i) {
    // Names decode from BER, so they always parse.
    ParseOid(request_.bindings[i].name, &names_[i]);
  }
  ResponseWriter writer;
  writer.Begin(out, request_.version, request_.community, request_.request_id);
  switch (request_.pdu_type) {
    case snmp::kGetRequest: AnswerGet(out); break;
    case snmp::kGetNextRequest: AnswerGetNext(out); break;
    case snmp::kGetBulkRequest: AnswerGetBulk(out); break;
    default:
      ++counts_.ignored;
      // Begin has already written the header, so it is dropped again.
      out.clear();
      return false;
  }
  writer.End(out);
  return true;
}

RequestCount& Responder::GetKind() {
  // One name of another kind changes the class of the whole request: a GET mixing slot and status
  // OIDs counts under other_gets.
  const bool auth = std::all_of(names_.begin(), names_.end(),
                                [](const auto& n) { return IsAuthDataOid(n); });
  if (auth) return counts_.auth_gets;
  const bool status = std::all_of(names_.begin(), names_.end(),
                                  [](const auto& n) { return IsStatusOid(n); });
  if (status) return counts_.status_gets;
  const bool power = std::all_of(names_.begin(), names_.end(),
                                 [](const auto& n) { return IsRxPowerOid(n); });
  return power ? counts_.power_gets : counts_.other_gets;
}

void Responder::AnswerGet(std::vector<uint8_t>& out) {
  for (const std::vector<uint32_t>& name : names_) {
    const size_t i = olt_.Find(name);
    if (i < olt_.object_count()) {
      const std::string_view binding = olt_.EncodedBinding(i);
      out.insert(out.end(), binding.begin(), binding.end());
    } else {
      const bool known_column = Under(name, kAuthTableArcs) || Under(name, kStatusColumnArcs) ||
                                Under(name, kRxPowerColumnArcs);
      AppendExceptionBinding(out, name,
                             known_column ? snmp::ber::kNoSuchInstance : snmp::ber::kNoSuchObject);
    }
  }
  const auto n = static_cast<uint32_t>(names_.size());
  // Each name yields exactly one binding, found or not, so both counts are n.
  GetKind().Add(n, n);
}

void Responder::AppendAt(std::vector<uint8_t>& out, size_t i, std::span<const uint32_t> name) {
  if (i < olt_.object_count()) {
    const std::string_view binding = olt_.EncodedBinding(i);
    out.insert(out.end(), binding.begin(), binding.end());
  } else {
    AppendExceptionBinding(out, name, snmp::ber::kEndOfMibView);
  }
}

void Responder::AnswerGetNext(std::vector<uint8_t>& out) {
  // Successor is strictly greater, so naming an existing object returns the one after it.
  for (const std::vector<uint32_t>& name : names_) AppendAt(out, olt_.Successor(name), name);
  const auto n = static_cast<uint32_t>(names_.size());
  counts_.getnexts.Add(n, n);
}

void Responder::AnswerGetBulk(std::vector<uint8_t>& out) {
  const size_t count = names_.size();
  // GETBULK carries non-repeaters and max-repetitions where other PDUs have error-status and
  // error-index. Clamping keeps the loop below within names_: with 3 names, a value of 5 becomes 3
  // and leaves no repeaters.
  const size_t non_repeaters =
      static_cast<size_t>(std::clamp<int64_t>(request_.error_status, 0, static_cast<int64_t>(count)));
  const int32_t max_repetitions = std::max<int32_t>(request_.error_index, 0);
  uint32_t answered = 0;
  for (size_t k = 0; k < non_repeaters; ++k) {
    AppendAt(out, olt_.Successor(names_[k]), names_[k]);
    ++answered;
  }
  // Per repeater: the next object to hand out, and the last name handed out
  // (the request's at first), which an endOfMibView binding carries.
  std::vector<size_t> next;
  // These spans point into names_ and olt_, which must stay unchanged until the loop ends.
  std::vector<std::span<const uint32_t>> last;
  for (size_t k = non_repeaters; k < count; ++k) {
    next.push_back(olt_.Successor(names_[k]));
    last.push_back(names_[k]);
  }
  for (int32_t rep = 0; rep < max_repetitions && !next.empty(); ++rep) {
    // The first repetition is exempt, so a request with many names still gets a full row.
    if (rep > 0 && out.size() > kResponseSoftLimit) break;
    bool all_past_end = true;
    for (size_t k = 0; k < next.size(); ++k) {
      if (next[k] < olt_.object_count()) {
        all_past_end = false;
        last[k] = olt_.Name(next[k]);
      }
      AppendAt(out, next[k], last[k]);
      // Objects lie in OID order, so the next index is the successor and needs no new search. At
      // the end the index stays put and last[k] keeps the final name.
      if (next[k] < olt_.object_count()) ++next[k];
      ++answered;
    }
    // Tested after the row is written, so the client sees the end. A lone repeater with one object
    // left and max-repetitions 50 gets that object, then one endOfMibView, and answered is 2.
    if (all_past_end) break;
  }
  counts_.walk_pages.Add(static_cast<uint32_t>(count), answered);
}

}  // namespace bench
