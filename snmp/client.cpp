#include "snmp/client.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "snmp/connection.h"
#include "snmp/message.h"
#include "snmp/oid.h"

namespace snmp {
namespace {

constexpr int32_t kDefaultMaxOids = 60;
constexpr int32_t kDefaultMaxRepetitions = 50;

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

// What a response says beyond its bindings: an error-status fails the
// request, and so does an answer that holds no binding at all.
core::Status CheckAnswer(const Message& response) {
  if (response.error_status != 0) return AgentError(response);
  if (response.bindings.empty()) {
    return core::Status::Error(core::Code::kAgentError, "agent answered with no bindings");
  }
  return core::Status::Ok();
}

// The answer of a GET names the requested OIDs one for one, in order
// (RFC 3416); `asked` are `count` of them, asked.Matches(i, name) tells
// whether `name` is the i-th and asked.Name(i) gives it.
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
  size_t FirstMismatch(const std::vector<VarBind>& got) const {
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

core::Status ConnectError(const std::string& reason) {
  return core::Status::Error(core::Code::kConnect,
                             "error establishing connection to host: " + reason);
}

core::Status CheckVersion(const Client& c, bool bulk) {
  if (c.Version == kVersion2c) return core::Status::Ok();
  if (c.Version == kVersion1 && !bulk) return core::Status::Ok();
  if (c.Version == kVersion1) {
    return core::Status::Error(core::Code::kUnsupported, "GETBULK needs SNMP version 2c");
  }
  return core::Status::Error(core::Code::kUnsupported, "SNMP version code " +
                                                           std::to_string(c.Version) +
                                                           " is not supported");
}

int Attempts(const Client& c) { return c.Retries > 0 ? c.Retries + 1 : 1; }

// What must hold before a GetRequest of `count` OIDs is sent.
core::Status CheckGet(const Client& c, size_t count) {
  if (count > static_cast<size_t>(c.MaxOids < 0 ? 0 : c.MaxOids)) {
    return core::Status::Error(core::Code::kInvalidArgument,
                               "too many OIDs in one GET: " + std::to_string(count) +
                                   ", at most " + std::to_string(c.MaxOids));
  }
  if (count == 0) return core::Status::Error(core::Code::kInvalidArgument, "GET without OIDs");
  if (core::Status s = CheckVersion(c, false); !s.ok()) return s;
  if (!c.Conn) return core::Status::Error(core::Code::kConnect, "no connection to the agent");
  return core::Status::Ok();
}

// One GetRequest on the client's connection; the response lands in
// `response`. With `judged`, the answer must name the OIDs (CheckNames);
// without, any error-status is left to the caller, and only an answer with
// error-status 0 is judged.
core::Status ExchangeGet(Client& c, const std::vector<std::string>& oids, Message* response,
                         bool judged = true) {
  if (core::Status s = CheckGet(c, oids.size()); !s.ok()) return s;
  response->bindings.reserve(oids.size());
  std::vector<Oid> asked;
  asked.reserve(oids.size());
  struct Request {
    Client& c;
    const std::vector<std::string>& oids;
    std::vector<Oid>& asked;
    bool judged;
  } request{c, oids, asked, judged};
  return c.Conn->Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        for (const std::string& text : r->oids) {
          core::Result<Oid> oid = ParseOid(text);
          if (!oid.ok()) return oid.status();
          r->asked.push_back(std::move(oid).value());
        }
        return AppendGetRequest(out, r->c.Version, r->c.Community, id, r->oids);
      },
      [r = &request](const Message& answer) {
        if (!r->judged && answer.error_status != 0) return core::Status::Ok();
        return CheckNames(answer, AskedOids{r->asked}, r->asked.size());
      },
      Attempts(c), c.Timeout, response);
}

core::Status ExchangeGetCells(Client& c, const std::vector<OidPrefix>& columns,
                              std::span<const uint32_t> rows, Message* response) {
  const size_t count = columns.size() * rows.size();
  if (core::Status s = CheckGet(c, count); !s.ok()) return s;
  response->bindings.reserve(count);
  struct Request {
    Client& c;
    AskedCells cells;
    size_t count;
  } request{c, AskedCells{columns, rows}, count};
  return c.Conn->Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        AppendGetCellsRequest(out, r->c.Version, r->c.Community, id, r->cells.columns,
                              r->cells.rows);
        return core::Status::Ok();
      },
      [r = &request](const Message& answer) { return CheckNames(answer, r->cells, r->count); },
      Attempts(c), c.Timeout, response);
}

core::Status ExchangeGetBulk(Client& c, const Oid& oid, Message* response) {
  if (core::Status s = CheckVersion(c, true); !s.ok()) return s;
  if (!c.Conn) return core::Status::Error(core::Code::kConnect, "no connection to the agent");
  const int32_t max_repetitions =
      c.MaxRepetitions == 0 ? kDefaultMaxRepetitions : c.MaxRepetitions;
  struct Request {
    Client& c;
    const Oid& oid;
    int32_t max_repetitions;
  } request{c, oid, max_repetitions};
  // A page names what follows the OID, as the walk judges it.
  return c.Conn->Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        AppendGetBulkRequest(out, r->c.Version, r->c.Community, id, r->c.NonRepeaters,
                             r->max_repetitions, r->oid);
        return core::Status::Ok();
      },
      [](const Message&) { return core::Status::Ok(); }, Attempts(c), c.Timeout, response);
}

// Below `root`: its arcs and at least one more (the root itself is not).
bool InSubtree(const Oid& name, const Oid& root) { return name.IsBelow(root); }

}  // namespace

