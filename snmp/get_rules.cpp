#include "snmp/get_rules.h"

#include <cstring>
#include <iterator>
#include <string>

namespace snmp {
namespace {

// The error-status names of RFC 3416, by value.
constexpr const char* kErrorStatusNames[] = {
    "noError",      "tooBig",          "noSuchName",          "badValue",
    "readOnly",     "genErr",          "noAccess",            "wrongType",
    "wrongLength",  "wrongEncoding",   "wrongValue",          "noCreation",
    "inconsistentValue", "resourceUnavailable", "commitFailed", "undoFailed",
    "authorizationError", "notWritable", "inconsistentName"};

// A response whose error-status is not 0 says the request failed; its
// bindings are the request's echoed back, not the agent's values.
core::Status AgentError(const Message& response) {
  const int32_t status = response.error_status;
  const bool named = status >= 0 && status < static_cast<int32_t>(std::size(kErrorStatusNames));
  return core::Status::Error(core::Code::kAgentError,
                             std::string("agent answered ") +
                                 (named ? kErrorStatusNames[status] : "unknown error") + " (" +
                                 std::to_string(status) + ") at index " +
                                 std::to_string(response.error_index));
}

// The answer of a GET names the requested OIDs one for one, in order
// (RFC 3416); `asked` are `count` of them, asked.FirstMismatch(got) gives
// the place of the first binding that is not the OID asked there, and
// asked.Name(i) gives the i-th OID.
template <class Asked>
core::Status CheckNames(const Message& response, const Asked& asked, size_t count) {
  if (core::Status s = CheckAnswer(response); !s.ok()) return s;
  const std::vector<VarBind>& got = response.bindings;
  if (got.size() != count) {
    return core::Status::Error(core::Code::kAgentError,
                               "agent answered " + std::to_string(got.size()) + " bindings for " +
                                   std::to_string(count) + " OIDs");
  }
  const size_t i = asked.FirstMismatch(got);
  if (i == count) return core::Status::Ok();
  return core::Status::Error(core::Code::kAgentError,
                             "agent answered " + got[i].name.Text() + " at index " +
                                 std::to_string(i + 1) + " for " + asked.Name(i).Text());
}

// OIDs asked by name.
struct AskedOids {
  const std::vector<Oid>& oids;
  // The place of the first binding of `got` (as many as asked) that does not
  // name its OID; got.size() when all do.
  size_t FirstMismatch(const std::vector<VarBind>& got) const {
    size_t i = 0;
    while (i < got.size() && got[i].name == oids[i]) ++i;
    return i;
  }
  const Oid& Name(size_t i) const { return oids[i]; }
};

// Whether the `n` bytes at `a` and at `b` are the same. Inline, eight
// bytes at a time: a capture compares every name of every answer, a column
// prefix of a dozen bytes and a row's arc, and a library call per compare
// costs more than the compare.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  const auto same = [](const uint8_t* x, const uint8_t* y, auto word) {
    decltype(word) u;
    decltype(word) v;
    std::memcpy(&u, x, sizeof u);
    std::memcpy(&v, y, sizeof v);
    return u == v;
  };
  if (n >= 8) {
    // Whole words, the last one overlapping the one before where n is no
    // multiple of eight.
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (!same(a + i, b + i, uint64_t{})) return false;
    }
    return same(a + n - 8, b + n - 8, uint64_t{});
  }
  if (n >= 4) return same(a, b, uint32_t{}) && same(a + n - 4, b + n - 4, uint32_t{});
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The cells of `rows` (row after row), each of `columns` in order.
struct AskedCells {
  const std::vector<OidPrefix>& columns;
  std::span<const uint32_t> rows;

  // Columns and prefix bytes that FirstMismatch compares from names it
  // writes on the stack.
  static constexpr size_t kStackColumns = 8;
  static constexpr size_t kStackPrefix = 19;  // with an arc, at most 24 bytes

  size_t FirstMismatch(const std::vector<VarBind>& got) const {
    bool on_stack = columns.size() <= kStackColumns;
    for (const OidPrefix& column : columns) on_stack = on_stack && column.content.size() <= kStackPrefix;
    return on_stack ? FirstMismatchOfShort(got) : FirstMismatchOfAny(got);
  }

