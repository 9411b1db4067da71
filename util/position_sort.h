// A stable sort of records by their ONU position index (their `Oid` field),
// in linear time: a capture sorts tens of thousands of them, and the index
// keeps bits 7 to 0 zero, so two 12-bit passes over bits 8 to 31 order it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace util {

// Sorts `records` by ascending Oid; records of equal Oid keep their order.
// An index with bits 7 to 0 set still sorts right: four 8-bit passes over
// all 32 bits are made when any record has one.
template <typename Record>
void SortByPosition(std::vector<Record>& records) {
  uint32_t lowBits = 0;
  bool sorted = true;
  for (size_t i = 0; i < records.size(); ++i) {
    lowBits |= records[i].Oid & 0xFFu;
    if (i > 0 && records[i - 1].Oid > records[i].Oid) sorted = false;
  }
  if (sorted) return;
  std::vector<Record> other(records.size());
  const unsigned digit = lowBits != 0 ? 8 : 12;
  const uint32_t mask = (1u << digit) - 1;
  std::vector<size_t> start(size_t{1} << digit | 1);
  for (unsigned shift = lowBits != 0 ? 0 : 8; shift < 32; shift += digit) {
    std::fill(start.begin(), start.end(), 0);
    for (const Record& r : records) ++start[((r.Oid >> shift) & mask) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const Record& r : records) other[start[(r.Oid >> shift) & mask]++] = r;
    records.swap(other);
  }
}

}  // namespace util
