#include "snmp/client.h"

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
  return core::Status::Error(std::string("agent answered ") +
                             (named ? kErrorStatusNames[status] : "unknown error") + " (" +
                             std::to_string(status) + ") at index " +
                             std::to_string(response.error_index));
}

// What a response says beyond its bindings: an error-status fails the
// request, and so does an answer that holds no binding at all.
core::Status CheckAnswer(const Message& response) {
  if (response.error_status != 0) return AgentError(response);
  if (response.bindings.empty()) return core::Status::Error("agent answered with no bindings");
  return core::Status::Ok();
}

core::Status ConnectError(const std::string& reason) {
  return core::Status::Error("error establishing connection to host: " + reason);
}

core::Status CheckVersion(const Client& c, bool bulk) {
  if (c.Version == kVersion2c) return core::Status::Ok();
  if (c.Version == kVersion1 && !bulk) return core::Status::Ok();
  if (c.Version == kVersion1) return core::Status::Error("GETBULK needs SNMP version 2c");
  return core::Status::Error("SNMP version code " + std::to_string(c.Version) +
                             " is not supported");
}

int Attempts(const Client& c) { return c.Retries > 0 ? c.Retries + 1 : 1; }

// What must hold before a GetRequest of `count` OIDs is sent.
core::Status CheckGet(const Client& c, size_t count) {
  if (count > static_cast<size_t>(c.MaxOids < 0 ? 0 : c.MaxOids)) {
    return core::Status::Error("too many OIDs in one GET: " + std::to_string(count) +
                               ", at most " + std::to_string(c.MaxOids));
  }
  if (count == 0) return core::Status::Error("GET without OIDs");
  if (core::Status s = CheckVersion(c, false); !s.ok()) return s;
  if (!c.Conn) return core::Status::Error("no connection to the agent");
  return core::Status::Ok();
}

// One GetRequest on the client's connection; the response lands in `response`.
core::Status ExchangeGet(Client& c, const std::vector<std::string>& oids, Message* response) {
  if (core::Status s = CheckGet(c, oids.size()); !s.ok()) return s;
  response->bindings.reserve(oids.size());
  return c.Conn->Exchange(
      [&](std::vector<uint8_t>& out, int32_t id) {
        return AppendGetRequest(out, c.Version, c.Community, id, oids);
      },
      Attempts(c), c.Timeout, response);
}

core::Status ExchangeGetCells(Client& c, const std::vector<OidPrefix>& columns,
                              std::span<const uint32_t> rows, Message* response) {
  const size_t count = columns.size() * rows.size();
  if (core::Status s = CheckGet(c, count); !s.ok()) return s;
  response->bindings.reserve(count);
  return c.Conn->Exchange(
      [&](std::vector<uint8_t>& out, int32_t id) {
        AppendGetCellsRequest(out, c.Version, c.Community, id, columns, rows);
        return core::Status::Ok();
      },
      Attempts(c), c.Timeout, response);
}

core::Status ExchangeGetBulk(Client& c, const Oid& oid, Message* response) {
  if (core::Status s = CheckVersion(c, true); !s.ok()) return s;
  if (!c.Conn) return core::Status::Error("no connection to the agent");
  const int32_t max_repetitions =
      c.MaxRepetitions == 0 ? kDefaultMaxRepetitions : c.MaxRepetitions;
  return c.Conn->Exchange(
      [&](std::vector<uint8_t>& out, int32_t id) {
        AppendGetBulkRequest(out, c.Version, c.Community, id, c.NonRepeaters, max_repetitions,
                             oid);
        return core::Status::Ok();
      },
      Attempts(c), c.Timeout, response);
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
  if (s = CheckAnswer(response); !s.ok()) return s;
  return std::move(response.bindings);
}

core::Status GetCells(Client& c, const std::vector<OidPrefix>& columns,
                      std::span<const uint32_t> rows, std::vector<VarBind>* bindings) {
  Message response;
  response.bindings.swap(*bindings);  // decoded into the caller's elements
  core::Status s = ExchangeGetCells(c, columns, rows, &response);
  if (s.ok()) s = CheckAnswer(response);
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
    core::Status s = get_root ? ExchangeGet(c, {root.Text()}, &response)
                              : ExchangeGetBulk(c, requested, &response);
    if (!s.ok()) return s;
    if (response.error_status == kNoSuchName) return s;
    if (s = CheckAnswer(response); !s.ok()) return s;

    const bool was_first = first_response;
    first_response = false;
    get_root = false;
    std::vector<VarBind>& page = response.bindings;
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
      if (CompareOids(vb.name, requested) <= 0) {
        return core::Status::Error("OID not increasing: " + vb.name.Text());
      }
      if (found == max_bindings) {
        return core::Status::Error("walk longer than " + std::to_string(max_bindings) +
                                   " bindings");
      }
      ++found;
      // Every binding of this page taken: the next page goes on from the last.
      if (k + 1 == page.size()) requested = vb.name;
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