  // Each column's name asked, kept on the stack with the row's arc written
  // after the prefix at each row, compared in at most three words: the
  // names of a FiberHome table's cells take 15 to 19 bytes.
  size_t FirstMismatchOfShort(const std::vector<VarBind>& got) const {
    uint8_t asked[kStackColumns][kStackPrefix + 8];  // 8: an arc's word past the prefix
    for (size_t c = 0; c < columns.size(); ++c) {
      std::memcpy(asked[c], columns[c].content.data(), columns[c].content.size());
    }
    const auto word = [](const uint8_t* p) {
      uint64_t w = 0;
      std::memcpy(&w, p, 8);
      return w;
    };
    size_t i = 0;
    for (const uint32_t row : rows) {
      uint8_t arc[8] = {};
      const size_t arc_size = static_cast<size_t>(PutSubIdentifier(arc, row) - arc);
      for (size_t c = 0; c < columns.size(); ++c) {
        const size_t prefix_size = columns[c].content.size();
        uint8_t* const name = asked[c];
        std::memcpy(name + prefix_size, arc, 8);
        const size_t n = prefix_size + arc_size;
        const std::vector<uint8_t>& gotten = got[i].name.content();
        if (gotten.size() != n) return i;
        const uint8_t* const g = gotten.data();
        // Bytes 0-7, 8-15 and the last eight cover all of n up to 24.
        const bool same = n < 8 ? SameBytes(g, name, n)
                                : word(g) == word(name) &&
                                      (n <= 16 || word(g + 8) == word(name + 8)) &&
                                      word(g + n - 8) == word(name + n - 8);
        if (!same) return i;
        ++i;
      }
    }
    return i;
  }

  size_t FirstMismatchOfAny(const std::vector<VarBind>& got) const {
    size_t i = 0;
    for (const uint32_t row : rows) {
      // The row's arc, written once for all its columns.
      uint8_t arc[8];  // room for SameBytes's word loads; an arc takes at most 5
      const size_t arc_size = static_cast<size_t>(PutSubIdentifier(arc, row) - arc);
      for (const OidPrefix& column : columns) {
        const std::vector<uint8_t>& name = got[i].name.content();
        const std::vector<uint8_t>& prefix = column.content;
        if (name.size() != prefix.size() + arc_size ||
            !SameBytes(name.data(), prefix.data(), prefix.size()) ||
            !SameBytes(name.data() + prefix.size(), arc, arc_size)) {
          return i;
        }
        ++i;
      }
    }
    return i;
  }
  Oid Name(size_t i) const { return CellName(columns[i % columns.size()], rows[i / columns.size()]); }
};

}  // namespace

core::Status CheckVersion(const Options& o, bool bulk) {
  if (o.version == kVersion2c) return core::Status::Ok();
  if (o.version == kVersion1 && !bulk) return core::Status::Ok();
  if (o.version == kVersion1) {
    return core::Status::Error(core::Code::kUnsupported, "GETBULK needs SNMP version 2c");
  }
  return core::Status::Error(core::Code::kUnsupported, "SNMP version code " +
                                                           std::to_string(o.version) +
                                                           " is not supported");
}

core::Status CheckGet(const Options& o, size_t count) {
  if (count > static_cast<size_t>(o.max_oids < 0 ? 0 : o.max_oids)) {
    return core::Status::Error(core::Code::kInvalidArgument,
                               "too many OIDs in one GET: " + std::to_string(count) +
                                   ", at most " + std::to_string(o.max_oids));
  }
  if (count == 0) return core::Status::Error(core::Code::kInvalidArgument, "GET without OIDs");
  return CheckVersion(o, false);
}

core::Status CheckAnswer(const Message& response) {
  if (response.error_status != 0) return AgentError(response);
  if (response.bindings.empty()) {
    return core::Status::Error(core::Code::kAgentError, "agent answered with no bindings");
  }
  return core::Status::Ok();
}

core::Status CheckOidNames(const Message& response, const std::vector<Oid>& asked) {
  return CheckNames(response, AskedOids{asked}, asked.size());
}

core::Status CheckCellNames(const Message& response, const std::vector<OidPrefix>& columns,
                            std::span<const uint32_t> rows) {
  return CheckNames(response, AskedCells{columns, rows}, columns.size() * rows.size());
}

}  // namespace snmp
