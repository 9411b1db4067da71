// The client record of one FiberHome OLT, the records that its queries
// return, and the process-wide client `Default`.
//
// Records are plain values: callers own what they are given and may copy it
// freely. The client is passed by reference; it has no lock, and operations
// on one client run one after the other (see the query headers for the one
// overlap they allow).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snmp/client.h"

namespace oltclient {

// The ways a client may reach the OLT. Only SNMP is used by this system.
enum class fhType : uint8_t {
  Snmp = 0,
};

// A device version code; this system defines no values.
using version = uint8_t;

// Open connections of the telnet and TL1 access kinds. Nothing in this
// system opens one, so the types stay incomplete.
class TelnetConnection;
class Tl1Connection;

// Telnet access settings (unused by every operation).
struct fhtelnet {
  std::string IP;
  uint16_t Port = 0;
  std::string Username;
  std::string Password;
  std::string PasswordEnable;
  std::shared_ptr<TelnetConnection> Conn;
};

// TL1 access settings (unused by every operation).
struct tl1 {
  std::string IP;
  uint16_t Port = 0;
  std::string Username;
  std::string Password;
  std::shared_ptr<Tl1Connection> Conn;
};

// The client of one OLT. Every SNMP operation first checks with
// CheckSupport that fhType::Snmp is in `Support`.
struct Fiberhome {
  std::vector<fhType> Support;
  snmp::Client Snmp;  // settings and the connection the last connect opened
  fhtelnet Telnet;
  tl1 TL1;
  version Version = 0;
};

// One authorised ONU, as the authorisation list reads it.
struct Auth {
  uint32_t ID = 0;       // six times the ONU's place in the listing: 0, 6, 12, ...
  uint32_t Slot = 0;
  uint32_t Pon = 0;
  uint32_t OnuID = 0;
  std::string OnuTipo;   // model name from OnuName; empty for an unknown type code
  std::string Mac;       // the MAC octets as received, one character per octet
  std::string Password;  // hexDecode of the password octets
  uint32_t Oid = 0;      // PositionToOid(Slot, Pon, OnuID, 0)
};

// The state of one ONU, as the status query reads it.
struct OnuOnlineStatus {
  uint8_t Slot = 0;       // unpacked from OIDNumber
  uint8_t Pon = 0;        // unpacked from OIDNumber
  uint16_t OnuId = 0;     // unpacked from OIDNumber
  uint32_t OIDNumber = 0; // the ONU position index
  uint32_t Online = 0;    // status code, named by OnuStatus (1 is "ONLINE")
};

// The process-wide client. It exists from its first use until the process
// ends, already holding Support = {fhType::Snmp} and nothing else (empty
// texts, zero numbers, no connections). Creating it needs no start-up code
// and is safe from any thread; using it afterwards follows the client rules
// above. Nothing in the library changes its Support.
Fiberhome& Default();

}  // namespace oltclient
