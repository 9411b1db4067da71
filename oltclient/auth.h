// The ONU authorisation list: every ONU the OLT has authorised, read from the
// vendor MIB's authorisation table in two phases. AuthID walks the table's
// index column; a producer task started by AuthGetOnuInfo reads six columns of
// every row in GETs of 90 OIDs and hands one record per row to the caller
// over a rendezvous channel; AuthGetList ties the two together.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "oltclient/channel.h"
#include "oltclient/fiberhome.h"

namespace fiberhome {

// Column OIDs of the authorisation table, without a leading dot. A per-row
// OID is a column text followed by the row index in unsigned decimal.
inline constexpr const char* kAuthIndexColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.1";
inline constexpr const char* kAuthSlotColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.2.";
inline constexpr const char* kAuthPonColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.3.";
inline constexpr const char* kAuthOnuColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.4.";
inline constexpr const char* kAuthTypeColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.5.";
inline constexpr const char* kAuthMacColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.6.";
inline constexpr const char* kAuthPasswordColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.7.";

// OIDs per GET request of the library's queries; a multiple of the six
// columns read per ONU, so a request never splits an ONU.
inline constexpr size_t kOidsPerRequest = 90;

// What the producer task hands over, once per row of the index list, unless a
// failure ends the listing early.
struct AuthDelivery {
  enum class Kind : uint8_t {
    Record,   // `record` holds the row's ONU
    Removed,  // the row vanished between the walk and its GET: no record
    Failed,   // the listing cannot go on; `failure` is the log message
  };
  Kind kind = Kind::Record;
  Auth record;
  std::string failure;
};

using AuthChannel = Channel<AuthDelivery>;

// The index list: the value of every binding of the walk of the index column,
// in walk order, taken as unsigned 32-bit. Errors: "Invalid Option" when the
// client lacks SNMP support; the open error; the walk's error (after printing
// "err walking" on standard output); a non-INTEGER index value.
core::Result<std::vector<uint32_t>> AuthID(Fiberhome& client);

// Starts the producer task for `ids` on `client` and returns `channel` for
// receiving, at once. The producer sends exactly one delivery per index, in
// index order, each Send waiting until it is taken, or stops after a Failed
// delivery. It uses the client only while the receiver waits for a delivery;
// after the last one it only closes the connections it opened, most recent
// first. The receiver must take every delivery.
std::shared_ptr<AuthChannel> AuthGetOnuInfo(Fiberhome& client, std::shared_ptr<AuthChannel> channel,
                                            std::vector<uint32_t> ids);

// Every authorised ONU, in the order of the index walk. No list and the error
// "SNMP Read Error" when the index list cannot be read. A failure while the
// rows are read is fatal: its log line is written and the process ends with
// status 1 (on the calling thread).
core::Result<std::vector<Auth>> AuthGetList(Fiberhome& client);

}  // namespace fiberhome
