// An SNMP version 2c client over UDP: the settings record that says where and
// how to reach an agent, together with the connection it holds, and the four
// operations the OLT client library relies on (open, GET, bulk walk, close).
//
// Errors are one-line texts in core::Result / core::Status. Nothing here
// prints or ends the process. A Client, and every connection it opened, is
// used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/oid.h"
#include "snmp/value.h"

namespace snmp {

class Connection;  // a session: its own UDP socket, options and request IDs

// A handle of an open connection. It stays valid (and closable) after the
// client has opened a newer connection; closing it twice is harmless.
using ConnectionHandle = std::shared_ptr<Connection>;

// Protocol version codes as in the version field of a message.
inline constexpr uint8_t kVersion1 = 0;
inline constexpr uint8_t kVersion2c = 1;
inline constexpr uint8_t kVersion3 = 3;

// The SNMP settings record. A zero-initialised record has no connection,
// empty texts and zero numbers.
struct Client {
  ConnectionHandle Conn;                 // replaced by every Connect*
  std::string Target;                    // host name or IP address of the agent
  uint16_t Port = 0;                     // UDP port of the agent
  std::string Transport;                 // "" (UDP), "udp" or "udp4" (IPv4 only)
  std::string Community;
  uint8_t Version = 0;                   // kVersion1, kVersion2c or kVersion3
  std::chrono::milliseconds Timeout{0};  // longest wait for one response
  int32_t Retries = 0;                   // further attempts after a time-out
  int32_t MaxOids = 0;                   // GETs with more OIDs are refused; 0 -> 60 on connect
  uint8_t MaxRepetitions = 0;            // GETBULK max-repetitions; 0 -> 50 in a walk
  int32_t NonRepeaters = 0;              // GETBULK non-repeaters
  uint32_t MaxWalkBindings = 0;          // a longer walk fails; 0 -> kDefaultMaxWalkBindings
};

// The most bindings a walk keeps while Client::MaxWalkBindings is 0: far
// more rows than any OLT table holds (tens of thousands of ONUs), and few
// enough that a walk that never ends fails at about a hundred MB.
inline constexpr uint32_t kDefaultMaxWalkBindings = uint32_t{1} << 20;

// Opens a new connection to Target:Port over UDP and stores it in `c.Conn`.
// Exchanges no datagram. Fills in an empty Transport with "udp" and a zero
// MaxOids with 60. On failure returns "error establishing connection to host:
// <reason>" and leaves `c.Conn` empty; the reason is the system's (e.g.
// "lookup <host>: Name or service not known"), or "unknown network <t>" for
// a Transport other than "udp" and "udp4", or "no target host". Each new
// connection has a socket of its own and starts its request IDs at a fresh
// random value. It takes the settings (community, version, time-out,
// retries, OID maximum, GETBULK values, walk limit) as they are now: every
// request on it is sent with those, whatever the record holds later.
core::Status Connect(Client& c);

// As Connect, restricted to IPv4 whatever Transport says. Only this
// connection is IPv4-only: Transport is left as it was, so a later Connect
// of the same client resolves as Transport says.
core::Status ConnectIPv4(Client& c);

// GET of `oids` (dotted decimal, with or without a leading dot) in one
// GetRequest on `c.Conn`, one NULL-valued binding per OID in order. Refused
// without sending when there are more OIDs than MaxOids. The answer is a
// Response PDU that names exactly the requested OIDs, one for one, in order
// (RFC 3416). The first Response PDU with the request's ID is the response:
// one with an error-status, without bindings or with other names fails the
// GET at once. One with ID 0 is the response only when it is such an answer
// (else it may answer an earlier request: it is dropped); any other datagram
// is dropped. Returns the bindings in order.
// Sent 1 + Retries times at most, each time waiting up to Timeout (the
// connection's, as Connect took them; copies of
// the request go out a third and two thirds into the wait while nothing has
// answered; a zero Timeout takes only a response that has already arrived
// first). A refused port (ICMP port unreachable) is no answer: the wait goes
// on. Errors:
//   "too many OIDs in one GET: <n>, at most <MaxOids>"  (nothing sent)
//   "GET without OIDs", "invalid OID \"<text>\""       (nothing sent)
//   "SNMP version code <v> is not supported"           (only 0 and 1 are)
//   "no connection to the agent"                       (c.Conn is empty)
//   "connection is closed"                             (c.Conn was closed)
//   "no answer in <time> to <n> sends" (the time of all 1 + Retries waits,
//     "30 s" or "300 ms", and every datagram sent, copies included), with
//     ": port refused by the agent" after it when the agent's host refused
//     a datagram of it; code kNoAnswer while nothing at all has come from
//     the agent on the connection and its host refused none of the
//     request's datagrams (a wrong community is dropped without a word),
//     else kTimeout
//   "agent answered <status> (<n>) at index <i>"  (an error-status not 0,
//     with bindings or without)
//   "agent answered with no bindings"          (error-status 0, no binding)
//   "agent answered <m> bindings for <n> OIDs"   (not one binding per OID)
//   "agent answered <name> at index <i> for <oid>"  (the i-th binding, from 1,
//     names another OID than the i-th asked)
//   a socket error, e.g. "send: Network is unreachable"
// Datagrams that do not decode are dropped silently, so a garbled answer
// ends in the time-out.
core::Result<std::vector<VarBind>> Get(Client& c, const std::vector<std::string>& oids);

// GET of cells of a table: for each of `rows`, in order, the OID of each of
// `columns`, in order, followed by the row as one more arc; the same request
// as Get of those OIDs' texts, sent and answered as in Get, with the same
// errors, but with the OIDs encoded from the columns' prefixes. The
// response's bindings are put in `*bindings` (on failure its content is
// unspecified); its elements are reused with their texts' storage, so
// reading batch after batch into one vector does not allocate per binding.
core::Status GetCells(Client& c, const std::vector<OidPrefix>& columns,
                      std::span<const uint32_t> rows, std::vector<VarBind>* bindings);

// Walks the subtree under `root` with GetBulkRequests (non-repeaters from the
// settings, max-repetitions 50 while the setting is 0) and returns the
// bindings found, in order. Each request is sent and answered as in Get. The
// walk ends successfully on error-status noSuchName (with bindings or
// without), on endOfMibView (and on any exception value in the answer to
// the GET of the root below) and on the first name outside the subtree (a name equal to the root is
// kept first); when the first binding of the first response is already
// outside, one GET of the root is answered by the same rules. Any other
// error-status fails the walk with Get's "agent answered ..." error, and so
// does a response without bindings; noSuchObject or noSuchInstance in a
// GETBULK answer, which RFC 3416 does not allow there, fails it with
// "agent answered <noSuchObject|noSuchInstance> for <name> inside a walk".
// A name
// that does not come after the one before it (the OID just requested, for a
// page's first) ends it with the error "OID not increasing: <name>"; a binding past the MaxWalkBindings-th
// (kDefaultMaxWalkBindings while 0) with "walk longer than <n> bindings", so
// the walk never holds more. GETBULK needs Version kVersion2c
// ("GETBULK needs SNMP version 2c").
core::Result<std::vector<VarBind>> BulkWalkAll(Client& c, std::string_view root);

// The same walk, handing each binding that BulkWalkAll would return to
// `take`, in order, as it is read (and may be moved from), instead of keeping
// them all: same requests, same rules, same errors. On an error, the bindings
// taken before it were taken.
core::Status BulkWalk(Client& c, std::string_view root,
                      const std::function<void(VarBind&)>& take);

// Closes the connection behind `handle`, if any. Never fails; closing it
// again does nothing.
void Close(const ConnectionHandle& handle);

}  // namespace snmp
