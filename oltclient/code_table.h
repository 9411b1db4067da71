// Fixed code-to-name tables of the OLT's vendor vocabulary.
//
// A table is a view of rows sorted by code, built at compile time: nothing
// runs at start-up, nothing can change a table afterwards, and any thread
// may read any table at any time (also from other static initialisers).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace oltclient {

template <typename Key>
struct CodeRow {
  Key Code{};
  std::string_view Name;
};

// The rows sorted by code. A code given twice stops the compilation (the
// throw makes the call no constant expression), so a table can never hold
// two names for one code.
template <typename Key, std::size_t N>
consteval std::array<CodeRow<Key>, N> SortedCodeRows(const CodeRow<Key> (&rows)[N]) {
  std::array<CodeRow<Key>, N> sorted{};
  std::copy(rows, rows + N, sorted.begin());
  std::sort(sorted.begin(), sorted.end(),
            [](const CodeRow<Key>& a, const CodeRow<Key>& b) { return a.Code < b.Code; });
  for (std::size_t i = 1; i < N; ++i) {
    if (sorted[i - 1].Code == sorted[i].Code) throw "code table holds a code twice";
  }
  return sorted;
}

template <typename Key>
class CodeTable {
 public:
  // `rows` must come from SortedCodeRows and live as long as the table.
  constexpr explicit CodeTable(std::span<const CodeRow<Key>> rows) : rows_(rows) {}

  // The name of `code`, or the empty text when the table has no such code.
  // The text lives as long as the program.
  constexpr std::string_view Lookup(Key code) const {
    const auto it = std::lower_bound(
        rows_.begin(), rows_.end(), code,
        [](const CodeRow<Key>& row, Key wanted) { return row.Code < wanted; });
    if (it == rows_.end() || it->Code != code) return {};
    return it->Name;
  }

  constexpr std::size_t Size() const { return rows_.size(); }

  // All rows in ascending code order.
  constexpr std::span<const CodeRow<Key>> Rows() const { return rows_; }

 private:
  std::span<const CodeRow<Key>> rows_;
};

}  // namespace oltclient
