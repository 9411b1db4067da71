#include "snmp/cell_window.h"

#include <algorithm>
#include <utility>

#include "snmp/connection.h"
#include "snmp/get_rules.h"

namespace snmp {

static_assert(kMaxGetsInFlight <= Connection::kMaxInFlight,
              "a connection holds the whole window in flight");

CellWindow::CellWindow(Client& c, const std::vector<OidPrefix>& columns,
                       std::span<const uint32_t> rows, size_t rows_per_batch)
    : connection_(c.Conn),
      columns_(columns),
      rows_(rows),
      rows_per_batch_(std::max<size_t>(rows_per_batch, 1)),
      batches_((rows.size() + rows_per_batch_ - 1) / rows_per_batch_) {
  if (connection_) copies_seen_ = connection_->copies_sent();
}

CellWindow::~CellWindow() {
  if (connection_) connection_->GiveUpInFlight();
}

core::Status CellWindow::SendNext() {
  Batch& batch = in_flight_[sent_ % in_flight_.size()];
  const size_t first = sent_ * rows_per_batch_;
  batch.rows = rows_.subspan(first, std::min(rows_per_batch_, rows_.size() - first));
  const size_t count = columns_.size() * batch.rows.size();
  const Options& o = connection_->options();
  if (core::Status s = CheckGet(o, count); !s.ok()) return s;
  batch.response.bindings.reserve(count);
  batch.response.error_status = 0;
  batch.crowded = connection_->in_flight() > 0;
  // The requests already in flight have company from now on.
  for (size_t b = delivered_; b < sent_; ++b) in_flight_[b % in_flight_.size()].crowded = true;
  const std::vector<OidPrefix>& columns = columns_;
  const std::span<const uint32_t> rows = batch.rows;
  return connection_->Send(
      [&](std::vector<uint8_t>& out, int32_t id) {
        AppendGetCellsRequest(out, o.version, o.community, id, columns, rows);
        return core::Status::Ok();
      },
      // The batch outlives its request in flight: the judge looks at it.
      [this, &batch](const Message& answer) {
        return CheckCellNames(answer, columns_, batch.rows);
      },
      o.attempts, o.timeout, &batch.response, /*fresh_id=*/true);
}

void CellWindow::GiveUp(core::Status failure) {
  failure_ = std::move(failure);
  window_ = 1;
  if (connection_) connection_->GiveUpInFlight();
}

core::Status CellWindow::Next(std::vector<VarBind>* bindings) {
  if (failed_batch_ <= delivered_) return failure_;
  if (!connection_) {
    failed_batch_ = delivered_;
    GiveUp(core::Status::Error(core::Code::kConnect, "no connection to the agent"));
    return failure_;
  }
  // Fill the window; a batch that cannot be sent fails in its turn, after
  // the ones before it.
  // Nothing more goes out once a request in flight has failed: the window
  // ends with it.
  while (failed_batch_ == SIZE_MAX && sent_ < batches_ &&
         connection_->in_flight() < window_ && !connection_->AnyFailed()) {
    if (core::Status s = SendNext(); !s.ok()) {
      failed_batch_ = sent_;
      failure_ = std::move(s);
      window_ = 1;
      break;
    }
    ++sent_;
  }
  if (failed_batch_ == delivered_) {
    GiveUp(failure_);
    return failure_;
  }

  Batch& batch = in_flight_[delivered_ % in_flight_.size()];
  core::Status got = connection_->AwaitOldest();
  if (!got.ok() && batch.response.error_status == kTooBig && batch.crowded) {
    // An agent may run out of room only while it holds several requests:
    // the window falls to one for good, and this batch and those after it
    // go again, one at a time.
    connection_->GiveUpInFlight();
    window_ = 1;
    fell_ = true;
    sent_ = delivered_;
    if (core::Status s = SendNext(); !s.ok()) {
      failed_batch_ = delivered_;
      GiveUp(std::move(s));
      return failure_;
    }
    ++sent_;
    got = connection_->AwaitOldest();
  }
  if (!got.ok()) {
    failed_batch_ = delivered_;
    GiveUp(std::move(got));
    return failure_;
  }
  ++delivered_;
  // The window grows by one after a round of as many clean answers as it
  // allows, and falls back to one request at the first copy or attempt;
  // answers to requests sent before the fall make no round of the new
  // window.
  if (connection_->copies_sent() != copies_seen_) {
    copies_seen_ = connection_->copies_sent();
    window_ = 1;
    fell_ = true;
  } else if (!fell_ && ++round_ == window_) {
    window_ = std::min(window_ + 1, kMaxGetsInFlight);
    round_ = 0;
  }
  bindings->swap(batch.response.bindings);
  return core::Status::Ok();
}

}  // namespace snmp
