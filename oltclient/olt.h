// The OLT as the captures see it: the four readings they take of it (the
// authorisation list, the statuses of ONUs, the receive powers, the health
// tables), each one query of the OLT, behind one interface; and the
// connection settings of an OLT, fixed when it is made. FiberhomeOlt
// (fiberhome_olt.h) reads a FiberHome OLT over SNMP; tests give a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "oltclient/fiberhome.h"
#include "oltclient/health.h"
#include "oltclient/query_result.h"
#include "oltclient/signal.h"

namespace oltclient {

// Where and how an OLT is reached. An Olt takes them when it is made and
// keeps its own copy: nothing changes them while it reads.
struct OltSettings {
  std::string address;    // host name or IP address of the OLT
  std::string community;  // SNMP v2c community
  uint16_t port = 161;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);  // longest wait for one response
};

class Olt {
 public:
  virtual ~Olt() = default;

  // Every authorised ONU, in the OLT's order (AuthGetList); a failure names
  // its step, kAuthIndex or kAuthRows, with AuthGetList's texts and codes.
  // missing() counts the walked rows that came back without values.
  virtual QueryResult<std::vector<Auth>> ReadAuthList() = 0;

  // One record per status the OLT sends for the ONU position indexes `ids`
  // (OnuGetStatus): as many as it answers, which may be fewer than asked. A
  // failure names its step, kStatusStart or kStatusRows. missing() counts
  // the statuses that came as no INTEGER, of the `ids` as asked().
  virtual QueryResult<std::vector<OnuOnlineStatus>> ReadStatus(const std::vector<uint32_t>& ids) = 0;

  // Every ONU the status column names, with the receive power of each
  // ONLINE one (OnuGetSignal); a failure is one line that names the step.
  virtual core::Result<std::vector<OnuSignal>> ReadSignal() = 0;

  // The card, PON port and temperature tables (OltGetHealth); a failure is
  // one line that names the step.
  virtual core::Result<OltHealth> ReadHealth() = 0;
};

}  // namespace oltclient
