// The peers of the query tests and what the tests observe of them.
//
// The client talks to a real agent (snmpsim serving simulated OLTs, or the
// scripted pysnmp OLT olt_fault_agent.py) through recording_proxy.py, which
// forwards every datagram unchanged and writes one line per request. The
// tests read those lines back to see batch sizes, PDU types and how many
// source ports (connections) asked. POSIX only, like the agents.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "agent_process.h"
#include "oltclient/fiberhome.h"

namespace querytest {

// Loopback ports of this test group (20300-20399).
inline constexpr uint16_t kSnmpsimPort = 20300;
inline constexpr uint16_t kSnmpsimProxyPort = 20301;
inline constexpr uint16_t kFaultAgentPort = 20310;
inline constexpr uint16_t kFaultProxyPort = 20311;

// One request as the proxy saw it.
struct SeenRequest {
  int port = 0;                   // the client's source port
  std::string pdu;                // "GetRequest", "GetBulkRequest", ...
  size_t count = 0;               // variable bindings
  std::vector<std::string> oids;  // dotted, no leading dot
};

// recording_proxy.py on 127.0.0.1:`listen`, forwarding to 127.0.0.1:`upstream`.
class RecordingProxy {
 public:
  ~RecordingProxy() { Stop(); }
  // Starts the proxy and waits until it serves; returns "" or what failed.
  std::string Start(uint16_t listen, uint16_t upstream);
  void Stop();
  // The requests recorded since the last call. The proxy records a request
  // before forwarding it, so once a query has returned its requests are all
  // here.
  std::vector<SeenRequest> Take();

 private:
  std::string dir_;
  snmptest::ChildProcess process_;
  size_t lines_taken_ = 0;
};

// snmpsim on kSnmpsimPort serving one simulated OLT per community (each made
// by tools/simolt/simolt.py from its JSON description), behind a recording
// proxy on kSnmpsimProxyPort.
class SimulatedOlts {
 public:
  struct Olt {
    std::string community;
    std::string description;  // simolt JSON
  };
  ~SimulatedOlts() { Stop(); }
  std::string Start(const std::vector<Olt>& olts);
  void Stop();
  RecordingProxy& proxy() { return proxy_; }

 private:
  std::string dir_;
  bool agent_started_ = false;
  RecordingProxy proxy_;
};

// olt_fault_agent.py on kFaultAgentPort behind a recording proxy on
// kFaultProxyPort. A scenario is written as <community>.json in its folder.
class FaultOlt {
 public:
  ~FaultOlt() { Stop(); }
  std::string Start();
  void Stop();
  // Writes the scenario `json` for `community`.
  void SetScenario(const std::string& community, const std::string& json);
  RecordingProxy& proxy() { return proxy_; }

 private:
  std::string dir_;
  snmptest::ChildProcess process_;
  RecordingProxy proxy_;
};

// A client with SNMP support and the sensor's settings (SNMPv2c, 90 OIDs per
// request), aimed at 127.0.0.1:`port` with `community`.
fiberhome::Fiberhome MakeClient(uint16_t port, const std::string& community,
                                std::chrono::milliseconds timeout);

// The number of file descriptors this process holds open.
size_t OpenDescriptors();

// Waits up to `limit` for every background task to end; false if one is
// still running then (it is left behind, blocked).
bool JoinBackgroundTasksWithin(std::chrono::milliseconds limit);

// The per-row OID of an authorisation column ("1.3.6.1.4.1.5875.800.3.1.4.1."
// + column + "." + row), as the OLT expects it.
std::string AuthOid(int column, uint32_t row);
// The status OID of an ONU position index.
std::string StatusOid(uint32_t index);

}  // namespace querytest
