#include "snmp/get_rules.h"

#include <algorithm>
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

// The cells of `rows` (row after row), each of `columns` in order.
struct AskedCells {
  const std::vector<OidPrefix>& columns;
  std::span<const uint32_t> rows;

  size_t FirstMismatch(const std::vector<VarBind>& got) const {
    // The columns' names one after the other, each with room for a row's
    // arc after it; at each row the arc, written once, is copied in after
    // every column, and a cell is one compare of whole names.
    size_t room = 0;
    for (const OidPrefix& column : columns) room += column.content.size() + kMaxSubIdentifierSize;
    std::vector<uint8_t> asked(room);
    for (size_t c = 0, at = 0; c < columns.size(); ++c) {
      std::ranges::copy(columns[c].content, asked.begin() + static_cast<ptrdiff_t>(at));
      at += columns[c].content.size() + kMaxSubIdentifierSize;
    }
    size_t i = 0;
    for (const uint32_t row : rows) {
      uint8_t arc[kMaxSubIdentifierSize] = {};
      const size_t arc_size = static_cast<size_t>(PutSubIdentifier(arc, row) - arc);
      uint8_t* name = asked.data();
      for (const OidPrefix& column : columns) {
        uint8_t* const end = name + column.content.size();
        std::copy_n(arc, kMaxSubIdentifierSize, end);
        const std::vector<uint8_t>& gotten = got[i].name.content();
        if (gotten.size() != column.content.size() + arc_size ||
            !std::equal(gotten.begin(), gotten.end(), name)) {
          return i;
        }
        name = end + kMaxSubIdentifierSize;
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