core::Status Connect(Client& c) {
  if (c.Transport.empty()) c.Transport = "udp";
  if (c.MaxOids == 0) c.MaxOids = kDefaultMaxOids;
  c.Conn.reset();
  bool ipv4_only = false;
  if (c.Transport == "udp4") {
    ipv4_only = true;
  } else if (c.Transport != "udp") {
    return ConnectError("unknown network " + c.Transport);
  }
  if (c.Target.empty()) return ConnectError("no target host");
  // Only an IPv6 literal holds a colon. It has no IPv4 address, and asking
  // name lookup about it would only send a pointless DNS query.
  if (ipv4_only && c.Target.find(':') != std::string::npos) {
    return ConnectError("lookup " + c.Target + ": not an IPv4 address");
  }
  auto conn = std::make_shared<Connection>();
  if (c.ShareSocket) {
    if (!c.Socket || !c.Socket->Serves(c.Target, c.Port, ipv4_only)) {
      CloseSharedSocket(c);
      auto shared = std::make_shared<SharedSocket>();
      core::Status s = shared->socket.Open(c.Target, c.Port, ipv4_only);
      if (!s.ok()) return ConnectError(s.text());
      shared->host = c.Target;
      shared->port = c.Port;
      shared->ipv4_only = ipv4_only;
      c.Socket = std::move(shared);
    }
    conn->Attach(c.Socket);
  } else {
    core::Status s = conn->Open(c.Target, c.Port, ipv4_only);
    if (!s.ok()) return ConnectError(s.text());
  }
  c.Conn = std::move(conn);
  return core::Status::Ok();
}

core::Status ConnectIPv4(Client& c) {
  c.Transport = "udp4";
  return Connect(c);
}

core::Result<std::vector<VarBind>> Get(Client& c, const std::vector<std::string>& oids) {
  Message response;
  core::Status s = ExchangeGet(c, oids, &response);
  if (!s.ok()) return s;
  return std::move(response.bindings);
}

core::Status GetCells(Client& c, const std::vector<OidPrefix>& columns,
                      std::span<const uint32_t> rows, std::vector<VarBind>* bindings) {
  Message response;
  response.bindings.swap(*bindings);  // decoded into the caller's elements
  core::Status s = ExchangeGetCells(c, columns, rows, &response);
  response.bindings.swap(*bindings);
  return s;
}

// The walk: GETBULK from the root, then from the last name of each response.
// It ends successfully on error-status noSuchName, bindings or none (any
// other error-status fails it, and so does an answer without bindings), on an exception value and on the first name outside the subtree
// (a name equal to the root itself is kept first). When the very first
// binding already lies outside, the root may be a single object: one GET of
// the root is answered by the same rules.
// A name that does not come after the OID just requested would make the walk
// loop, so it ends the walk with an error; so does a subtree that never ends,
// before it exhausts the memory.
core::Status BulkWalk(Client& c, std::string_view root_text,
                      const std::function<void(VarBind&)>& take) {
  core::Result<Oid> parsed = ParseOid(root_text);
  if (!parsed.ok()) return parsed.status();
  const Oid& root = parsed.value();
  const size_t max_bindings =
      c.MaxWalkBindings == 0 ? kDefaultMaxWalkBindings : c.MaxWalkBindings;

  size_t found = 0;
  Oid requested = root;
  Message response;
  bool first_response = true;
  bool get_root = false;
  for (;;) {
    core::Status s = get_root ? ExchangeGet(c, {root.Text()}, &response, false)
                              : ExchangeGetBulk(c, requested, &response);
    if (!s.ok()) return s;
    if (response.error_status == kNoSuchName) return s;
    if (s = CheckAnswer(response); !s.ok()) return s;

    const bool was_first = first_response;
    first_response = false;
    get_root = false;
    std::vector<VarBind>& page = response.bindings;
    bool after_previous = true;
    for (size_t k = 0; k < page.size(); ++k) {
      VarBind& vb = page[k];
      if (vb.value.IsException()) return s;
      if (!InSubtree(vb.name, root)) {
        if (was_first && k == 0) {
          get_root = true;
          break;
        }
        if (vb.name == root) take(vb);
        return s;
      }
      // Each name after the one before it: the requested OID, then the
      // page's names in turn (compared before that one was taken).
      if (k == 0 ? CompareOids(vb.name, requested) <= 0 : !after_previous) {
        return core::Status::Error(core::Code::kAgentError,
                                   "OID not increasing: " + vb.name.Text());
      }
      if (found == max_bindings) {
        return core::Status::Error(core::Code::kAgentError,
                                   "walk longer than " + std::to_string(max_bindings) +
                                       " bindings");
      }
      ++found;
      // Every binding of this page taken: the next page goes on from the last.
      if (k + 1 == page.size()) requested = vb.name;
      after_previous = k + 1 < page.size() && CompareOids(page[k + 1].name, vb.name) > 0;
      take(vb);
    }
  }
}

core::Result<std::vector<VarBind>> BulkWalkAll(Client& c, std::string_view root) {
  std::vector<VarBind> found;
  core::Status s = BulkWalk(c, root, [&found](VarBind& vb) { found.push_back(std::move(vb)); });
  if (!s.ok()) return s;
  return found;
}

void Close(const ConnectionHandle& handle) {
  if (handle) handle->Close();
}

void CloseSharedSocket(Client& c) {
  if (c.Socket) c.Socket->socket.Close();
  c.Socket.reset();
}

}  // namespace snmp
