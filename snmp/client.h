// An SNMP version 2c client over UDP: the settings record that says where and
// how to reach an agent, together with the connection it holds, and the four
// operations the OLT client library relies on (open, GET, bulk walk, close).
//
// Errors are one-line texts in core::Result / core::Status. Nothing here
// prints or ends the process. A Client is used by one thread at a time;
// Close() of a recorded handle may run on another thread than later Opens.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snmp/value.h"

namespace snmp {

class Connection;  // an open UDP socket with its own request-ID sequence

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
};

// Opens a new connection to Target:Port over UDP and stores it in `c.Conn`.
// Exchanges no datagram. Fills in an empty Transport with "udp" and a zero
// MaxOids with 60. On failure returns "error establishing connection to host:
// <reason>" and leaves `c.Conn` empty. Each new connection starts its request
// IDs at a fresh random value.
core::Status Connect(Client& c);

// As Connect, restricted to IPv4: sets Transport to "udp4" first, so every
// later Connect of the same client is IPv4-only too.
core::Status ConnectIPv4(Client& c);

// GET of `oids` (dotted decimal, with or without a leading dot) in one
// GetRequest on `c.Conn`, one NULL-valued binding per OID in order. Refused
// without sending when there are more OIDs than MaxOids. The first datagram
// that decodes, holds at least one binding and carries the request's ID (or
// ID 0) is the response; others are dropped. Returns its bindings in order.
core::Result<std::vector<VarBind>> Get(Client& c, const std::vector<std::string>& oids);

// Walks the subtree under `root` with GetBulkRequests (non-repeaters from the
// settings, max-repetitions 50 while the setting is 0) and returns the
// bindings found, in order. See the .cpp for the exact stopping rules.
core::Result<std::vector<VarBind>> BulkWalkAll(Client& c, std::string_view root);

// Closes the connection behind `handle`, if any. Never fails.
void Close(const ConnectionHandle& handle);

}  // namespace snmp
