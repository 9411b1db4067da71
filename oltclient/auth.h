// The ONU authorisation list: every ONU the OLT has authorised, read from the
// vendor MIB's authorisation table in two phases. AuthID walks the table's
// index column; the producer that AuthGetOnuInfo returns is a pull reader:
// it reads six columns of every row in GETs of 90 OIDs, a batch only when
// its caller asks for a row the last batch did not hold, and hands over one
// record per row; AuthGetList ties the two together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "oltclient/batch_reader.h"
#include "oltclient/fiberhome.h"
#include "oltclient/query_result.h"

namespace oltclient {

// Column OIDs of the authorisation table, without a leading dot. A per-row
// OID is a column text followed by the row index in unsigned decimal.
inline constexpr const char* kAuthIndexColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.1";
inline constexpr const char* kAuthSlotColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.2.";
inline constexpr const char* kAuthPonColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.3.";
inline constexpr const char* kAuthOnuColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.4.";
inline constexpr const char* kAuthTypeColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.5.";
inline constexpr const char* kAuthMacColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.6.";
inline constexpr const char* kAuthPasswordColumn = "1.3.6.1.4.1.5875.800.3.1.4.1.7.";

// What the producer gives for one row of the index list, unless a failure
// ends the listing early.
struct AuthDelivery {
  enum class Kind : uint8_t {
    Record,   // `record` holds the row's ONU
    Removed,  // the row vanished between the walk and its GET: no record
    Failed,   // the listing cannot go on; `error` says why
  };
  Kind kind = Kind::Record;
  Auth record;
  // With Failed: its text the log message, its cause what failed underneath
  // (with "OID Não encontrado" the failed GET's error, e.g. "no answer in
  // 30 s to 3 sends"; empty when the text says it all), its code
  // what failed (the GET's code; kDecode for a value that is no INTEGER).
  core::Status error = core::Status::Ok();
};

// The authorisation producer, a pull reader with no thread of its own: it
// reads only inside Receive. Each Receive hands over the next row's
// delivery, in index order, and reads the next batch of rows first when the
// records of the last one have all been taken. A batch is the six columns
// of up to 15 rows in one GET of at most 90 OIDs. Every batch goes on one
// IPv4 connection (BatchReader), opened at the first batch and closed after
// the last or at the first failure, with up to a window of GETs in flight,
// each starting a request-ID sequence of its own.
class AuthProducer {
 public:
  AuthProducer(Fiberhome& client, std::vector<uint32_t> ids);

  // The next row's delivery. Failed, and nothing read, when the client lacks
  // SNMP support ("Invalid Option"). A batch whose GET fails gives Failed
  // "OID Não encontrado" (an answer that does not name the OIDs asked, one
  // for one and in order, is such a failure); a slot, PON or
  // ONU number that is no INTEGER (while the row is not gone as a whole),
  // Failed "Valor inesperado em <name>: a OLT não enviou um INTEGER". With
  // "OID Não encontrado" the error's cause is the GET's error (a batch
  // connection that cannot be opened gives its open error). A type
  // that is no INTEGER only leaves the model name empty. A call after the
  // last row gives Failed "no record left".
  // After a Failed delivery every later call gives it again and reads
  // nothing.
  AuthDelivery Receive();

 private:
  // Makes the values of the next row ready, reading its batch when the
  // rows of the last one have all been delivered. Returns why it cannot.
  core::Status MakeNextRowReady();

  BatchReader reader_;
  Fiberhome& client_;
  size_t next_row_ = 0;                             // the row whose delivery is due
  core::Status failure_ = core::Status::Ok();       // set once the listing has failed
};

// The index list: the value of every binding of the walk of the index column,
// in walk order, taken as unsigned 32-bit. Errors: "Invalid Option" when the
// client lacks SNMP support; the open error; the walk's error (a time-out,
// the agent's error-status, a walk over the cap...); "index <name> is not an
// INTEGER". Prints nothing.
core::Result<std::vector<uint32_t>> AuthID(Fiberhome& client);

// The producer of the rows `ids` on `client`, returned at once: nothing is
// read or opened before its first Receive. The client is used only inside
// Receive. Its connection is closed once the last batch is in or a batch
// has failed, else when the producer is destroyed, so a caller may stop
// taking deliveries at any point.
AuthProducer AuthGetOnuInfo(Fiberhome& client, std::vector<uint32_t> ids);

// Every authorised ONU, in the order of the index walk; a row whose six
// values all came back absent is left out and counted in missing(), of the
// walked rows as asked(). When the index list
// cannot be read: no list, step kAuthIndex and the error "SNMP Read Error"
// (AuthID's code, and its error as the cause). A failure while the rows are
// read ends the listing: no list, step kAuthRows and the producer's failure
// as the error ("OID Não encontrado", ... with its code and cause). Prints
// and logs nothing.
QueryResult<std::vector<Auth>> AuthGetList(Fiberhome& client);

}  // namespace oltclient
