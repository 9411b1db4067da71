// The GETs of the library's queries: rows of a table read batch after batch.
// Every row asks for the same columns, each OID a column's text followed by
// the row's index in unsigned decimal; a batch holds as many whole rows as
// fit in kOidsPerRequest OIDs. The batches' GETs go on one IPv4 connection,
// opened before the first and closed after the last or at the first
// failure, with up to a window of them in flight (snmp::CellWindow); each
// starts a request-ID sequence of its own, as a connection of its own would.
//
// Internal to the library (auth.cpp, onu.cpp and signal.cpp). Not thread safe; the client
// is used only inside ReadNext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"
#include "snmp/cell_window.h"

namespace oltclient {

// OIDs per GET request of the library's queries. The sensor sets the
// client's per-request maximum (snmp::Client::MaxOids) to this value.
inline constexpr size_t kOidsPerRequest = 90;

class BatchReader {
 public:
  // Reads the rows `ids`, in order, each asking for `columns` in order. The
  // column texts end in a dot; there are 1 to kOidsPerRequest of them. With
  // `on_open_connection`, the batches go on the connection the client holds
  // at the first ReadNext (the caller's, which it opened) instead of a new one.
  BatchReader(Fiberhome& client, std::vector<std::string_view> columns,
              std::vector<uint32_t> ids, bool on_open_connection = false);
  ~BatchReader();
  // Movable only before the first ReadNext: the window reads the columns
  // and ids in place.
  BatchReader(BatchReader&&) = default;
  BatchReader& operator=(BatchReader&&) = delete;

  size_t row_count() const { return ids_.size(); }
  size_t rows_per_batch() const { return rows_per_batch_; }
  // True once every row has been asked for.
  bool done() const { return next_row_ == ids_.size(); }

  // Reads the next batch: the columns of the next rows_per_batch() rows
  // (fewer in the last batch). The first call opens the connection on the
  // client, IPv4-only (the client's connection is then this one), unless the reader
  // goes on the open one. Returns the GET's
  // error; sending nothing, the open error of a connection that cannot be
  // opened, or the error of a column text that is no OID. A failure is
  // final: later calls return it. Prints nothing. Call only while !done().
  core::Status ReadNext();

  // The batch read last: its first row (a place in `ids`), its number of
  // rows, and the response's bindings in the order they came, however many.
  // Valid until the next ReadNext.
  size_t first_row() const { return first_row_; }
  size_t rows() const { return rows_; }
  const std::vector<snmp::VarBind>& bindings() const { return bindings_; }

 private:
  Fiberhome& client_;
  std::vector<snmp::OidPrefix> columns_;  // encoded once, for every batch
  core::Status columns_status_ = core::Status::Ok();  // why a column text is no OID
  std::vector<uint32_t> ids_;
  size_t rows_per_batch_;
  bool on_open_connection_;
  size_t next_row_ = 0;
  size_t first_row_ = 0;
  size_t rows_ = 0;
  std::vector<snmp::VarBind> bindings_;  // reused from batch to batch
  snmp::ConnectionHandle connection_;    // open from the first batch to the last
  std::unique_ptr<snmp::CellWindow> window_;
  core::Status failure_ = core::Status::Ok();
};

}  // namespace oltclient
