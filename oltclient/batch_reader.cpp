#include "oltclient/batch_reader.h"

#include <algorithm>
#include <span>
#include <utility>


namespace oltclient {

BatchReader::BatchReader(Fiberhome& client, std::vector<std::string_view> columns,
                         std::vector<uint32_t> ids)
    : client_(client), ids_(std::move(ids)), rows_per_batch_(kOidsPerRequest / columns.size()) {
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

core::Status BatchReader::ReadNext() {
  first_row_ = next_row_;
  rows_ = std::min(rows_per_batch_, ids_.size() - next_row_);
  next_row_ += rows_;
  if (!columns_status_.ok()) return columns_status_;

  const core::Status opened = snmp::Connect(client_.Snmp);
  if (!opened.ok()) return opened;
  const core::Status got =
      snmp::GetCells(client_.Snmp, columns_, std::span(ids_).subspan(first_row_, rows_), &bindings_);
  // Closing a UDP socket sends nothing: the OLT sees the same traffic, and
  // a large OLT no longer needs a descriptor per batch.
  snmp::Close(client_.Snmp.Conn);
  return got;
}

}  // namespace oltclient
