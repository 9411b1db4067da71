/*
 * Cuts the row list into batches and pulls the bindings of each from a CellWindow, which the first
 * ReadNext creates once the connection is open. The first failed open or read stays in failure_,
 * and later calls return it.
 */
#include "oltclient/batch_reader.h"

#include <algorithm>
#include <utility>


namespace oltclient {

BatchReader::BatchReader(Fiberhome& client, std::vector<std::string_view> columns,
                         std::vector<uint32_t> ids, bool on_open_connection)
    : client_(client),
      ids_(std::move(ids)),
      rows_per_batch_(kOidsPerRequest / columns.size()),
      on_open_connection_(on_open_connection) {
  for (std::string_view column : columns) {
    column.remove_suffix(1);  // the dot before the index
    auto prefix = snmp::EncodeOidPrefix(column);
    if (!prefix.ok()) {
      columns_status_ = prefix.status();
      return;
    }
    columns_.push_back(std::move(prefix).value());
  }
}

BatchReader::~BatchReader() {
  window_.reset();
  snmp::Close(connection_);
}

core::Status BatchReader::ReadNext() {
  first_row_ = next_row_;
  // With 6 columns a batch is 90 / 6 = 15 rows, so 40 ids are read as 15, 15 and 10.
  rows_ = std::min(rows_per_batch_, ids_.size() - next_row_);
  next_row_ += rows_;
  if (!columns_status_.ok()) return columns_status_;
  if (!failure_.ok()) return failure_;

  if (!window_) {
    const core::Status opened =
        on_open_connection_ ? core::Status::Ok() : snmp::ConnectIPv4(client_.Snmp);
    if (!opened.ok()) {
      failure_ = opened;
      return opened;
    }
    // The reader keeps its own handle, so it closes the connection it read on even if the client's
    // Conn is replaced meanwhile.
    connection_ = client_.Snmp.Conn;
    window_ = std::make_unique<snmp::CellWindow>(client_.Snmp, columns_, ids_, rows_per_batch_);
  }
  failure_ = window_->Next(&bindings_);
  if (!failure_.ok() || window_->done()) {
    // Answers still on their way to a closed socket are never read; closing a
    // UDP socket sends nothing.
    window_.reset();
    snmp::Close(connection_);
  }
  return failure_;
}

}  // namespace oltclient
