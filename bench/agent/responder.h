// Answers the requests of one SNMP v2c community from a SyntheticOlt and
// counts them by kind: GETBULK pages, GETs of the authorisation columns, GETs
// of the status column, GETs of the receive-power column, other GETs and
// everything else.
//
//   GetRequest      each name's object, or noSuchObject / noSuchInstance
//   GetNextRequest  each name's successor, or endOfMibView
//   GetBulkRequest  non-repeaters names get one successor each, the others
//                   max-repetitions successors, repetition by repetition, in
//                   OID order; endOfMibView past the last object. Repetitions
//                   stop early once the response nears 60,000 bytes, or once
//                   a whole repetition is endOfMibView.
// Requests of another version or community, and other PDUs, get no answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/agent/synthetic_olt.h"
#include "snmp/message.h"

namespace bench {

// Requests of one kind, and how many OIDs each carried.
struct RequestCount {
  uint64_t requests = 0;
  uint64_t oids = 0;                     // variable bindings in the requests
  uint64_t answered_bindings = 0;        // variable bindings in the responses
  std::map<uint32_t, uint64_t> per_request;  // OIDs in one request -> requests

  void Add(uint32_t request_oids, uint32_t response_bindings);
};

struct RequestCounts {
  RequestCount walk_pages;   // GETBULK
  RequestCount auth_gets;    // GETs of the authorisation table's six data columns only
  RequestCount status_gets;  // GETs of the status column only
  RequestCount power_gets;   // GETs of the receive-power column only
  RequestCount other_gets;   // any other GET
  RequestCount getnexts;
  uint64_t ignored = 0;      // undecodable, other version or community, other PDU

  // One line per kind, "<kind> requests=<n> oids=<n> answered=<n>
  // per_request=<oids>x<requests>,...", and "ignored=<n>".
  std::string Format() const;
};

class Responder {
 public:
  Responder(const SyntheticOlt& olt, std::string community)
      : olt_(olt), community_(std::move(community)) {}

  // Fills `out` (cleared first) with the response to the datagram; false when
  // it gets none.
  bool Answer(const uint8_t* datagram, size_t size, std::vector<uint8_t>& out);

  const RequestCounts& counts() const { return counts_; }
  void ResetCounts() { counts_ = RequestCounts(); }

 private:
  void AnswerGet(std::vector<uint8_t>& out);
  void AnswerGetNext(std::vector<uint8_t>& out);
  void AnswerGetBulk(std::vector<uint8_t>& out);
  RequestCount& GetKind();
  // Appends the object at `i`, or endOfMibView under `name` when i is past the end.
  void AppendAt(std::vector<uint8_t>& out, size_t i, std::span<const uint32_t> name);

  const SyntheticOlt& olt_;
  std::string community_;
  RequestCounts counts_;
  snmp::Message request_;
  std::vector<std::vector<uint32_t>> names_;  // the request's names, as arcs
};

}  // namespace bench
