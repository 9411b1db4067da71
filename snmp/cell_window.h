// Table cells read batch after batch with up to a window of GETs in flight
// on one connection: over a long round trip the waits overlap, while the
// agent still gets the same datagrams, in the same order, as from reads one
// after the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "snmp/client.h"
#include "snmp/message.h"
#include "snmp/oid.h"

namespace snmp {

// The most GETs of one CellWindow in flight at once.
inline constexpr size_t kMaxGetsInFlight = 4;

// Reads the cells of `rows`, `rows_per_batch` rows a GET (at least 1; the
// last holds what is left), each row asking for every one of `columns` in order: the
// requests GetCells would send batch after batch, sent in that order on the
// connection `c.Conn` holds when the window is made, with its options.
// Each GET starts a request-ID sequence of its own (a fresh random ID), is
// sent and answered as in GetCells (copies a third and two thirds into its
// wait, 1 + Retries waits, its own deadline) and is matched to its answer by
// that ID, so answers may come in any order; batches are handed out in
// order.
//
// The window of GETs in flight starts at 1 and grows by one after each
// round of as many answers as the window, none of whose requests needed a
// copy or a further attempt, up to kMaxGetsInFlight. At the first copy or
// attempt it falls to 1 and stays there for the rest of the window: an
// agent that answers slowly, loses datagrams or drops what comes while it
// serves another request then sees one request at a time, and the copies
// of the requests in flight go out one request at a time (Connection).
// tooBig (error-status 1) to a GET sent while another was in flight brings
// the window to 1 as well, and that GET and the ones after it go again, one
// at a time (the answers of those given up are dropped); tooBig to a GET
// sent alone fails it. After a failure nothing more is sent, and requests
// still in flight are given up: their answers are dropped like any stray.
//
// `columns` and `rows` must outlive the window; the connection is kept by
// the window. Not thread safe.
class CellWindow {
 public:
  CellWindow(Client& c, const std::vector<OidPrefix>& columns, std::span<const uint32_t> rows,
             size_t rows_per_batch);
  ~CellWindow();
  CellWindow(const CellWindow&) = delete;
  CellWindow& operator=(const CellWindow&) = delete;

  // Whether every batch has been handed out.
  bool done() const { return delivered_ == batches_; }

  // Hands out the next batch: its bindings, in order, put in `*bindings`
  // (its elements reused, as in GetCells). Fails with the error GetCells
  // would have given that batch, after every earlier batch was handed out;
  // a failure is final (every later call returns it). Call only while
  // !done().
  core::Status Next(std::vector<VarBind>* bindings);

  // GETs allowed in flight now: 1 .. kMaxGetsInFlight.
  size_t window() const { return window_; }

 private:
  // One GET in flight: what it asks for and the message its answer is
  // decoded into.
  struct Batch {
    std::span<const uint32_t> rows;
    Message response;
    bool crowded = false;  // another GET was in flight with it
  };

  core::Status SendNext();
  void GiveUp(core::Status failure);

  ConnectionHandle connection_;
  const std::vector<OidPrefix>& columns_;
  std::span<const uint32_t> rows_;
  size_t rows_per_batch_;
  size_t batches_;
  size_t sent_ = 0;       // batches sent so far
  size_t delivered_ = 0;  // batches handed out so far
  size_t window_ = 1;
  size_t round_ = 0;           // answers in the current round of the window
  bool fell_ = false;          // a copy or tooBig brought the window to one for good
  uint64_t copies_seen_ = 0;   // the connection's count of copies at the round's start
  core::Status failure_ = core::Status::Ok();
  size_t failed_batch_ = SIZE_MAX;  // the batch `failure_` belongs to
  std::array<Batch, kMaxGetsInFlight> in_flight_;  // batch b in in_flight_[b % size]
};

}  // namespace snmp
