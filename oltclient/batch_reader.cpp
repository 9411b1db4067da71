#include "oltclient/batch_reader.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/console.h"

namespace fiberhome {

BatchReader::BatchReader(Fiberhome& client, std::vector<std::string_view> columns,
                         std::vector<uint32_t> ids)
    : client_(client),
      columns_(std::move(columns)),
      ids_(std::move(ids)),
      rows_per_batch_(kOidsPerRequest / columns_.size()) {}

core::Status BatchReader::ReadNext() {
  first_row_ = next_row_;
  rows_ = std::min(rows_per_batch_, ids_.size() - next_row_);
  next_row_ += rows_;

  // The strings keep their storage from the last batch: no allocation here
  // once the first batch has been built.
  oids_.resize(rows_ * columns_.size());
  auto oid = oids_.begin();
  for (size_t row = first_row_; row < next_row_; ++row) {
    char digits[10];
    const char* const end = std::to_chars(digits, digits + sizeof digits, ids_[row]).ptr;
    const std::string_view index(digits, static_cast<size_t>(end - digits));
    for (const std::string_view column : columns_) {
      oid->assign(column);
      oid->append(index);
      ++oid;
    }
  }

  const core::Status opened = snmp::Connect(client_.Snmp);
  if (!opened.ok()) console::WriteOut(opened.text() + "\n");
  const core::Status got = snmp::Get(client_.Snmp, oids_, &bindings_);
  // Closing a UDP socket sends nothing: the OLT sees the same traffic, and
  // a large OLT no longer needs a descriptor per batch.
  snmp::Close(client_.Snmp.Conn);
  return got;
}

}  // namespace fiberhome
