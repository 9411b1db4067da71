// The peers of the query tests and what the tests observe of them.
//
// The client talks to a real agent (snmpsim serving simulated OLTs, or the
// scripted pysnmp fault agent playing an OLT) through recording_proxy.py, which
// forwards every datagram unchanged and writes one line per request. The
// tests read those lines back to see batch sizes, PDU types and how many
// source ports (connections) asked. POSIX only, like the agents.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "agent_harness.h"
#include "oltclient/fiberhome.h"

namespace querytest {

// The loopback ports of this test group. Every agent takes a free one of
// them when it starts, so suites of several build folders may run at once.
inline constexpr uint16_t kFirstPort = 20300;
inline constexpr uint16_t kLastPort = 20399;

// One request as the proxy recorded it (snmptest::ParseRequestLine's format),
// with the proxy's fields typed.
struct SeenRequest {
  int port = 0;                   // the client's source port
  std::string pdu;                // "GetRequest", "GetBulkRequest", ...
  size_t count = 0;               // variable bindings
  std::vector<std::string> oids;  // dotted, no leading dot
};

// recording_proxy.py on a free port of 127.0.0.1, forwarding to
// 127.0.0.1:`upstream`.
class RecordingProxy {
 public:
  ~RecordingProxy() { Stop(); }
  // Starts the proxy and waits until it serves; returns "" or what failed.
  std::string Start(uint16_t upstream);
  void Stop();
  // Where clients reach the agent through the proxy.
  uint16_t port() const { return port_; }
  // The requests recorded since the last call. The proxy records a request
  // before forwarding it, so once a query has returned its requests are all
  // here.
  std::vector<SeenRequest> Take();

 private:
  std::string dir_;
  snmptest::ChildProcess process_;
  uint16_t port_ = 0;
  size_t lines_taken_ = 0;
};

// Runs a shell command once this process has ended, however it ends (a
// fatal exit of the code under test skips every clean-up of the test), unless
// it was disarmed before.
class ExitWatchdog {
 public:
  ~ExitWatchdog() { Disarm(); }
  bool Arm(const std::string& shell_command);
  // The owner has cleaned up itself: the command will not run.
  void Disarm();

 private:
  int write_end_ = -1;
  int pid_ = -1;
};

// snmpsim serving one simulated OLT per community (each made by
// tools/simolt/simolt.py from its JSON description), behind a recording proxy.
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
  ExitWatchdog watchdog_;  // stops snmpsim if this process ends abruptly
  RecordingProxy proxy_;
};

// The fault agent on a free port of this group, behind a recording proxy:
// an OLT that answers each community with the bindings of its scenario.
class FaultOlt {
 public:
  ~FaultOlt() { Stop(); }
  std::string Start();
  void Stop();
  // Writes the scenario `json` for `community` (snmptest::FaultAgent::SetScenario).
  void SetScenario(const std::string& community, const std::string& json) {
    agent_.SetScenario(community, json);
  }
  RecordingProxy& proxy() { return proxy_; }

 private:
  snmptest::FaultAgent agent_;
  RecordingProxy proxy_;
};

// A client with SNMP support and the sensor's settings (SNMPv2c, 90 OIDs per
// request), aimed at 127.0.0.1:`port` with `community`.
oltclient::Fiberhome MakeClient(uint16_t port, const std::string& community,
                                std::chrono::milliseconds timeout);

// The number of file descriptors this process holds open.
size_t OpenDescriptors();

// The per-row OID of an authorisation column ("1.3.6.1.4.1.5875.800.3.1.4.1."
// + column + "." + row), as the OLT expects it.
std::string AuthOid(int column, uint32_t row);
// The status OID of an ONU position index.
std::string StatusOid(uint32_t index);

}  // namespace querytest
