#include "snmp/client.h"

#include <utility>

#include "snmp/connection.h"
#include "snmp/get_rules.h"
#include "snmp/message.h"
#include "snmp/oid.h"

namespace snmp {
namespace {

constexpr int32_t kDefaultMaxOids = 60;
constexpr int32_t kDefaultMaxRepetitions = 50;

core::Status ConnectError(const std::string& reason) {
  return core::Status::Error(core::Code::kConnect,
                             "error establishing connection to host: " + reason);
}

core::Status NoConnection() {
  return core::Status::Error(core::Code::kConnect, "no connection to the agent");
}

// The settings a connection is opened with.
Options OptionsOf(const Client& c) {
  Options o;
  o.community = c.Community;
  o.version = c.Version;
  o.timeout = c.Timeout;
  o.attempts = c.Retries > 0 ? c.Retries + 1 : 1;
  o.max_oids = c.MaxOids;
  o.max_repetitions = c.MaxRepetitions == 0 ? kDefaultMaxRepetitions : c.MaxRepetitions;
  o.non_repeaters = c.NonRepeaters;
  o.max_walk_bindings = c.MaxWalkBindings == 0 ? kDefaultMaxWalkBindings : c.MaxWalkBindings;
  return o;
}

// One GetRequest on the connection; the response lands in `response`. With
// `judged`, the answer must name the OIDs (CheckOidNames); without, any
// error-status is left to the caller, and only an answer with error-status
// 0 is judged.
core::Status ExchangeGet(Connection& conn, const std::vector<std::string>& oids,
                         Message* response, bool judged = true) {
  const Options& o = conn.options();
  if (core::Status s = CheckGet(o, oids.size()); !s.ok()) return s;
  response->bindings.reserve(oids.size());
  std::vector<Oid> asked;
  asked.reserve(oids.size());
  struct Request {
    const Options& o;
    const std::vector<std::string>& oids;
    std::vector<Oid>& asked;
    bool judged;
  } request{o, oids, asked, judged};
  return conn.Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        for (const std::string& text : r->oids) {
          core::Result<Oid> oid = ParseOid(text);
          if (!oid.ok()) return oid.status();
          r->asked.push_back(std::move(oid).value());
        }
        return AppendGetRequest(out, r->o.version, r->o.community, id, r->oids);
      },
      [r = &request](const Message& answer) {
        if (!r->judged && answer.error_status != 0) return core::Status::Ok();
        return CheckOidNames(answer, r->asked);
      },
      o.attempts, o.timeout, response);
}

core::Status ExchangeGetCells(Connection& conn, const std::vector<OidPrefix>& columns,
                              std::span<const uint32_t> rows, Message* response) {
  const Options& o = conn.options();
  const size_t count = columns.size() * rows.size();
  if (core::Status s = CheckGet(o, count); !s.ok()) return s;
  response->bindings.reserve(count);
  struct Request {
    const Options& o;
    const std::vector<OidPrefix>& columns;
    std::span<const uint32_t> rows;
  } request{o, columns, rows};
  return conn.Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        AppendGetCellsRequest(out, r->o.version, r->o.community, id, r->columns, r->rows);
        return core::Status::Ok();
      },
      [r = &request](const Message& answer) {
        return CheckCellNames(answer, r->columns, r->rows);
      },
      o.attempts, o.timeout, response);
}

core::Status ExchangeGetBulk(Connection& conn, const Oid& oid, Message* response) {
  const Options& o = conn.options();
  if (core::Status s = CheckVersion(o, true); !s.ok()) return s;
  struct Request {
    const Options& o;
    const Oid& oid;
  } request{o, oid};
  // A page names what follows the OID, as the walk judges it.
  return conn.Exchange(
      [r = &request](std::vector<uint8_t>& out, int32_t id) {
        AppendGetBulkRequest(out, r->o.version, r->o.community, id, r->o.non_repeaters,
                             r->o.max_repetitions, r->oid);
        return core::Status::Ok();
      },
      [](const Message&) { return core::Status::Ok(); }, o.attempts, o.timeout, response);
}

// Below `root`: its arcs and at least one more (the root itself is not).
bool InSubtree(const Oid& name, const Oid& root) { return name.IsBelow(root); }

}  // namespace

namespace {

// Opens a connection to the record's target with its settings as they are
// now; IPv4-only when `ipv4_only` or when Transport says "udp4".
core::Status Open(Client& c, bool ipv4_only) {
  if (c.Transport.empty()) c.Transport = "udp";
  if (c.MaxOids == 0) c.MaxOids = kDefaultMaxOids;
  c.Conn.reset();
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
  auto conn = std::make_shared<Connection>(OptionsOf(c));
  if (core::Status s = conn->Open(c.Target, c.Port, ipv4_only); !s.ok()) {
    return ConnectError(s.text());
  }
  c.Conn = std::move(conn);
  return core::Status::Ok();
}

}  // namespace

core::Status Connect(Client& c) { return Open(c, false); }

core::Status ConnectIPv4(Client& c) { return Open(c, true); }

core::Result<std::vector<VarBind>> Get(Client& c, const std::vector<std::string>& oids) {
  if (!c.Conn) return NoConnection();
  Message response;
  core::Status s = ExchangeGet(*c.Conn, oids, &response);
  if (!s.ok()) return s;
  return std::move(response.bindings);
}

core::Status GetCells(Client& c, const std::vector<OidPrefix>& columns,
                      std::span<const uint32_t> rows, std::vector<VarBind>* bindings) {
  if (!c.Conn) return NoConnection();
  Message response;
  response.bindings.swap(*bindings);  // decoded into the caller's elements
  core::Status s = ExchangeGetCells(*c.Conn, columns, rows, &response);
  response.bindings.swap(*bindings);
  return s;
}

// The walk: GETBULK from the root, then from the last name of each response.
// It ends successfully on error-status noSuchName, bindings or none (any
// other error-status fails it, and so does an answer without bindings), on
// endOfMibView (noSuchObject and noSuchInstance fail it but in the GET of
// the root) and on the first name outside the subtree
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
  if (!c.Conn) return NoConnection();
  // The walk keeps the connection it started on, and its options.
  const ConnectionHandle conn = c.Conn;
  const size_t max_bindings = conn->options().max_walk_bindings;

  size_t found = 0;
  Oid requested = root;
  Message response;
  bool first_response = true;
  bool get_root = false;
  for (;;) {
    core::Status s = get_root ? ExchangeGet(*conn, {root.Text()}, &response, false)
                              : ExchangeGetBulk(*conn, requested, &response);
    if (!s.ok()) return s;
    if (response.error_status == kNoSuchName) return s;
    if (s = CheckAnswer(response); !s.ok()) return s;

    const bool was_first = first_response;
    const bool was_get_root = get_root;
    first_response = false;
    get_root = false;
    std::vector<VarBind>& page = response.bindings;
    bool after_previous = true;
    for (size_t k = 0; k < page.size(); ++k) {
      VarBind& vb = page[k];
      if (vb.value.kind == ValueKind::EndOfMibView) return s;
      if (vb.value.IsException()) {
        // RFC 3416 lets a GETBULK answer carry only endOfMibView: a missing
        // row is the agent's fault, not the table's end. The GET of the
        // root may answer that there is no such object.
        if (!was_get_root) {
          return core::Status::Error(
              core::Code::kAgentError,
              std::string("agent answered ") +
                  (vb.value.kind == ValueKind::NoSuchObject ? "noSuchObject" : "noSuchInstance") +
                  " for " + vb.name.Text() + " inside a walk");
        }
        return s;
      }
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

}  // namespace snmp
